#pragma once

#include "VezizEvuvo/Arrays.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GThreads.h"

#include <optional>
#include <string_view>

// A URL held in canonical text form, so that URLs compare and match as
// case-sensitive strings. The host keeps its case and no default port is
// removed. An http or https URL is read as browsers and the fetcher read it:
// scheme in lower case, "//", the authority up to the first "/", "?" or "#"
// without user information, its host percent-decoded, a numeric IPv4 host
// in dotted decimal, and "/" for an empty path that a query or fragment
// follows ("http://a" stays as written). The empty URL has every part empty.
//
// Every operation on one object is serialised by its own monitor; copies are
// independent objects.
class GURL {
public:
    GURL() = default;
    // Canonicalises. Raises "URL '<text>' does not contain a protocol prefix."
    // for a text without scheme and "Illegal URL" for a path that climbs above
    // its root or a host that browsers and the fetcher would read differently.
    GURL(const GString& text);
    GURL(const char* text) : GURL(GString(text)) { }
    GURL(const GURL& other);
    GURL& operator=(const GURL& other);
    GURL& operator=(const GString& text);
    // The URL, or nothing where the constructor would raise.
    static std::optional<GURL> tryParse(const GString& text);

    GString text() const;
    bool isEmpty() const { return text().isEmpty(); }

    // The scheme as written; "file" for a text starting with two slashes or
    // two backslashes; else empty.
    GString protocol() const;
    // After the scheme, its colon and the slashes, up to the next "/" (a port
    // stays part of it).
    GString hostname() const;
    // Scheme, "//" and host.
    GURL siteRoot() const;
    // Up to the last "/" of the path, arguments dropped.
    GURL directory() const;
    // Appends `relative` to the whole path part (with a "/" between). Right
    // for a site root or a directory; use resolve() for a reference found in
    // a document.
    GURL join(const GString& relative) const;
    // Standard relative-reference resolution against this URL as the base
    // document (absolute, network-path, absolute-path, relative-path,
    // query-only and fragment-only references, dot segments), the reference
    // read as browsers read one: blanks around it and line breaks in it
    // dropped; in a web page a backslash counts as "/" before the query and the
    // page's own scheme written out changes nothing ("http:x" is "x").
    GURL resolve(const GString& reference) const;
    // resolve(), or nothing where it would raise.
    std::optional<GURL> tryResolve(const GString& reference) const;
    // The domain that names the site of the host: w.d.com gives d.com,
    // a.b.d.co.uk gives d.co.uk, w.d.uk stays whole.
    GString siteDomain() const;
    // An http or https URL.
    bool isWeb() const;
    // A location not yet read as a URL that starts "http://" or "https://",
    // as written.
    static bool isWebText(std::string_view text);
    // The text before the first "#".
    GString withoutFragment() const;

    // Name and value pairs split from the argument part ("?a=1&b=2").
    int argumentCount() const;
    GString argumentName(int index) const;
    GString argumentValue(int index) const;

    // Cuts at the first "#": the URL before it and the fragment after it.
    static void splitFragment(const GString& text, GString& url, GString& fragment);
    // "file://localhost/..." with every byte outside letters, digits, "/" and
    // "$-_.+!*'(),:" escaped; an empty name gives "about:blank".
    static GString fileNameToURL(const GString& name);
    // The local file name of a file URL, escapes decoded; empty when the text
    // is no file URL.
    static GString urlToFileName(const GString& url);
    // Every "%XX" escape decoded; a "%" without two hex digits stays.
    static GString percentDecoded(std::string_view text);

    friend bool operator==(const GURL& a, const GURL& b) { return a.text() == b.text(); }

private:
    struct Canonical { };
    // Takes text that canonicalisation would leave as it is.
    GURL(Canonical, const GString& text);

    void assign(const GString& text);
    void splitArguments();

    mutable GMonitor m_monitor;
    GString m_text;                  // guarded by m_monitor
    DArray<GString> m_argumentNames; // guarded by m_monitor
    DArray<GString> m_argumentValues; // guarded by m_monitor
};
