/*
 * Turns a page's Set-Cookie values into cookie observations, then judges and decides each one.
 * observe parses a value, marks whether the cookie's domain belongs to the page's host, adds it to
 * the match store, and records other sites' cookies in the cookie history. judge finds the
 * covering policy in the policy cache and maps its evaluation to Matched, Blocked or NoPolicy.
 * action and refused both go through choiceFor, which reads one settings state under the settings
 * lock: a site override first, then the cookie mode.
 */
#include "pagecheck/PageCookies.h"

#include "VezizEvuvo/SetCookie.h"
#include "policyref/PolicyCache.h"
#include "policyref/PolicyReferenceFile.h"
#include "settings/CookieHistory.h"
#include "settings/Settings.h"

#include <optional>

namespace {

// The override of the most specific site the cookie's domain lies in; a
// site is named as its dialog names it, with a port when the page had one.
std::optional<CookieChoice> overrideFor(const Settings& settings, const GString& domain)
{
    std::optional<CookieChoice> choice;
    size_t longest = 0;
    for (const auto& entry : settings.cookieSiteOverrides) {
        // Each key is read as a host, with a port if it has one, by wrapping it in a URL; a key
        // that does not parse or gives an empty host is skipped.
        std::optional<GURL> url = GURL::tryParse("http://" + entry.key + "/");
        GString site = url ? SetCookie::hostOf(*url) : GString();
        // Because only a strictly shorter site is skipped, a later matching site of equal length
        // replaces an earlier one.
        if (site.isEmpty() || !SetCookie::domainMatches(domain.view(), site.view()) || site.view().size() < longest)
            continue;
        longest = site.view().size();
        // Any override other than NeverAllow allows the cookie.
        choice = entry.value == CookieOverride::NeverAllow ? CookieChoice::DoNotAllow : CookieChoice::Allow;
    }
    return choice;
}

CookieChoice choiceFor(const CookieObservation& cookie)
{
    // The lock is held for both the override lookup and the mode read, so the two agree.
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    if (std::optional<CookieChoice> choice = overrideFor(settings, cookie.domain))
        return *choice;
    switch (settings.cookieMode) {
    case CookieMode::Custom: return cookie.fromThisSite ? settings.customAccept : settings.customCrossSite;
    case CookieMode::AlwaysAllow: return CookieChoice::Allow;
    case CookieMode::NeverAllow: return CookieChoice::DoNotAllow;
    case CookieMode::MatchMyPreferences: break;
    }
    // MatchMyPreferences leaves the decision to the cookie's policy.
    return CookieChoice::OnlyIfPolicyMatches;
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
    // Judged from the parsed domain, not from the host that answered.
    cookie->fromThisSite = isFromSite(parsed->domain, page);
    store.addCookieObservation(cookie);
    // Only a cookie from another site is recorded, under the page's host.
    if (!cookie->fromThisSite)
        learnCookieSite(SetCookie::hostOf(page), parsed->domain);
    return true;
}

bool PageCookies::isFromSite(const GString& domain, const GURL& page)
{
    GString host = SetCookie::hostOf(page);
    // The check runs in both directions, so either name may lie within the other.
    return SetCookie::domainMatches(host.view(), domain.view()) || SetCookie::domainMatches(domain.view(), host.view());
}

P3PMatchInfo::CookieJudgement PageCookies::judge(const CookieObservation& cookie)
{
    using Judgement = P3PMatchInfo::CookieJudgement;
    PolicyCache& cache = PolicyCache::the();
    GURL policy = cache.lookupCookiePolicy(cookie.name, cookie.value, cookie.domain, cookie.path);
    // The well-known file is tried once, only for a web setter with no reference files loaded, and
    // then the lookup is repeated.
    if (policy.isEmpty() && cookie.setBy.isWeb() && !cache.hasReferenceFiles(cookie.setBy)) {
        cache.loadReferenceFile(wellKnownLocation(cookie.setBy));
        policy = cache.lookupCookiePolicy(cookie.name, cookie.value, cookie.domain, cookie.path);
    }
    if (policy.isEmpty())
        return Judgement::NoPolicy;
    P3PMatchRecord record;
    switch (cache.evaluatePolicy(policy, record)) {
    // The cookie is Matched only when the evaluation found zero mismatches.
    case PolicyCache::Evaluation::Evaluated: return record.mismatches.count() == 0 ? Judgement::Matched : Judgement::Blocked;
    case PolicyCache::Evaluation::Unavailable: return Judgement::NoPolicy;
    case PolicyCache::Evaluation::NoRuleSet:
    case PolicyCache::Evaluation::NoPolicy:
    case PolicyCache::Evaluation::NotEvaluated: break;
    }
    // NoRuleSet, NoPolicy and NotEvaluated all end here as Blocked.
    return Judgement::Blocked;
}

PageCookies::Action PageCookies::action(const CookieObservation& cookie)
{
    switch (choiceFor(cookie)) {
    case CookieChoice::Allow: return Action::Keep;
    case CookieChoice::DoNotAllow: return Action::Delete;
    case CookieChoice::OnlyIfPolicyMatches: break;
    }
    // Under the policy choice, a cookie that is blocked or still pending is deleted.
    return cookie.blocked || cookie.pending ? Action::Delete : Action::Keep;
}

bool PageCookies::refused(const CookieObservation& cookie)
{
    // OnlyIfPolicyMatches is not a refusal, even for a blocked cookie.
    return choiceFor(cookie) == CookieChoice::DoNotAllow;
}
