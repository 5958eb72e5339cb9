#include "VezizEvuvo/SetCookie.h"
#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input is one Set-Cookie line, as answered by a fixed page.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string line(reinterpret_cast<const char*>(data), size);
    std::optional<SetCookie> cookie = SetCookie::parse(line, GURL("http://www.host.example:8080/dir/page.html"));
    if (!cookie)
        return 0;
    std::string_view name = cookie->name.view();
    std::string_view domain = cookie->domain.view();
    std::string_view path = cookie->path.view();
    // A cookie has a name without outer blanks, a lower-case domain and a
    // path from the root; its pair was the line's first.
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (name.empty() || blank(name.front()) || blank(name.back()) || name.find_first_of(";=") != std::string_view::npos)
        std::abort();
    if (domain.empty() || domain.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string_view::npos)
        std::abort();
    // Only the host's own domains, never a public suffix such as "example".
    if (!SetCookie::domainMatches("www.host.example", domain) || domain == "example")
        std::abort();
    if (path.empty() || path.front() != '/')
        std::abort();
    if (line.find(name) > line.find(';'))
        std::abort();
    // The pair read back alone gives the same name and value.
    std::optional<SetCookie> again = SetCookie::parse(std::string(name) + "=" + cookie->value.toStdString(), GURL("http://a.example/"));
    if (!again || again->name != cookie->name || again->value != cookie->value)
        std::abort();
    return 0;
}
