/*
 * Delivers status-window commands two ways: to this process by posting them to the main loop, and
 * to other processes as a D-Bus session signal carrying one int. The constructor subscribes to
 * that same signal, skips the ones this connection sent itself, and posts the listed commands
 * locally. As a result, each process handles a broadcast once.
 */
#include "hosts/gtk/SessionBroadcaster.h"

#include "globals/Globals.h"
#include "browser/StatusWindow.h"
#include "hosts/gtk/GtkHelpers.h"

namespace {

constexpr const char* kPath = "/org/corvane/Pellucin";
constexpr const char* kInterface = "org.corvane.Pellucin";
constexpr const char* kSignal = "Command";

// Only the commands that status windows broadcast are taken from the bus.
bool isBroadcastCommand(int command)
{
    switch (command) {
    case Globals::SystemEnabled:
    case Globals::SystemDisabled:
    case Globals::PrivacyPreferencesChanged:
    case Globals::CookieRuleSetChanged:
    case Globals::SettingsChanged:
    case Globals::NoPromptSitesChanged:
    case Globals::IndicatorMoved: return true;
    default: return false;
    }
}

// Posted, never sent: the windows act on the main loop's next turn.
void postToProcess(int command)
{
    runOnMainLoop([command] { StatusWindow::deliverToProcess(command); });
}

}

SessionBroadcaster::SessionBroadcaster()
    : m_bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
{
    if (!m_bus)
        return;
    m_subscription = g_dbus_connection_signal_subscribe(m_bus, nullptr, kInterface, kSignal, kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar*, GVariant* parameters, gpointer) {
            // A process's own signals are skipped because broadcastCommand already posted the
            // command locally when asked to. A payload other than a single int32 is ignored.
            if (g_strcmp0(sender, g_dbus_connection_get_unique_name(bus)) == 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(i)")))
                return;
            gint32 command;
            g_variant_get(parameters, "(i)", &command);
            if (isBroadcastCommand(command))
                postToProcess(command);
        },
        nullptr, nullptr);
}

SessionBroadcaster::~SessionBroadcaster()
{
    if (!m_bus)
        return;
    g_dbus_connection_signal_unsubscribe(m_bus, m_subscription);
    // Flushing before the unref sends any signal still queued, such as one emitted just before
    // shutdown.
    g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    g_object_unref(m_bus);
}

void SessionBroadcaster::broadcastCommand(int command, bool otherProcessesOnly)
{
    if (!otherProcessesOnly)
        postToProcess(command);
    if (m_bus)
        g_dbus_connection_emit_signal(m_bus, nullptr, kPath, kInterface, kSignal, g_variant_new("(i)", command), nullptr);
}
