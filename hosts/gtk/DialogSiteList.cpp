#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GException.h"
#include "hosts/gtk/GtkHelpers.h"
#include "summary/dialogs/ListDialogs.h"

bool Dialogs::siteList(GtkWindow* parent, SiteListDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, SiteListDialog::kNoPromptCaption);
    GtkWidget* text = gtk_label_new(SiteListDialog::kNoPromptText);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    add(dialog, text);
    GObjectPtr<GtkListStore> store(gtk_list_store_new(1, G_TYPE_STRING));
    auto fill = [store = store.get(), &logic] {
        gtk_list_store_clear(store);
        for (const GURL& site : logic.items())
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, site.text().data(), -1);
    };
    fill();
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    gtk_widget_set_size_request(list, -1, 150);
    add(dialog, list);
    GtkWidget* noWarnings = checkBox("Do not &warn me about forms on any site", logic.noWarningsChecked());
    add(dialog, noWarnings);
    gtk_widget_set_sensitive(list, logic.listEnabled());
    addListButtons(dialog);
    int response = runDeletingRows(dialog, list, [&](size_t row) {
        logic.deleteItem(row);
        fill();
    });
    if (checked(noWarnings) != logic.noWarningsChecked())
        logic.clickNoWarningsBox();
    bool ok = response == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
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
