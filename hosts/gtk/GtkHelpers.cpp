#include "hosts/gtk/GtkHelpers.h"

#include "VezizEvuvo/GException.h"
#include "browser/globals/Globals.h"
#include "hosts/common/Json.h"
#include "hosts/common/Mnemonic.h"
#include "hosts/gtk/BrowserWindow.h"
#include "hosts/gtk/Dialogs.h"

void runOnMainLoop(std::function<void()> work)
{
    using Work = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), +[](gpointer data) { delete static_cast<Work*>(data); });
}

namespace Dialogs {

GtkWidget* newDialog(GtkWindow* parent, const char* title)
{
    reportOpened(title);
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title, parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), nullptr, nullptr);
    gtk_widget_set_name(dialog, title);
    gtk_container_set_border_width(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 10);
    gtk_box_set_spacing(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 6);
    return dialog;
}

void add(GtkWidget* dialog, GtkWidget* widget)
{
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), widget, FALSE, FALSE, 0);
}

GtkWidget* checkBox(const char* text, bool active)
{
    GtkWidget* box = gtk_check_button_new_with_mnemonic(mnemonic(text).c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(box), active);
    return box;
}

bool checked(GtkWidget* box)
{
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(box));
}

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
    return 0;
}

std::optional<size_t> selectedRow(GtkWidget* list)
{
    GtkTreeIter iter;
    GtkTreeModel* model;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter))
        return std::nullopt;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    size_t row = static_cast<size_t>(gtk_tree_path_get_indices(path)[0]);
    gtk_tree_path_free(path);
    return row;
}

void reportOpened(const char* title, const GString& text)
{
    JsonWriter json;
    json.beginObject().key("dialog").value(title);
    if (!text.isEmpty())
        json.key("text").value(text);
    browserHost().report(json.endObject().text());
}

int run(GtkWidget* dialog, const char* helpTopic, const std::function<bool(int response)>& handle)
{
    gtk_widget_show_all(dialog);
    for (;;) {
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == HelpResponse && helpTopic)
            help(GTK_WINDOW(dialog), Globals::dataFilePath(helpTopic));
        else if (!handle || !handle(response))
            return response;
    }
}

void confirm(GtkWindow* parent, const std::function<void()>& ok)
{
    try {
        ok();
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
    }
}

// A window that shows one web page, modal over `parent`.
void showPage(GtkWindow* parent, const char* title, const std::string& uri, int width, int height)
{
    GtkWidget* dialog = newDialog(parent, title);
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
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

GtkWidget* addListButtons(GtkWidget* dialog)
{
    GtkWidget* remove = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Delete", DeleteResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    return remove;
}

int runDeletingRows(GtkWidget* dialog, GtkWidget* list, const std::function<void(size_t)>& remove)
{
    return run(dialog, nullptr, [&](int response) {
        if (response != DeleteResponse)
            return false;
        if (std::optional<size_t> row = selectedRow(list))
            remove(*row);
        return true;
    });
}

}
