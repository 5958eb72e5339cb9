/*
 * Compares how GURL and libcurl's URL parser read the scheme, host and port of one text, giving a
 * line that names the first disagreement, or an empty string. Texts that GURL refuses, or reads as
 * neither http nor https, are not compared. curl reads both the input with backslashes made
 * slashes and GURL's canonical text; a text curl refuses is not counted as a disagreement.
 */
#include "fuzz/UrlAgreement.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"

#include <curl/curl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <strings.h>

namespace {

struct Parts {
    std::string scheme;
    std::string host;
    unsigned long port { 0 };
};

std::string described(const Parts& parts)
{
    return parts.scheme + " " + parts.host + " " + std::to_string(parts.port);
}

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::optional<Parts> curlParts(const std::string& text)
{
    // An embedded NUL would cut c_str short, so curl would see another URL.
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    CURLU* url = curl_url();
    std::optional<Parts> parts;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // Any failed step leaves parts empty; CURLU_DEFAULT_PORT supplies the scheme's port when none
    // is written.
    if (curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK && curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        parts = Parts { lowerCase(scheme), host, std::strtoul(port, nullptr, 10) };
    // Freed on every path, including pieces left null by an earlier failure.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(url);
    return parts;
}

std::optional<Parts> gurlParts(const GURL& url)
{
    Parts parts { url.protocol().toStdString(), url.hostname().toStdString() };
    if (parts.scheme != "http" && parts.scheme != "https")
        return std::nullopt;
    // For a bracketed IPv6 host the colon is sought after ']', so "[::1]:8080" splits before 8080.
    size_t colon = parts.host.starts_with('[') ? parts.host.find(':', parts.host.find(']')) : parts.host.find(':');
    std::string port = colon == std::string::npos ? std::string() : parts.host.substr(colon + 1);
    parts.host.resize(std::min(colon, parts.host.size()));
    if (port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // With no port written, "https" gives 443.
    parts.port = port.empty() ? (parts.scheme == "http" ? 80 : 443) : std::strtoul(port.c_str(), nullptr, 10);
    return parts;
}

// An IPv6 literal's address, its zone left out.
std::optional<in6_addr> ipv6Address(const std::string& host)
{
    if (!host.starts_with('[') || !host.ends_with(']'))
        return std::nullopt;
    // "[::1]" gives "::1"; a zone after '%' is dropped before parsing.
    std::string text = host.substr(1, std::min(host.find('%'), host.size() - 1) - 1);
    in6_addr address;
    if (inet_pton(AF_INET6, text.c_str(), &address) != 1)
        return std::nullopt;
    return address;
}

// Host names compare without case; an IPv6 literal by its address.
bool sameHost(const std::string& ours, const std::string& theirs)
{
    std::optional<in6_addr> ourAddress = ipv6Address(ours);
    std::optional<in6_addr> theirAddress = ipv6Address(theirs);
    if (ourAddress && theirAddress)
        return std::memcmp(&*ourAddress, &*theirAddress, sizeof(in6_addr)) == 0;
    // Names that are not both IPv6 literals compare by text, ignoring ASCII case.
    return strcasecmp(ours.c_str(), theirs.c_str()) == 0;
}

}

std::string curlDisagreement(std::string_view text)
{
    std::optional<GURL> url;
    try {
        url = GURL(GString(text));
    } catch (const GException&) {
        return std::string();
    }
    std::optional<Parts> ours = gurlParts(*url);
    if (!ours)
        return std::string();
    std::string slashed(text);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string& reading : { slashed, url->text().toStdString() }) {
        std::optional<Parts> theirs = curlParts(reading);
        // An empty theirs means curl refused this reading, which is skipped.
        if (theirs && (theirs->scheme != ours->scheme || !sameHost(ours->host, theirs->host) || theirs->port != ours->port))
            return "GURL reads " + described(*ours) + ", curl reads " + described(*theirs) + " in " + reading;
    }
    return std::string();
}
