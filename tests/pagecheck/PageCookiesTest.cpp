/*
 * Tests PageCookies: whether a cookie's domain belongs to the page's site, and which cookies are
 * refused outright under each cookie mode, custom choice and per-site override held in the shared
 * Settings.
 */
#include "pagecheck/PageCookies.h"

#include "settings/Settings.h"

#include <gtest/gtest.h>

TEST(PageCookiesTest, ACookieIsFromThePagesSiteWhenOneLiesInTheOther)
{
    struct Case {
        const char* domain;
        const char* page;
        bool fromSite;
    } cases[] = {
        { "shop.example", "http://www.shop.example:81/a", true },
        { "img.shop.example", "http://Shop.Example/", true },
        { "www.shop.example", "http://www.shop.example/", true },
        { "ads.example", "http://www.shop.example/", false },
        { "hop.example", "http://shop.example/", false },
        { "shop.example", "http://myshop.example/", false },
        { "img.shop.example", "http://www.shop.example/", false },
        { "0.0.1", "http://127.0.0.1/", false },
    };
    // A cookie belongs when either host ends in the other at a dot, ignoring case and port:
    // "img.shop.example" on "Shop.Example" holds; "hop.example" on shop.example, and sibling
    // hosts, do not, nor does "0.0.1" on 127.0.0.1.
    for (const Case& c : cases)
        EXPECT_EQ(PageCookies::isFromSite(c.domain, GURL(c.page)), c.fromSite) << c.domain << " on " << c.page;
}

// A browser drops at once only what no policy could save; a cookie left to
// its policy waits for the check.
TEST(PageCookiesTest, OnlyAChoiceToRefuseRefusesACookieOutright)
{
    using Mode = CookieMode;
    using Choice = CookieChoice;
    using Override = CookieOverride;
    struct Case {
        Mode mode;
        Choice accept, crossSite;
        const char* site; // with its override, when not null
        Override override;
        bool fromThisSite;
        bool refused;
    } cases[] = {
        { Mode::MatchMyPreferences, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, nullptr, Override::AlwaysAllow, false, false },
        { Mode::AlwaysAllow, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, nullptr, Override::AlwaysAllow, false, false },
        { Mode::NeverAllow, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, nullptr, Override::AlwaysAllow, true, true },
        { Mode::Custom, Choice::Allow, Choice::DoNotAllow, nullptr, Override::AlwaysAllow, true, false },
        { Mode::Custom, Choice::Allow, Choice::DoNotAllow, nullptr, Override::AlwaysAllow, false, true },
        { Mode::Custom, Choice::DoNotAllow, Choice::OnlyIfPolicyMatches, nullptr, Override::AlwaysAllow, true, true },
        { Mode::AlwaysAllow, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, "ads.example:8080", Override::NeverAllow, false, true },
        { Mode::NeverAllow, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, "ads.example", Override::SessionOnly, false, false },
        { Mode::NeverAllow, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, "ads.example", Override::AlwaysAllow, false, false },
        { Mode::AlwaysAllow, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, "other.example", Override::NeverAllow, false, false },
    };
    // NeverAllow refuses; Custom refuses on DoNotAllow for the choice that applies, accept for the
    // page's site and crossSite otherwise. A matching override wins over the mode both ways, even
    // one keyed with a port; an override for another site changes nothing.
    for (const Case& c : cases) {
        {
            // Written under the Settings lock in an inner scope, so the lock is released before
            // refused runs.
            GMonitorLock guard(Settings::lock());
            Settings& settings = Settings::the();
            settings = Settings();
            settings.cookieMode = c.mode;
            settings.customAccept = c.accept;
            settings.customCrossSite = c.crossSite;
            if (c.site)
                settings.cookieSiteOverrides[c.site] = c.override;
        }
        CookieObservation cookie;
        cookie.name = "id";
        // Only the mode, choices, override and fromThisSite vary between cases; the cookie's
        // domain stays the same.
        cookie.domain = "img.ads.example";
        cookie.fromThisSite = c.fromThisSite;
        EXPECT_EQ(PageCookies::refused(cookie), c.refused) << "mode " << static_cast<int>(c.mode) << " site " << (c.site ? c.site : "none");
    }
    // Defaults again, so later tests do not see the last case's settings.
    Settings::the() = Settings();
}
