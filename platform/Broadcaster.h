#pragma once

// Commands posted to the status windows: the system was switched on or off,
// shared settings changed, the indicator moved. The numbers travel between
// processes.
enum class BroadcastCommand {
    SystemEnabled = 32792,
    SystemDisabled = 32793,
    PrivacyPreferencesChanged = 32802,
    CookieRuleSetChanged = 32803,
    SettingsChanged = 32804,
    NoPromptSitesChanged = 32805,
    IndicatorMoved = 32807,
};

// Tells the status windows of other browser windows and processes that
// shared settings changed.
class Broadcaster {
public:
    virtual ~Broadcaster() = default;
    // Posts, never waits. Any thread.
    virtual void broadcastCommand(BroadcastCommand command, bool otherProcessesOnly) = 0;
};
