/*
 * Shows the four cookie modes as radio buttons, with Select enabled only when the logic allows it
 * for the current mode. Toggling a button hands the mode to the logic and re-evaluates Select, and
 * the effect line shows the logic's description. Select opens the custom settings through the
 * presenter. OK commits through confirm.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

void Dialogs::cookieSettings(GtkWindow* parent, CookieSettingsDialog& logic, CookieDialogPresenter& presenter)
{
    GtkWidget* dialog = newDialog(parent, "Cookie Settings");
    // The buttons in the order of the modes' values.
    std::vector<GtkWidget*> modes = radioGroup(dialog, "Cookie and related settings",
        { "Allow cookies only if they have privacy policies that &match my privacy preferences", "&Always allow cookies", "&Never allow cookies",
            "&Custom settings" },
        static_cast<size_t>(logic.selectedMode()));
    addHelpButton(dialog);
    GtkWidget* select = addButton(dialog, "&Select", SelectResponse);
    gtk_widget_set_sensitive(select, logic.selectEnabled());
    for (size_t mode = 0; mode < modes.size(); ++mode) {
        // Each button carries its own index and the Select button, so one captureless handler
        // serves all four. Picking Never gives index 2.
        g_object_set_data(G_OBJECT(modes[mode]), "mode", GINT_TO_POINTER(mode));
        g_object_set_data(G_OBJECT(modes[mode]), "select", select);
        g_signal_connect(modes[mode], "toggled", G_CALLBACK(+[](GtkToggleButton* radio, CookieSettingsDialog* c) {
            // Toggled also fires for the button being turned off; only the newly active one
            // chooses a mode.
            if (!gtk_toggle_button_get_active(radio))
                return;
            c->chooseMode(static_cast<CookieMode>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(radio), "mode"))));
            gtk_widget_set_sensitive(GTK_WIDGET(g_object_get_data(G_OBJECT(radio), "select")), c->selectEnabled());
        }), &logic);
    }
    // Connected after the mode's own handler, so it reads the new mode.
    addEffectLine(dialog, modes, [&logic] { return GString(logic.effect()); });
    addCancelAndOk(dialog);
    // Only Select is handled here, by opening the custom settings through the presenter. Every
    // other response is left to run.
    int response = run(dialog, "help-cookiepreferences.html", [&](int response) {
        if (response != SelectResponse)
            return false;
        logic.selectCustom(presenter);
        return true;
    });
    if (response == GTK_RESPONSE_OK)
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    gtk_widget_destroy(dialog);
}
