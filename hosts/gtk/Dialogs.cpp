/*
 * Builds the host's modal GTK dialogs and the helpers they share. Each dialog reports itself as
 * opened, builds its widgets from a logic object, and blocks in a gtk_dialog_run loop. In that
 * loop, responses such as Help, Select, Delete, More Info or Sort do their work and run again, and
 * any other response ends it. Only after OK are the widget states written into the logic and
 * stored, inside confirm() or a try block, so a GException becomes an error message over the
 * dialog. Web pages such as help and policy summaries open in a blocking viewer that sends
 * followed links to a browser window.
 */
#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "browser/dialogs/OtherSettingsDialog.h"
#include "browser/globals/Globals.h"
#include "hosts/common/Json.h"
#include "hosts/common/Mnemonic.h"
#include "hosts/gtk/BrowserWindow.h"
#include "preferences/FormWarningDialog.h"
#include "preferences/PrivacySettingsDialog.h"
#include "summary/dialogs/CookieDialogs.h"
#include "summary/dialogs/EmbeddedContentWindow.h"
#include "summary/dialogs/ListDialogs.h"
#include "summary/SummaryPage.h"

#include "hosts/gtk/Gtk.h"

#include <cstdio>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

GtkWidget* checkBox(const char* text, bool active)
{
    // The label goes through mnemonic() before GTK sees it, and the box starts in the given state.
    GtkWidget* box = gtk_check_button_new_with_mnemonic(mnemonic(text).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), active);
    return box;
}

bool checked(GtkWidget* box)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
}

// Dialog responses of buttons that do not close the dialog, by control id.
enum { HelpResponse = 368, SelectResponse = 334, OverrideListResponse = 370, DeleteResponse = 354 };

// The row selected in a one-selection list, if any.
std::optional<size_t> selectedRow(GtkWidget* list)
{
    GtkTreeIter iter;
    GtkTreeModel* model;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter))
        return std::nullopt;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    // The store is a flat list, so the path's first index is the row number, for example 2 for the
    // third row.
    size_t row = static_cast<size_t>(gtk_tree_path_get_indices(path)[0]);
    gtk_tree_path_free(path);
    return row;
}

// With --report, each window a dialog opens is a JSON line, so that scripts
// see what a command opened.
void reportOpened(const char* title, const GString& text = GString())
{
    // The "text" key is left out when the text is empty.
    JsonWriter json;
    json.beginObject().key("dialog").value(title);
    if (!text.isEmpty())
        json.key("text").value(text);
    browserHost().report(json.endObject().text());
}

// Delete, Cancel and OK of a list editor; returns Delete.
GtkWidget* addListButtons(GtkWidget* dialog)
{
    // Delete has its own response, so runDeletingRows can handle it without closing the dialog;
    // Cancel and OK end the loop.
    GtkWidget* remove = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Delete", DeleteResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    return remove;
}

// Runs a list editor until it closes, handing each Delete of a selected row
// to `remove`; returns the closing response.
int runDeletingRows(GtkWidget* dialog, GtkWidget* list, const std::function<void(size_t)>& remove)
{
    gtk_widget_show_all(dialog);
    int response;
    // Delete repeats the loop, and a Delete with no row selected does nothing; any other response,
    // including closing the window, ends it.
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == DeleteResponse) {
        if (std::optional<size_t> row = selectedRow(list))
            remove(*row);
    }
    return response;
}

GtkWidget* newDialog(GtkWindow* parent, const char* title)
{
    reportOpened(title);
    // Modal and destroyed with its parent; the first nullptr ends the button list, so buttons are
    // added later in the order each dialog needs.
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title, parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), nullptr, nullptr);
    // The widget is named after its title, so each dialog can be found by that name.
    gtk_widget_set_name(dialog, title);
    gtk_container_set_border_width(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 10);
    gtk_box_set_spacing(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 6);
    return dialog;
}

void add(GtkWidget* dialog, GtkWidget* widget)
{
    // Packed without expanding, so extra height does not stretch the controls.
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), widget, FALSE, FALSE, 0);
}

// A window that shows one web page, modal over `parent`.
void showPage(GtkWindow* parent, const char* title, const std::string& uri, int width, int height)
{
    GtkWidget* dialog = newDialog(parent, title);
    // Close is the only button, and any response ends the blocking run below.
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close", GTK_RESPONSE_CLOSE);
    GtkWidget* view = webkit_web_view_new();
    gtk_widget_set_size_request(view, width, height);
    // A link the user follows opens in a browser window; the page stays.
    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) -> gboolean {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return FALSE;
        BrowserWindow::open(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }), nullptr);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), view, TRUE, TRUE, 0);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.c_str());
    gtk_widget_show_all(dialog);
    // Blocks until the viewer is closed, then destroys it before returning.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}

void Dialogs::message(GtkWindow* parent, const GString& text, const GString& caption, StatusPresenter::Icon icon)
{
    // Error maps to an error box, Exclamation to a warning box, and every other icon to an
    // information box.
    GtkMessageType type = icon == StatusPresenter::Icon::Error ? GTK_MESSAGE_ERROR
        : icon == StatusPresenter::Icon::Exclamation             ? GTK_MESSAGE_WARNING
                                                                  : GTK_MESSAGE_INFO;
    reportOpened(caption.data(), text);
    // The text goes through "%s", so a percent sign in it is never read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.data());
    gtk_window_set_title(GTK_WINDOW(dialog), caption.data());
    gtk_widget_set_name(dialog, caption.data());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void Dialogs::about(GtkWindow* parent)
{
    // Reported under the same title the window shows.
    reportOpened("About Pellucin");
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s %s", StatusWindow::kProductName,
        StatusWindow::kVersion);
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "A P3P 1.0 user agent. Made by the Corvane Pellucin developers.");
    gtk_window_set_title(GTK_WINDOW(dialog), "About Pellucin");
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

int Dialogs::formWarning(GtkWindow* parent, FormWarningDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, FormWarningDialog::kCaption);
    GtkWidget* sentence = gtk_label_new(logic.sentence());
    gtk_label_set_line_wrap(GTK_LABEL(sentence), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(sentence), 60);
    add(dialog, sentence);
    // Unlike the viewer above, the destination is not shown; the sentence is followed directly by
    // the question.
    add(dialog, gtk_label_new(FormWarningDialog::kQuestion));
    GtkWidget* thisSite = checkBox(FormWarningDialog::kThisSiteBox, logic.thisSiteChecked);
    GtkWidget* anySite = checkBox(FormWarningDialog::kAnySiteBox, logic.anySiteChecked);
    add(dialog, thisSite);
    add(dialog, anySite);
    enum { MoreInfo = 10 };
    if (logic.moreInfoVisible())
        gtk_dialog_add_button(GTK_DIALOG(dialog), "_More Info", MoreInfo);
    // Yes comes before No, and No stays the default response, so Enter does not send the form.
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Yes", FormWarningDialog::Continue);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_No", FormWarningDialog::Cancel);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), FormWarningDialog::Cancel);
    gtk_widget_show_all(dialog);
    int response;
    // More Info shows the summary over this dialog and runs it again, as often as it is pressed.
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == MoreInfo)
        policySummary(GTK_WINDOW(dialog), *logic.record());
    // The boxes are copied back whatever the answer.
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

bool Dialogs::otherSettings(GtkWindow* parent, OtherSettingsDialog& logic)
{
    OtherSettingsDialog::Controls& c = logic.controls();
    GtkWidget* dialog = newDialog(parent, "Select Other Settings");
    GtkWidget* allSounds = checkBox("Disable &All Sounds", c.disableAllSounds);
    GtkWidget* sounds[4] = {
        checkBox("Disable Sound for Un&known Policy", c.disableUnknownSound),
        checkBox("Disable Sound for &Unmatched Policy", c.disableUnmatchedSound),
        checkBox("Disable Sound for &Matched Policy", c.disableMatchedSound),
        checkBox("Disable Sound if Policy is already Cached", c.disableCachedSound),
    };
    GtkWidget* animation = checkBox("Disable Animation", c.disableAnimation);
    GtkWidget* popUps = checkBox("Block PopUp Windows", c.blockPopUps);
    add(dialog, allSounds);
    // The per-policy sound boxes are indented under "Disable All Sounds" and start disabled when
    // all sounds are off.
    for (GtkWidget* box : sounds) {
        gtk_widget_set_margin_start(box, 20);
        gtk_widget_set_sensitive(box, !c.disableAllSounds);
        add(dialog, box);
    }
    // The handler is given the local `sounds` array, which stays valid because the dialog is
    // destroyed before this function returns.
    g_signal_connect(allSounds, "toggled", G_CALLBACK(+[](GtkToggleButton* all, GtkWidget** boxes) {
        for (int i = 0; i < 4; ++i)
            gtk_widget_set_sensitive(boxes[i], !gtk_toggle_button_get_active(all));
    }), sounds);
    add(dialog, animation);
    add(dialog, popUps);
    GtkWidget* keys = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* modifiers = gtk_combo_box_text_new();
    // Paired by position with the four modifier names; a stored value that matches none leaves the
    // combo empty.
    const int modifierValues[] = { 1, 3, 5, 7 };
    for (const char* name : { "CTRL", "CTRL+ALT", "CTRL+SHIFT", "CTRL+ALT+SHIFT" })
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(modifiers), name);
    for (int i = 0; i < 4; ++i) {
        if (modifierValues[i] == c.hotKeyModifiers)
            gtk_combo_box_set_active(GTK_COMBO_BOX(modifiers), i);
    }
    GtkWidget* key = gtk_combo_box_text_new();
    for (const char* name : { "F9", "F10", "F11", "F12" })
        gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(key), name);
    // Codes 120 to 123 select the four keys by offset, for example 121 selects "F10".
    if (c.hotKeyKey >= 120 && c.hotKeyKey <= 123)
        gtk_combo_box_set_active(GTK_COMBO_BOX(key), c.hotKeyKey - 120);
    gtk_box_pack_start(GTK_BOX(keys), gtk_label_new("Shortcut key:"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(keys), modifiers, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(keys), key, FALSE, FALSE, 0);
    add(dialog, keys);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", HelpResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    int response;
    // Help opens the help page over this dialog and runs it again; the first other response closes
    // it.
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == HelpResponse)
        help(GTK_WINDOW(dialog), Globals::dataFilePath("help-othersettings.html"));
    bool ok = response == GTK_RESPONSE_OK;
    // Only OK writes the states back; a combo left at -1 keeps the stored value.
    if (ok) {
        c.disableAllSounds = checked(allSounds);
        c.disableUnknownSound = checked(sounds[0]);
        c.disableUnmatchedSound = checked(sounds[1]);
        c.disableMatchedSound = checked(sounds[2]);
        c.disableCachedSound = checked(sounds[3]);
        c.disableAnimation = checked(animation);
        c.blockPopUps = checked(popUps);
        if (int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(modifiers)); chosen >= 0)
            c.hotKeyModifiers = modifierValues[chosen];
        if (int chosen = gtk_combo_box_get_active(GTK_COMBO_BOX(key)); chosen >= 0)
            c.hotKeyKey = 120 + chosen;
    }
    gtk_widget_destroy(dialog);
    return ok;
}

namespace {

// Presents messages and file choosers for the privacy logic over `m_parent`, which is set to the
// dialog before the logic is made.
class PrivacyPresenter : public PrivacySettingsPresenter {
public:
    explicit PrivacyPresenter(GtkWindow* parent) : m_parent(parent) { }
    GtkWindow* m_parent;

    void showMessage(const GString& text, const GString& caption, Icon icon) override
    {
        // Stop maps to an error box, Exclamation to a warning box, and every other icon to an
        // information box.
        Dialogs::message(m_parent, text, caption, icon == Icon::Stop ? StatusPresenter::Icon::Error
                : icon == Icon::Exclamation                            ? StatusPresenter::Icon::Exclamation
                                                                       : StatusPresenter::Icon::Information);
    }
    std::optional<GString> chooseExportFile() override
    {
        return choose("Export Preferences To File", GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    }
    std::optional<GString> chooseImportFile() override
    {
        return choose("Import Preferences From File", GTK_FILE_CHOOSER_ACTION_OPEN, "_Open");
    }

private:
    // Returns no value on cancel or when the chooser gives no local file name; the chooser and the
    // name are freed on every path.
    std::optional<GString> choose(const char* title, GtkFileChooserAction action, const char* accept)
    {
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title, m_parent, action, accept, "_Cancel");
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, "XML Files (*.xml)");
        gtk_file_filter_add_pattern(filter, "*.xml");
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), "MyPrivacyPreferences.xml");
        }
        std::optional<GString> chosen;
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
            gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
            if (name)
                chosen = GString(name);
            g_free(name);
        }
        g_object_unref(chooser);
        return chosen;
    }
};

struct PrivacyControls {
    PrivacySettingsDialog* logic;
    // Indexed by level minus 1, so levels[4] is the Imported level.
    GtkWidget* levels[5];
    // Indexed by box id minus kFirstBox; the twelve slots are filled by privacyGroup.
    GtkWidget* boxes[12];
    bool refreshing { false };

    void refresh()
    {
        // Set while the controls are redrawn, so the toggled handlers ignore the changes this
        // function makes.
        refreshing = true;
        for (int level = 1; level <= 5; ++level)
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(levels[level - 1]), logic->checkedLevel() == level);
        // Only the Imported radio can be disabled, as the logic decides.
        gtk_widget_set_sensitive(levels[4], logic->importedEnabled());
        for (int box = 0; box < 12; ++box) {
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(boxes[box]), logic->isChecked(PrivacySettingsDialog::kFirstBox + box));
            gtk_widget_set_sensitive(boxes[box], logic->checkBoxesEnabled());
        }
        refreshing = false;
    }
};

// Builds one framed group in which each part has an optional question label (nullptr skips it)
// followed by its check boxes; each box is stored in `controls` by its id.
GtkWidget* privacyGroup(const char* title, std::initializer_list<std::pair<const char*, std::vector<std::pair<int, const char*>>>> parts,
    PrivacyControls& controls)
{
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    gtk_container_add(GTK_CONTAINER(frame), box);
    for (const auto& [text, checks] : parts) {
        if (text) {
            GtkWidget* label = gtk_label_new(text);
            gtk_label_set_xalign(GTK_LABEL(label), 0);
            gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
        }
        for (const auto& [id, check] : checks) {
            GtkWidget* button = gtk_check_button_new_with_label(check);
            gtk_widget_set_margin_start(button, 12);
            g_object_set_data(G_OBJECT(button), "box", GINT_TO_POINTER(id));
            g_signal_connect(button, "toggled", G_CALLBACK(+[](GtkToggleButton* toggled, PrivacyControls* c) {
                // Changes made by refresh() are ignored; a real click goes to the logic, and every
                // control is then redrawn from it.
                if (c->refreshing)
                    return;
                c->logic->clickCheckBox(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggled), "box")));
                c->refresh();
            }), &controls);
            // Each id minus kFirstBox must fall within the twelve slots of `boxes`.
            controls.boxes[id - PrivacySettingsDialog::kFirstBox] = button;
            gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
        }
    }
    return frame;
}

}

bool Dialogs::privacySettings(GtkWindow* parent)
{
    GtkWidget* dialog = newDialog(parent, "Privacy Preference Settings");
    // The presenter gets the dialog as its parent, so import and export choosers and messages open
    // over it.
    PrivacyPresenter presenter(GTK_WINDOW(dialog));
    PrivacySettingsDialog logic(presenter);
    // The logic is opened before the controls are first refreshed from it.
    logic.open();
    // The empty braces zero the widget arrays until the radios and groups fill them.
    PrivacyControls controls { &logic, {}, {} };
    GtkWidget* intro = gtk_label_new("These settings control when a warning icon will be displayed at the top of your browser window.  You can "
                                     "click on the warning icon for more information. ");
    gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(intro), 80);
    add(dialog, intro);
    GtkWidget* levels = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_pack_start(GTK_BOX(levels), gtk_label_new("Select Privacy Level:"), FALSE, FALSE, 0);
    GSList* group = nullptr;
    // Paired with levels 1 to 5 by position, so "Impor&ted" is level 5.
    const char* names[] = { "&Low", "&Medium", "H&igh", "&Custom", "Impor&ted" };
    for (int level = 1; level <= 5; ++level) {
        GtkWidget* radio = gtk_radio_button_new_with_mnemonic(group, mnemonic(names[level - 1]).c_str());
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
        g_object_set_data(G_OBJECT(radio), "level", GINT_TO_POINTER(level));
        // "toggled" also fires on the radio turning off; only the radio turning on chooses a
        // level.
        g_signal_connect(radio, "toggled", G_CALLBACK(+[](GtkToggleButton* toggled, PrivacyControls* c) {
            if (c->refreshing || !gtk_toggle_button_get_active(toggled))
                return;
            c->logic->chooseLevel(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(toggled), "level")));
            c->refresh();
        }), &controls);
        controls.levels[level - 1] = radio;
        gtk_box_pack_start(GTK_BOX(levels), radio, FALSE, FALSE, 0);
    }
    add(dialog, levels);
    const char* analysis = "For analysis, marketing, or to make decisions that may affect what content or ads I see, etc.";
    const char* sharing = "To share with other companies (other than those helping the web site provide services to me)";
    const char* habits = "To determine my habits, interests, or other characteristics";
    const char* sharingSite = "To share with other companies (other than those helping the website provide services to me)";
    // Boxes are found by id, not by the order they are shown in, so for example 321 may appear
    // above 320.
    add(dialog, privacyGroup("HEALTH OR MEDICAL INFORMATION", { { "Warn me at web sites that use my health or medical information :", { { 316, analysis }, { 317, sharing } } } }, controls));
    add(dialog, privacyGroup("FINANCIAL OR PURCHASE INFORMATION",
                    { { "Warn me at web sites that use my financial information or information about my purchases :", { { 318, analysis }, { 319, sharing } } } },
                    controls));
    add(dialog, privacyGroup("PERSONALLY IDENTIFIED INFORMATION (name, address, phone number, email address, etc.) ",
                    { { "Warn me at web sites that may contact me to interest me in other services or products :",
                          { { 321, "Via telephone " }, { 320, "Via other means (email, postal mail, etc.)" },
                              { 322, "And do not allow me to remove myself from marketing/mailing lists" } } },
                        { "Warn me at web sites that use information that personally identifies me :", { { 323, habits }, { 324, sharingSite } } },
                        { nullptr, { { 325, "Warn me at web sites that do not allow me to find out what data they have about me" } } } },
                    controls));
    add(dialog, privacyGroup("NON-PERSONALLY IDENTIFIED INFORMATION (demographics, interests, web sites visited, etc.)",
                    { { "Warn me at web sites that use my non-personally identified information :", { { 326, habits }, { 327, sharingSite } } } }, controls));
    enum { Help = 368, Import = 328, Export = 329 };
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", Help);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "I_mport Settings", Import);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "E_xport Settings", Export);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    // OK is the default response, so Enter tries to store.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    controls.refresh();
    gtk_widget_show_all(dialog);
    bool stored = false;
    // The loop repeats after Help, Import and Export, and after an OK whose storing failed; Cancel
    // or any other response cancels the logic and ends it.
    for (bool open = true; open;) {
        switch (gtk_dialog_run(GTK_DIALOG(dialog))) {
        case Help: help(GTK_WINDOW(dialog), Globals::dataFilePath("help-privacypreferencesettings.html")); break;
        case Import:
            logic.importSettings();
            controls.refresh();
            break;
        case Export: logic.exportSettings(); break;
        case GTK_RESPONSE_OK: {
            PrivacySettingsDialog::Result result = logic.ok();
            stored = result == PrivacySettingsDialog::Stored;
            // Staying open on Failed lets the user correct the settings and press OK again.
            open = result == PrivacySettingsDialog::Failed;
            break;
        }
        default:
            logic.cancel();
            open = false;
            break;
        }
    }
    gtk_widget_destroy(dialog);
    return stored;
}

namespace {

// Radio buttons in a framed group; returns them in the order given.
std::vector<GtkWidget*> radioGroup(GtkWidget* dialog, const char* title, std::initializer_list<const char*> labels, size_t selected)
{
    GtkWidget* frame = gtk_frame_new(title);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);
    gtk_container_add(GTK_CONTAINER(frame), box);
    std::vector<GtkWidget*> buttons;
    GSList* group = nullptr;
    for (const char* label : labels) {
        GtkWidget* radio = gtk_radio_button_new_with_mnemonic(group, mnemonic(label).c_str());
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
        // Setting the matching radio active switches the others in the group off; a `selected`
        // past the end matches no radio.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), buttons.size() == selected);
        gtk_box_pack_start(GTK_BOX(box), radio, FALSE, FALSE, 0);
        buttons.push_back(radio);
    }
    add(dialog, frame);
    return buttons;
}

size_t selectedIndex(const std::vector<GtkWidget*>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (checked(buttons[i]))
            return i;
    }
    // With no radio checked, the first position is returned.
    return 0;
}

// Runs OK, showing why it could not store.
void confirm(GtkWindow* parent, const std::function<void()>& ok)
{
    // Only GException is caught and shown; any other exception leaves this function.
    try {
        ok();
    } catch (const GException& exception) {
        Dialogs::message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
    }
}

void customCookieSettings(GtkWindow* parent)
{
    CustomCookieSettingsDialog logic;
    logic.open();
    GtkWidget* dialog = newDialog(parent, "Select Custom Cookie Settings");
    // Values 0 (where the policy matches), 1 (allow), 2 (do not allow) in
    // the order the buttons show them.
    const int order[] = { 1, 2, 0 };
    // A value missing from `order` gives 3, which matches no button.
    auto indexOf = [&](int value) { return static_cast<size_t>(std::find(order, order + 3, value) - order); };
    std::vector<GtkWidget*> accept = radioGroup(dialog, "Cookie and Cross-site cookie settings",
        { "&Allow cookies at all web sites", "&Do not allow cookies at any web site", "Allow cookies only at web sites that &match my privacy preferences" },
        indexOf(logic.accept()));
    std::vector<GtkWidget*> crossSite = radioGroup(dialog, "Cross-site cookies",
        { "Allow cross-site cookies", "Do not allow cross-site cookies", "Allow cross-site cookies only at web sites that match my privacy preferences" },
        indexOf(logic.crossSite()));
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", HelpResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    int response;
    // Help runs the dialog again; the first other response ends the loop.
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == HelpResponse)
        Dialogs::help(GTK_WINDOW(dialog), Globals::dataFilePath("help-customcookiepreferences.html"));
    // The choices are read from the buttons only on OK, so Cancel leaves the logic untouched.
    if (response == GTK_RESPONSE_OK) {
        logic.chooseAccept(order[selectedIndex(accept)]);
        logic.chooseCrossSite(order[selectedIndex(crossSite)]);
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    }
    gtk_widget_destroy(dialog);
}

}

void Dialogs::cookieSettings(GtkWindow* parent)
{
    CookieSettingsDialog logic;
    logic.open();
    GtkWidget* dialog = newDialog(parent, "Cookie Settings");
    // The mode number is used directly as the button position, so the labels must follow the
    // logic's mode order.
    std::vector<GtkWidget*> modes = radioGroup(dialog, "Cookie and related settings",
        { "Allow cookies only if they have privacy policies that &match my privacy preferences", "&Always allow cookies", "&Never allow cookies",
            "&Custom settings" },
        static_cast<size_t>(logic.selectedMode()));
    // Select is added first, so it sits before Help, Cancel and OK, and it is enabled only when
    // the logic allows it.
    GtkWidget* select = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Select", SelectResponse);
    gtk_widget_set_sensitive(select, logic.selectEnabled());
    for (size_t mode = 0; mode < modes.size(); ++mode) {
        // Each radio carries its mode and the Select button, so one captureless handler serves all
        // four radios.
        g_object_set_data(G_OBJECT(modes[mode]), "mode", GINT_TO_POINTER(mode));
        g_object_set_data(G_OBJECT(modes[mode]), "select", select);
        g_signal_connect(modes[mode], "toggled", G_CALLBACK(+[](GtkToggleButton* radio, CookieSettingsDialog* c) {
            // "toggled" also fires on the radio turning off; only the one turning on changes the
            // mode.
            if (!gtk_toggle_button_get_active(radio))
                return;
            c->chooseMode(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(radio), "mode")));
            gtk_widget_set_sensitive(GTK_WIDGET(g_object_get_data(G_OBJECT(radio), "select")), c->selectEnabled());
        }), &logic);
    }
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", HelpResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    // Help and Select do their work and run the dialog again, Select opening the custom settings
    // over it; any other response ends the loop, and only OK stores the mode.
    for (;;) {
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == HelpResponse)
            help(GTK_WINDOW(dialog), Globals::dataFilePath("help-cookiepreferences.html"));
        else if (response == SelectResponse)
            customCookieSettings(GTK_WINDOW(dialog));
        else {
            if (response == GTK_RESPONSE_OK)
                confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
            break;
        }
    }
    gtk_widget_destroy(dialog);
}

void Dialogs::siteCookieSettings(GtkWindow* parent, SiteCookieDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, logic.caption().data());
    const SiteCookieDialog::Choice order[] = { SiteCookieDialog::UseDefault, SiteCookieDialog::NeverAllow, SiteCookieDialog::SessionOnly,
        SiteCookieDialog::AlwaysAllow };
    size_t selected = static_cast<size_t>(std::find(order, order + 4, logic.selected()) - order);
    std::vector<GtkWidget*> choices = radioGroup(dialog, "Cookie and related settings",
        { "Use Default Cookie Settings", "Don't allow cookies for this site", "Allow cookies for this session only",
            "Allow cookies whenever I return to this web site" },
        selected);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", HelpResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Override Site List", OverrideListResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    int response;
    // Help runs the dialog again; the first other response ends the loop.
    while ((response = gtk_dialog_run(GTK_DIALOG(dialog))) == HelpResponse)
        help(GTK_WINDOW(dialog), Globals::dataFilePath("help-overridecookiesettings.html"));
    if (response == GTK_RESPONSE_OK) {
        logic.choose(order[selectedIndex(choices)]);
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    }
    gtk_widget_destroy(dialog);
    // The override list opens over the parent after this dialog is destroyed, using a fresh list
    // logic opened just for it.
    if (response == OverrideListResponse) {
        CookieOverrideListDialog list;
        list.open();
        cookieOverrideList(parent, list);
    }
}

void Dialogs::cookieOverrideList(GtkWindow* parent, CookieOverrideListDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, "Cookie Override Site List");
    GtkWidget* text = gtk_label_new("The cookie settings of these web sites override your general cookie settings.");
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    add(dialog, text);
    // This function owns the store and unrefs it at the end; the tree view holds its own reference
    // while it exists.
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING);
    auto fill = [store, &logic] {
        gtk_list_store_clear(store);
        for (const CookieOverrideListDialog::Row& row : logic.rows())
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, row.site.data(), 1, row.preference, -1);
    };
    fill();
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    const char* headers[] = { "Web Site", "Cookie Preference" };
    const int widths[] = { 300, 200 };
    for (int column = 0; column < 2; ++column) {
        GtkTreeViewColumn* view = gtk_tree_view_column_new_with_attributes(headers[column], gtk_cell_renderer_text_new(), "text", column, nullptr);
        // Fixed widths of 300 and 200 keep long site names from widening the dialog.
        gtk_tree_view_column_set_fixed_width(view, widths[column]);
        gtk_tree_view_column_set_sizing(view, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), view);
    }
    gtk_widget_set_size_request(list, -1, 200);
    add(dialog, list);
    GtkWidget* remove = addListButtons(dialog);
    // Delete stays disabled until a row is selected, and follows the selection from then on.
    gtk_widget_set_sensitive(remove, FALSE);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), "changed", G_CALLBACK(+[](GtkTreeSelection* selection, GtkWidget* button) {
        gtk_widget_set_sensitive(button, gtk_tree_selection_count_selected_rows(selection) > 0);
    }), remove);
    // Rows are shown in the logic's order, so the shown row is the logic's row; the store is
    // rebuilt after each deletion.
    int response = runDeletingRows(dialog, list, [&](size_t row) {
        logic.deleteRow(row);
        fill();
    });
    // Deletions change only the logic until OK stores them; Cancel drops them.
    if (response == GTK_RESPONSE_OK)
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    gtk_widget_destroy(dialog);
    g_object_unref(store);
}

void Dialogs::cookieHistory(GtkWindow* parent, CookieHistoryWindow& logic)
{
    GtkWidget* dialog = newDialog(parent, "Cookie History");
    // Each list is a label above a scrolled one-column view; the store is unreffed once the view
    // holds it, so the view owns it.
    auto newList = [&](const char* title) {
        GtkWidget* label = gtk_label_new(title);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        add(dialog, label);
        GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
        GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        g_object_unref(store);
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes("Sitename", gtk_cell_renderer_text_new(), "text", 0, nullptr));
        GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_size_request(scrolled, 500, 140);
        gtk_container_add(GTK_CONTAINER(scrolled), list);
        add(dialog, scrolled);
        return list;
    };
    GtkWidget* sites = newList("Cookies were detected at the following sites:");
    GtkWidget* senders = newList("Third-party cookies were sent from the following sites:");
    // Captureless, so it can be kept as a plain function pointer in Lists and called from the
    // signal handler.
    auto fill = [](GtkWidget* list, const std::vector<GString>& texts) {
        GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
        gtk_list_store_clear(store);
        for (const GString& text : texts)
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, text.data(), -1);
    };
    fill(sites, logic.sites());
    // Lives on this function's stack, which outlasts the dialog because the dialog is destroyed
    // before return.
    struct Lists {
        CookieHistoryWindow* logic;
        GtkWidget* senders;
        void (*fill)(GtkWidget*, const std::vector<GString>&);
    } lists { &logic, senders, fill };
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(sites)), "changed", G_CALLBACK(+[](GtkTreeSelection* selection, Lists* l) {
        GtkTreeIter iter;
        GtkTreeModel* model;
        // When nothing is selected, the senders list is left as it was.
        if (!gtk_tree_selection_get_selected(selection, &model, &iter))
            return;
        gchar* site;
        // gtk_tree_model_get gives a copy of the string, which is freed after the logic has it.
        gtk_tree_model_get(model, &iter, 0, &site, -1);
        l->logic->selectSite(GString(site));
        g_free(site);
        // The senders list is rebuilt from the logic for the site just selected.
        l->fill(l->senders, l->logic->sendingSites());
    }), &lists);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_widget_show_all(dialog);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

bool Dialogs::siteList(GtkWindow* parent, SiteListDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, SiteListDialog::kNoPromptCaption);
    GtkWidget* text = gtk_label_new(SiteListDialog::kNoPromptText);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    add(dialog, text);
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
    auto fill = [store, &logic] {
        gtk_list_store_clear(store);
        // Rows follow the logic's order, so a shown row is directly the logic's index.
        for (const GURL& site : logic.items())
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, site.text().data(), -1);
    };
    fill();
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    gtk_widget_set_size_request(list, -1, 150);
    add(dialog, list);
    GtkWidget* noWarnings = checkBox("Do not &warn me about forms on any site", logic.noWarningsChecked());
    add(dialog, noWarnings);
    // The list's sensitivity is set once from the logic and is not updated when the box is
    // toggled.
    gtk_widget_set_sensitive(list, logic.listEnabled());
    addListButtons(dialog);
    // Each Delete removes the logic's item at the shown row and rebuilds the store.
    int response = runDeletingRows(dialog, list, [&](size_t row) {
        logic.deleteItem(row);
        fill();
    });
    // The logic is told about a click, not given a value, so it is called only when the box
    // differs from its state.
    if (checked(noWarnings) != logic.noWarningsChecked())
        logic.clickNoWarningsBox();
    bool ok = response == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    g_object_unref(store);
    // Cancel returns false without storing, though a changed box has already been passed to the
    // logic.
    if (!ok)
        return false;
    try {
        logic.ok();
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
        return false;
    }
    return true;
}

void Dialogs::embeddedContent(GtkWindow* parent, EmbeddedContentWindow& logic, StatusPresenter&)
{
    GtkWidget* dialog = newDialog(parent, EmbeddedContentWindow::kCaption);
    GtkListStore* store = gtk_list_store_new(EmbeddedContentWindow::ColumnCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    auto fill = [store, &logic] {
        gtk_list_store_clear(store);
        for (const EmbeddedContentWindow::Row& row : logic.rows())
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, row.texts[0].data(), 1, row.texts[1].data(), 2, row.texts[2].data(), 3,
                row.texts[3].data(), -1);
    };
    for (int column = 0; column < EmbeddedContentWindow::ColumnCount; ++column) {
        GtkTreeViewColumn* view = gtk_tree_view_column_new_with_attributes(EmbeddedContentWindow::kHeaders[column], gtk_cell_renderer_text_new(),
            "text", column, nullptr);
        gtk_tree_view_column_set_fixed_width(view, EmbeddedContentWindow::kWidths[column]);
        gtk_tree_view_column_set_sizing(view, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_clickable(view, TRUE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), view);
    }
    fill();
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, 760, 260);
    gtk_container_add(GTK_CONTAINER(scrolled), list);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scrolled, TRUE, TRUE, 0);
    // Sort is a response sent by code only, from the column headers, and never by a button.
    enum { Summary = 10, Source, Sort };
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", HelpResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Policy _Summary", Summary);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_View P3P Source", Source);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close", GTK_RESPONSE_CLOSE);
    for (int column = 0; column < EmbeddedContentWindow::ColumnCount; ++column) {
        g_object_set_data(G_OBJECT(gtk_tree_view_get_column(GTK_TREE_VIEW(list), column)), "column", GINT_TO_POINTER(column));
        // A header click stores its column on the dialog under "sort" and ends the current run
        // with Sort, so the loop below does the sorting.
        g_signal_connect(gtk_tree_view_get_column(GTK_TREE_VIEW(list), column), "clicked", G_CALLBACK(+[](GtkTreeViewColumn* view, GtkDialog* owner) {
            g_object_set_data(G_OBJECT(owner), "sort", g_object_get_data(G_OBJECT(view), "column"));
            gtk_dialog_response(owner, Sort);
        }), dialog);
    }
    gtk_widget_show_all(dialog);
    for (;;) {
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        // Every response first gives the logic the list's current selection, so the policy actions
        // work on the row the user sees.
        logic.select(selectedRow(list));
        if (response == HelpResponse) {
            help(GTK_WINDOW(dialog), Globals::dataFilePath("help-embeddedcontent.html"));
        } else if (response == Sort) {
            logic.clickColumn(static_cast<EmbeddedContentWindow::Column>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "sort"))));
            fill();
        } else if (response == Summary && logic.policyButtonsEnabled()) {
            logic.policySummary();
        } else if (response == Source && logic.policyButtonsEnabled()) {
            logic.viewSource();
        } else if (response != Summary && response != Source) {
            break;
        }
    }
    gtk_widget_destroy(dialog);
    g_object_unref(store);
}

void Dialogs::policySummary(GtkWindow* parent, const P3PMatchRecord& record)
{
    GString file;
    try {
        file = writeSummaryFile(record);
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
        return;
    }
    // showPage blocks until the viewer closes, so the file can be removed right after it.
    showPage(parent, "Policy Summary", GURL::fileNameToURL(file).toStdString(), 660, 430);
    std::remove(file.data());
}

void Dialogs::policySource(GtkWindow* parent, const GURL& policy, const GString& fileName)
{
    std::string text;
    std::string failure;
    // Reads at most 16 MiB; when the read fails, the reason given by readFile is shown instead.
    if (!GOS::readFile(fileName, 16 * 1024 * 1024, text, &failure)) {
        message(parent, GString(failure), "Policy", StatusPresenter::Icon::Error);
        return;
    }
    // A GtkTextBuffer accepts only valid UTF-8, so invalid bytes are replaced first.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        text = valid;
        g_free(valid);
    }
    GtkWidget* dialog = newDialog(parent, "Policy");
    add(dialog, gtk_label_new(policy.text().data()));
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.data(), static_cast<gint>(text.size()));
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scrolled, 720, 400);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scrolled, TRUE, TRUE, 0);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close", GTK_RESPONSE_CLOSE);
    gtk_widget_show_all(dialog);
    // Blocks until the viewer is closed, then destroys it.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void Dialogs::help(GtkWindow* parent, const GString& path)
{
    // A missing help file opens nothing and shows no message.
    if (!GOS::fileExists(path))
        return;
    showPage(parent, "Corvane Pellucin Help", GURL::fileNameToURL(path).toStdString(), 640, 480);
}
