#pragma once

#include "VezizEvuvo/GString.h"

// The states of a window's status indicator.
enum class StatusIcon { Matched, EmbeddedMismatch, NoPolicy, UnMatched, Disabled, Idle, Checking };

// The frames of the indicator's animation, each named by the state that
// shows it; Idle shows Checking's, the first of the loop a check plays.
enum class IndicatorFrame {
    Matched = 0,
    EmbeddedMismatch = 1,
    MatchedCookie = 2,
    EmbeddedMismatchCookie = 3,
    NoPolicy = 4,
    NoPolicyCookie = 5,
    UnMatched = 6,
    UnMatchedCookie = 7,
    Disabled = 8,
    Checking = 9,
};

// The sounds, each named by the resource number of its sound file.
enum class Sound { UnMatched = 231, Matched = 232, Unknown = 233 };

// What one browser window's status indicator shows now.
struct IndicatorView {
    StatusIcon icon;
    const char* state;    // the icon's name: "Matched", "NoPolicy", ... "Checking"
    bool cookieVariant;
    IndicatorFrame frame; // the animation frame shown, or the first of a loop
    bool animated;        // Checking: frames from `frame` to the last, repeated
    bool busy;            // a check runs: the wait cursor over the icon
    bool visible;
    GString tooltip;
    // The state in words, for whoever has never met the icons: one line,
    // two when a cookie was blocked. Shown before the tooltip.
    GString headline;
};

// Draws a window's status indicator and plays its sounds. Called on the
// thread that changed the state, a check thread too: a host posts to its
// user-interface thread and never waits there.
class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void showIndicator(const IndicatorView& indicator) = 0;
    virtual void playSound(Sound sound) = 0;
    // A check of the window has ended (CheckObserver::checkEnded): the host
    // hands it to its own loop, where it comes after the indicator changes
    // posted before it.
    virtual void checkEnded() = 0;
};
