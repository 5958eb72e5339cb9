#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

#include <optional>
#include <string_view>

// A cookie as a response's Set-Cookie header sets it, read the way RFC 6265
// has user agents read the header: the name and value of its first pair,
// the domain of its last non-empty Domain attribute, one leading dot
// removed, else the host that answered, and the path of its last Path
// attribute that starts with "/", else the default path of the URL asked
// for. Domains are lower case and carry no port. Other attributes are
// dropped: they decide how long a browser keeps a cookie, not whose it is.
struct SetCookie {
    GString name;
    GString value;
    GString domain;
    GString path;

    // Nothing for a line a user agent ignores: one without "=" in its first
    // pair, one whose name is empty once blanks are trimmed, or one whose
    // domain the host that answered may not set.
    static std::optional<SetCookie> parse(std::string_view line, const GURL& from);
    // A host may set a cookie for itself, and for a domain it lies in that is
    // no public suffix (so "example" or "co.uk" is never a cookie's
    // domain, and one site cannot set another's cookies). Both lower case,
    // without port.
    static bool mayBeSetBy(std::string_view domain, std::string_view host);
    // The URL's host without its port, in lower case.
    static GString hostOf(const GURL& url);
    // The directory of the URL's path without its last "/", or "/" when the
    // path has no more than one "/".
    static GString defaultPath(const GURL& url);
    // `host` lies in `domain`: the two are equal, or `host` is a host name
    // (not an IP address) that ends with "." and `domain`. Both lower case.
    static bool domainMatches(std::string_view host, std::string_view domain);
};
