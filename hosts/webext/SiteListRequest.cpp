/*
 * Answers the no-prompt sites page through SiteListDialog while a SettingsUpdate is held,
 * rereading the sites file first. For ok it deletes the named sites, sets the no-warnings box to
 * the requested state, calls the dialog's ok and reopens the dialog. Both actions answer with the
 * caption, the text, the box state and the remaining sites.
 */
#include "hosts/webext/SiteListRequest.h"

#include "VezizEvuvo/GException.h"
#include "dialogs/ListDialogs.h"
#include "globals/Globals.h"
#include "hosts/webext/SettingsUpdate.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "settings/NoPromptSites.h"

#include <algorithm>

namespace {

void deleteSites(SiteListDialog& dialog, const JsonValue* deleted)
{
    if (!deleted)
        return;
    if (deleted->type != JsonValue::Type::Array)
        GTHROW("'deleted' is a list of sites");
    for (const JsonValue& site : deleted->items) {
        // The items are fetched on every pass because the previous deletion changed the list.
        const std::vector<GURL>& items = dialog.items();
        // Sites are matched by their URL text. A non-string entry never matches and raises, as an
        // absent site does.
        auto found = std::find_if(items.begin(), items.end(), [&](const GURL& item) { return site.isString() && item.text() == GString(site.text); });
        if (found == items.end())
            GTHROW("a deleted site is not in the list");
        dialog.deleteItem(static_cast<size_t>(found - items.begin()));
    }
}

}

std::string SiteListRequest::answer(const JsonValue& request)
{
    const JsonValue* action = request.member("action");
    std::string word = action && action->isString() ? action->text : std::string();
    if (word != "open" && word != "ok")
        GTHROW("the no-prompt sites request needs the action open or ok");
    SettingsUpdate update;
    readNoPromptSites(Globals::dataFilePath("NoPromptSites.p3p"));
    std::vector<GURL> sites = noPromptSites();
    SiteListDialog dialog(sites);
    dialog.open();
    if (word == "ok") {
        deleteSites(dialog, request.member("deleted"));
        const JsonValue* noWarnings = request.member("noWarnings");
        // The box is clicked only when its state differs from the requested one. A missing or
        // non-boolean value leaves the box as it is.
        if (noWarnings && noWarnings->type == JsonValue::Type::Boolean && noWarnings->boolean != dialog.noWarningsChecked())
            dialog.clickNoWarningsBox();
        dialog.ok();
        // Deletions are the only change this request makes to the list, so a different count means
        // there is something to store.
        if (sites.size() != static_cast<size_t>(noPromptSiteCount()))
            setNoPromptSites(sites);
        // The dialog is reopened so that the answer shows the state after ok.
        dialog.open();
    }
    JsonWriter json;
    json.beginObject().key("caption").value(SiteListDialog::kNoPromptCaption).key("text").value(SiteListDialog::kNoPromptText);
    json.key("noWarnings").value(dialog.noWarningsChecked()).key("sites").beginArray();
    for (const GURL& site : dialog.items())
        json.value(site.text());
    json.endArray().endObject();
    return json.text();
}
