/*
 * Shows the custom cookie choices as two radio groups, one for cookies and one for cross-site
 * cookies, both drawn from the same three choices. Each change is written into the logic so the
 * effect line can show its text. On OK the logic stores the choices, and any GException it raises
 * is shown as an error over the dialog.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

#include <algorithm>

void Dialogs::customCookieSettings(GtkWindow* parent, CustomCookieSettingsDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, "Select Custom Cookie Settings");
    // The choices in the order the buttons show them.
    const CookieChoice order[] = { CookieChoice::Allow, CookieChoice::DoNotAllow, CookieChoice::OnlyIfPolicyMatches };
    // Maps a choice to its button position, for example OnlyIfPolicyMatches to 2; a value missing
    // from `order` gives 3, which matches no button.
    auto indexOf = [&](CookieChoice value) { return static_cast<size_t>(std::find(order, order + 3, value) - order); };
    std::vector<GtkWidget*> accept = radioGroup(dialog, "Cookie and Cross-site cookie settings",
        { "&Allow cookies at all web sites", "&Do not allow cookies at any web site", "Allow cookies only at web sites that &match my privacy preferences" },
        indexOf(logic.accept()));
    std::vector<GtkWidget*> crossSite = radioGroup(dialog, "Cross-site cookies",
        { "Allow cross-site cookies", "Do not allow cross-site cookies", "Allow cross-site cookies only at web sites that match my privacy preferences" },
        indexOf(logic.crossSite()));
    std::vector<GtkWidget*> all = accept;
    all.insert(all.end(), crossSite.begin(), crossSite.end());
    // The callback writes both current selections into the logic before it reads the effect, so
    // the text always describes what the buttons show at that moment.
    addEffectLine(dialog, all, [&] {
        logic.chooseAccept(order[selectedIndex(accept)]);
        logic.chooseCrossSite(order[selectedIndex(crossSite)]);
        return logic.effect();
    });
    addHelpButton(dialog);
    addCancelAndOk(dialog);
    // The choices reach the logic only through the effect callback, and only OK stores them;
    // Cancel or closing the window leaves the stored settings as they were.
    if (run(dialog, "help-customcookiepreferences.html") == GTK_RESPONSE_OK) {
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    }
    gtk_widget_destroy(dialog);
}
