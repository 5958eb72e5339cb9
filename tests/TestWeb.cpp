#include "tests/TestWeb.h"

#include "pagecheck/record/HttpFetch.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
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
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::string key = request.get_header_value("Host") + request.path;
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
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestWeb::~TestWeb()
{
    release();
    m_server->stop();
    m_secureServer->stop();
    m_thread.join();
    m_secureThread.join();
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
    m_handlers[keyOf(url)] = std::move(handler);
}

int TestWeb::requests(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests[keyOf(url)];
}

void TestWeb::hold()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_released.wait(lock, [this] { return m_releasing; });
}

void TestWeb::release()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releasing = true;
    m_released.notify_all();
}
