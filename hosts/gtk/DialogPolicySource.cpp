/*
 * Shows the raw text of a policy file in a read-only monospace view, under a label with the
 * policy's URL. A read failure is shown as an error message instead.
 */
#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GOS.h"
#include "hosts/gtk/GtkHelpers.h"

#include <string>

void Dialogs::policySource(GtkWindow* parent, const GURL& policy, const GString& fileName)
{
    std::string text;
    std::string failure;
    // Reads at most 16 MiB; when the read fails, the reason given by readFile is the message.
    if (!GOS::readFile(fileName, 16 * 1024 * 1024, text, &failure)) {
        message(parent, GString(failure), "Policy", StatusPresenter::Icon::Error);
        return;
    }
    // A GtkTextBuffer accepts only valid UTF-8, so invalid bytes are replaced before the text is
    // set.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        g_autofree gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
    }
    GtkWidget* dialog = newViewer(parent, "Policy");
    add(dialog, gtk_label_new(policy.text().data()));
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    // The length is passed explicitly, so the whole buffer is used and the text is not cut at its
    // first NUL byte.
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.data(), static_cast<gint>(text.size()));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, 720, 400);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scrolled, TRUE, TRUE, 0);
    show(dialog);
}
