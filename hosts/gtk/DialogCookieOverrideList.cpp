/*
 * Lists the sites whose cookie preference overrides the general setting, in two resizable columns;
 * the site column takes any spare width. Each deletion goes to the logic first, and the store is
 * then refilled from the logic's rows, so the view always shows what the logic holds. Only OK
 * commits, through confirm.
 */
#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

void Dialogs::cookieOverrideList(GtkWindow* parent, CookieOverrideListDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, "Cookie Override Site List");
    GtkWidget* text = gtk_label_new("The cookie settings of these web sites override your general cookie settings.");
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    add(dialog, text);
    GObjectPtr<GtkListStore> store(gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_STRING));
    // The raw store is captured; the GObjectPtr keeps it alive for the whole function.
    auto fill = [store = store.get(), &logic] {
        gtk_list_store_clear(store);
        for (const CookieOverrideListDialog::Row& row : logic.rows())
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, row.site.data(), 1, row.preference, -1);
    };
    fill();
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    const char* headers[] = { "Web Site", "Cookie Preference" };
    for (int column = 0; column < 2; ++column) {
        GtkTreeViewColumn* view = gtk_tree_view_column_new_with_attributes(headers[column], gtk_cell_renderer_text_new(), "text", column, nullptr);
        gtk_tree_view_column_set_resizable(view, TRUE);
        gtk_tree_view_column_set_expand(view, column == 0);
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), view);
    }
    addScrolled(dialog, list, 8);
    addListButtons(dialog, list);
    // The row numbers given here match the logic's rows, because every change refills the store in
    // the logic's order.
    int response = runDeletingRows(dialog, list, [&](size_t row) {
        logic.deleteRow(row);
        fill();
    });
    if (response == GTK_RESPONSE_OK)
        confirm(GTK_WINDOW(dialog), [&] { logic.ok(); });
    gtk_widget_destroy(dialog);
}
