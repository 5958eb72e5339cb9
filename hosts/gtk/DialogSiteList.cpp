/*
 * Edits the list of sites that get no form warning, together with a box that turns off form
 * warnings on every site. The list is shown sorted, and a separate index vector maps each shown
 * row back to its place in the logic's items, so deletions hit the right site. The no-warnings box
 * takes effect only through the logic after the dialog closes, and only OK stores the result.
 */
#include "hosts/gtk/Dialogs.h"

#include "VezizEvuvo/GException.h"
#include "hosts/gtk/GtkHelpers.h"
#include "dialogs/ListDialogs.h"

#include <algorithm>
#include <numeric>
#include <vector>

bool Dialogs::siteList(GtkWindow* parent, SiteListDialog& logic)
{
    GtkWidget* dialog = newDialog(parent, SiteListDialog::kNoPromptCaption);
    GtkWidget* text = gtk_label_new(SiteListDialog::kNoPromptText);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
    add(dialog, text);
    // Shown sorted, so that a site is found in a long list; each shown row
    // remembers its place in the list the logic edits.
    GObjectPtr<GtkListStore> store(gtk_list_store_new(1, G_TYPE_STRING));
    // order[shown row] is the index of that row's item in logic.items().
    std::vector<size_t> order;
    auto fill = [store = store.get(), &logic, &order] {
        order.resize(logic.items().size());
        // Starts from the logic's own order, and the stable sort then keeps equal texts in that
        // order; for items "b", "a", "b" it gives order 1, 0, 2.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return logic.items()[a].text() < logic.items()[b].text(); });
        gtk_list_store_clear(store);
        for (size_t index : order)
            gtk_list_store_insert_with_values(store, nullptr, -1, 0, logic.items()[index].text().data(), -1);
    };
    fill();
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store.get()));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    gtk_tree_view_append_column(GTK_TREE_VIEW(list), gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr));
    addScrolled(dialog, list, 8);
    GtkWidget* noWarnings = checkBox("Do not &warn me about forms on any site", logic.noWarningsChecked());
    add(dialog, noWarnings);
    gtk_widget_set_sensitive(list, logic.listEnabled());
    // Checking the box disables the list and clears its selection, so Delete then finds no row to
    // remove.
    g_signal_connect(noWarnings, "toggled", G_CALLBACK(+[](GtkToggleButton* box, GtkWidget* sites) {
        gtk_widget_set_sensitive(sites, !gtk_toggle_button_get_active(box));
        gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(sites)));
    }), list);
    addListButtons(dialog, list);
    // The shown row is mapped back through `order` before deleting; fill() then rebuilds `order`,
    // because every later index has shifted.
    int response = runDeletingRows(dialog, list, [&](size_t row) {
        logic.deleteItem(order[row]);
        fill();
    });
    // The logic is told about a click, not given a value, so it is called only when the box
    // differs from the logic's state.
    if (checked(noWarnings) != logic.noWarningsChecked())
        logic.clickNoWarningsBox();
    bool ok = response == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    // Cancel and closing the window return false without storing, though the box's change has
    // already been passed to the logic.
    if (!ok)
        return false;
    // A failure to store is shown over the parent and counts as not stored.
    try {
        logic.ok();
    } catch (const GException& exception) {
        message(parent, exception.what(), "Error", StatusPresenter::Icon::Error);
        return false;
    }
    return true;
}
