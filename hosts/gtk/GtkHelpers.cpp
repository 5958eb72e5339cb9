/*
 * Builds and runs the host's GTK dialogs and viewers. newDialog or newViewer makes the window, the
 * add and button helpers fill it, and show or run presents it. Before a dialog shows, any access
 * key that one of its labels already uses is stripped from the host buttons (those tagged
 * "host-label"). With --report, each opened window and the dialog's keys become JSON lines.
 * Viewers get window groups of their own and send clicked links to browser windows.
 */
#include "hosts/gtk/GtkHelpers.h"

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "json/Json.h"
#include "hosts/common/Mnemonic.h"
#include "hosts/gtk/BrowserWindow.h"
#include "hosts/gtk/Dialogs.h"

#include <cstring>
#include <set>
#include <string>

// The heap copy of work is owned by the idle source: the callback runs it once and returns
// G_SOURCE_REMOVE, after which GLib calls the second lambda to delete it.
void runOnMainLoop(std::function<void()> work, int priority)
{
    using Work = std::function<void()>;
    g_idle_add_full(
        priority,
        +[](gpointer data) -> gboolean {
            (*static_cast<Work*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Work(std::move(work)), +[](gpointer data) { delete static_cast<Work*>(data); });
}

namespace {

bool useHeaderBar()
{
    gboolean header = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-dialogs-use-header", &header, nullptr);
    return header;
}

// The browser window a dialog, or a dialog over a dialog, belongs to.
GtkWindow* browserWindowOf(GtkWindow* window)
{
    // Climbs the transient-for chain to its top: a dialog over a dialog over a browser window
    // yields the browser window, and a null window yields null.
    while (window && gtk_window_get_transient_for(window))
        window = gtk_window_get_transient_for(window);
    return window;
}

// The access keys of a dialog's own labels, and the host's buttons.
struct AccessKeys {
    std::set<guint> taken;
    std::vector<GtkWidget*> hostButtons;

    void collect(GtkWidget* widget)
    {
        // Host buttons are set aside and not descended into, so their own underlined letters never
        // count as taken.
        if (g_object_get_data(G_OBJECT(widget), "host-label")) {
            hostButtons.push_back(widget);
            return;
        }
        if (GTK_IS_LABEL(widget) && gtk_label_get_use_underline(GTK_LABEL(widget))) {
            // Lowercased so that a label marked on "A" and a button marked on "a" count as the
            // same key.
            guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
            if (key != GDK_KEY_VoidSymbol)
                taken.insert(gdk_keyval_to_lower(key));
        }
        if (GTK_IS_CONTAINER(widget)) {
            gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer keys) {
                static_cast<AccessKeys*>(keys)->collect(child);
            }, this);
        }
    }
};

// A host button whose access key one of the dialog's own labels uses keeps
// its text without the key: Escape and Return still reach Cancel and OK.
void settleAccessKeys(GtkWidget* dialog)
{
    AccessKeys keys;
    keys.collect(dialog);
    for (GtkWidget* button : keys.hostButtons) {
        const char* label = gtk_button_get_label(GTK_BUTTON(button));
        // Only the first underscore marks the key; a button with no label or no underscore is left
        // alone.
        const char* marked = label ? std::strchr(label, '_') : nullptr;
        if (!marked || !keys.taken.contains(gdk_keyval_to_lower(gdk_unicode_to_keyval(g_utf8_get_char(marked + 1)))))
            continue;
        // Example: with a dialog label using c, "_Cancel" loses its underscore and becomes
        // "Cancel", and use-underline is turned off so no letter is marked.
        std::string plain(label);
        plain.erase(static_cast<size_t>(marked - label), 1);
        gtk_button_set_label(GTK_BUTTON(button), plain.c_str());
        gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    }
}

// Every access key a dialog shows, in widget order, its host buttons' too.
void listAccessKeys(GtkWidget* widget, std::string& keys)
{
    if (GTK_IS_LABEL(widget) && gtk_label_get_use_underline(GTK_LABEL(widget))) {
        guint key = gdk_keyval_to_lower(gtk_label_get_mnemonic_keyval(GTK_LABEL(widget)));
        if (key != GDK_KEY_VoidSymbol)
            keys += static_cast<char>(gdk_keyval_to_unicode(key));
    }
    if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), +[](GtkWidget* child, gpointer keys) {
            listAccessKeys(child, *static_cast<std::string*>(keys));
        }, &keys);
    }
}

// With --report, so that a test sees every dialog's keys.
void reportAccessKeys(GtkWidget* dialog)
{
    std::string keys;
    listAccessKeys(dialog, keys);
    browserHost().report(JsonWriter().beginObject().key("accessKeys").value(gtk_window_get_title(GTK_WINDOW(dialog)))
        .key("keys").value(keys).endObject().text());
}

}

namespace Dialogs {

GtkWidget* newDialog(GtkWindow* parent, const char* title)
{
    reportOpened(title);
    int flags = GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT | (useHeaderBar() ? GTK_DIALOG_USE_HEADER_BAR : 0);
    // Created with no buttons, which callers add with the helpers below; the title doubles as the
    // widget name.
    GtkWidget* dialog = gtk_dialog_new_with_buttons(title, parent, GtkDialogFlags(flags), nullptr, nullptr);
    gtk_widget_set_name(dialog, title);
    gtk_container_set_border_width(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 10);
    gtk_box_set_spacing(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), 6);
    return dialog;
}

GtkWidget* newViewer(GtkWindow* parent, const char* title)
{
    GtkWidget* viewer = newDialog(parent, title);
    gtk_window_set_modal(GTK_WINDOW(viewer), FALSE);
    // A fresh group for this viewer; the GObjectPtr drops only this function's reference, and the
    // window keeps the group.
    GObjectPtr<GtkWindowGroup> group(gtk_window_group_new());
    gtk_window_group_add_window(group.get(), GTK_WINDOW(viewer));
    addHostButton(viewer, "_Close", GTK_RESPONSE_CLOSE);
    gtk_dialog_set_default_response(GTK_DIALOG(viewer), GTK_RESPONSE_CLOSE);
    // Without a window manager the keys would go nowhere once it is gone.
    g_signal_connect(viewer, "destroy", G_CALLBACK(+[](GtkWidget* window) {
        if (GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(window)))
            gtk_window_present(owner);
    }), nullptr);
    // Close, Escape and the close box; a viewer's own buttons have
    // responses of their own.
    g_signal_connect(viewer, "response", G_CALLBACK(+[](GtkWidget* window, int response) {
        // Close, Cancel and delete-event responses are negative and destroy the viewer; Help is
        // excluded, and positive responses such as SelectResponse are left to the viewer's own
        // handlers.
        if (response < 0 && response != GTK_RESPONSE_HELP)
            gtk_widget_destroy(window);
    }), nullptr);
    return viewer;
}

void makeModal(GtkWidget* viewer)
{
    GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(viewer));
    // Joins the topmost browser window's group, so the modal grab holds only that group; viewers
    // opened later still get groups of their own from newViewer.
    gtk_window_group_add_window(gtk_window_get_group(browserWindowOf(owner)), GTK_WINDOW(viewer));
    gtk_window_set_modal(GTK_WINDOW(viewer), TRUE);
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
        // Each radio joins the group of the one made before it; the first starts a new group from
        // null.
        GtkWidget* radio = gtk_radio_button_new_with_mnemonic(group, mnemonic(label).c_str());
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(radio));
        // Only the button at index selected is switched on; example: labels A, B, C with selected
        // 1 turns on B.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(radio), buttons.size() == selected);
        gtk_box_pack_start(GTK_BOX(box), radio, FALSE, FALSE, 0);
        buttons.push_back(radio);
    }
    add(dialog, frame);
    return buttons;
}

void addEffectLine(GtkWidget* dialog, const std::vector<GtkWidget*>& buttons, std::function<GString()> update)
{
    GtkWidget* label = gtk_label_new(update().data());
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 90);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    add(dialog, label);
    auto* held = new std::function<GString()>(std::move(update));
    // The function is stored on the label with a destroy notify, so it is deleted together with
    // the label.
    g_object_set_data_full(G_OBJECT(label), "update", held, +[](gpointer data) { delete static_cast<std::function<GString()>*>(data); });
    for (GtkWidget* button : buttons) {
        // Disconnected when the label goes. In a radio group, toggled fires for the button
        // switched off and the one switched on; only the active one refreshes the text.
        g_signal_connect_object(button, "toggled", G_CALLBACK(+[](GtkToggleButton* chosen, GtkLabel* line) {
            if (gtk_toggle_button_get_active(chosen))
                gtk_label_set_text(line, (*static_cast<std::function<GString()>*>(g_object_get_data(G_OBJECT(line), "update")))().data());
        }), label, GConnectFlags(0));
    }
}

size_t selectedIndex(const std::vector<GtkWidget*>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (checked(buttons[i]))
            return i;
    }
    return 0;
}

GtkWidget* addScrolled(GtkWidget* dialog, GtkWidget* list, int rows)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    // About 24 pixels a row in the default theme.
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scrolled), rows * 24);
    gtk_container_add(GTK_CONTAINER(scrolled), list);
    // Packed with expand and fill, unlike add(), so the list grows with the dialog; example: rows
    // 8 gives a minimum height of 192 pixels.
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), scrolled, TRUE, TRUE, 0);
    return scrolled;
}

std::optional<size_t> selectedRow(GtkWidget* list)
{
    GtkTreeIter iter;
    GtkTreeModel* model;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), &model, &iter))
        return std::nullopt;
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    // Only the first index of the path is used, which is the row's position in a flat list.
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

void addHelpButton(GtkWidget* dialog)
{
    // GTK puts the Help response apart, at the start.
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", GTK_RESPONSE_HELP);
}

GtkWidget* addButton(GtkWidget* dialog, const char* label, int response)
{
    return gtk_dialog_add_button(GTK_DIALOG(dialog), mnemonic(label).c_str(), response);
}

GtkWidget* addHostButton(GtkWidget* dialog, const char* label, int response)
{
    GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), label, response);
    g_object_set_data(G_OBJECT(button), "host-label", GINT_TO_POINTER(1));
    return button;
}

void addCancelAndOk(GtkWidget* dialog, const char* ok)
{
    addHostButton(dialog, "_Cancel", GTK_RESPONSE_CANCEL);
    GtkWidget* affirmative = addHostButton(dialog, ok, GTK_RESPONSE_OK);
    // Cancel is added first so it sits before OK; OK gets the suggested-action style and becomes
    // the default response.
    gtk_style_context_add_class(gtk_widget_get_style_context(affirmative), GTK_STYLE_CLASS_SUGGESTED_ACTION);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
}

void show(GtkWidget* dialog)
{
    // Keys are settled before the widgets are shown and reported after, so the report lists the
    // keys the user actually sees.
    settleAccessKeys(dialog);
    gtk_widget_show_all(dialog);
    reportAccessKeys(dialog);
    // Without a window manager nothing else gives a new window the keys.
    gtk_window_present(GTK_WINDOW(dialog));
}

int run(GtkWidget* dialog, const char* helpTopic, const std::function<bool(int response)>& handle)
{
    show(dialog);
    for (;;) {
        // gtk_dialog_run blocks in a nested main loop until a response; the loop calls it again
        // for each response that keeps the dialog open.
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        // Help opens the topic and loops only when a topic is given; without one, Help goes to
        // handle like any other response.
        if (response == GTK_RESPONSE_HELP && helpTopic)
            help(GTK_WINDOW(dialog), helpTopic);
        else if (!handle || !handle(response))
            return response;
    }
}

void confirm(GtkWindow* parent, const std::function<void()>& ok)
{
    // Only GException is caught; its text is shown in an error message box over parent, and the
    // call returns normally.
    try {
        ok();
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
    }
}

GtkWidget* showPage(GtkWindow* parent, const char* title, const GString& uri, bool localLinksInside, int width, int height)
{
    GtkWidget* viewer = newViewer(parent, title);
    gtk_window_set_default_size(GTK_WINDOW(viewer), width, height);
    GtkWidget* view = webkit_web_view_new();
    // Stored on the view because the decide-policy handler below is connected with no user data.
    g_object_set_data(G_OBJECT(view), "local-inside", GINT_TO_POINTER(localLinksInside));
    g_signal_connect(view, "decide-policy", G_CALLBACK(+[](WebKitWebView* page, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) -> gboolean {
        // Only link clicks go on from here: other decision types and navigation types return
        // FALSE, leaving WebKit's default handling.
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return FALSE;
        const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        bool localInside = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(page), "local-inside"));
        // A file: link followed in place stays in the viewer when local links are kept inside; any
        // other clicked link goes to a browser window.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && localInside && g_str_has_prefix(target, "file:"))
            return FALSE;
        BrowserWindow::open(target);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }), nullptr);
    // Shown when the page is there, not a blank second before; with
    // --report, each page it shows is a line.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* page, WebKitLoadEvent event, GtkWidget* window) {
        if (event != WEBKIT_LOAD_FINISHED)
            return;
        JsonWriter json;
        json.beginObject().key("window").value(gtk_window_get_title(GTK_WINDOW(window))).key("page").value(webkit_web_view_get_uri(page));
        browserHost().report(json.endObject().text());
        // Shown on the first finished load only; later loads, such as help links followed inside,
        // just report.
        if (!gtk_widget_get_visible(window))
            show(window);
    }), viewer);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(viewer))), view, TRUE, TRUE, 0);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri.data());
    gtk_widget_realize(viewer);
    return viewer;
}

GtkWidget* addListButtons(GtkWidget* dialog, GtkWidget* list)
{
    // Added before Cancel and OK so Delete sits among the dialog's own buttons, and greyed until
    // the selection handler sees a selected row.
    GtkWidget* remove = addButton(dialog, "&Delete", DeleteResponse);
    addCancelAndOk(dialog);
    gtk_widget_set_sensitive(remove, FALSE);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), "changed", G_CALLBACK(+[](GtkTreeSelection* selection, GtkWidget* button) {
        gtk_widget_set_sensitive(button, gtk_tree_selection_count_selected_rows(selection) > 0);
    }), remove);
    return remove;
}

int runDeletingRows(GtkWidget* dialog, GtkWidget* list, const std::function<void(size_t)>& remove)
{
    return run(dialog, nullptr, [&](int response) {
        // Delete always returns true, keeping the editor open whether or not a row was selected;
        // any other response ends run and is returned.
        if (response != DeleteResponse)
            return false;
        if (std::optional<size_t> row = selectedRow(list))
            remove(*row);
        return true;
    });
}

}
