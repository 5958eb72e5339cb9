#include "hosts/common/DemoWeb.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"

#include <httplib.h>

#include <chrono>
#include <map>

namespace {

const char* const kHosts[] = { "www.shop.example", "cdn.shop.example", "www.news.example", "ads.example", "www.staging.example",
    "www.plain.example", "www.header.example", "www.link.example" };

std::string referenceFile(const std::string& about, const std::string& extra = "", const std::string& cookies = "")
{
    return "<META xmlns=\"http://www.w3.org/2002/01/P3Pv1\"><POLICY-REFERENCES>" + extra + "<POLICY-REF about=\"" + about
        + "\"><INCLUDE>/*</INCLUDE>" + cookies + "</POLICY-REF></POLICY-REFERENCES></META>";
}

std::string page(const std::string& title, const std::string& body, const std::string& head = "")
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title>" + head + "</head><body><h1>" + title + "</h1>" + body
        + "</body></html>";
}

}

DemoWeb::DemoWeb(const std::string& dataDirectory)
    : m_server(std::make_unique<httplib::Server>())
{
    serveSites(dataDirectory);
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        GTHROW("cannot serve the demo web on 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DemoWeb::~DemoWeb()
{
    m_server->stop();
    m_thread.join();
}

std::string DemoWeb::site(const char* host) const
{
    return "http://" + std::string(host) + ":" + std::to_string(m_port);
}

std::vector<std::string> DemoWeb::resolveEntries() const
{
    std::vector<std::string> entries;
    for (const char* host : kHosts)
        entries.push_back(std::string(host) + ":" + std::to_string(m_port) + ":127.0.0.1");
    return entries;
}

std::vector<DemoWeb::Page> DemoWeb::pages() const
{
    return {
        { site("www.shop.example") + "/", "a shop whose policy matches, images from its CDN found through a hint" },
        { site("www.news.example") + "/", "a news site whose advertising does not match" },
        { site("ads.example") + "/", "an ad network whose policy does not match" },
        { site("www.staging.example") + "/", "a site whose policy is only a test" },
        { site("www.plain.example") + "/", "a site without a policy" },
        { site("www.header.example") + "/", "a policy found through the P3P header" },
        { site("www.link.example") + "/", "a policy found through a link element" },
        { site("ads.example") + "/cookie.html", "a cookie whose policy does not match" },
    };
}

std::string DemoWeb::formTarget() const
{
    return site("ads.example") + "/signup";
}

void DemoWeb::serveSites(const std::string& dataDirectory)
{
    auto policy = [&](const char* name) {
        std::string content;
        GOS::readFile(GString(dataDirectory + "/demo/" + name), XmlNode::kMaxDocumentSize, content);
        return content;
    };
    std::map<std::string, std::string> documents = {
        { "www.shop.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop", "<HINT domain=\"http://*.shop.example:PORT\" path=\"/p3p/cdn.xml\"/>") },
        { "www.shop.example/w3c/policy.xml", policy("shop-policy.xml") },
        { "www.shop.example/", page("Example Shop", "<img src=\"/logo.png\"><img src=\"http://cdn.shop.example:PORT/images/shoes.jpg\">"
                                                    "<form method=\"post\" action=\"/order\"><input type=\"submit\"></form>") },
        { "cdn.shop.example/p3p/cdn.xml", referenceFile("http://www.shop.example:PORT/w3c/policy.xml#shop") },
        { "www.news.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop") },
        { "www.news.example/w3c/policy.xml", policy("shop-policy.xml") },
        { "www.news.example/", page("Example News", "<p>Today's news.</p><iframe src=\"http://ads.example:PORT/banner.html\"></iframe>") },
        { "ads.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#ads", "", "<COOKIE-INCLUDE name=\"*\" domain=\".ads.example\"/>") },
        { "ads.example/w3c/policy.xml", policy("ads-policy.xml") },
        { "ads.example/", page("Example Ads", "<img src=\"/pixel.gif\">") },
        { "ads.example/banner.html", page("Advertisement", "<img src=\"/banner.gif\">") },
        { "ads.example/cookie.html", page("Example Cookie", "<p>This page sets a cookie.</p>") },
        { "www.staging.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#staging") },
        { "www.staging.example/w3c/policy.xml", policy("staging-policy.xml") },
        { "www.staging.example/", page("Example Staging", "<p>Not live yet.</p>") },
        { "www.plain.example/", page("Example Plain", "<p>No P3P here.</p>") },
        { "www.header.example/", page("Example Header", "<p>Policy named in the P3P header.</p>") },
        { "www.header.example/p3p/refs.xml", referenceFile("/p3p/policy.xml#shop") },
        { "www.header.example/p3p/policy.xml", policy("shop-policy.xml") },
        { "www.link.example/", page("Example Link", "<p>Policy named by a link element.</p>", "<link rel=\"P3Pv1\" href=\"/legal/refs.xml\">") },
        { "www.link.example/legal/refs.xml", referenceFile("/legal/policy.xml#shop") },
        { "www.link.example/legal/policy.xml", policy("shop-policy.xml") },
    };
    m_server->Get(".*", [this, documents](const httplib::Request& request, httplib::Response& response) {
        std::string host = request.get_header_value("Host");
        host = host.substr(0, host.find(':'));
        auto found = documents.find(host + request.path);
        if (found == documents.end()) {
            // Images and style sheets: any answer will do.
            if (request.path.find('.') != std::string::npos && request.path.find(".xml") == std::string::npos)
                response.set_content("", "image/gif");
            else
                response.status = 404;
            return;
        }
        std::string content = found->second;
        for (size_t at = content.find(":PORT"); at != std::string::npos; at = content.find(":PORT", at))
            content.replace(at, 5, ":" + std::to_string(m_port));
        if (host == "www.header.example" && request.path == "/")
            response.set_header("P3P", "policyref=\"/p3p/refs.xml\", CP=\"NOI DSP COR\"");
        if (host == "ads.example" && request.path == "/cookie.html")
            response.set_header("Set-Cookie", "tracker=1; Domain=.ads.example");
        response.set_content(content, request.path.ends_with(".xml") ? "text/xml" : "text/html");
    });
}
