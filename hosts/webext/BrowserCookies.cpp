/*
 * Builds the JSON texts the browser extension acts on for cookies. removalKeys lists a checked
 * page's cookies to delete, and rules gives whether every cookie is refused, with each site's
 * override. Both read the settings under the settings lock, so a value does not change while a
 * text is being built.
 */
#include "hosts/webext/BrowserCookies.h"

#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/SetCookie.h"
#include "json/Json.h"
#include "pagecheck/PageCookies.h"
#include "record/P3PMatchInfo.h"
#include "settings/Settings.h"

namespace {

bool systemEnabled()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().enabled;
}

const char* choiceWord(CookieOverride choice)
{
    // NeverAllow and any value not listed fall through to "never".
    switch (choice) {
    case CookieOverride::AlwaysAllow: return "always";
    case CookieOverride::SessionOnly: return "session";
    case CookieOverride::NeverAllow: break;
    }
    return "never";
}

}

std::string BrowserCookies::removalKeys(P3PMatchInfo& store)
{
    bool enabled = systemEnabled();
    JsonWriter json;
    json.beginObject().key("removeCookies").beginArray();
    for (const CookieObservation& cookie : store.cookieObservations()) {
        // With the system on, the page check's delete action decides; with it off, only the user's
        // outright refusals count.
        if (enabled ? PageCookies::action(cookie) == PageCookies::Action::Delete : PageCookies::refused(cookie))
            json.beginObject().key("name").value(cookie.name).key("domain").value(cookie.domain)
                .key("path").value(cookie.path).endObject();
    }
    json.endArray().endObject();
    // Strips the outer braces and puts a comma first. Example: {"removeCookies":[]} becomes
    // ,"removeCookies":[] for splicing into another object.
    return "," + json.text().substr(1, json.text().size() - 2);
}

// A site is named as the cookie dialogs name it, with a port when its page
// had one; cookies know no ports, so the browser is given its host.
std::string BrowserCookies::rules()
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    JsonWriter json;
    json.beginObject().key("never").value(settings.cookieMode == CookieMode::NeverAllow).key("sites").beginArray();
    for (const auto& entry : settings.cookieSiteOverrides) {
        // The stored key may carry a port, so it is parsed as a host in a URL. A key that gives no
        // host is left out.
        std::optional<GURL> url = GURL::tryParse("http://" + entry.key + "/");
        GString site = url ? SetCookie::hostOf(*url) : GString();
        if (!site.isEmpty())
            json.beginObject().key("site").value(site).key("choice").value(choiceWord(entry.value)).endObject();
    }
    json.endArray().endObject();
    return json.text();
}
