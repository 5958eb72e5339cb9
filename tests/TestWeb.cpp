/*
 * Runs a plain and a TLS httplib server on loopback ports that the system chooses, each listening
 * on its own thread, plus a curl client whose resolve entries send every named site to them. Both
 * servers share one request handler. Under m_mutex it counts the request, records its User-Agent
 * and version, and looks up the handler registered under "host:port/path". serve() and its helpers
 * register handlers and requests() reads the counts. hold() and release() let a handler stall
 * until the test or the destructor lets it go.
 */
#include "tests/TestWeb.h"

#include "fetch/HttpFetch.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// "http://host:port/path?query" as "host:port/path".
std::string keyOf(const std::string& url)
{
    std::string rest = url.substr(url.find("://") + 3);
    size_t query = rest.find('?');
    if (query != std::string::npos)
        rest.resize(query);
    if (rest.find('/') == std::string::npos)
        rest += '/';
    return rest;
}

}

TestWeb::TestWeb()
    : m_server(std::make_unique<httplib::Server>())
    , m_secureServer(std::make_unique<httplib::SSLServer>(
          (std::string(PELLUCIN_SOURCE_DIR) + "/tests/fixtures/tls/cert.pem").c_str(),
          (std::string(PELLUCIN_SOURCE_DIR) + "/tests/fixtures/tls/key.pem").c_str()))
{
    // The servers start first because the resolve entries need their ports. The CA bundle is set
    // before the client is made, and the client is installed for HttpFetch last.
    start(*m_server, m_thread, m_port);
    start(*m_secureServer, m_secureThread, m_securePort);
    for (const char* name : kSites)
        m_resolve.push_back(std::string(name) + ":" + std::to_string(m_port) + ":127.0.0.1");
    m_resolve.push_back(std::string(kSecureSite) + ":" + std::to_string(m_securePort) + ":127.0.0.1");
    setenv("CURL_CA_BUNDLE", (std::string(PELLUCIN_SOURCE_DIR) + "/tests/fixtures/tls/cert.pem").c_str(), 1);
    m_client = std::make_unique<CurlHttpClient>(HttpFetch::kUserAgent, m_resolve);
    HttpFetch::setPlatform(m_client.get(), nullptr);
}

void TestWeb::start(httplib::Server& server, std::thread& thread, int& port)
{
    // A pool of 16 threads per server lets other requests be answered while some handlers sit in
    // hold().
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::string key = request.get_header_value("Host") + request.path;
        // The handler is copied out under the lock and called after the lock is released. A
        // handler may therefore call hold(), serve() or requests(), which take the same mutex,
        // without deadlock.
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_requests[key];
            m_lastUserAgent = request.get_header_value("User-Agent");
            m_lastVersion = request.version;
            auto found = m_handlers.find(key);
            if (found != m_handlers.end())
                handler = found->second;
        }
        if (handler)
            handler(request, response);
        else
            response.status = 404;
    });
    // Binding to any port lets the system pick a free one, so the tests do not depend on a fixed
    // port.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    // Waits until the listen loop runs, so the constructor returns only when both servers are
    // serving.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestWeb::~TestWeb()
{
    // Release must come first. A handler blocked in hold() keeps its pool thread busy, the
    // server's listen thread waits for its pool when stopped, and the joins would never return.
    release();
    m_server->stop();
    m_secureServer->stop();
    m_thread.join();
    m_secureThread.join();
    // The platform is cleared before m_client is destroyed with the other members, so HttpFetch is
    // not left holding a destroyed client.
    HttpFetch::setPlatform(nullptr, nullptr);
}

std::string TestWeb::site(const std::string& name) const
{
    if (name == kSecureSite)
        return "https://" + name + ":" + std::to_string(m_securePort);
    return "http://" + name + ":" + std::to_string(m_port);
}

void TestWeb::serve(const std::string& url, const std::string& body, int status, const std::string& p3pHeader)
{
    // E.g. ".../w3c/p3p.xml" is served as text/xml and ".../in" as text/html. Body, status and
    // header are captured by value for every later request.
    std::string type = keyOf(url).ends_with(".xml") ? "text/xml" : "text/html";
    serve(url, [=](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        if (!p3pHeader.empty())
            response.set_header("P3P", p3pHeader);
        response.set_content(body, type);
    });
}

void TestWeb::serve(const std::string& url, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later serve() of the same URL replaces the earlier handler.
    m_handlers[keyOf(url)] = std::move(handler);
}

void TestWeb::serveSettingCookies(const std::string& url, const std::string& body, const std::vector<std::string>& setCookies,
    const std::string& redirect)
{
    serve(url, [=](const httplib::Request&, httplib::Response& response) {
        for (const std::string& cookie : setCookies)
            response.set_header("Set-Cookie", cookie);
        if (!redirect.empty())
            response.set_redirect(redirect);
        else
            response.set_content(body, "text/html");
    });
}

std::string TestWeb::serveCookieSites()
{
    std::string policies = std::string(PELLUCIN_SOURCE_DIR) + "/examples/";
    auto file = [](const std::string& path) {
        std::ifstream stream(path);
        return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    };
    std::string shop = site("www.shop.example");
    std::string news = site("news.example");
    std::string ads = site("ads.example");
    // Each site serves its reference file at /w3c/p3p.xml and the policy it names at
    // /w3c/policy.xml. news.example's reference names #shop in its own copy of shop-medium.xml.
    serve(shop + "/w3c/p3p.xml",
        "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
        "<COOKIE-INCLUDE name=\"*\" domain=\".shop.example\"/><COOKIE-EXCLUDE name=\"secret\" domain=\".shop.example\"/>"
        "<COOKIE-INCLUDE>session .www.shop.example /</COOKIE-INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    serve(shop + "/w3c/policy.xml", file(policies + "shop-medium.xml"));
    serve(news + "/w3c/p3p.xml",
        "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\">"
        "<COOKIE-INCLUDE>visit news.example /</COOKIE-INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    serve(news + "/w3c/policy.xml", file(policies + "shop-medium.xml"));
    serve(ads + "/w3c/p3p.xml",
        "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/*</INCLUDE>"
        "<COOKIE-EXCLUDE name=\"_*\" domain=\".ads.example\"/><COOKIE-INCLUDE name=\"*\" domain=\".ads.example\"/>"
        "</POLICY-REF></POLICY-REFERENCES></META>");
    serve(ads + "/w3c/policy.xml", file(policies + "tracker-mismatch.xml"));
    serveSettingCookies(news + "/in", "", { "visit=1" }, shop + "/shop/cookies.html");
    serveSettingCookies(shop + "/shop/cookies.html", "<html><body><iframe src=\"" + ads + "/frame.html\"></iframe></body></html>",
        { "session=s1", "pref=1; Domain=.shop.example; Path=/", "secret=1; Domain=shop.example", "ignored", "=no-name" });
    serveSettingCookies(ads + "/frame.html", "<html><body>ad</body></html>", { "tracker=1; Domain=.ads.example", "_ga=2; Domain=ads.example" });
    return news + "/in";
}

int TestWeb::requests(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // operator[] creates an entry of 0 for a URL never requested, and that 0 is the count
    // returned.
    return m_requests[keyOf(url)];
}

void TestWeb::hold()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // m_releasing is never reset, so after release() any later hold() returns at once.
    m_released.wait(lock, [this] { return m_releasing; });
}

void TestWeb::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releasing = true;
    // notify_all wakes every handler waiting in hold().
    m_released.notify_all();
}
