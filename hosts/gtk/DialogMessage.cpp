/*
 * Shows a modal message box with an OK button, with its kind taken from the icon, and reports it
 * as an opened dialog first.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

void Dialogs::message(GtkWindow* parent, const GString& text, const GString& caption, StatusPresenter::Icon icon)
{
    // Error maps to an error box, Exclamation to a warning box, and every other icon to an
    // information box.
    GtkMessageType type = icon == StatusPresenter::Icon::Error ? GTK_MESSAGE_ERROR
        : icon == StatusPresenter::Icon::Exclamation             ? GTK_MESSAGE_WARNING
                                                                  : GTK_MESSAGE_INFO;
    reportOpened(caption.data(), text);
    // The text goes through "%s", so a percent sign in it is shown as written and never read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.data());
    // Lines such as the cookie report's stay whole: a count never wraps
    // onto a line of its own.
    gtk_container_foreach(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), +[](GtkWidget* label, gpointer) {
        // The message area holds labels and may hold other widgets; only the labels get the
        // 100-character width.
        if (GTK_IS_LABEL(label))
            gtk_label_set_max_width_chars(GTK_LABEL(label), 100);
    }, nullptr);
    gtk_window_set_title(GTK_WINDOW(dialog), caption.data());
    gtk_widget_set_name(dialog, caption.data());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}
