#pragma once

#include "VezizEvuvo/GThreads.h"
#include "platform/Broadcaster.h"

#include <functional>
#include <thread>

struct _GDBusConnection;
struct _GMainContext;
struct _GMainLoop;

// Broadcasts to this process, through `deliver`, and to the user's other
// processes as a signal on the D-Bus session bus: the desktop browser's
// windows and the extension's hosts hear each other's changes, and a
// command that changes settings tells them all. Only the bus's local
// socket is opened; without a session bus on one, only this process hears.
class SessionBusBroadcaster : public Broadcaster {
public:
    using Delivery = std::function<void(BroadcastCommand)>;

    // Connects to the bus when it first broadcasts or listens.
    explicit SessionBusBroadcaster(Delivery deliver) : m_deliver(std::move(deliver)) { }
    // Sends what is still queued.
    ~SessionBusBroadcaster() override;
    SessionBusBroadcaster(const SessionBusBroadcaster&) = delete;
    SessionBusBroadcaster& operator=(const SessionBusBroadcaster&) = delete;

    // From now on, the commands of other processes reach `deliver` on a
    // thread of the broadcaster's own: once the process is ready for them
    // (its settings started). Once.
    void listen();
    void broadcastCommand(BroadcastCommand command, bool otherProcessesOnly) override;

private:
    // The bus, connected on first use; null without one.
    _GDBusConnection* connection();

    Delivery m_deliver;
    GMonitor m_lock;
    _GDBusConnection* m_bus { nullptr }; // guarded by m_lock
    bool m_connected { false };          // guarded by m_lock
    unsigned m_subscription { 0 };
    _GMainContext* m_context { nullptr };
    _GMainLoop* m_loop { nullptr };
    std::thread m_thread;
};
