/*
 * Edits the sound, animation, pop-up and shortcut-key settings in the logic's Controls. The dialog
 * is filled from the controls, and only OK copies the widget states back into them. The "Disable
 * All Sounds" box switches the four per-policy sound boxes on and off as it is toggled.
 */
#include "hosts/gtk/Dialogs.h"

#include "dialogs/OtherSettingsDialog.h"
#include "hosts/gtk/GtkHelpers.h"

bool Dialogs::otherSettings(GtkWindow* parent, OtherSettingsDialog& logic)
{
    OtherSettingsDialog::Controls& c = logic.controls();
    GtkWidget* dialog = newDialog(parent, "Select Other Settings");
    GtkWidget* allSounds = checkBox("Disable &All Sounds", c.disableAllSounds);
    // The four per-policy sound boxes, in the order their values are read back after OK.
    GtkWidget* sounds[4] = {
        checkBox("Disable Sound for Un&known Policy", c.disableUnknownSound),
        checkBox("Disable Sound for &Unmatched Policy", c.disableUnmatchedSound),
        checkBox("Disable Sound for &Matched Policy", c.disableMatchedSound),
        checkBox("Disable Sound if Policy is already Cached", c.disableCachedSound),
    };
    GtkWidget* animation = checkBox("Disable Animation", c.disableAnimation);
    GtkWidget* popUps = checkBox("Block PopUp Windows", c.blockPopUps);
    add(dialog, allSounds);
    for (GtkWidget* box : sounds) {
        gtk_widget_set_margin_start(box, 20);
        // The boxes start disabled when all sounds are already off, matching what the toggled
        // handler does later.
        gtk_widget_set_sensitive(box, !c.disableAllSounds);
        add(dialog, box);
    }
    // The handler gets a pointer to the local `sounds` array; this works because the dialog is
    // destroyed before this function returns.
    g_signal_connect(allSounds, "toggled", G_CALLBACK(+[](GtkToggleButton* all, GtkWidget** boxes) {
        for (int i = 0; i < 4; ++i)
            gtk_widget_set_sensitive(boxes[i], !gtk_toggle_button_get_active(all));
    }), sounds);
    add(dialog, animation);
    add(dialog, popUps);
    GtkWidget* keys = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* modifiers = gtk_combo_box_text_new();
    // Paired by position with the four modifier names below, so combo index i stands for
    // modifierValues[i].
    const int modifierValues[] = { 1, 3, 5, 7 };
    for (const char* name : { "CTRL", "CTRL+ALT", "CTRL+SHIFT", "CTRL+ALT+SHIFT" })
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(modifiers), name);
    // If the stored modifiers match no entry, no item is made active; the combo then reads back -1
    // and the stored value is kept.
    for (int i = 0; i < 4; ++i) {
        if (modifierValues[i] == c.hotKeyModifiers)
            gtk_combo_box_set_active(GTK_COMBO_BOX(modifiers), i);
    }
    GtkWidget* key = gtk_combo_box_text_new();
    for (const char* name : { "F9", "F10", "F11", "F12" })
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(key), name);
    // Key codes 120 to 123 map to the four entries by offset, for example 122 selects index 2,
    // "F11"; any other stored code leaves the combo empty.
    if (c.hotKeyKey >= 120 && c.hotKeyKey <= 123)
        gtk_combo_box_set_active(GTK_COMBO_BOX(key), c.hotKeyKey - 120);
    gtk_box_pack_start(GTK_BOX(keys), gtk_label_new("Shortcut key:"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(keys), modifiers, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(keys), key, FALSE, FALSE, 0);
    add(dialog, keys);
    GtkWidget* hint = gtk_label_new("CTRL+ALT with a function key switches to a text console on most desktops.");
    gtk_style_context_add_class(gtk_widget_get_style_context(hint), GTK_STYLE_CLASS_DIM_LABEL);
    gtk_label_set_xalign(GTK_LABEL(hint), 0);
    add(dialog, hint);
    addHelpButton(dialog);
    addCancelAndOk(dialog);
    // Help is handled inside run, so this call returns only the closing response.
    bool ok = run(dialog, "help-othersettings.html") == GTK_RESPONSE_OK;
    if (ok) {
        c.disableAllSounds = checked(allSounds);
        c.disableUnknownSound = checked(sounds[0]);
        c.disableUnmatchedSound = checked(sounds[1]);
        c.disableMatchedSound = checked(sounds[2]);
        c.disableCachedSound = checked(sounds[3]);
        c.disableAnimation = checked(animation);
        c.blockPopUps = checked(popUps);
        // -1 means no entry is active, and then the stored modifiers are left unchanged.
        if (int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(modifiers)); chosen >= 0)
            c.hotKeyModifiers = modifierValues[chosen];
        // Reverses the offset used above, so index 3 ("F12") stores 123.
        if (int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(key)); chosen >= 0)
            c.hotKeyKey = 120 + chosen;
    }
    gtk_widget_destroy(dialog);
    return ok;
}
