/*
 * Shows the items embedded in a page in a modal viewer window, one row of four texts per item,
 * together with the Policy Summary and View P3P Source buttons. A heap-allocated ContentWindow
 * ties the widgets to an EmbeddedContentWindow logic and is deleted when the window is destroyed.
 * Row order, selection, sort marks and button sensitivity all come from the logic. Column clicks,
 * selection changes, double clicks and right clicks go to the logic first, and then the window
 * rebuilds or updates itself from it. Menu items and buttons both end as dialog responses, which
 * one handler routes to the logic's policy actions.
 */
#include "hosts/gtk/Dialogs.h"

#include "json/Json.h"
#include "hosts/common/Mnemonic.h"
#include "hosts/gtk/BrowserWindow.h"
#include "hosts/gtk/GtkHelpers.h"

namespace {

using Logic = EmbeddedContentWindow;

// Response ids shared by the two policy buttons and their context-menu items; both are positive,
// so they cannot clash with GTK's predefined negative responses.
enum { Summary = 32787, Source = 32797 };

const char kExplanation[] = "These are the items embedded in this page, each with the result of its privacy check and the policy that "
                            "applies to it. Select an item to see the summary or the source of its policy.";

// The window's widgets and its logic, which lives as long as the window.
struct ContentWindow {
    // Owned here, so it lives exactly as long as the ContentWindow, which is deleted when the
    // window is destroyed.
    std::unique_ptr<Logic> logic;
    GtkWidget* window { nullptr };
    GtkWidget* list { nullptr };
    GtkListStore* store { nullptr };
    GtkWidget* summary { nullptr };
    GtkWidget* source { nullptr };
    // True while fill() rebuilds the store, so the selection "changed" handler ignores the
    // transient selections that clearing and reselecting produce.
    bool filling { false };

    void fill()
    {
        // Set before clearing, because clearing the store drops the selection and emits "changed";
        // the logic must not see the row disappear.
        filling = true;
        gtk_list_store_clear(store);
        for (const Logic::Row& row : logic->rows())
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, row.texts[0].data(), 1, row.texts[1].data(), 2, row.texts[2].data(), 3,
                row.texts[3].data(), -1);
        // Clearing lost the selection, so the row the logic holds is selected again at its place
        // in the new order.
        if (std::optional<size_t> selected = logic->selected()) {
            GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(*selected), -1);
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
            gtk_tree_path_free(path);
        }
        filling = false;
        // Runs after `filling` is reset, so button sensitivity and sort marks reflect the rebuilt
        // list.
        update();
    }

    // The policy buttons and the sort marks as the logic has them; with
    // --report, a line that scripts can read.
    void update()
    {
        // Both policy buttons follow the same flag, so they are always enabled or disabled
        // together.
        gtk_widget_set_sensitive(summary, logic->policyButtonsEnabled());
        gtk_widget_set_sensitive(source, logic->policyButtonsEnabled());
        JsonWriter json;
        json.beginObject().key("window").value(Logic::kCaption).key("policyButtons").value(logic->policyButtonsEnabled());
        json.key("sort").beginArray();
        // A mark of 0 hides the column's arrow, kDescendingMark shows a descending arrow, and any
        // other value shows an ascending one; the JSON "sort" array gets one number per column in
        // column order.
        for (int column = 0; column < Logic::ColumnCount; ++column) {
            GtkTreeViewColumn* view = gtk_tree_view_get_column(GTK_TREE_VIEW(list), column);
            int mark = logic->sortMark(static_cast<Logic::Column>(column));
            gtk_tree_view_column_set_sort_indicator(view, mark != 0);
            gtk_tree_view_column_set_sort_order(view, mark == Logic::kDescendingMark ? GTK_SORT_DESCENDING : GTK_SORT_ASCENDING);
            json.value(static_cast<long>(mark));
        }
        json.endArray();
        browserHost().report(json.endObject().text());
    }

    void popUpMenu(const GdkEvent* event)
    {
        GtkWidget* menu = gtk_menu_new();
        // Each item carries its command id, and activating it sends that id as a dialog response,
        // so the menu and the buttons share the response handler in embeddedContent.
        for (auto [label, command] : { std::pair { "Policy &Summary...", int(Summary) }, std::pair { "&View P3P Source...", int(Source) } }) {
            GtkWidget* item = gtk_menu_item_new_with_mnemonic(mnemonic(label).c_str());
            g_object_set_data(G_OBJECT(item), "command", GINT_TO_POINTER(command));
            g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, ContentWindow* self) {
                gtk_dialog_response(GTK_DIALOG(self->window), GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chosen), "command")));
            }), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        }
        gtk_widget_show_all(menu);
        // A new menu is built on every right click; attaching it to the list lets GTK destroy it
        // together with the list.
        gtk_menu_attach_to_widget(GTK_MENU(menu), list, nullptr);
        gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
    }
};

GtkWidget* newList(ContentWindow& content)
{
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(content.store));
    for (int column = 0; column < Logic::ColumnCount; ++column) {
        GtkCellRenderer* text = gtk_cell_renderer_text_new();
        // Only the URL and Policy columns ellipsize, expand, and keep a minimum width of half
        // their kWidths entry; the other columns size to their text.
        bool long_ = column == Logic::URLColumn || column == Logic::PolicyColumn;
        // URLs shorten with an ellipsis; the short columns take their text's width.
        if (long_)
            g_object_set(text, "ellipsize", PANGO_ELLIPSIZE_MIDDLE, nullptr);
        GtkTreeViewColumn* view = gtk_tree_view_column_new_with_attributes(Logic::kHeaders[column], text, "text", column, nullptr);
        gtk_tree_view_column_set_resizable(view, TRUE);
        gtk_tree_view_column_set_expand(view, long_);
        if (long_)
            gtk_tree_view_column_set_min_width(view, Logic::kWidths[column] / 2);
        gtk_tree_view_column_set_clickable(view, TRUE);
        // The column index is stored on the column itself, so one callback serves every header.
        g_object_set_data(G_OBJECT(view), "column", GINT_TO_POINTER(column));
        g_signal_connect(view, "clicked", G_CALLBACK(+[](GtkTreeViewColumn* clicked, ContentWindow* self) {
            self->logic->clickColumn(static_cast<Logic::Column>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "column"))));
            // Sorting changes the row order, so the whole store is rebuilt from the logic and the
            // selection is restored.
            self->fill();
        }), &content);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), view);
    }
    // The handler returns early during fill(), so only selections made by the user reach the
    // logic.
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), "changed", G_CALLBACK(+[](GtkTreeSelection*, ContentWindow* self) {
        if (self->filling)
            return;
        self->logic->select(Dialogs::selectedRow(self->list));
        self->update();
    }), &content);
    g_signal_connect(list, "row-activated", G_CALLBACK(+[](GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, ContentWindow* self) {
        self->logic->doubleClick();
    }), &content);
    g_signal_connect(list, "button-press-event", G_CALLBACK(+[](GtkWidget* view, GdkEventButton* event, ContentWindow* self) -> gboolean {
        // Only a single press of the secondary button is handled here; other presses return FALSE
        // so the tree view's normal selection and activation still work.
        if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_SECONDARY)
            return FALSE;
        GtkTreePath* path = nullptr;
        // Selects the row under the pointer first, so the selection handler has told the logic
        // which row was clicked before rightClick() decides whether a menu is offered.
        if (gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), static_cast<int>(event->x), static_cast<int>(event->y), &path, nullptr, nullptr, nullptr)) {
            gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), path);
            gtk_tree_path_free(path);
        }
        if (self->logic->rightClick())
            self->popUpMenu(reinterpret_cast<GdkEvent*>(event));
        // TRUE is returned even when no menu is shown, so a right click never reaches the default
        // handler.
        return TRUE;
    }), &content);
    return list;
}

}

void Dialogs::embeddedContent(GtkWindow* parent, std::unique_ptr<EmbeddedContentWindow> logic)
{
    // Deleted by the destroy notify set on the window just below, not by this function.
    auto* content = new ContentWindow { std::move(logic) };
    // The list store is held by GObjectPtr until release() hands that reference to the window's
    // "store" data, which unrefs it when the window goes.
    GObjectPtr<GtkListStore> store(gtk_list_store_new(Logic::ColumnCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
    content->store = store.get();
    content->window = newViewer(parent, Logic::kCaption);
    makeModal(content->window);
    // When the window is destroyed, its data is freed and the ContentWindow with its logic is
    // deleted, so signal handlers given `content` must not outlive the window.
    g_object_set_data_full(G_OBJECT(content->window), "content", content, +[](gpointer data) { delete static_cast<ContentWindow*>(data); });
    g_object_set_data_full(G_OBJECT(content->window), "store", store.release(), g_object_unref);
    GtkWidget* text = gtk_label_new(kExplanation);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 90);
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    add(content->window, text);
    content->list = newList(*content);
    // A minimum width of 720 keeps the four columns readable when the window first opens.
    GtkWidget* scrolled = addScrolled(content->window, content->list, 10);
    gtk_widget_set_size_request(scrolled, 720, -1);
    addHelpButton(content->window);
    content->summary = addButton(content->window, "Policy &Summary", Summary);
    content->source = addButton(content->window, "&View P3P Source", Source);
    // Close last, after the window's own buttons.
    GtkWidget* close = gtk_dialog_get_widget_for_response(GTK_DIALOG(content->window), GTK_RESPONSE_CLOSE);
    gtk_box_reorder_child(GTK_BOX(gtk_widget_get_parent(close)), close, -1);
    // Only Help, Summary and Source are handled here; any other response, such as Close, falls
    // through untouched.
    g_signal_connect(content->window, "response", G_CALLBACK(+[](GtkWidget* window, int response, ContentWindow* self) {
        if (response == GTK_RESPONSE_HELP)
            help(GTK_WINDOW(window), "help-embeddedcontent.html");
        else if (response == Summary)
            self->logic->policySummary();
        else if (response == Source)
            self->logic->viewSource();
    }), content);
    // Fills and syncs the buttons before the window appears, so it never shows empty rows or stale
    // sensitivity.
    content->fill();
    show(content->window);
}
