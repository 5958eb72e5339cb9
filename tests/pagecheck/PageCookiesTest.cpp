#include "pagecheck/PageCookies.h"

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
