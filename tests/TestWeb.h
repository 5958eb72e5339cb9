#pragma once

#include "platform/linux/CurlHttpClient.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}

// Named web sites served on 127.0.0.1 from inside the test process, and an
// HTTP client that reaches them by name, so host names, site roots and
// domains behave as on the web. Nothing leaves the machine.
class TestWeb {
public:
    // The site names the client resolves to the server.
    static constexpr const char* kSites[] = { "shop.example", "www.shop.example", "news.example", "ads.example",
        "cdn.ads.example", "slow.example", "evil.example", "xn--bcher-kva.test" };
    // Served over TLS with the certificate of tests/fixtures/tls, which the
    // client trusts through CURL_CA_BUNDLE as any curl user would.
    static constexpr const char* kSecureSite = "secure.example";

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    TestWeb();
    ~TestWeb();

    // curl's HOST:PORT:ADDRESS entries that reach the sites.
    const std::vector<std::string>& resolveEntries() const { return m_resolve; }
    // "http://NAME:PORT" for a site name ("https://" for the secure site).
    std::string site(const std::string& name) const;
    // Serves `path` of a site (from site()) with a fixed answer (typed by its
    // name as a static server types files: text/xml for ".xml", else
    // text/html) or a handler.
    void serve(const std::string& url, const std::string& body, int status = 200, const std::string& p3pHeader = "");
    void serve(const std::string& url, Handler handler);
    // Serves a page that sets cookies (one Set-Cookie header a line), or,
    // with `redirect`, sets them on a 302 to that URL.
    void serveSettingCookies(const std::string& url, const std::string& body, const std::vector<std::string>& setCookies,
        const std::string& redirect = "");
    // The cookie pages, policies and reference files; gives the URL to
    // check: news.example's "/in" sets `visit` (its own site's cookie,
    // covered by the text form in its reference file, whose policy
    // matches) and redirects to www.shop.example's "/shop/cookies.html",
    // which sets `session` (no Domain: covered by the text form), `pref`
    // (Domain .shop.example: covered by the name "*"), `secret` (excluded:
    // no covering policy) and frames ads.example's "/frame.html", which sets
    // `tracker` (Domain .ads.example: covered by a policy that does not
    // match) and `_ga` (Domain ads.example: the name "_*" also excluded).
    std::string serveCookieSites();

    // How many requests reached the URL (without query).
    int requests(const std::string& url);
    // Blocks the calling handler until the web shuts down or release() is
    // called: a server that never answers.
    void hold();
    void release();

    HttpClient& client() { return *m_client; }
    const std::string& lastUserAgent() const { return m_lastUserAgent; }
    const std::string& lastVersion() const { return m_lastVersion; }

private:
    void start(httplib::Server& server, std::thread& thread, int& port);

    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<httplib::Server> m_secureServer;
    std::thread m_thread;
    std::thread m_secureThread;
    int m_port { 0 };
    int m_securePort { 0 };
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_releasing { false };
    std::map<std::string, Handler> m_handlers;  // by "host:port/path"
    std::map<std::string, int> m_requests;
    std::string m_lastUserAgent;
    std::string m_lastVersion;
    std::vector<std::string> m_resolve;
    std::unique_ptr<CurlHttpClient> m_client;
};
