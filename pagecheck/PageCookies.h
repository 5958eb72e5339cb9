#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "record/P3PMatchInfo.h"

#include <string_view>

// The cookies a page sets, from the hosts' Set-Cookie headers to the
// window's match store, judged by the policies that cover them and decided
// by the user's cookie choices.
class PageCookies {
public:
    enum class Action { Keep, Delete };

    // Reads a Set-Cookie value that `setBy` answered while `page` loaded
    // into an observation in `store`, and records a cookie of another site
    // in the cookie history under the page's host. False for a line a user
    // agent ignores. Any thread.
    static bool observe(P3PMatchInfo& store, std::string_view setCookie, const GURL& setBy, const GURL& page);
    // A cookie is from the page's site when its domain and the page's host
    // lie one in the other.
    static bool isFromSite(const GString& domain, const GURL& page);
    // What judge gives for a covering policy that was had but could not be
    // evaluated: the cookie is blocked.
    static constexpr int kNotEvaluated = -3;
    // The mismatch count of the policy covering the cookie; -1 when none can
    // be had, after the well-known reference file of the host that set it
    // was tried if no file of that site was loaded; -2 when the preference
    // file cannot be read; kNotEvaluated when the policy cannot be evaluated.
    static int judge(const CookieObservation& cookie);
    // What a browser does with the cookie under the user's cookie choices
    // (a site override for the cookie's domain first, then the general mode,
    // in the custom mode by whether the cookie is from the page's site): a
    // choice to allow keeps it, one to refuse deletes it, and one to follow
    // the policies keeps only a cookie that its policy judged and did not
    // block. Takes the settings lock.
    static Action action(const CookieObservation& cookie);
    // The user's choice refuses the cookie whatever its policy says, so a
    // browser can drop it as soon as it is seen. Takes the settings lock.
    static bool refused(const CookieObservation& cookie);
    static const char* actionName(Action action) { return action == Action::Keep ? "keep" : "delete"; }
};
