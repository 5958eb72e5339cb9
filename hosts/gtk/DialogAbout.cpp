#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

void Dialogs::about(GtkWindow* parent)
{
    reportOpened("About Pellucin");
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s %s", StatusWindow::kProductName,
        StatusWindow::kVersion);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "A P3P 1.0 user agent. Made by the Corvane Pellucin developers.");
    gtk_window_set_title(GTK_WINDOW(dialog), "About Pellucin");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
