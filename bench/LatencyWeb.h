#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

// A web on loopback as far away as a round-trip time says: a new connection
// waits one round trip before its first answer may start, and each answer
// comes one round trip after its request. Requests are GETs answered by one
// function of the path; an HTTP/1.0 request that asks for keep-alive (or an
// HTTP/1.1 one that does not ask for close) keeps its connection. One thread
// and one epoll set serve every connection, so a thousand waiting ones cost
// no thread each and the server's own time stays small beside the client's.
class LatencyWeb {
public:
    struct Answer {
        int status { 200 };
        std::string contentType { "text/html" };
        std::string body;
        std::string extraHeaders; // whole lines, each ending in "\r\n"
    };
    using Site = std::function<Answer(const std::string& path)>;
    // Told, on the serving thread, of each request as it arrives: its path
    // and the number of its connection (1 for the first accepted).
    using Arrival = std::function<void(const std::string& path, size_t connection)>;

    LatencyWeb(std::chrono::milliseconds roundTrip, Site site, Arrival arrival = {});
    ~LatencyWeb();
    LatencyWeb(const LatencyWeb&) = delete;
    LatencyWeb& operator=(const LatencyWeb&) = delete;

    int port() const { return m_port; }
    void setRoundTrip(std::chrono::milliseconds roundTrip) { m_roundTripMicroseconds = roundTrip.count() * 1000; }
    // Connections accepted and answers sent so far.
    size_t connections() const { return m_connections; }
    size_t answers() const { return m_answers; }

    class Connection;

private:
    void serve();

    Site m_site;
    Arrival m_arrival;
    std::atomic<long long> m_roundTripMicroseconds;
    std::atomic<size_t> m_connections { 0 };
    std::atomic<size_t> m_answers { 0 };
    int m_listener { -1 };
    int m_epoll { -1 };
    int m_stop { -1 }; // an eventfd
    int m_port { 0 };
    std::thread m_thread;
};
