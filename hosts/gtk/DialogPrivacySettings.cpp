/*
 * Implements the GTK side of the privacy settings: the message and file-chooser presenter, and the
 * dialog that edits a PrivacySettingsDialog logic. PrivacyControls keeps the five level radios and
 * the check boxes in step with the logic. Each user click goes to the logic, and refresh() then
 * redraws every control from it, with `refreshing` keeping those redraws from being taken as
 * clicks. While the dialog runs, the presenter's parent is the dialog, so its messages and file
 * choosers appear over it.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/common/Mnemonic.h"
#include "hosts/gtk/GtkHelpers.h"

#include <array>

void GtkPrivacyPresenter::showMessage(const GString& text, const GString& caption, Icon icon)
{
    // Stop maps to an error box, Exclamation to a warning box, and every other icon to an
    // information box.
    Dialogs::message(parent, text, caption, icon == Icon::Stop ? StatusPresenter::Icon::Error
            : icon == Icon::Exclamation                         ? StatusPresenter::Icon::Exclamation
                                                                : StatusPresenter::Icon::Information);
}

std::optional<GString> GtkPrivacyPresenter::chooseExportFile()
{
    return choose("Export Preferences To File", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
}

std::optional<GString> GtkPrivacyPresenter::chooseImportFile()
{
    return choose("Import Preferences From File", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
}

std::optional<GString> GtkPrivacyPresenter::choose(const char* title, GtkFileChooserAction action, const char* accept)
{
    // GObjectPtr drops the native chooser on every return path.
    GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel"));
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "XML Files (*.xml)");
    gtk_file_filter_add_pattern(filter, "*.xml");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
    // Only saving asks before overwriting and suggests a file name; opening starts without a name.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser.get()), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), "MyPrivacyPreferences.xml");
    }
    // Cancel, or any response other than accept, gives no file.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) != GTK_RESPONSE_ACCEPT)
        return std::nullopt;
    g_autofree gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get()));
    // The chooser can accept without a local path, for example for a non-local location, and that
    // also gives no file.
    if (!name)
        return std::nullopt;
    return GString(name);
}

namespace {

using Logic = PrivacySettingsDialog;

struct PrivacyControls {
    Logic* logic;
    // Indexed by level number 1 to 5; slot 0 is never set.
    std::array<GtkWidget*, 6> levels {};
    // Indexed by box id minus kFirstBox.
    std::array<GtkWidget*, Logic::kBoxCount> boxes {};
    bool refreshing { false };

    void refresh()
    {
        refreshing = true;
        // The radio for the logic's level is set active; the others are set inactive.
        for (int level = 1; level <= 5; ++level)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(levels[level]), logic->checkedLevel() == level);
        // Only the Imported level's radio can be disabled, for example when nothing has been
        // imported.
        gtk_widget_set_sensitive(levels[Settings::Imported], logic->importedEnabled());
        for (int box = 0; box < Logic::kBoxCount; ++box) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(boxes[box]), logic->isChecked(Logic::kFirstBox + box));
            gtk_widget_set_sensitive(boxes[box], logic->checkBoxesEnabled());
        }
        refreshing = false;
    }
};

GtkWidget* levelButtons(PrivacyControls& controls)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(Logic::kLevelPrompt), FALSE, FALSE, 0);
    GSList* group = nullptr;
    for (int level = 1; level <= 5; ++level) {
        GtkWidget* radio = gtk_radio_button_new_with_mnemonic(group, mnemonic(Logic::kLevels[level].label).c_str());
        // Each new radio joins the group of the ones before it, so all five exclude each other.
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
        g_object_set_data(G_OBJECT(radio), "level", GINT_TO_POINTER(level));
        g_signal_connect(radio, "toggled", G_CALLBACK(+[](GtkToggleButton* toggled, PrivacyControls* c) {
            // "toggled" also fires on the radio that turns off; only the one turning on tells the
            // logic.
            if (c->refreshing || !gtk_toggle_button_get_active(toggled))
                return;
            c->logic->chooseLevel(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggled), "level")));
            c->refresh();
        }), &controls);
        controls.levels[level] = radio;
        gtk_box_pack_start(GTK_BOX(row), radio, FALSE, FALSE, 0);
    }
    return row;
}

GtkWidget* boxButton(const Logic::Box& box, PrivacyControls& controls)
{
    GtkWidget* button = gtk_check_button_new_with_label(box.text);
    gtk_widget_set_margin_start(button, 12);
    // The id is stored on the button, so one callback serves every box.
    g_object_set_data(G_OBJECT(button), "box", GINT_TO_POINTER(box.id));
    g_signal_connect(button, "toggled", G_CALLBACK(+[](GtkToggleButton* toggled, PrivacyControls* c) {
        if (c->refreshing)
            return;
        c->logic->clickCheckBox(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggled), "box")));
        c->refresh();
    }), &controls);
    // Box ids must run from kFirstBox through kFirstBox + kBoxCount - 1 for this slot to exist.
    controls.boxes[box.id - Logic::kFirstBox] = button;
    return button;
}

// The boxes in their framed groups, each question above its boxes.
void addBoxes(GtkWidget* dialog, PrivacyControls& controls)
{
    GtkWidget* group = nullptr;
    for (const Logic::Box& box : Logic::kBoxes) {
        // A box with a group title starts a new frame; the boxes after it go into the most recent
        // frame, so the first box in kBoxes must start a group.
        if (box.group) {
            GtkWidget* frame = gtk_frame_new(box.group);
            group = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
            gtk_container_set_border_width(GTK_CONTAINER(group), 6);
            gtk_container_add(GTK_CONTAINER(frame), group);
            Dialogs::add(dialog, frame);
        }
        if (box.question) {
            GtkWidget* label = gtk_label_new(box.question);
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            gtk_box_pack_start(GTK_BOX(group), label, FALSE, FALSE, 0);
        }
        // Boxes are packed in kBoxes order; refresh() finds them by id, not by position.
        gtk_box_pack_start(GTK_BOX(group), boxButton(box, controls), FALSE, FALSE, 0);
    }
}

}

bool Dialogs::privacySettings(GtkWindow* parent, PrivacySettingsDialog& logic, GtkPrivacyPresenter& presenter)
{
    GtkWidget* dialog = newDialog(parent, Logic::kCaption);
    // Messages and file choosers from the presenter open over this dialog while it runs.
    presenter.parent = GTK_WINDOW(dialog);
    PrivacyControls controls { &logic };
    GtkWidget* intro = gtk_label_new(Logic::kIntro);
    gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(intro), 80);
    add(dialog, intro);
    add(dialog, levelButtons(controls));
    addBoxes(dialog, controls);
    enum { Import = 328, Export = 329 };
    addHelpButton(dialog);
    addButton(dialog, "Im&port Settings", Import);
    addButton(dialog, "E&xport Settings", Export);
    addCancelAndOk(dialog);
    // Brings the radios and boxes to the logic's state before the dialog is shown.
    controls.refresh();
    bool stored = false;
    // The callback returns true to keep the dialog open and false to close it.
    run(dialog, "help-privacypreferencesettings.html", [&](int response) {
        switch (response) {
        case Import:
            logic.importSettings();
            // Importing can change the level and every box, so all controls are redrawn.
            controls.refresh();
            return true;
        case Export: logic.exportSettings(); return true;
        case GTK_RESPONSE_OK: {
            PrivacySettingsDialog::Result result = logic.ok();
            stored = result == PrivacySettingsDialog::Stored;
            // The dialog stays open only when storing failed, so the user can change something and
            // press OK again; any other result closes it.
            return result == PrivacySettingsDialog::Failed;
        }
        // Cancel, closing the window, and any other response cancel the logic and close the
        // dialog.
        default: logic.cancel(); return false;
        }
    });
    // Restored before the dialog is destroyed, so the presenter never points at a destroyed
    // window.
    presenter.parent = parent;
    gtk_widget_destroy(dialog);
    return stored;
}
