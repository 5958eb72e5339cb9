/*
 * Asks whether a form may be sent, showing the logic's sentence, the destination and the question,
 * with check boxes for this site and for any site. While the dialog runs, the optional More Info
 * button opens a policy summary over it. The check boxes are copied back into the logic and
 * close() gets the final Continue or Cancel.
 */
#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GException.h"
#include "hosts/gtk/GtkHelpers.h"
#include "preferences/FormWarningDialog.h"

int Dialogs::formWarning(GtkWindow* parent, FormWarningDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, FormWarningDialog::kCaption);
    GtkWidget* sentence = gtk_label_new(logic.sentence());
    gtk_label_set_line_wrap(GTK_LABEL(sentence), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(sentence), 60);
    add(dialog, sentence);
    // Held in a local, so the text passed to the label stays valid for the call.
    GString destination = logic.destination();
    add(dialog, gtk_label_new(destination.data()));
    add(dialog, gtk_label_new(FormWarningDialog::kQuestion));
    GtkWidget* thisSite = checkBox(FormWarningDialog::kThisSiteBox, logic.thisSiteChecked);
    GtkWidget* anySite = checkBox(FormWarningDialog::kAnySiteBox, logic.anySiteChecked);
    add(dialog, thisSite);
    add(dialog, anySite);
    enum { MoreInfo = 10 };
    if (logic.moreInfoVisible())
        addButton(dialog, "&More Info", MoreInfo);
    addHostButton(dialog, "_No", FormWarningDialog::Cancel);
    addHostButton(dialog, "_Yes", FormWarningDialog::Continue);
    // No is the default response, so pressing Enter without choosing does not send the form.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), FormWarningDialog::Cancel);
    // The callback handles only More Info, by showing the record's summary over this dialog, and
    // returns true for it; every other response is left to run.
    int response = run(dialog, nullptr, [&](int response) {
        if (response != MoreInfo)
            return false;
        policySummary(GTK_WINDOW(dialog), *logic.record());
        return true;
    });
    // The boxes are read back whatever the answer, so their states reach the logic even on No.
    logic.thisSiteChecked = checked(thisSite);
    logic.anySiteChecked = checked(anySite);
    gtk_widget_destroy(dialog);
    // Any response other than Continue, including closing the window, counts as Cancel.
    FormWarningDialog::Result result = response == FormWarningDialog::Continue ? FormWarningDialog::Continue : FormWarningDialog::Cancel;
    try {
        return logic.close(result);
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
        return result;
    }
}
