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
    for (const Case& c : cases)
        EXPECT_EQ(PageCookies::isFromSite(c.domain, GURL(c.page)), c.fromSite) << c.domain << " on " << c.page;
}

// A browser drops at once only what no policy could save; a cookie left to
// its policy waits for the check.
TEST(PageCookiesTest, OnlyAChoiceToRefuseRefusesACookieOutright)
{
    struct Case {
        int mode, accept, crossSite;
        const char* site; // with its override, when not null
        int override;
        bool fromThisSite;
        bool refused;
    } cases[] = {
        { 0, 0, 0, nullptr, 0, false, false },
        { 1, 0, 0, nullptr, 0, false, false },
        { 2, 0, 0, nullptr, 0, true, true },
        { 3, 1, 2, nullptr, 0, true, false },
        { 3, 1, 2, nullptr, 0, false, true },
        { 3, 2, 0, nullptr, 0, true, true },
        { 1, 0, 0, "ads.example:8080", 2, false, true },
        { 2, 0, 0, "ads.example", 1, false, false },
        { 2, 0, 0, "ads.example", 0, false, false },
        { 1, 0, 0, "other.example", 2, false, false },
    };
    for (const Case& c : cases) {
        {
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
        cookie.domain = "img.ads.example";
        cookie.fromThisSite = c.fromThisSite;
        EXPECT_EQ(PageCookies::refused(cookie), c.refused) << "mode " << c.mode << " site " << (c.site ? c.site : "none");
    }
    Settings::the() = Settings();
}
