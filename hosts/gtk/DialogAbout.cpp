#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

void Dialogs::about(GtkWindow* parent)
{
    reportOpened("About Pellucin");
    GtkWidget* dialog = gtk_about_dialog_new();
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_title(GTK_WINDOW(dialog), "About Pellucin");
    gtk_widget_set_name(dialog, "About Pellucin");
    GtkAboutDialog* about = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(about, StatusWindow::kProductName);
    gtk_about_dialog_set_version(about, StatusWindow::versionNumber().data());
    gtk_about_dialog_set_comments(about, "Reads the privacy policies (P3P) of the sites you visit and tells you whether they match your "
                                         "privacy preferences.");
    // The installed icon; else the window's, or the default window icon,
    // which the dialog takes when it is given no logo.
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), "corvane-pellucin"))
        gtk_about_dialog_set_logo_icon_name(about, "corvane-pellucin");
    else
        gtk_about_dialog_set_logo(about, parent ? gtk_window_get_icon(parent) : nullptr);
    gtk_about_dialog_set_copyright(about, "© The Corvane Pellucin developers");
    gtk_about_dialog_set_license_type(about, GTK_LICENSE_APACHE_2_0);
    // Its Close answers "delete": Return closes the box as Escape does.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
