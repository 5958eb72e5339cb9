#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GThreads.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class Screen;
class SettingsStore;

// The twelve custom choices, one per check box 316 to 327 (choice n belongs
// to box 316 + n); a set choice means "warn me" about that practice.
using CustomChoices = std::array<bool, 12>;

// The general cookie choice. The first three are stored as the default
// rule's accept word ("MATCHING", "ALL", "NONE"); Custom stores the three
// custom choices instead.
enum class CookieMode : int32_t { MatchMyPreferences = 0, AlwaysAllow = 1, NeverAllow = 2, Custom = 3 };
// A custom choice, for the visited site's cookies, for cross-site cookies,
// and for the headers choice no dialog shows; stored with the same words.
enum class CookieChoice : int32_t { OnlyIfPolicyMatches = 0, Allow = 1, DoNotAllow = 2 };
// A site's override of the general choice. Only AlwaysAllow ("ALL") and
// NeverAllow ("NONE") are stored; SessionOnly lasts until the process ends.
enum class CookieOverride : int32_t { AlwaysAllow = 0, SessionOnly = 1, NeverAllow = 2 };

// The shortcut that clicks the indicator, as stored. A stored value that is
// none of these is kept as it is: other modifiers give none, another key no
// shortcut.
enum class HotKeyModifiers : int32_t { Ctrl = 1, CtrlAlt = 3, CtrlShift = 5, CtrlAltShift = 7 };
enum class HotKey : int32_t { F9 = 120, F10 = 121, F11 = 122, F12 = 123 };

// Every user setting and the user's lists: one process-wide record, guarded
// by one recursive lock, lock(), which also guards the cookie history and the
// reading of the active preference file. The record is copyable so that a
// dialog can keep a backup and put it back.
class Settings {
public:
    enum PrivacyLevel { Low = 1, Medium = 2, High = 3, Custom = 4, Imported = 5 };
    enum UserPreference { DisableAnimation = 1, BlockPopUps = 2 };
    // The sound setting's bits: the verdicts that sound, and whether they
    // sound too when the policy came from the disk cache.
    enum SoundOption { PlayUnknownSound = 1, PlayUnMatchedSound = 2, PlayMatchedSound = 4, PlayWhenCached = 8 };
    static constexpr int32_t kDefaultSoundOptions = PlayUnMatchedSound | PlayMatchedSound;
    // CTRL (with F12): X servers turn CTRL+ALT with a function key into a
    // switch of virtual terminal, so that key never reaches a window. A
    // stored value, CTRL+ALT included, is kept as it is.
    static constexpr HotKeyModifiers kDefaultHotKeyModifiers = HotKeyModifiers::Ctrl;
    static constexpr HotKey kDefaultHotKey = HotKey::F12;

    // The process-wide record and its lock.
    static Settings& the();
    static GMonitor& lock();

    // Where the ten stored values live, and the screen used to keep the
    // floating indicator visible (null: nothing is clamped). Set by the host
    // at start, before other threads run.
    static void setPlatform(SettingsStore* store, Screen* screen);

    // Reads the ten stored values with their defaults and corrections.
    // Raises GException when the store exists but cannot be read.
    void readSettings();
    // Stores all ten values. Raises GException when they could not be
    // stored; the store then keeps what it held.
    void writeSettings();
    // Makes `change` to the record under the lock, then `save`s it; when
    // `save` raises, the record is put back as it was before the change and
    // the exception goes on, so the record never shows what was not stored.
    static void update(const std::function<void(Settings&)>& change, const std::function<void()>& save);
    bool getNoFormWarnings();
    // Sets and stores the setting (all ten values), then tells the status
    // windows that settings changed. Raises like writeSettings.
    void setNoFormWarnings(bool value);

    std::array<bool, 12> recognitionMarks {};
    int32_t privacyLevel { Medium };
    CustomChoices customChoices {};
    CookieMode cookieMode { CookieMode::MatchMyPreferences };
    CookieChoice customAccept { CookieChoice::OnlyIfPolicyMatches };
    CookieChoice customHeaders { CookieChoice::OnlyIfPolicyMatches };
    CookieChoice customCrossSite { CookieChoice::OnlyIfPolicyMatches };
    int32_t userPreferences { 0 };
    int32_t soundOptions { kDefaultSoundOptions };
    HotKeyModifiers hotKeyModifiers { kDefaultHotKeyModifiers };
    HotKey hotKeyKey { kDefaultHotKey };
    GMap<GString, CookieOverride> cookieSiteOverrides; // by site name
    GMap<GString, bool> noPromptSites;                  // site URL text
    bool noFormWarnings { false };
    bool enabled { true };
    bool onTitleBar { true };
    int32_t xPosition { 0 };
    int32_t yPosition { 0 };
};
