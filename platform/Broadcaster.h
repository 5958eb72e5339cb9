#pragma once

// Tells the status windows of other browser windows and processes that
// shared settings changed, by command number (32802 privacy preferences,
// 32803 cookie rule set, 32804 other settings).
class Broadcaster {
public:
    virtual ~Broadcaster() = default;
    // Posts, never waits. Any thread.
    virtual void broadcastCommand(int command, bool otherProcessesOnly) = 0;
};
