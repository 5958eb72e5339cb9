#include "pagecheck/PageCookies.h"

#include "VezizEvuvo/SetCookie.h"
#include "policyref/PolicyCache.h"
#include "policyref/PolicyReferenceFile.h"
#include "settings/CookieHistory.h"
#include "settings/Settings.h"

namespace {

enum Choice { ByPolicy = 0, Allow = 1, Refuse = 2 };

// The override of the most specific site the cookie's domain lies in; a
// site is named as its dialog names it, with a port when the page had one.
int overrideFor(const Settings& settings, const GString& domain)
{
    int choice = -1;
    size_t longest = 0;
    for (const auto& entry : settings.cookieSiteOverrides) {
        std::optional<GURL> url = GURL::tryParse("http://" + entry.key + "/");
        GString site = url ? SetCookie::hostOf(*url) : GString();
        if (site.isEmpty() || !SetCookie::domainMatches(domain.view(), site.view()) || site.view().size() < longest)
            continue;
        longest = site.view().size();
        choice = entry.value == 2 ? Refuse : Allow;
    }
    return choice;
}

int choiceFor(const CookieObservation& cookie)
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    int choice = overrideFor(settings, cookie.domain);
    if (choice >= 0)
        return choice;
    if (settings.cookieMode == 3)
        return cookie.fromThisSite ? settings.customAccept : settings.customCrossSite;
    return settings.cookieMode == 1 ? Allow : settings.cookieMode == 2 ? Refuse : ByPolicy;
}

}

bool PageCookies::observe(P3PMatchInfo& store, std::string_view setCookie, const GURL& setBy, const GURL& page)
{
    std::optional<SetCookie> parsed = SetCookie::parse(setCookie, setBy);
    if (!parsed)
        return false;
    GSmartPointer<CookieObservation> cookie(new CookieObservation);
    cookie->name = parsed->name;
    cookie->value = parsed->value;
    cookie->domain = parsed->domain;
    cookie->path = parsed->path;
    cookie->setBy = setBy;
    cookie->fromThisSite = isFromSite(parsed->domain, page);
    store.addCookieObservation(cookie);
    if (!cookie->fromThisSite)
        learnCookieSite(SetCookie::hostOf(page), parsed->domain);
    return true;
}

bool PageCookies::isFromSite(const GString& domain, const GURL& page)
{
    GString host = SetCookie::hostOf(page);
    return SetCookie::domainMatches(host.view(), domain.view()) || SetCookie::domainMatches(domain.view(), host.view());
}

int PageCookies::judge(const CookieObservation& cookie)
{
    PolicyCache& cache = PolicyCache::the();
    GURL policy = cache.lookupCookiePolicy(cookie.name, cookie.value, cookie.domain, cookie.path);
    if (policy.isEmpty() && cookie.setBy.isWeb() && !cache.hasReferenceFiles(cookie.setBy)) {
        cache.loadReferenceFile(wellKnownLocation(cookie.setBy));
        policy = cache.lookupCookiePolicy(cookie.name, cookie.value, cookie.domain, cookie.path);
    }
    if (policy.isEmpty())
        return -1;
    P3PMatchRecord record;
    switch (cache.evaluatePolicy(policy, record)) {
    case PolicyCache::Evaluation::Evaluated: return record.mismatches.count();
    case PolicyCache::Evaluation::Unavailable: return -1;
    case PolicyCache::Evaluation::NoRuleSet: return -2;
    case PolicyCache::Evaluation::NoPolicy:
    case PolicyCache::Evaluation::NotEvaluated: break;
    }
    return kNotEvaluated;
}

PageCookies::Action PageCookies::action(const CookieObservation& cookie)
{
    switch (choiceFor(cookie)) {
    case Allow: return Action::Keep;
    case Refuse: return Action::Delete;
    default: return cookie.blocked || cookie.pending ? Action::Delete : Action::Keep;
    }
}

bool PageCookies::refused(const CookieObservation& cookie)
{
    return choiceFor(cookie) == Refuse;
}
