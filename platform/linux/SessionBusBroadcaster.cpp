/*
 * Carries commands between processes as a D-Bus signal with one 32-bit integer. Sending goes
 * through a connection that is opened once, under a lock. Listening subscribes in a private main
 * context whose loop runs on the broadcaster's own thread. Received signals pass through
 * `received`, which drops this connection's own echoes and unknown numbers before calling the
 * delivery function.
 */
#include "platform/linux/SessionBusBroadcaster.h"

#include <gio/gio.h>

namespace {

constexpr const char* kPath = "/org/corvane/Pellucin";
constexpr const char* kInterface = "org.corvane.Pellucin";
constexpr const char* kSignal = "Command";

// Only the commands that status windows broadcast are taken from the bus.
bool isBroadcastCommand(int number)
{
    // A number from another process that matches no case here falls through to false.
    switch (static_cast<BroadcastCommand>(number)) {
    case BroadcastCommand::SystemEnabled:
    case BroadcastCommand::SystemDisabled:
    case BroadcastCommand::PrivacyPreferencesChanged:
    case BroadcastCommand::CookieRuleSetChanged:
    case BroadcastCommand::SettingsChanged:
    case BroadcastCommand::NoPromptSitesChanged:
    case BroadcastCommand::IndicatorMoved: return true;
    }
    return false;
}

// A bus reached over the network is none: the broadcasts take only a local
// socket.
bool localBus()
{
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address)
        return true;
    // The address may list several transports separated by ';'. Every non-empty one must begin
    // with "unix:". For example, "unix:path=/x;tcp:host=y" is not local.
    gchar** transports = g_strsplit(address, ";", -1);
    bool local = true;
    for (gchar** transport = transports; *transport; ++transport)
        local = local && (!**transport || g_str_has_prefix(*transport, "unix:"));
    g_strfreev(transports);
    return local;
}

void received(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer data)
{
    // This connection's own signals are skipped, because `broadcastCommand` already delivered them
    // locally.
    if (g_strcmp0(sender, g_dbus_connection_get_unique_name(bus)) == 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)")))
        return;
    gint32 command;
    g_variant_get(parameters, "(i)", &command);
    if (isBroadcastCommand(command))
        (*static_cast<SessionBusBroadcaster::Delivery*>(data))(static_cast<BroadcastCommand>(command));
}

}

// The subscription calls back in the context that was the thread's default
// when it was made: the broadcaster's own, run by its thread.
void SessionBusBroadcaster::listen()
{
    GDBusConnection* bus = connection();
    // Without a bus nothing is subscribed, and a running thread makes a second call do nothing.
    if (!bus || m_thread.joinable())
        return;
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    // With the context pushed as this thread's default, the subscription dispatches through
    // `m_context`, which only the new thread iterates.
    g_main_context_push_thread_default(m_context);
    m_subscription = g_dbus_connection_signal_subscribe(bus, nullptr, kInterface, kSignal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, received,
        &m_deliver, nullptr);
    g_main_context_pop_thread_default(m_context);
    m_thread = std::thread([loop = m_loop] { g_main_loop_run(loop); });
}

SessionBusBroadcaster::~SessionBusBroadcaster()
{
    if (m_thread.joinable()) {
        // Unsubscribing first stops new callbacks before the loop quits and its thread is joined.
        // Only then are the loop and context released.
        g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
        g_main_loop_quit(m_loop);
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }
    if (m_bus) {
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
        g_object_unref(m_bus);
    }
}

GDBusConnection* SessionBusBroadcaster::connection()
{
    GMonitorLock guard(m_lock);
    if (!m_connected) {
        // Set even when no bus was found, so a missing or remote bus is looked up only once.
        m_connected = true;
        m_bus = localBus() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    }
    return m_bus;
}

void SessionBusBroadcaster::broadcastCommand(BroadcastCommand command, bool otherProcessesOnly)
{
    // Local delivery runs on the caller's thread, before the signal is emitted.
    if (!otherProcessesOnly && m_deliver)
        m_deliver(command);
    if (GDBusConnection* bus = connection())
        g_dbus_connection_emit_signal(bus, nullptr, kPath, kInterface, kSignal, g_variant_new("(i)", static_cast<gint32>(command)), nullptr);
}
