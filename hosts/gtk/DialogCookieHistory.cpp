/*
 * Shows two one-column lists: the sites where cookies were detected, and the third-party senders
 * of whichever site is selected. Selecting a site tells the logic, refills the second list from
 * its answer, and reports the site with its senders. The first site is selected before the dialog
 * runs, which fills the senders list at once through the same handler. The dialog is destroyed
 * once run returns.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"
#include "dialogs/ListDialogs.h"

void Dialogs::cookieHistory(GtkWindow* parent, CookieHistoryWindow& logic)
{
    GtkWidget* dialog = newDialog(parent, "Cookie History");
    // Each list gets a label, no column headers and a 500 by 140 scrolled window. The tree view
    // keeps its own reference to the store, so the unref leaves the view as the store's only
    // owner.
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
    auto fill = [](GtkWidget* list, const std::vector<GString>& texts) {
        GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
        gtk_list_store_clear(store);
        for (const GString& text : texts)
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, text.data(), -1);
    };
    fill(sites, logic.sites());
    // The handler's context lives in this function's frame. Because fill captures nothing, it
    // converts to a plain function pointer.
    struct Lists {
        CookieHistoryWindow* logic;
        GtkWidget* senders;
        void (*fill)(GtkWidget*, const std::vector<GString>&);
    } lists { &logic, senders, fill };
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(sites)), "changed", G_CALLBACK(+[](GtkTreeSelection* selection, Lists* l) {
        GtkTreeIter iter;
        GtkTreeModel* model;
        // When the selection is cleared, nothing is changed or reported.
        if (!gtk_tree_selection_get_selected(selection, &model, &iter))
            return;
        g_autofree gchar* site = nullptr;
        gtk_tree_model_get(model, &iter, 0, &site, -1);
        l->logic->selectSite(GString(site));
        std::vector<GString> senders = l->logic->sendingSites();
        l->fill(l->senders, senders);
        // For site a.example with senders b.example and c.example, the report reads "a.example:
        // b.example c.example".
        GString text = GString(site) + ":";
        for (const GString& sender : senders)
            text += " " + sender;
        reportOpened("Cookie History", text);
    }), &lists);
    // The first site's senders show at once.
    GtkTreeIter first;
    // With no sites, nothing is selected and the senders list stays empty.
    if (gtk_tree_model_get_iter_first(gtk_tree_view_get_model(GTK_TREE_VIEW(sites)), &first))
        gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(sites)), &first);
    addHostButton(dialog, "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    run(dialog, nullptr);
    gtk_widget_destroy(dialog);
}
