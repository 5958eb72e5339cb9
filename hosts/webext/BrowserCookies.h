#pragma once

#include <string>

class P3PMatchInfo;

// What the browser is to do with cookies, for the extension to carry out
// with the browser's own means: the cookies of a checked page that the
// user's choices do not keep, and the sites whose cookies the browser is to
// refuse before any is set.
class BrowserCookies {
public:
    // `,"removeCookies":[{"name":N,"domain":D,"path":P}...]` for the page's
    // cookies to remove: each whose action is delete, or with the system
    // switched off (it judged nothing), each the user refuses outright.
    static std::string removalKeys(P3PMatchInfo& store);
    // {"never":B,"sites":[{"site":HOST,"choice":"always"|"session"|"never"}...]}:
    // whether every cookie is refused, and each site's override.
    static std::string rules();
};
