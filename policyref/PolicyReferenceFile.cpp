/*
 * Reads a parsed policy reference file into PolicyRef objects and answers whether a URL or cookie
 * is covered by one. readReferenceFile walks the POLICY-REFERENCES of a META root and hands each
 * POLICY-REF to readPolicyRef, and each HINT to readHint. readPolicyRef turns INCLUDE and EXCLUDE
 * texts into patterns anchored at the location's site root and indexes them once the lists are
 * complete. Each UrlPattern records its literal prefix, tail and longest inner run, so most URLs
 * are rejected by a memcmp before the glob runs. PatternIndex files patterns under a three-byte
 * key, so a lookup tries only those that could match.
 */
#include "policyref/PolicyReferenceFile.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/Wildcard.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// Upper-cases the domain first, then drops one leading dot, so ".example.com" becomes
// "EXAMPLE.COM".
GString withoutLeadingDot(const GString& domain)
{
    GString upper = domain.upper();
    return upper.view().starts_with(".") ? upper.substring(1, upper.length()) : upper;
}

// The text form: "name domain path" separated by single spaces.
GSmartPointer<CookieMatch> cookieFromText(const GString& text)
{
    if (text.isEmpty())
        return {};
    GSmartPointer<CookieMatch> match(new CookieMatch);
    std::string_view view = text.view();
    // The search starts at 1, so a leading space stays in the name. A text with no later space
    // yields a match whose fields are all empty.
    size_t first = view.find(' ', 1);
    if (first == std::string_view::npos)
        return match;
    match->name = GString(view.substr(0, first));
    size_t second = view.find(' ', first + 1);
    // With only one space, the name is set and the domain and path stay empty. For example, "SID
    // .a.com /" gives SID, A.COM and "/".
    if (second != std::string_view::npos) {
        match->domain = withoutLeadingDot(GString(view.substr(first + 1, second - first - 1)));
        match->path = GString(view.substr(second + 1));
    }
    return match;
}

// A NAME attribute selects the attribute form; without one, the element's text is parsed as "name
// domain path".
GSmartPointer<CookieMatch> readCookieMatch(const XmlNode& element)
{
    if (!element.hasAttribute("NAME"))
        return cookieFromText(element.text);
    GSmartPointer<CookieMatch> match(new CookieMatch);
    match->name = element.attribute("NAME");
    match->value = element.attribute("VALUE");
    // An absent DOMAIN leaves the domain empty. A DOMAIN that is present but empty throws and
    // discards the whole file.
    if (element.hasAttribute("DOMAIN")) {
        if (element.attribute("DOMAIN").isEmpty())
            GTHROW("Empty cookie domain");
        match->domain = withoutLeadingDot(element.attribute("DOMAIN"));
    }
    match->path = element.attribute("PATH");
    return match;
}

// A fragment is appended to the full location text. A leading "/" is joined to the site root.
// Anything else is joined to the location's directory.
GURL resolveAbout(const GString& about, const GURL& location)
{
    if (about.isEmpty())
        GTHROW("Empty ABOUT attribute");
    if (about[0] == '#')
        return GURL(location.text() + about);
    if (about[0] == '/')
        return location.siteRoot().join(about);
    return location.directory().join(about);
}

// An INCLUDE or EXCLUDE text as a pattern; nothing for a text with "://".
std::optional<GString> pattern(const GString& text, const GURL& location)
{
    if (text.isEmpty())
        GTHROW("Empty INCLUDE or EXCLUDE");
    // GString::find gives a negative result when the text is absent, so only a text containing
    // "://" is skipped here.
    if (text.find("://") >= 0)
        return std::nullopt;
    GString result = location.siteRoot().join(text).text();
    // A trailing "/" gains "*", so "/shop/" covers every URL below that directory.
    if (text.view().ends_with("/"))
        result += '*';
    return result;
}

GSmartPointer<PolicyRef> readPolicyRef(const XmlNode& element, const GURL& location)
{
    if (element.name != "POLICY-REF" || !element.hasAttribute("ABOUT"))
        return {};
    GSmartPointer<PolicyRef> ref(new PolicyRef);
    ref->about = resolveAbout(element.attribute("ABOUT"), location);
    for (const XmlNode::Pointer& child : element.children) {
        const GString& name = child->name;
        if (name == "INCLUDE" || name == "EXCLUDE") {
            if (std::optional<GString> text = pattern(child->text, location))
                (name == "INCLUDE" ? ref->includes : ref->excludes).emplace_back(*text);
        } else if (name == "COOKIE-INCLUDE" || name == "COOKIE-EXCLUDE") {
            if (GSmartPointer<CookieMatch> match = readCookieMatch(*child))
                (name == "COOKIE-INCLUDE" ? ref->cookieIncludes : ref->cookieExcludes).push_back(match);
        } else if (name == "METHOD") {
            ref->methods.push_back(child->text);
        }
    }
    // Built only after every child is read, because the indexes hold positions into includes and
    // excludes.
    ref->includeIndex.build(ref->includes);
    ref->excludeIndex.build(ref->excludes);
    return ref;
}

void readHint(const XmlNode& element, std::vector<ReferenceHint>& hints)
{
    // DOMAIN is preferred to SCOPE. A hint lacking either part or with an invalid scope is dropped
    // without an error.
    GString scope = element.hasAttribute("DOMAIN") ? element.attribute("DOMAIN") : element.attribute("SCOPE");
    GString path = element.attribute("PATH");
    if (!scope.isEmpty() && !path.isEmpty() && isValidHintScope(scope))
        hints.push_back({ scope, path });
}

}

bool CookieMatch::covers(const GString& cookieName, const GString& cookieValue, const GString& upperDomain) const
{
    // An empty value accepts any cookie value; name and domain always go through the wildcard
    // match.
    return wildcardMatch(name.data(), cookieName.data()) && wildcardMatch(domain.data(), upperDomain.data())
        && (value.isEmpty() || value == cookieValue);
}

UrlPattern::UrlPattern(const GString& text)
    : pattern(text)
    , literal(std::min(text.view().find_first_of("*?"), text.view().size()))
    , tail(literal == text.view().size() ? 0 : text.view().size() - text.view().find_last_of("*?") - 1)
{
    std::string_view view = text.view();
    // Scans the segments between the first and last wildcards and keeps the longest. In "a*bcd*e"
    // the run is "bcd", at 2 with length 3.
    for (size_t start = literal; start < view.size() - tail;) {
        size_t end = std::min(view.find_first_of("*?", start), view.size());
        if (end - start > runLength) {
            runStart = start;
            runLength = end - start;
        }
        start = end + 1;
    }
    size_t scheme = view.find("://");
    // The key skips the site root, which every pattern of one file shares. It prefers the longest
    // of the prefix past the root, the run and the tail.
    size_t root = std::min(view.find('/', scheme == std::string_view::npos ? 0 : scheme + 3), literal);
    keyStart = root;
    keyLength = literal - root;
    if (runLength > keyLength) {
        keyStart = runStart;
        keyLength = runLength;
    }
    if (tail > keyLength) {
        keyStart = view.size() - tail;
        keyLength = tail;
    }
}

std::string_view UrlPattern::key() const
{
    return pattern.view().substr(keyStart, keyLength);
}

bool UrlPattern::matches(const GString& text) const
{
    const char* bytes = text.data();
    const char* written = pattern.data();
    size_t length = static_cast<size_t>(text.length());
    size_t patternLength = static_cast<size_t>(pattern.length());
    // The length check keeps both memcmp calls inside the text. A URL shorter than prefix plus
    // tail cannot match.
    if (length < literal + tail || std::memcmp(bytes, written, literal) != 0
        || std::memcmp(bytes + length - tail, written + patternLength - tail, tail) != 0)
        return false;
    // The run is looked for only between the prefix and the tail, where the glob must place it.
    if (runLength && !memmem(bytes + literal, length - literal - tail, written + runStart, runLength))
        return false;
    return wildcardMatch(written, bytes);
}

namespace {

// Lists shorter than this skip indexing, and every pattern is tried in turn.
constexpr size_t kSmallList = 16;

uint32_t trigram(const char* bytes)
{
    // Packs three bytes into the low 24 bits, so equal byte triples give equal keys.
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[0])) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8
        | static_cast<unsigned char>(bytes[2]);
}

}

void PatternIndex::build(const std::vector<UrlPattern>& patterns)
{
    for (uint32_t i = 0; i < patterns.size(); ++i) {
        std::string_view key = patterns[i].key();
        // Keys shorter than three bytes have no trigram and must be tried for every URL.
        if (patterns.size() < kSmallList || key.size() < 3)
            m_unkeyed.push_back(i);
        else
            m_byTrigram[trigram(key.data())].push_back(i);
    }
}

bool PatternIndex::anyMatches(const std::vector<UrlPattern>& patterns, const GString& text) const
{
    auto matches = [&](uint32_t i) { return patterns[i].matches(text); };
    if (std::any_of(m_unkeyed.begin(), m_unkeyed.end(), matches))
        return true;
    if (m_byTrigram.empty())
        return false;
    std::vector<uint32_t> present;
    // Since a pattern's key occurs in every URL it matches, only buckets for trigrams present in
    // the text can hold a match. A text shorter than three bytes tries no bucket.
    for (size_t i = 0; i + 3 <= static_cast<size_t>(text.length()); ++i)
        present.push_back(trigram(text.data() + i));
    std::sort(present.begin(), present.end());
    // Duplicates are removed so that each bucket is scanned at most once.
    present.erase(std::unique(present.begin(), present.end()), present.end());
    for (uint32_t key : present) {
        auto bucket = m_byTrigram.find(key);
        if (bucket != m_byTrigram.end() && std::any_of(bucket->second.begin(), bucket->second.end(), matches))
            return true;
    }
    return false;
}

bool PolicyRef::covers(const GString& text, const GString& method) const
{
    // The method check comes first. An EXCLUDE then vetoes even a matching INCLUDE.
    if (!methods.empty() && std::find(methods.begin(), methods.end(), method) == methods.end())
        return false;
    return !excludeIndex.anyMatches(excludes, text) && includeIndex.anyMatches(includes, text);
}

bool PolicyRef::coversCookie(const GString& name, const GString& value, const GString& upperDomain) const
{
    auto covering = [&](const GSmartPointer<CookieMatch>& match) { return match->covers(name, value, upperDomain); };
    // A ref with no COOKIE-INCLUDE covers no cookie.
    return std::none_of(cookieExcludes.begin(), cookieExcludes.end(), covering)
        && std::any_of(cookieIncludes.begin(), cookieIncludes.end(), covering);
}

// Counts the raw XML elements, so a caller can compare the total with kMaxPatterns before any
// pattern is built.
size_t patternCount(const XmlNode& root)
{
    size_t count = 0;
    for (const XmlNode::Pointer& references : root.children) {
        if (references->name != "POLICY-REFERENCES")
            continue;
        for (const XmlNode::Pointer& ref : references->children) {
            if (ref->name != "POLICY-REF")
                continue;
            count += std::count_if(ref->children.begin(), ref->children.end(), [](const XmlNode::Pointer& child) {
                return child->name == "INCLUDE" || child->name == "EXCLUDE" || child->name == "COOKIE-INCLUDE" || child->name == "COOKIE-EXCLUDE";
            });
        }
    }
    return count;
}

// Each POLICY-REFERENCES replaces the file built so far, so the last one is returned. Hints from
// every section stay in `hints`, also when a later exception escapes.
GSmartPointer<PolicyReferenceFile> readReferenceFile(const XmlNode& root, const GURL& location, std::vector<ReferenceHint>& hints)
{
    if (root.name != "META")
        return {};
    GSmartPointer<PolicyReferenceFile> file;
    for (const XmlNode::Pointer& child : root.children) {
        if (child->name != "POLICY-REFERENCES")
            continue;
        file = new PolicyReferenceFile;
        file->location = location;
        for (const XmlNode::Pointer& element : child->children) {
            if (element->name == "POLICY-REF") {
                if (GSmartPointer<PolicyRef> ref = readPolicyRef(*element, location))
                    file->policyRefs.push_back(ref);
            } else if (element->name == "HINT") {
                readHint(*element, hints);
            }
        }
    }
    return file;
}

GURL wellKnownLocation(const GURL& url)
{
    return url.siteRoot().join(kWellKnownPath);
}

bool isValidHintScope(const GString& scope)
{
    std::optional<GURL> url = GURL::tryParse(scope);
    if (!url || !url->isWeb() || scope.upper() != url->siteRoot().text().upper())
        return false;
    GString hostName = url->hostname();
    std::string_view host = hostName.view();
    size_t star = host.find('*');
    return star == std::string_view::npos || (host.starts_with("*.") && host.find('*', 1) == std::string_view::npos);
}
