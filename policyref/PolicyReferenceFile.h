#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

// A COOKIE-INCLUDE or COOKIE-EXCLUDE entry. Empty fields were not given; the
// domain is upper case without a leading ".". The path takes no part in
// matching.
struct CookieMatch : GPEnabled {
    GString name;
    GString value;
    GString domain;
    GString path;

    // Name and domain as patterns against the cookie's name and upper-cased
    // domain; the value, when given, exactly.
    bool covers(const GString& cookieName, const GString& cookieValue, const GString& upperDomain) const;
};

// An INCLUDE or EXCLUDE pattern with its literal parts: the start, the end
// after its last wildcard, and the longest run between wildcards. Most URLs
// fail to share one of them, which settles the match without the glob.
struct UrlPattern {
    explicit UrlPattern(const GString& pattern);
    bool matches(const GString& text) const;
    // The longest literal piece past the site root that every URL it matches
    // contains: the start, the run or the end.
    std::string_view key() const;

    GString pattern;
    size_t literal;
    size_t tail;
    size_t runStart { 0 };
    size_t runLength { 0 };
    size_t keyStart { 0 };
    size_t keyLength { 0 };
};

// The patterns of one list by the first three bytes of their keys, so that a
// URL tries only those whose key could occur in it. A list may hold
// thousands; a page asks it once an item.
class PatternIndex {
public:
    void build(const std::vector<UrlPattern>& patterns);
    // Whether any of `patterns` (those the index was built from) matches.
    bool anyMatches(const std::vector<UrlPattern>& patterns, const GString& text) const;

private:
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_byTrigram;
    std::vector<uint32_t> m_unkeyed; // keys too short to index
};

// One POLICY-REF: the policy it names and the URLs, methods and cookies it
// covers. Patterns are URL strings that begin with the reference file's site
// root.
struct PolicyRef : GPEnabled {
    GURL about;
    std::vector<UrlPattern> includes;
    std::vector<UrlPattern> excludes;
    PatternIndex includeIndex;
    PatternIndex excludeIndex;
    std::vector<GSmartPointer<CookieMatch>> cookieIncludes;
    std::vector<GSmartPointer<CookieMatch>> cookieExcludes;
    std::vector<GString> methods; // empty: any method

    // Whether it covers the URL text for the method: a METHOD restricts, an
    // EXCLUDE vetoes, an INCLUDE is needed.
    bool covers(const GString& text, const GString& method) const;
    bool coversCookie(const GString& name, const GString& value, const GString& upperDomain) const;
};

// Where every site may keep its policy reference file: this path at its
// site root.
constexpr const char* kWellKnownPath = "/w3c/p3p.xml";
GURL wellKnownLocation(const GURL& url);

// A policy reference file as read from `location`.
struct PolicyReferenceFile : GPEnabled {
    GURL location;
    std::vector<GSmartPointer<PolicyRef>> policyRefs;
};

// A HINT of a reference file: where else the files of the sites its scope
// matches may lie.
struct ReferenceHint {
    GString scope;
    GString path;
};

// The most INCLUDE, EXCLUDE, COOKIE-INCLUDE and COOKIE-EXCLUDE elements a
// usable reference file has in all: every lookup may try each.
constexpr size_t kMaxPatterns = 10000;
// Those elements in the POLICY-REFs of a parsed reference file.
size_t patternCount(const XmlNode& root);

// Reads a parsed reference file: the POLICY-REFERENCES of its META root, or
// nothing; `hints` gets its valid HINTs in document order, also when the
// file then fails. Raises GException for what makes the whole file unusable
// (an empty ABOUT, INCLUDE, EXCLUDE or cookie DOMAIN, an illegal URL).
GSmartPointer<PolicyReferenceFile> readReferenceFile(const XmlNode& root, const GURL& location, std::vector<ReferenceHint>& hints);

// A HINT scope names a site: http or https, no path, and a host with no "*"
// or only one, leading, in "*.".
bool isValidHintScope(const GString& scope);
