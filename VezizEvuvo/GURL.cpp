/*
 * Canonicalises URL text and answers questions about its parts. A GURL holds canonical text.
 * assign runs canonicalise, which turns backslashes into slashes, converts short file URLs through
 * a file name, and rebuilds web authorities with decoded, numeric-normalised hosts. For other
 * schemes it strips user information, and for all it collapses slash runs and dot segments in the
 * path. splitArguments then caches the name/value pairs; text and pairs are guarded by the
 * object's monitor. Accessors copy the text under the lock and parse the copy outside it with the
 * position helpers below. Only the Canonical constructor skips canonicalise; resolve and join
 * build new text and construct GURLs from it through canonicalise.
 */
#include "VezizEvuvo/GURL.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using std::string_view;
constexpr size_t npos = string_view::npos;

// Tested on the unsigned byte so that bytes above 127 never reach isalnum as negative values.
bool isSchemeByte(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// find_first_of makes a library call for every byte; URLs are read several
// times in every page check, against sets of a few bytes.
size_t findAny(string_view text, string_view set, size_t from = 0)
{
    for (size_t i = from; i < text.size(); ++i) {
        for (char wanted : set) {
            if (text[i] == wanted)
                return i;
        }
    }
    return npos;
}

// Index of the colon that ends the scheme, or npos.
size_t schemeColon(string_view text)
{
    // The run must be non-empty and end at a colon. For example, "http:x" gives 4, while ":x",
    // "abc" and "a b:" give npos.
    size_t i = 0;
    while (i < text.size() && isSchemeByte(text[i]))
        ++i;
    return i > 0 && i < text.size() && text[i] == ':' ? i : npos;
}

// A written scheme comes back in the case it was written. Text starting with two slashes or two
// backslashes counts as a file URL without one. Anything else has no protocol, which canonicalise
// rejects.
string_view protocolOf(string_view text)
{
    size_t colon = schemeColon(text);
    if (colon != npos)
        return text.substr(0, colon);
    if (text.starts_with("//") || text.starts_with("\\\\"))
        return "file";
    return {};
}

// Where the text after the scheme's colon begins (0 without a written scheme).
size_t afterColon(string_view text)
{
    size_t colon = schemeColon(text);
    return colon == npos ? 0 : colon + 1;
}

// Where the host begins: after the scheme, its colon and the slashes.
size_t hostStart(string_view text)
{
    size_t i = afterColon(text);
    while (i < text.size() && (text[i] == '/' || text[i] == '\\'))
        ++i;
    return i;
}

size_t hostEnd(string_view text)
{
    // The host runs to the first '/', '?' or '#', or to the end. A written port and any user
    // information stay inside it.
    size_t end = findAny(text, "/?#", hostStart(text));
    return end == npos ? text.size() : end;
}

size_t argumentStart(string_view text)
{
    // Arguments start at the first '#', '?', '&' or ';' after the scheme. So a fragment, or a ';'
    // or '&' inside the path, also ends what normalisePath and directory treat as the path.
    size_t at = findAny(text, "#?&;", afterColon(text));
    return at == npos ? text.size() : at;
}

// Where the path proper begins: after the authority when there is one.
size_t pathStart(string_view text)
{
    // Without "//" after the colon, as in "mailto:x", the path begins right after the colon. With
    // it, the path begins at the end of the host or at the first argument delimiter, whichever
    // comes first.
    size_t start = afterColon(text);
    if (text.substr(start).starts_with("//"))
        return std::min(hostEnd(text), argumentStart(text));
    return start;
}

void replaceAll(std::string& text, string_view from, string_view to)
{
    // The search resumes after the inserted text, so one pass leaves "/./" behind in "/././". The
    // caller repeats until no match is left.
    for (size_t at = text.find(from); at != npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Runs of slashes become one, "/./" becomes "/", and each "/../" takes the
// segment before it with it.
std::string normalisePath(string_view path)
{
    std::string result;
    for (char c : path) {
        // A slash is dropped when the result already ends in one, so "a//b" becomes "a/b".
        if (!(c == '/' && !result.empty() && result.back() == '/'))
            result += c;
    }
    while (result.find("/./") != npos)
        replaceAll(result, "/./", "/");
    // For example, in "/a/b/../c", "/../" is found at 4 and the previous slash at 2; erasing
    // "/b/.." leaves "/a/c". A "/../" at the very start, or with no slash before it, has no
    // segment to take and raises.
    for (size_t at = result.find("/../"); at != npos; at = result.find("/../")) {
        if (at == 0)
            GTHROW("Illegal URL");
        size_t segment = result.rfind('/', at - 1);
        if (segment == npos)
            GTHROW("Illegal URL");
        result.erase(segment, at + 3 - segment);
    }
    return result;
}

int hexValue(char c)
{
    // Works for either case. isDigits uses the same values for decimal, octal and hexadecimal by
    // bounding them by the radix.
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The authority ends at the first "/", "?" or "#", as the fetcher reads it;
// the user information ends at its last "@".
std::string removeUserInformation(string_view text)
{
    size_t colon = schemeColon(text);
    if (colon == npos || text.substr(colon + 1, 2) != "//")
        return std::string(text);
    size_t start = colon + 3;
    size_t end = findAny(text, "/?#", start);
    string_view host = text.substr(start, end == npos ? npos : end - start);
    // The last '@' is used, so in "a@b@host" everything up to "host" is user information.
    size_t at = host.rfind('@');
    if (at == npos)
        return std::string(text);
    return std::string(text.substr(0, start)) + std::string(text.substr(start + at + 1));
}

bool isWebScheme(string_view scheme)
{
    // Compares case-insensitively against the first 4 or 5 bytes of "https", so "http", "HTTP" and
    // "https" match, and "httpx" and "ftp" do not.
    return (scheme.size() == 4 || scheme.size() == 5) && strncasecmp(scheme.data(), "https", scheme.size()) == 0;
}

// A byte that would change how the authority reads once decoded.
bool isForbiddenHostByte(unsigned char c)
{
    return c <= 0x20 || c == 0x7f || string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != npos;
}

std::string decodeHost(string_view host)
{
    std::string decoded;
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] != '%') {
            decoded += host[i];
            continue;
        }
        // An escape needs two more bytes and both must be hexadecimal, so a "%4" at the end
        // raises.
        if (i + 2 >= host.size() || hexValue(host[i + 1]) < 0 || hexValue(host[i + 2]) < 0)
            GTHROW("Illegal URL");
        auto c = static_cast<unsigned char>(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2]));
        // A decoded slash, colon, '@' or control would make the decoded host split differently, so
        // any such escape raises.
        if (isForbiddenHostByte(c))
            GTHROW("Illegal URL");
        decoded += static_cast<char>(c);
        i += 2;
    }
    return decoded;
}

bool isDigits(string_view text, int radix)
{
    // Empty text gives true; callers handle emptiness themselves.
    for (char c : text) {
        int value = hexValue(c);
        if (value < 0 || value >= radix)
            return false;
    }
    return true;
}

// A host whose last label is a number names an IPv4 address.
bool endsInNumber(string_view host)
{
    // A single trailing dot, as in "10.0.0.1.", is ignored when picking the last label; a lone "."
    // stays as it is.
    if (host.ends_with('.') && host.size() > 1)
        host.remove_suffix(1);
    size_t dot = host.rfind('.');
    string_view last = dot == npos ? host : host.substr(dot + 1);
    if (last.empty())
        return false;
    // A last label of just "0x" counts as a number here. ipv4Part then refuses it, so the URL
    // raises instead of being read as a name.
    if (last.starts_with("0x") || last.starts_with("0X"))
        return isDigits(last.substr(2), 16);
    return isDigits(last, 10);
}

// One part of a numeric host: decimal, octal after a "0", hexadecimal after
// "0x". Forms that browsers and the fetcher read differently (an empty "0x",
// "08") are refused.
std::optional<uint64_t> ipv4Part(string_view part)
{
    int radix = 10;
    if (part.starts_with("0x") || part.starts_with("0X")) {
        radix = 16;
        part.remove_prefix(2);
    } else if (part.size() > 1 && part[0] == '0') {
        radix = 8;
        part.remove_prefix(1);
    }
    if (part.empty() || !isDigits(part, radix))
        return std::nullopt;
    uint64_t value = 0;
    for (char c : part) {
        value = value * radix + hexValue(c);
        // Checked after each digit, so the 64-bit accumulator never exceeds 32 bits before the
        // next multiply and cannot overflow.
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    return value;
}

// "0x7f.1" and "2130706433" are 127.0.0.1 to every browser and to the
// fetcher: the dotted form of four decimal bytes is the one name kept.
std::string ipv4Address(string_view host)
{
    std::vector<uint64_t> parts;
    for (size_t start = 0;;) {
        size_t dot = host.find('.', start);
        std::optional<uint64_t> part = ipv4Part(host.substr(start, dot == npos ? npos : dot - start));
        // A fifth part, or any part ipv4Part refuses, raises.
        if (!part || parts.size() == 4)
            GTHROW("Illegal URL");
        parts.push_back(*part);
        if (dot == npos)
            break;
        start = dot + 1;
    }
    uint64_t address = 0;
    // Every part but the last must be a single byte; these fill the address from the top.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] > 255)
            GTHROW("Illegal URL");
        address = address << 8 | parts[i];
    }
    // The last part fills the bytes left. For example, "0x7f.1" gives parts 127 and 1 and lastBits
    // 24; 1 fits, and the address 127 << 24 | 1 is written as 127.0.0.1.
    size_t lastBits = 8 * (5 - parts.size());
    if (parts.back() >= (uint64_t(1) << lastBits))
        GTHROW("Illegal URL");
    address = address << lastBits | parts.back();
    return std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 255) + "." + std::to_string(address >> 8 & 255) + "."
        + std::to_string(address & 255);
}

std::string canonicalHost(string_view host)
{
    // Without a host the path would be read as one.
    if (host.empty())
        GTHROW("Illegal URL");
    // A bracketed IPv6 literal is kept exactly as written, neither decoded nor checked.
    if (host.starts_with('['))
        return std::string(host);
    std::string decoded = decodeHost(host);
    // A name whose last label is not numeric comes back decoded, its case unchanged.
    if (!endsInNumber(decoded))
        return decoded;
    // Browsers read an escaped number as an address, the fetcher as a name.
    if (decoded != host)
        GTHROW("Illegal URL");
    return ipv4Address(decoded);
}

// An http or https URL as browsers and the fetcher read it: the scheme in
// lower case, any run of slashes after it as "//", and the authority up to
// the first "/", "?" or "#", without user information, its host decoded.
// An empty path before a query or fragment is "/", as the request line
// carries it, so the path matches what the site's patterns name.
std::string webAuthority(string_view text)
{
    size_t colon = schemeColon(text);
    size_t start = text.find_first_not_of('/', colon + 1);
    size_t end = start == npos ? npos : findAny(text, "/?#", start);
    // When nothing follows the slashes, both positions become the text's length. That gives an
    // empty authority, which canonicalHost refuses.
    start = std::min(start, text.size());
    end = std::min(end, text.size());
    string_view authority = text.substr(start, end - start);
    if (size_t at = authority.rfind('@'); at != npos)
        authority.remove_prefix(at + 1);
    // For an IPv6 literal the port colon is searched after ']', since the address itself contains
    // colons.
    size_t portColon = authority.starts_with('[') ? authority.find(':', authority.find(']')) : authority.find(':');
    string_view host = authority.substr(0, portColon);
    string_view port = portColon == npos ? string_view() : authority.substr(portColon);
    string_view rest = text.substr(end);
    string_view root = rest.starts_with('?') || rest.starts_with('#') ? "/" : "";
    return GString(text.substr(0, colon)).lower().toStdString() + "://" + canonicalHost(host) + std::string(port) + std::string(root)
        + std::string(rest);
}

std::string convertFileURL(string_view text)
{
    GString fileName = GURL::urlToFileName(GString(text.substr(0, argumentStart(text))));
    if (fileName.isEmpty())
        GTHROW("Failed to convert URL to filename.");
    GString url = GURL::fileNameToURL(fileName);
    if (url.isEmpty())
        GTHROW("Failed to convert filename back to URL.");
    return std::string(url.view()) + std::string(text.substr(argumentStart(text)));
}

bool needsFileConversion(string_view text)
{
    if (protocolOf(text) != "file" || text.substr(afterColon(text), 1) != "/" || afterColon(text) == 0)
        return false;
    return text.substr(afterColon(text) + 1, 1) != "/" || text.starts_with("file://localhost/");
}

std::string canonicalise(string_view original)
{
    // Empty text stays empty, so a GURL may be empty; any other text must name a protocol.
    if (original.empty())
        return {};
    if (protocolOf(original).empty())
        GTHROW("URL '" + std::string(original) + "' does not contain a protocol prefix.");
    // Backslashes go first so that a second canonicalisation finds nothing
    // left to convert.
    std::string text(original);
    // Only bytes after the scheme's colon change; with no written scheme the loop starts at 0, so
    // "\\\\host\\x" becomes "//host/x".
    for (size_t i = afterColon(text); i < text.size(); ++i) {
        if (text[i] == '\\')
            text[i] = '/';
    }
    if (needsFileConversion(text))
        text = convertFileURL(text);
    // Web URLs get their authority rebuilt by webAuthority; every other scheme only loses user
    // information.
    text = isWebScheme(protocolOf(text)) ? webAuthority(text) : removeUserInformation(text);
    size_t path = pathStart(text);
    size_t arguments = argumentStart(text);
    // Only the path between pathStart and the first argument delimiter is normalised. The scheme,
    // authority and arguments are kept byte for byte.
    return text.substr(0, path) + normalisePath(string_view(text).substr(path, arguments - path)) + text.substr(arguments);
}

// The five parts of a URI reference; a missing part is empty, not absent.
struct Reference {
    std::optional<string_view> scheme, authority, query, fragment;
    string_view path;
};

Reference splitReference(string_view text)
{
    Reference parts;
    size_t colon = schemeColon(text);
    size_t firstDelimiter = findAny(text, "/?#");
    // A colon ends a scheme only when it comes before any '/', '?' or '#', so "a/b:c" is a
    // relative path.
    if (colon != npos && (firstDelimiter == npos || colon < firstDelimiter)) {
        parts.scheme = text.substr(0, colon);
        text.remove_prefix(colon + 1);
    }
    // The fragment is cut first, then the query, so a '?' inside the fragment stays in the
    // fragment.
    if (size_t hash = text.find('#'); hash != npos) {
        parts.fragment = text.substr(hash + 1);
        text = text.substr(0, hash);
    }
    if (size_t question = text.find('?'); question != npos) {
        parts.query = text.substr(question + 1);
        text = text.substr(0, question);
    }
    // The authority runs to the next '/'; query and fragment are already cut off.
    if (text.starts_with("//")) {
        size_t end = text.find('/', 2);
        parts.authority = text.substr(2, end == npos ? npos : end - 2);
        text = end == npos ? string_view() : text.substr(end);
    }
    parts.path = text;
    return parts;
}

std::string removeDotSegments(string_view input)
{
    std::string output;
    while (!input.empty()) {
        // Consumes the input from the front. Leading "../" and "./" vanish; "/./" and a final "/."
        // become "/"; "/../" or a final "/.." also drops the last output segment with its slash.
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            input = input.size() == 3 ? string_view("/") : input.substr(3);
            size_t last = output.rfind('/');
            output.erase(last == npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // Any other case moves the first segment, with its leading slash if it has one, to the
            // output.
            size_t next = input.find('/', 1);
            output += input.substr(0, next);
            input = next == npos ? string_view() : input.substr(next);
        }
    }
    return output;
}

std::string mergePaths(const Reference& base, string_view relative)
{
    // With an authority and an empty base path, the result is "/" plus the relative path.
    // Otherwise the relative path replaces everything after the base's last slash: base "/a/b"
    // with "c" gives "/a/c", and a base path without a slash adds nothing.
    if (base.authority && base.path.empty())
        return "/" + std::string(relative);
    size_t slash = base.path.rfind('/');
    return std::string(slash == npos ? string_view() : base.path.substr(0, slash + 1)) + std::string(relative);
}

std::string recompose(const Reference& parts)
{
    // An absent part adds nothing; a present empty one still adds its ':', "//", '?' or '#'.
    std::string result;
    if (parts.scheme)
        result += std::string(*parts.scheme) + ":";
    if (parts.authority)
        result += "//" + std::string(*parts.authority);
    result += parts.path;
    if (parts.query)
        result += "?" + std::string(*parts.query);
    if (parts.fragment)
        result += "#" + std::string(*parts.fragment);
    return result;
}


// A reference as browsers read one: blanks and controls around it dropped,
// tabs and line breaks inside it removed. In a web URL a backslash counts as
// "/" before the query, and the base's own scheme written out changes nothing.
std::string webReference(string_view reference, string_view baseScheme)
{
    while (!reference.empty() && static_cast<unsigned char>(reference.front()) <= 0x20)
        reference.remove_prefix(1);
    while (!reference.empty() && static_cast<unsigned char>(reference.back()) <= 0x20)
        reference.remove_suffix(1);
    std::string text;
    for (char c : reference) {
        if (c != '\t' && c != '\n' && c != '\r')
            text += c;
    }
    size_t colon = schemeColon(text);
    string_view scheme = colon == npos ? baseScheme : string_view(text).substr(0, colon);
    if (!isWebScheme(scheme))
        return text;
    // For example, with an http base, "HTTP:foo" becomes "foo" and is resolved against the base
    // path, while "https:foo" keeps its scheme.
    if (colon != npos && GString(scheme).lower() == GString(baseScheme).lower())
        text.erase(0, colon + 1);
    // Only bytes before the first '?' or '#' change; backslashes in the query and fragment stay.
    size_t end = std::min(findAny(text, "?#"), text.size());
    std::replace(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
    return text;
}
}

GURL::GURL(const GString& text)
{
    assign(text);
}

// The text is taken as canonical, so only the arguments are split.
GURL::GURL(Canonical, const GString& text)
    : m_text(text)
{
    splitArguments();
}

GURL::GURL(const GURL& other)
{
    // Only the other object's monitor is held while copying.
    GMonitorLock lock(other.m_monitor);
    m_text = other.m_text;
    m_argumentNames = other.m_argumentNames;
    m_argumentValues = other.m_argumentValues;
}

GURL& GURL::operator=(const GURL& other)
{
    if (this != &other) {
        // Copying into a local first means the two monitors are never held at once. Two threads
        // assigning two GURLs to each other in opposite directions therefore cannot deadlock.
        GURL copy(other);
        GMonitorLock lock(m_monitor);
        m_text = copy.m_text;
        m_argumentNames = copy.m_argumentNames;
        m_argumentValues = copy.m_argumentValues;
    }
    return *this;
}

GURL& GURL::operator=(const GString& text)
{
    assign(text);
    return *this;
}

void GURL::assign(const GString& text)
{
    // Canonicalised before locking: when it raises, the old text and arguments stay, and the
    // monitor is not held during the conversion.
    GString canonical(canonicalise(text.view()));
    GMonitorLock lock(m_monitor);
    m_text = canonical;
    splitArguments();
}

// Called with the monitor held or from a constructor. The text after the first '#', '?', '&' or
// ';' is split on '&' and ';' into names and values that stay escaped. For example, "?a=1&b;c="
// gives a=1 and empty values for b and c. Text after a '#' is split the same way.
void GURL::splitArguments()
{
    m_argumentNames = DArray<GString>();
    m_argumentValues = DArray<GString>();
    string_view text = m_text.view();
    size_t start = argumentStart(text);
    if (start >= text.size())
        return;
    string_view arguments = text.substr(start + 1);
    while (!arguments.empty()) {
        size_t end = findAny(arguments, "&;");
        string_view pair = arguments.substr(0, end);
        size_t equals = pair.find('=');
        m_argumentNames.append(GString(pair.substr(0, equals)));
        m_argumentValues.append(equals == npos ? GString() : GString(pair.substr(equals + 1)));
        arguments = end == npos ? string_view() : arguments.substr(end + 1);
    }
}

GString GURL::text() const
{
    GMonitorLock lock(m_monitor);
    return m_text;
}

GString GURL::protocol() const
{
    // Lower case for web URLs, whose scheme canonicalise lowers; other schemes as written, and
    // "file" for text starting with "//".
    GString text = this->text();
    return GString(protocolOf(text.view()));
}

GString GURL::hostname() const
{
    GString text = this->text();
    size_t start = hostStart(text.view());
    return GString(text.view().substr(start, hostEnd(text.view()) - start));
}

GURL GURL::siteRoot() const
{
    GString text = this->text();
    std::string root(text.view().substr(0, hostEnd(text.view())));
    // When the host part is empty right after the colon, as in "x:?q", the root would be only
    // "x:", so a '/' is added.
    if (!root.empty() && root.back() == ':')
        root += '/';
    // The start of a canonical web URL is canonical already; every check
    // asks for its page's root several times.
    if (isWeb())
        return GURL(Canonical {}, GString(root));
    return GURL(GString(root));
}

GURL GURL::directory() const
{
    GString text = this->text();
    string_view view = text.view();
    string_view pathPart = view.substr(0, argumentStart(view));
    size_t slash = pathPart.rfind('/');
    std::string directory(slash == npos || slash < pathStart(view) ? pathPart : pathPart.substr(0, slash));
    if (!directory.empty() && directory.back() == ':')
        directory += '/';
    return GURL(GString(directory));
}

GURL GURL::join(const GString& relative) const
{
    // A relative text with its own scheme, or starting with two slashes or two backslashes,
    // replaces the base entirely.
    if (!protocolOf(relative.view()).empty())
        return GURL(relative);
    GString text = this->text();
    std::string joined(text.view().substr(0, argumentStart(text.view())));
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += relative.view();
    return GURL(GString(joined));
}

GURL GURL::resolve(const GString& reference) const
{
    GString baseText = text();
    Reference base = splitReference(baseText.view());
    std::string cleaned = webReference(reference.view(), protocolOf(baseText.view()));
    Reference relative = splitReference(cleaned);
    Reference target;
    std::string path;
    // A reference with its own scheme keeps all its parts; only its path loses dot segments.
    if (relative.scheme) {
        target = relative;
        path = removeDotSegments(relative.path);
    } else {
        target.scheme = base.scheme;
        // A reference that starts with "//" takes only the base's scheme.
        if (relative.authority) {
            target.authority = relative.authority;
            path = removeDotSegments(relative.path);
            target.query = relative.query;
        } else {
            target.authority = base.authority;
            // An empty path keeps the base path as it is, and the base query unless the reference
            // has one.
            if (relative.path.empty()) {
                path = base.path;
                target.query = relative.query ? relative.query : base.query;
            } else {
                path = removeDotSegments(relative.path.starts_with("/") ? std::string(relative.path) : mergePaths(base, relative.path));
                target.query = relative.query;
            }
        }
    }
    target.fragment = relative.fragment;
    target.path = path;
    // The recomposed text goes through canonicalise again, which may raise.
    return GURL(GString(recompose(target)));
}

std::optional<GURL> GURL::tryParse(const GString& text)
{
    // Only a GException, such as a missing protocol or an illegal host, yields no value; other
    // exceptions pass through.
    try {
        return GURL(text);
    } catch (const GException&) {
        return std::nullopt;
    }
}

std::optional<GURL> GURL::tryResolve(const GString& reference) const
{
    try {
        return resolve(reference);
    } catch (const GException&) {
        return std::nullopt;
    }
}

bool GURL::isWeb() const
{
    GString text = this->text();
    return isWebScheme(protocolOf(text.view()));
}

bool GURL::isWebText(std::string_view text)
{
    // Case-sensitive and on raw text, without canonicalising it first.
    return text.starts_with("http://") || text.starts_with("https://");
}

GString GURL::withoutFragment() const
{
    GString location, fragment;
    splitFragment(text(), location, fragment);
    return location;
}

GString GURL::siteDomain() const
{
    GString host = hostname();
    string_view view = host.view();
    // Fewer than two dots: the host is returned whole.
    size_t dots = std::count(view.begin(), view.end(), '.');
    if (dots < 2)
        return host;
    auto lastLabels = [&](int count) {
        size_t at = view.size();
        for (int i = 0; i < count; ++i)
            at = view.rfind('.', at - 1);
        return GString(view.substr(at + 1));
    };
    // A generic top-level label keeps the last two labels, so "a.b.example.com" gives
    // "example.com".
    GString topLevel = GString(view.substr(view.rfind('.') + 1)).upper();
    for (const char* generic : { "COM", "EDU", "NET", "ORG", "GOV", "MIL", "INT" }) {
        if (topLevel == generic)
            return lastLabels(2);
    }
    return dots >= 3 ? lastLabels(3) : host;
}

int GURL::argumentCount() const
{
    GMonitorLock lock(m_monitor);
    return m_argumentNames.size();
}

GString GURL::argumentName(int index) const
{
    // Indices follow the order of the pairs in the text, as splitArguments appended them.
    GMonitorLock lock(m_monitor);
    return m_argumentNames[index];
}

GString GURL::argumentValue(int index) const
{
    GMonitorLock lock(m_monitor);
    return m_argumentValues[index];
}

void GURL::splitFragment(const GString& text, GString& url, GString& fragment)
{
    // Splits at the first '#'. Without one, the whole text is the URL and the fragment is empty.
    // substring clips the count, so passing the length takes everything after the '#'.
    int hash = text.find('#');
    url = hash < 0 ? text : text.substring(0, hash);
    fragment = hash < 0 ? GString() : text.substring(hash + 1, text.length());
}

GString GURL::fileNameToURL(const GString& name)
{
    if (name.isEmpty())
        return "about:blank";
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://localhost";
    // fullPath may raise when the result exceeds the platform's path limit.
    GString path = GOS::fullPath(name);
    for (unsigned char c : path.view()) {
        // Bytes outside letters, digits, '/' and this set are escaped with upper-case hex, so a
        // space becomes "%20".
        if (std::isalnum(c) || c == '/' || string_view("$-_.+!*'(),:").find(static_cast<char>(c)) != npos) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return GString(url);
}

GString GURL::urlToFileName(const GString& url)
{
    string_view text = url.view();
    // Text not starting with "file:" gives the empty string, which convertFileURL reports as a
    // failure.
    if (!text.starts_with("file:"))
        return GString();
    text.remove_prefix(5);
    while (text.starts_with("/"))
        text.remove_prefix(1);
    if (text.starts_with("localhost/"))
        text.remove_prefix(9);
    GString name = percentDecoded(text);
    return text.starts_with("/") ? name : "/" + name;
}

GString GURL::percentDecoded(string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An invalid or incomplete escape is copied unchanged, unlike in decodeHost, which raises.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return GString(decoded);
}
