/*
 * Gives the answer of every far site by path: the fixed reference file, one policy read from the
 * examples once, a fixed page for any "/page" path, and 404 otherwise.
 */
#include "bench/FarSite.h"

#include <fstream>
#include <iterator>

std::string farHost(int index)
{
    return "far" + std::to_string(index) + ".example";
}

namespace {

std::string readSource(const std::string& relative)
{
    std::ifstream stream(std::string(PELLUCIN_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

}

const std::string& farPolicy()
{
    // Read on the first call; a static local's initialization is thread-safe.
    static const std::string policy = readSource("examples/shop-medium.xml");
    return policy;
}

// Paths are matched exactly, so a query string makes a document path a 404, while any path
// starting with "/page" gets the page.
LatencyWeb::Answer farAnswer(const std::string& path)
{
    if (path == "/w3c/p3p.xml")
        return { 200, "text/xml", kReferenceFile, "" };
    if (path == "/w3c/policy.xml")
        return { 200, "text/xml", farPolicy(), "" };
    if (path.starts_with("/page"))
        return { 200, "text/html", kPage, "" };
    return { 404, "text/html", "<html>Not here</html>", "" };
}
