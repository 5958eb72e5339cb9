#include "hosts/gtk/Dialogs.h"

#include "hosts/gtk/GtkHelpers.h"

void Dialogs::embeddedContent(GtkWindow* parent, std::unique_ptr<EmbeddedContentWindow> window)
{
    EmbeddedContentWindow& logic = *window;
    GtkWidget* dialog = newDialog(parent, EmbeddedContentWindow::kCaption);
    GObjectPtr<GtkListStore> store(gtk_list_store_new(EmbeddedContentWindow::ColumnCount, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING));
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    auto fill = [store = store.get(), &logic] {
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
    enum { Summary = 10, Source, Sort };
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Help", HelpResponse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Policy _Summary", Summary);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_View P3P Source", Source);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Close", GTK_RESPONSE_CLOSE);
    for (int column = 0; column < EmbeddedContentWindow::ColumnCount; ++column) {
        g_object_set_data(G_OBJECT(gtk_tree_view_get_column(GTK_TREE_VIEW(list), column)), "column", GINT_TO_POINTER(column));
        g_signal_connect(gtk_tree_view_get_column(GTK_TREE_VIEW(list), column), "clicked", G_CALLBACK(+[](GtkTreeViewColumn* view, GtkDialog* owner) {
            g_object_set_data(G_OBJECT(owner), "sort", g_object_get_data(G_OBJECT(view), "column"));
            gtk_dialog_response(owner, Sort);
        }), dialog);
    }
    run(dialog, "help-embeddedcontent.html", [&](int response) {
        logic.select(selectedRow(list));
        if (response == Sort) {
            logic.clickColumn(static_cast<EmbeddedContentWindow::Column>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "sort"))));
            fill();
        } else if (response == Summary && logic.policyButtonsEnabled()) {
            logic.policySummary();
        } else if (response == Source && logic.policyButtonsEnabled()) {
            logic.viewSource();
        }
        return response == Sort || response == Summary || response == Source;
    });
    gtk_widget_destroy(dialog);
}
