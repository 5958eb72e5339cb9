/*
 * Lets the user pick one of four cookie choices for a site, shows its effect as the choice
 * changes, and stores it on OK. After the dialog closes, the Override Site List button opens the
 * override list.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

#include <algorithm>

void Dialogs::siteCookieSettings(GtkWindow* parent, SiteCookieDialog& logic, CookieDialogPresenter& presenter)
{
    GtkWidget* dialog = newDialog(parent, logic.caption().data());
    // Button position to choice; the labels below follow the same order.
    const SiteCookieDialog::Choice order[] = { SiteCookieDialog::UseDefault, SiteCookieDialog::NeverAllow, SiteCookieDialog::SessionOnly,
        SiteCookieDialog::AlwaysAllow };
    // A choice missing from `order` gives 4, which matches no button.
    size_t selected = static_cast<size_t>(std::find(order, order + 4, logic.selected()) - order);
    std::vector<GtkWidget*> choices = radioGroup(dialog, "Cookie and related settings",
        { "Use Default Cookie Settings", "Don't allow cookies for this site", "Allow cookies for this session only",
            "Allow cookies whenever I return to this web site" },
        selected);
    // Each time it runs, the callback writes the selected choice into the logic, so the effect
    // text follows the buttons.
    addEffectLine(dialog, choices, [&] {
        logic.choose(order[selectedIndex(choices)]);
        return GString(logic.effect());
    });
    addHelpButton(dialog);
    // The "Override Site List" button closes this dialog with OverrideListResponse, and the list
    // is opened only after the dialog is destroyed.
    addButton(dialog, "&Override Site List", OverrideListResponse);
    addCancelAndOk(dialog);
    int response = run(dialog, "help-overridecookiesettings.html");
    if (response == GTK_RESPONSE_OK) {
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    }
    gtk_widget_destroy(dialog);
    // Opened after this dialog is gone, so the list does not stack on top of it; a choice changed
    // here is stored only if OK was pressed.
    if (response == OverrideListResponse)
        logic.openOverrideList(presenter);
}
