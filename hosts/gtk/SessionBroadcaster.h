#pragma once

#include "platform/Broadcaster.h"

#include "hosts/gtk/Gtk.h"

// Broadcasts to the status windows: those of this process on its main loop,
// those of other `pellucin-browser` processes of the user as a signal on the
// D-Bus session bus. Without a session bus, only this process hears.
class SessionBroadcaster : public Broadcaster {
public:
    SessionBroadcaster();
    ~SessionBroadcaster() override;
    SessionBroadcaster(const SessionBroadcaster&) = delete;
    SessionBroadcaster& operator=(const SessionBroadcaster&) = delete;

    void broadcastCommand(BroadcastCommand command, bool otherProcessesOnly) override;

private:
    GDBusConnection* m_bus { nullptr };
    guint m_subscription { 0 };
};
