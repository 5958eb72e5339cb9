#include "hosts/common/DemoWeb.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"

#include <httplib.h>

#include <chrono>
#include <map>

namespace {

// resolveEntries maps exactly these hosts to the server, so a host missing here cannot be reached
// even if documents hold pages for it.
const char* const kHosts[] = { "www.demo.example", "www.shop.example", "cdn.shop.example", "www.news.example", "ads.example",
    "www.staging.example", "www.plain.example", "www.header.example", "www.link.example", "www.slow.example" };

// The slow site's reference file keeps the indicator turning this long.
constexpr auto kSlowAnswer = std::chrono::seconds(4);
// A stalled image is held at most this long, or until the server stops.
constexpr auto kStallLimit = std::chrono::minutes(10);

// Read from the demo folder by base name; pixel.gif is also the fallback for every unknown image
// path, so it must stay in this list.
const char* const kImages[] = { "logo.png", "shoes.jpg", "banner.gif", "pixel.gif" };

// Who each site with a policy of its own is: the name its policy gives, and
// the shipped policy it serves under that name and address.
struct PolicySite {
    const char* host;
    const char* name;
    // File name under the data directory's demo folder; several hosts share one file, made
    // distinct by the placeholders sitePolicy substitutes.
    const char* policy;
};
// sitePolicy finds a host here by exact match and throws when it is absent; each entry also gets
// the three pages from addPolicyPages.
const PolicySite kPolicySites[] = {
    { "www.demo.example", "Corvane Pellucin Demo", "shop-policy.xml" },
    { "www.shop.example", "Example Shop", "shop-policy.xml" },
    { "www.news.example", "Example News", "shop-policy.xml" },
    { "ads.example", "Example Ads Network", "ads-policy.xml" },
    { "www.staging.example", "Example Staging", "staging-policy.xml" },
    { "www.header.example", "Example Header", "shop-policy.xml" },
    { "www.link.example", "Example Link", "shop-policy.xml" },
    { "www.slow.example", "Example Slow", "shop-policy.xml" },
};

// Chosen by suffix alone, so "/", "/signup" and any other unknown ending are served as HTML.
std::string contentTypeOf(const std::string& path)
{
    if (path.ends_with(".png"))
        return "image/png";
    if (path.ends_with(".jpg"))
        return "image/jpeg";
    if (path.ends_with(".gif"))
        return "image/gif";
    return path.ends_with(".xml") ? "text/xml" : "text/html";
}

std::string baseName(const std::string& path)
{
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is returned.
    return path.substr(path.rfind('/') + 1);
}

std::string referenceFile(const std::string& about, const std::string& extra = "", const std::string& cookies = "")
{
    return "<META xmlns=\"http://www.w3.org/2002/01/P3Pv1\"><POLICY-REFERENCES>" + extra + "<POLICY-REF about=\"" + about
        + "\"><INCLUDE>/*</INCLUDE>" + cookies + "</POLICY-REF></POLICY-REFERENCES></META>";
}

// `head` goes after the title, for scripts or a link element; the title is repeated as the page
// heading.
std::string page(const std::string& title, const std::string& body, const std::string& head = "")
{
    return "<!DOCTYPE html><html><head><title>" + title + "</title>" + head + "</head><body><h1>" + title + "</h1>" + body
        + "</body></html>";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // Searching on from past the inserted text keeps a replacement that contains `from` from being
    // replaced again: "a" to "aa" in "a" gives "aa" and the next search starts at 2.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The pages a site's policy points to: its full policy (DISCURI), how to opt
// in or out (OPTURI), and where disputes go.
void addPolicyPages(std::map<std::string, std::string>& documents, const PolicySite& site)
{
    std::string host = site.host;
    std::string name = site.name;
    // Keys are host plus path, the form the handler looks up, so these pages answer only on the
    // site's own host.
    documents[host + "/privacy.html"] = page(name + ": privacy policy",
        "<p>" + name + " collects only what its P3P policy states; the summary your browser shows is built from that policy.</p>"
        "<p><a href=\"/optout.html\">Opting in and out</a> &middot; <a href=\"/disputes.html\">Disputes</a> &middot; <a href=\"/\">Home</a></p>");
    documents[host + "/optout.html"] = page(name + ": opting in and out",
        "<p>" + name + " contacts you for marketing only when you have opted in. Write to privacy@" + host
        + " to change your choice.</p><p><a href=\"/privacy.html\">Privacy policy</a> &middot; <a href=\"/\">Home</a></p>");
    documents[host + "/disputes.html"] = page(name + ": customer service",
        "<p>Write to our customer service first; we correct what was wrong.</p><p><a href=\"/privacy.html\">Privacy policy</a></p>");
}

}

DemoWeb::DemoWeb(const std::string& dataDirectory)
    : m_server(std::make_unique<httplib::Server>())
{
    // Handlers are registered before binding; they read m_port only when a request arrives, by
    // which time it is set.
    serveSites(dataDirectory);
    // A free port is chosen; a result of zero or less means binding failed.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        GTHROW("cannot serve the demo web on 127.0.0.1");
    // listen_after_bind blocks until stop is called, so it runs on its own thread.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Polls until listening, so pages can be fetched as soon as the constructor returns.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

DemoWeb::~DemoWeb()
{
    {
        GMonitorLock guard(m_stop);
        // Set under the lock and broadcast before stop, so a handler in hold returns at once
        // instead of holding shutdown for up to the ten-minute stall limit.
        m_stopping = true;
        m_stop.broadcast();
    }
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

std::string DemoWeb::startPage() const
{
    return site("www.demo.example") + "/";
}

std::vector<DemoWeb::Page> DemoWeb::browsingPages() const
{
    return {
        { site("www.news.example") + "/newsletter.html", "a form whose target's policy does not match: sending it warns" },
        { site("www.news.example") + "/popup.html", "a page that opens an advertisement in a pop-up window, by itself and at a click" },
        { site("www.slow.example") + "/", "a site whose policy comes slowly: the indicator turns while it checks" },
        { site("www.slow.example") + "/stalled.html", "a page that never finishes loading: its check ends by the deadline" },
    };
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
        { site("www.shop.example") + "/cookies.html", "the shop's own cookies, which its policy covers, and an advertiser's, which its policy does not" },
    };
}

std::string DemoWeb::formTarget() const
{
    return site("ads.example") + "/signup";
}

std::string DemoWeb::startPageContent() const
{
    std::string rows;
    // Adds one list item per page, its URL as both link and text followed by its description;
    // pages() come before browsingPages().
    auto list = [&](const std::vector<Page>& pages) {
        for (const Page& page : pages)
            rows += "<li><a href=\"" + page.url + "\">" + page.url + "</a>: " + page.what + "</li>";
    };
    list(pages());
    list(browsingPages());
    return page("The Corvane Pellucin demo web",
        "<p>Every site below is served by this program on your own computer. Open one and watch the indicator beside the "
        "address: a check mark when a site's privacy policy matches your preferences, a cross when it does not, an "
        "exclamation mark when embedded content does not, a question mark when there is no policy. Click the indicator "
        "for the policy summary and your preferences.</p><ul>" + rows + "</ul>");
}

void DemoWeb::serveSites(const std::string& dataDirectory)
{
    // Reads a shipped demo file by name, capped at XmlNode::kMaxDocumentSize; used for images as
    // well as policies.
    auto policy = [&](const char* name) {
        std::string content;
        GOS::readFile(GString(dataDirectory + "/demo/" + name), XmlNode::kMaxDocumentSize, content);
        return content;
    };
    // Each site's policy under its own name and address.
    auto sitePolicy = [&](const char* host) {
        for (const PolicySite& site : kPolicySites) {
            if (std::string_view(site.host) != host)
                continue;
            std::string content = policy(site.policy);
            std::string domain = host;
            if (domain.starts_with("www."))
                domain.erase(0, 4);
            replaceAll(content, "{{NAME}}", site.name);
            replaceAll(content, "{{DOMAIN}}", domain);
            // ":PORT" stays literal here and is replaced per request, like in every other
            // document.
            replaceAll(content, "{{SITE}}", "http://" + std::string(host) + ":PORT");
            return content;
        }
        // Reached only for a host missing from kPolicySites, which makes construction fail.
        GTHROW("the demo web has no policy for " + GString(host));
    };
    std::map<std::string, std::string> images;
    // Keyed by base name, the same key the handler looks images up by.
    for (const char* name : kImages)
        images[name] = policy(name);
    // Keys are host followed by request path; values may hold ":PORT", filled in when served. A
    // body that must know the port in advance cannot go here, which is why the start page is built
    // in the handler.
    std::map<std::string, std::string> documents = {
        { "www.shop.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop", "<HINT domain=\"http://*.shop.example:PORT\" path=\"/p3p/cdn.xml\"/>",
                                              "<COOKIE-INCLUDE name=\"*\" domain=\"*.shop.example\"/>") },
        { "www.shop.example/w3c/policy.xml", sitePolicy("www.shop.example") },
        { "www.shop.example/", page("Example Shop", "<img src=\"/logo.png\"><img src=\"http://cdn.shop.example:PORT/images/shoes.jpg\">"
                                                    "<form method=\"post\" action=\"/order\"><input type=\"submit\"></form>") },
        { "cdn.shop.example/p3p/cdn.xml", referenceFile("http://www.shop.example:PORT/w3c/policy.xml#shop") },
        { "www.news.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop") },
        { "www.news.example/w3c/policy.xml", sitePolicy("www.news.example") },
        { "www.news.example/", page("Example News", "<p>Today's news.</p><iframe src=\"http://ads.example:PORT/banner.html\"></iframe>") },
        { "ads.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#ads", "", "<COOKIE-INCLUDE name=\"*\" domain=\".ads.example\"/>") },
        { "ads.example/w3c/policy.xml", sitePolicy("ads.example") },
        { "ads.example/", page("Example Ads", "<img src=\"/pixel.gif\">") },
        { "ads.example/banner.html", page("Advertisement", "<img src=\"/banner.gif\">") },
        { "ads.example/cookie.html", page("Example Cookie", "<p>This page sets a cookie.</p>") },
        { "www.shop.example/cookies.html", page("Cookies", "<img src=\"http://ads.example:PORT/tracker.gif\">",
                                               "<script>document.cookie = 'seen=1; path=/'; document.title = 'Cookies: ' + (document.cookie || 'none');</script>") },
        { "www.staging.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#staging") },
        { "www.staging.example/w3c/policy.xml", sitePolicy("www.staging.example") },
        { "www.staging.example/", page("Example Staging", "<p>Not live yet.</p>") },
        { "www.plain.example/", page("Example Plain", "<p>No P3P here.</p>") },
        { "www.header.example/", page("Example Header", "<p>Policy named in the P3P header.</p>") },
        { "www.header.example/p3p/refs.xml", referenceFile("/p3p/policy.xml#shop") },
        { "www.header.example/p3p/policy.xml", sitePolicy("www.header.example") },
        { "www.link.example/", page("Example Link", "<p>Policy named by a link element.</p>", "<link rel=\"P3Pv1\" href=\"/legal/refs.xml\">") },
        { "www.link.example/legal/refs.xml", referenceFile("/legal/policy.xml#shop") },
        { "www.link.example/legal/policy.xml", sitePolicy("www.link.example") },
        { "www.demo.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop") },
        { "www.demo.example/w3c/policy.xml", sitePolicy("www.demo.example") },
        { "www.news.example/newsletter.html", page("Example News: Newsletter",
            "<p>Our newsletter is sent by our advertising partner.</p><form method=\"post\" action=\"http://ads.example:PORT/signup\">"
            "<label>E-mail <input name=\"email\" value=\"reader@example.com\"></label> <input type=\"submit\" value=\"Sign up\"></form>") },
        { "www.news.example/popup.html", page("Example News: Pop-up",
            "<p>This page opens an advertisement in a small window as it loads.</p>"
            "<button id=\"open\" autofocus onclick=\"openAdvert()\">Open the advertisement</button>",
            "<script>function openAdvert() { window.open('http://ads.example:PORT/banner.html', '_blank', 'width=340,height=120'); }"
            "window.addEventListener('load', openAdvert);</script>") },
        { "ads.example/signup", page("Signed up", "<p>Thank you.</p>") },
        { "www.shop.example/order", page("Example Shop: order", "<p>Thank you for your order.</p>") },
        { "www.slow.example/w3c/p3p.xml", referenceFile("/w3c/policy.xml#shop") },
        { "www.slow.example/w3c/policy.xml", sitePolicy("www.slow.example") },
        { "www.slow.example/", page("Example Slow", "<p>This site's policy takes a few seconds to arrive.</p>") },
        { "www.slow.example/stalled.html", page("Example Stalled", "<p>The image below never arrives.</p><img src=\"/stalled.png\">") },
    };
    // Inserted after the list above, so these three pages exist for every policy site.
    for (const PolicySite& site : kPolicySites)
        addPolicyPages(documents, site);
    // documents and images are captured by copy so they outlive serveSites; `this` gives access to
    // m_port, hold and startPageContent.
    auto handler = [this, documents, images](const httplib::Request& request, httplib::Response& response) {
        std::string host = request.get_header_value("Host");
        // Drops ":port" from the Host header; a header without a colon is kept whole, since find
        // gives npos.
        host = host.substr(0, host.find(':'));
        if (host == "www.slow.example" && request.path == "/stalled.png") {
            // Returns without setting any content once the wait ends, so the image never arrives
            // while the page's check runs.
            hold(kStallLimit);
            return;
        }
        // It names the sites with the port, known only once bound.
        if (host == "www.demo.example" && request.path == "/") {
            response.set_content(startPageContent(), "text/html");
            return;
        }
        // Delays the reference file by kSlowAnswer, then serves it like any other document.
        if (host == "www.slow.example" && request.path == "/w3c/p3p.xml")
            hold(kSlowAnswer);
        // The tracker image has no document, so it sets this cookie and is then answered with the
        // fallback pixel further down.
        if (host == "ads.example" && (request.path == "/cookie.html" || request.path == "/tracker.gif"))
            response.set_header("Set-Cookie", "tracker=1; Domain=.ads.example");
        if (host == "www.shop.example" && request.path == "/cookies.html")
            response.set_header("Set-Cookie", "basket=1");
        // Lookup is by exact host plus path, so "/index.html" is not found where only "/" is
        // listed.
        auto found = documents.find(host + request.path);
        if (found == documents.end()) {
            // Images: the shipped one of that name, else a transparent pixel.
            std::string type = contentTypeOf(request.path);
            if (type.starts_with("image/")) {
                auto image = images.find(baseName(request.path));
                // "/images/shoes.jpg" on cdn.shop.example has no document; its base name
                // "shoes.jpg" is in images and is served as image/jpeg.
                response.set_content(image == images.end() ? images.at("pixel.gif") : image->second, type);
            } else {
                // A path that is neither a document nor an image gets 404 with no body.
                response.status = 404;
            }
            return;
        }
        std::string content = found->second;
        // Searching again from the same index works because the replacement, such as ":8080", no
        // longer contains ":PORT"; 5 is the length of ":PORT".
        for (size_t at = content.find(":PORT"); at != std::string::npos; at = content.find(":PORT", at))
            content.replace(at, 5, ":" + std::to_string(m_port));
        // The header site's reference file is named only in this header, not in a page or a
        // well-known location.
        if (host == "www.header.example" && request.path == "/")
            response.set_header("P3P", "policyref=\"/p3p/refs.xml\", CP=\"NOI DSP COR\"");
        response.set_content(content, contentTypeOf(request.path));
    };
    // One handler serves GET and POST alike, so the forms posting to /signup and /order get their
    // pages.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
}

// The server waits for its requests when it stops, and a browser quits
// only once it has stopped.
void DemoWeb::hold(std::chrono::milliseconds duration)
{
    // The deadline is fixed before locking, so time spent waiting for the lock counts toward it.
    auto until = std::chrono::steady_clock::now() + duration;
    GMonitorLock guard(m_stop);
    // m_stopping and the clock are checked again after every wake, so other wakes resume waiting
    // for what is left; the added millisecond keeps a remainder under one millisecond from
    // truncating to a wait of zero.
    for (auto now = std::chrono::steady_clock::now(); !m_stopping && now < until; now = std::chrono::steady_clock::now())
        m_stop.wait(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count()) + 1);
}
