#pragma once

// The logic of "Select Other Settings": sounds, animation, pop-up blocking
// and the shortcut key.
class OtherSettingsDialog {
public:
    // The dialog assigns the new key to its own window at once and every
    // window opened later reads it; open windows keep the key they have.
    static constexpr const char* kHotKeyNote =
        "The new shortcut key works at once in this window and in windows opened from now on; "
        "other open windows keep the old one until you restart your browser.";
    // A change made outside the browser reaches it at its next start.
    static constexpr const char* kHotKeyRestartNote = "The short-cut key change will take effect after you restart your browser.";

    // The controls.
    struct Controls {
        bool disableAllSounds;       // 349
        bool disableUnknownSound;    // 356
        bool disableUnmatchedSound;  // 357
        bool disableMatchedSound;    // 358
        bool disableCachedSound;     // 386
        bool disableAnimation;       // 387
        bool blockPopUps;            // 388
        int hotKeyModifiers;         // 383: 1 CTRL, 3 CTRL+ALT, 5 CTRL+SHIFT, 7 CTRL+ALT+SHIFT
        int hotKeyKey;               // 384: 120 to 123, F9 to F12
    };
    enum class Result { Unchanged, Changed, HotKeyChanged };

    void open();
    Controls& controls() { return m_controls; }
    // The four sound boxes are disabled while all sounds are off.
    bool soundBoxesEnabled() const { return !m_controls.disableAllSounds; }
    // Stores the settings when anything changed and tells the other
    // processes; the host shows kHotKeyNote when the shortcut changed.
    // Raises GException when they could not be stored (nothing changes).
    Result ok();

private:
    Controls m_controls {};
};
