#include "policyref/PolicyReferenceFile.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/Wildcard.h"

#include <algorithm>
#include <optional>

namespace {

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
    size_t first = view.find(' ', 1);
    if (first == std::string_view::npos)
        return match;
    match->name = GString(view.substr(0, first));
    size_t second = view.find(' ', first + 1);
    if (second != std::string_view::npos) {
        match->domain = withoutLeadingDot(GString(view.substr(first + 1, second - first - 1)));
        match->path = GString(view.substr(second + 1));
    }
    return match;
}

GSmartPointer<CookieMatch> readCookieMatch(const XmlNode& element)
{
    if (!element.hasAttribute("NAME"))
        return cookieFromText(element.text);
    GSmartPointer<CookieMatch> match(new CookieMatch);
    match->name = element.attribute("NAME");
    match->value = element.attribute("VALUE");
    if (element.hasAttribute("DOMAIN")) {
        if (element.attribute("DOMAIN").isEmpty())
            GTHROW("Empty cookie domain");
        match->domain = withoutLeadingDot(element.attribute("DOMAIN"));
    }
    match->path = element.attribute("PATH");
    return match;
}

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
    if (text.find("://") >= 0)
        return std::nullopt;
    GString result = location.siteRoot().join(text).text();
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
    return ref;
}

void readHint(const XmlNode& element, std::vector<ReferenceHint>& hints)
{
    GString scope = element.hasAttribute("DOMAIN") ? element.attribute("DOMAIN") : element.attribute("SCOPE");
    GString path = element.attribute("PATH");
    if (!scope.isEmpty() && !path.isEmpty() && isValidHintScope(scope))
        hints.push_back({ scope, path });
}

}

bool CookieMatch::covers(const GString& cookieName, const GString& cookieValue, const GString& upperDomain) const
{
    return wildcardMatch(name.data(), cookieName.data()) && wildcardMatch(domain.data(), upperDomain.data())
        && (value.isEmpty() || value == cookieValue);
}

UrlPattern::UrlPattern(const GString& text)
    : pattern(text)
    , literal(std::min(text.view().find_first_of("*?"), text.view().size()))
{
}

bool UrlPattern::matches(const GString& text) const
{
    std::string_view view = text.view();
    if (view.size() < literal || view.compare(0, literal, pattern.view().substr(0, literal)) != 0)
        return false;
    return wildcardMatch(pattern.data(), text.data());
}

bool PolicyRef::covers(const GString& text, const GString& method) const
{
    if (!methods.empty() && std::find(methods.begin(), methods.end(), method) == methods.end())
        return false;
    auto matches = [&](const UrlPattern& pattern) { return pattern.matches(text); };
    return std::none_of(excludes.begin(), excludes.end(), matches) && std::any_of(includes.begin(), includes.end(), matches);
}

bool PolicyRef::coversCookie(const GString& name, const GString& value, const GString& upperDomain) const
{
    auto covering = [&](const GSmartPointer<CookieMatch>& match) { return match->covers(name, value, upperDomain); };
    return std::none_of(cookieExcludes.begin(), cookieExcludes.end(), covering)
        && std::any_of(cookieIncludes.begin(), cookieIncludes.end(), covering);
}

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

bool isValidHintScope(const GString& scope)
{
    try {
        GURL url(scope);
        GString protocol = url.protocol();
        if (protocol != "http" && protocol != "https")
            return false;
        if (scope.upper() != url.siteRoot().text().upper())
            return false;
        GString hostName = url.hostname();
        std::string_view host = hostName.view();
        size_t star = host.find('*');
        return star == std::string_view::npos || (host.starts_with("*.") && host.find('*', 1) == std::string_view::npos);
    } catch (const GException&) {
        return false;
    }
}
