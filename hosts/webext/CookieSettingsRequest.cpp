/*
 * Serves the cookie settings page by driving the general and the custom cookie dialog as a user
 * would. "open" reads their stored choices and the effect text of every choice. "custom" and "ok"
 * set the requested values and press OK inside a SettingsUpdate.
 */
#include "hosts/webext/CookieSettingsRequest.h"

#include "VezizEvuvo/GException.h"
#include "dialogs/CookieDialogs.h"
#include "hosts/webext/RequestFields.h"
#include "hosts/webext/SettingsUpdate.h"
#include "json/Json.h"
#include "json/JsonReader.h"

namespace {

// These orders set the order of the effects in the "open" answer.
constexpr CookieMode kModes[] = { CookieMode::MatchMyPreferences, CookieMode::AlwaysAllow, CookieMode::NeverAllow, CookieMode::Custom };
constexpr CookieChoice kChoices[] = { CookieChoice::OnlyIfPolicyMatches, CookieChoice::Allow, CookieChoice::DoNotAllow };

std::string opened()
{
    CookieSettingsDialog general;
    CustomCookieSettingsDialog custom;
    {
        // The update covers only the opening of the dialogs. The effect loops below run after it
        // has ended and never press OK.
        SettingsUpdate update;
        general.open();
        custom.open();
    }
    JsonWriter json;
    // The stored choices are read before the loops below change the selections.
    json.beginObject().key("mode").value(static_cast<long>(general.selectedMode()));
    json.key("accept").value(static_cast<long>(custom.accept())).key("crossSite").value(static_cast<long>(custom.crossSite()));
    json.key("modeEffects").beginArray();
    for (CookieMode mode : kModes) {
        general.chooseMode(mode);
        json.value(general.effect());
    }
    // By accept, then cross-site choice.
    json.endArray().key("customEffects").beginArray();
    // Gives a 3 by 3 table. Example: customEffects[1][2] is the effect of accept Allow with
    // cross-site DoNotAllow.
    for (CookieChoice accept : kChoices) {
        json.beginArray();
        for (CookieChoice crossSite : kChoices) {
            custom.chooseAccept(accept);
            custom.chooseCrossSite(crossSite);
            json.value(custom.effect());
        }
        json.endArray();
    }
    json.endArray().endObject();
    return json.text();
}

}

std::string CookieSettingsRequest::answer(const JsonValue& request)
{
    const JsonValue* action = request.member("action");
    std::string word = action && action->isString() ? action->text : std::string();
    // "open" returns before any SettingsUpdate is made.
    if (word == "open")
        return opened();
    SettingsUpdate update;
    if (word == "custom") {
        CustomCookieSettingsDialog custom;
        custom.open();
        custom.chooseAccept(pickValue(request, "accept", kChoices));
        custom.chooseCrossSite(pickValue(request, "crossSite", kChoices));
        custom.ok();
    } else if (word == "ok") {
        CookieSettingsDialog general;
        general.open();
        general.chooseMode(pickValue(request, "mode", kModes));
        general.ok();
    } else {
        // A missing or unknown action throws.
        GTHROW("the cookie settings request needs the action open, custom or ok");
    }
    return "{\"stored\":true}";
}
