/*
 * Reads Set-Cookie header lines into SetCookie values and decides which domains a host may name.
 * parse splits off the first name=value pair, walks the remaining semicolon-separated attributes,
 * then falls back to hostOf and defaultPath of the answering URL. mayBeSetBy combines
 * domainMatches with a libpsl public-suffix test whose list is loaded once and shared by all
 * calls.
 */
#include "VezizEvuvo/SetCookie.h"

#include <algorithm>
#include <libpsl.h>

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool sameWord(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && GString(a).lower() == GString(b).lower();
}

// The path part of a URL's text: from the first "/" after the authority to
// the query or fragment.
std::string_view pathOf(std::string_view url)
{
    size_t scheme = url.find("://");
    size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    start = std::min(url.find_first_of("/?#", start), url.size());
    size_t end = std::min(url.find_first_of("?#", start), url.size());
    return url.substr(start, end - start);
}

bool isIPAddress(std::string_view host)
{
    // Bracketed hosts and hosts of only digits and dots count as addresses; an empty host does
    // too.
    return (!host.empty() && host.front() == '[') || host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// The public suffix list as browsers apply it, its private domains and the
// "*" rule for unknown top-level labels included: the distribution's list
// when it is newer than the one built into libpsl. Without any list every
// domain counts as a suffix, so only host cookies are kept.
bool isPublicSuffix(std::string_view domain)
{
    // Chosen once on first use as a function-local static and kept for the program's life.
    static const psl_ctx_t* const list = [] {
        const psl_ctx_t* latest = psl_latest(nullptr);
        return latest ? latest : psl_builtin();
    }();
    return psl_is_public_suffix(list, std::string(domain).c_str()) != 0;
}

}

std::optional<SetCookie> SetCookie::parse(std::string_view line, const GURL& from)
{
    std::string_view pair = line.substr(0, line.find(';'));
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    SetCookie cookie;
    cookie.name = GString(trimmed(pair.substr(0, equals)));
    if (cookie.name.isEmpty())
        return std::nullopt;
    cookie.value = GString(trimmed(pair.substr(equals + 1)));
    std::string domain;
    std::string_view path;
    // at always sits on the ";" before the next attribute; later Domain or Path attributes
    // overwrite earlier ones.
    for (size_t at = pair.size(); at < line.size();) {
        size_t end = std::min(line.find(';', at + 1), line.size());
        std::string_view attribute = line.substr(at + 1, end - at - 1);
        at = end;
        size_t split = attribute.find('=');
        std::string_view name = trimmed(attribute.substr(0, split));
        std::string_view value = split == std::string_view::npos ? std::string_view() : trimmed(attribute.substr(split + 1));
        if (sameWord(name, "domain") && !value.empty()) {
            if (value.front() == '.')
                value.remove_prefix(1);
            domain = GString(value).lower().toStdString();
        } else if (sameWord(name, "path")) {
            // A Path not starting with "/" clears any earlier Path, so the default path applies.
            path = !value.empty() && value.front() == '/' ? value : std::string_view();
        }
    }
    GString host = hostOf(from);
    // A forbidden explicit domain drops the whole cookie instead of falling back to the host.
    if (!domain.empty() && !mayBeSetBy(domain, host.view()))
        return std::nullopt;
    cookie.domain = domain.empty() ? host : GString(domain);
    cookie.path = path.empty() ? defaultPath(from) : GString(path);
    return cookie;
}

GString SetCookie::hostOf(const GURL& url)
{
    std::string host = url.hostname().lower().toStdString();
    size_t colon = host.rfind(':');
    // "[::1]:80" loses ":80", but "[::1]" keeps its colons because "]" follows the last one.
    if (colon != std::string::npos && host.find(']', colon) == std::string::npos)
        host.resize(colon);
    return GString(host);
}

GString SetCookie::defaultPath(const GURL& url)
{
    GString text = url.text();
    std::string_view path = pathOf(text.view());
    size_t last = path.rfind('/');
    // "/a/b/c" gives "/a/b"; "/a" and "" give "/".
    if (path.empty() || path.front() != '/' || last == 0)
        return "/";
    return GString(path.substr(0, last));
}

bool SetCookie::domainMatches(std::string_view host, std::string_view domain)
{
    if (host == domain)
        return true;
    // The byte before the suffix must be ".", so "xexample.com" does not match "example.com".
    return !domain.empty() && host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.'
        && !isIPAddress(host);
}

bool SetCookie::mayBeSetBy(std::string_view domain, std::string_view host)
{
    // Equality passes even when the host itself is a public suffix.
    return domain == host || (domainMatches(host, domain) && !isPublicSuffix(domain));
}
