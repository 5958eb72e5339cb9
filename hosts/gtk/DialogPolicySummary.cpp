/*
 * Writes a summary page for a match record to a file and shows it in a page viewer.
 */
#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GException.h"
#include "hosts/gtk/GtkHelpers.h"
#include "summary/SummaryPage.h"

#include <cstdio>

void Dialogs::policySummary(GtkWindow* parent, const P3PMatchRecord& record)
{
    GString file;
    try {
        // A failure to write the file is shown as an error, and no viewer opens.
        file = writeSummaryFile(record);
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
        return;
    }
    // The "destroy" handler owns a g_strdup copy of the path, which the closure notify frees after
    // the file has been removed.
    GtkWidget* viewer = showPage(parent, "Policy Summary", GURL::fileNameToURL(file), false, 660, 480);
    // The page's file lives as long as its window.
    g_signal_connect_data(viewer, "destroy", G_CALLBACK(+[](GtkWidget*, gchar* path) { std::remove(path); }), g_strdup(file.data()),
        +[](gpointer path, GClosure*) { g_free(path); }, GConnectFlags(0));
}
