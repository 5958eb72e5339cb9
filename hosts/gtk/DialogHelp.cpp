#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GOS.h"
#include "globals/Globals.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/gtk/GtkHelpers.h"

// Help pages come from the installed data, which holds every topic, so
// that the links between topics find their pages.
void Dialogs::help(GtkWindow* parent, const GString& topic)
{
    GString directory = shippedDataDirectory();
    if (directory.isEmpty() || !GOS::fileExists(directory + "/" + topic))
        directory = Globals::moduleDirectory();
    GString path = directory + "/" + topic;
    if (!GOS::fileExists(path))
        return;
    GtkWidget* viewer = showPage(parent, "Corvane Pellucin Help", GURL::fileNameToURL(path), true, 640, 520);
    // Back from a topic reached by a link, as in GNOME Web: Alt+Left or
    // BackSpace.
    g_signal_connect(viewer, "key-press-event", G_CALLBACK(+[](GtkWidget* window, GdkEventKey* event, gpointer) -> gboolean {
        bool alt = event->state & GDK_MOD1_MASK;
        if (!(alt && event->keyval == GDK_KEY_Left) && !(!alt && event->keyval == GDK_KEY_BackSpace))
            return FALSE;
        WebKitWebView* view = nullptr;
        gtk_container_foreach(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(window))), +[](GtkWidget* child, gpointer found) {
            if (WEBKIT_IS_WEB_VIEW(child))
                *static_cast<WebKitWebView**>(found) = WEBKIT_WEB_VIEW(child);
        }, &view);
        if (!view || !webkit_web_view_can_go_back(view))
            return FALSE;
        webkit_web_view_go_back(view);
        return TRUE;
    }), nullptr);
}
