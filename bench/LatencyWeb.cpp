/*
 * Serves the latency web from one thread. The constructor binds a loopback listener on a port the
 * kernel picks, creates an epoll set and a stop eventfd, and then starts serve(). serve owns a
 * Loop, which holds every connection: readiness events move a connection from reading its request
 * to waiting on a timer ordered by due time, and then to writing its answer. The round trip is
 * read atomically each time it is used, so setRoundTrip from another thread affects later
 * connections and requests. The destructor signals the eventfd and joins the thread before it
 * closes the descriptors.
 */
#include "bench/LatencyWeb.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A connection whose buffered input grows past 64 KiB is closed.
constexpr size_t kMaxRequest = 64 * 1024;

const char* reason(int status)
{
    // Only 200 and 404 have their own phrase; every other status is sent as "Answer".
    switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "Answer";
    }
}

// Whether a request's headers keep its connection open after the answer.
bool keepsAlive(std::string_view request)
{
    // The header search needs "\r\n" before "connection:", so the request line never matches. A
    // lowercased copy matches any case. The value runs from that "\r\n" to the end of its line.
    // For example, "GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n" keeps the connection open.
    size_t lineEnd = request.find("\r\n");
    bool http10 = request.substr(0, lineEnd).ends_with("HTTP/1.0");
    std::string lower(request);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    size_t header = lower.find("\r\nconnection:");
    std::string value = header == std::string::npos ? std::string() : lower.substr(header, lower.find("\r\n", header + 2) - header);
    return http10 ? value.find("keep-alive") != std::string::npos : value.find("close") == std::string::npos;
}

}

// Moves Reading, then Waiting, then Writing, then back to Reading when kept alive; otherwise it is
// closed after writing.
class LatencyWeb::Connection {
public:
    enum class State { Reading, Waiting, Writing };

    int fd;
    size_t number;
    Clock::time_point established; // one round trip after it was accepted
    // When the answer may start; together with fd it is the connection's key in the timer set, so
    // close can find the entry.
    Clock::time_point due;
    State state { State::Reading };
    std::string input;
    std::string output;
    // Bytes of output already sent, so a write stopped by EAGAIN resumes where it left off.
    size_t written { 0 };
    bool keepAlive { false };
    std::string path;
};

namespace {

// Used only on the serving thread. m_open owns the connections by descriptor. Each timer is a
// (due, fd) pair, so equal due times stay distinct, and each entry belongs to an open connection
// in Waiting state.
class Loop {
public:
    Loop(int epoll, const LatencyWeb::Site& site, const LatencyWeb::Arrival& arrival, std::atomic<long long>& roundTrip,
        std::atomic<size_t>& connections, std::atomic<size_t>& answers)
        : m_epoll(epoll)
        , m_site(site)
        , m_arrival(arrival)
        , m_roundTrip(roundTrip)
        , m_connections(connections)
        , m_answers(answers)
    {
    }
    ~Loop()
    {
        for (auto& [fd, connection] : m_open)
            ::close(fd);
    }

    int timeout() const
    {
        if (m_timers.empty())
            return -1;
        // Rounded up so epoll_wait does not wake just before the earliest due time and spin; for
        // example, 2.3 ms left gives 3. A time already past gives 0, and with no timers the wait
        // blocks (-1).
        auto left = std::chrono::ceil<std::chrono::milliseconds>(m_timers.begin()->first - Clock::now()).count();
        return static_cast<int>(std::max<long long>(0, left));
    }

    void accept(int listener)
    {
        // The listener is non-blocking, so this accepts until accept4 fails, which drains the
        // backlog. The first connection gets number 1. Its `established` time stands for the
        // handshake's round trip.
        for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
            auto connection = std::make_unique<LatencyWeb::Connection>();
            connection->fd = fd;
            connection->number = ++m_connections;
            connection->established = Clock::now() + roundTrip();
            epoll_event event { EPOLLIN, { .fd = fd } };
            epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
            m_open[fd] = std::move(connection);
        }
    }

    void ready(int fd, uint32_t events)
    {
        auto found = m_open.find(fd);
        // A descriptor closed earlier in the same batch of events is ignored.
        if (found == m_open.end())
            return;
        LatencyWeb::Connection& connection = *found->second;
        // Write readiness matters only while writing; input, hangup and error go to read, which
        // closes the connection on end of file or error.
        if ((events & EPOLLOUT) && connection.state == LatencyWeb::Connection::State::Writing)
            flush(connection);
        else if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
            read(connection);
    }

    void answerDue()
    {
        Clock::time_point now = Clock::now();
        while (!m_timers.empty() && m_timers.begin()->first <= now) {
            int fd = m_timers.begin()->second;
            // The entry is erased before answering, and answering may close the connection; at()
            // finds it because close removes the timers of waiting connections.
            m_timers.erase(m_timers.begin());
            answer(*m_open.at(fd));
        }
    }

private:
    Clock::duration roundTrip() const { return std::chrono::microseconds(m_roundTrip.load()); }

    void read(LatencyWeb::Connection& connection)
    {
        char buffer[16384];
        for (;;) {
            // Reads until EAGAIN. After any close, this function returns at once, because close
            // destroys the connection.
            ssize_t got = ::read(connection.fd, buffer, sizeof buffer);
            if (got > 0) {
                connection.input.append(buffer, static_cast<size_t>(got));
                if (connection.input.size() > kMaxRequest)
                    return close(connection);
                continue;
            }
            if (got == 0 || errno != EAGAIN)
                return close(connection);
            break;
        }
        takeRequest(connection);
    }

    void takeRequest(LatencyWeb::Connection& connection)
    {
        size_t end = connection.input.find("\r\n\r\n");
        // Only one request is taken at a time; a pipelined next request stays in `input` until
        // flush returns the connection to Reading. The kept text ends with the last header line's
        // "\r\n", and the blank line is erased.
        if (connection.state != LatencyWeb::Connection::State::Reading || end == std::string::npos)
            return;
        std::string request = connection.input.substr(0, end + 2);
        connection.input.erase(0, end + 4);
        // The path is the second word; for example, "GET /w3c/p3p.xml HTTP/1.1" gives
        // "/w3c/p3p.xml". A request line without two spaces closes the connection.
        size_t pathStart = request.find(' ');
        size_t pathEnd = pathStart == std::string::npos ? pathStart : request.find(' ', pathStart + 1);
        if (pathEnd == std::string::npos)
            return close(connection);
        connection.path = request.substr(pathStart + 1, pathEnd - pathStart - 1);
        if (m_arrival)
            m_arrival(connection.path, connection.number);
        connection.keepAlive = keepsAlive(request);
        connection.state = LatencyWeb::Connection::State::Waiting;
        // With a round trip of 50 ms: accepted at 0, asked at 1 ms, due at 100 ms. A later request
        // on the same connection at 200 ms is due at 250 ms.
        connection.due = std::max(Clock::now(), connection.established) + roundTrip();
        m_timers.insert({ connection.due, connection.fd });
    }

    void answer(LatencyWeb::Connection& connection)
    {
        LatencyWeb::Answer answer = m_site(connection.path);
        // Always an HTTP/1.0 status line, whatever the request's version; Connection states the
        // kept-alive choice, and the extra headers come before the blank line.
        connection.output = "HTTP/1.0 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\nContent-Type: " + answer.contentType
            + "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: " + (connection.keepAlive ? "keep-alive" : "close")
            + "\r\n" + answer.extraHeaders + "\r\n" + answer.body;
        connection.written = 0;
        connection.state = LatencyWeb::Connection::State::Writing;
        // Counted before the client can read it.
        ++m_answers;
        flush(connection);
    }

    void flush(LatencyWeb::Connection& connection)
    {
        while (connection.written < connection.output.size()) {
            // MSG_NOSIGNAL turns a write to a gone peer into an error rather than SIGPIPE.
            ssize_t sent = ::send(connection.fd, connection.output.data() + connection.written, connection.output.size() - connection.written,
                MSG_NOSIGNAL);
            // On EAGAIN the connection also waits for write readiness, and ready calls flush
            // again; a return of 0 or any other error closes it.
            if (sent < 0 && errno == EAGAIN) {
                epoll_event event { EPOLLIN | EPOLLOUT, { .fd = connection.fd } };
                epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
                return;
            }
            if (sent <= 0)
                return close(connection);
            connection.written += static_cast<size_t>(sent);
        }
        if (!connection.keepAlive)
            return close(connection);
        // Back to input-only events, then any request already buffered is taken.
        connection.state = LatencyWeb::Connection::State::Reading;
        connection.output.clear();
        epoll_event event { EPOLLIN, { .fd = connection.fd } };
        epoll_ctl(m_epoll, EPOLL_CTL_MOD, connection.fd, &event);
        takeRequest(connection);
    }

    void close(LatencyWeb::Connection& connection)
    {
        int fd = connection.fd;
        // Only a waiting connection has a timer to remove.
        if (connection.state == LatencyWeb::Connection::State::Waiting)
            m_timers.erase({ connection.due, fd });
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        // Destroys the connection: no caller may touch it afterwards.
        m_open.erase(fd);
    }

    int m_epoll;
    const LatencyWeb::Site& m_site;
    const LatencyWeb::Arrival& m_arrival;
    std::atomic<long long>& m_roundTrip;
    std::atomic<size_t>& m_connections;
    std::atomic<size_t>& m_answers;
    std::map<int, std::unique_ptr<LatencyWeb::Connection>> m_open;
    std::set<std::pair<Clock::time_point, int>> m_timers;
};

}

LatencyWeb::LatencyWeb(std::chrono::milliseconds roundTrip, Site site, Arrival arrival)
    : m_site(std::move(site))
    , m_arrival(std::move(arrival))
    , m_roundTripMicroseconds(roundTrip.count() * 1000)
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // A survey opens a thousand connections at once: a short backlog would
    // drop their first packets, and each would wait a second to try again.
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 4096) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error(std::string("latency web: cannot listen: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listening { EPOLLIN, { .fd = m_listener } };
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listener, &listening);
    epoll_event stopping { EPOLLIN, { .fd = m_stop } };
    epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stop, &stopping);
    // Started last, after every member serve() reads is set.
    m_thread = std::thread([this] { serve(); });
}

LatencyWeb::~LatencyWeb()
{
    uint64_t one = 1;
    // Waking epoll_wait is the only way the thread ends, so a failed write would make join hang.
    if (::write(m_stop, &one, sizeof one) != sizeof one)
        std::terminate();
    m_thread.join();
    ::close(m_stop);
    ::close(m_epoll);
    ::close(m_listener);
}

void LatencyWeb::serve()
{
    // Built on the serving thread, so the connection state is touched only there; returning
    // destroys it and closes the open connections.
    Loop loop(m_epoll, m_site, m_arrival, m_roundTripMicroseconds, m_connections, m_answers);
    epoll_event events[256];
    for (;;) {
        int count = epoll_wait(m_epoll, events, 256, loop.timeout());
        for (int i = 0; i < count; ++i) {
            int fd = events[i].data.fd;
            // The stop ends serving at once, and the rest of the batch is dropped.
            if (fd == m_stop)
                return;
            if (fd == m_listener)
                loop.accept(m_listener);
            else
                loop.ready(fd, events[i].events);
        }
        // Runs after every batch and every timeout, sending the answers now due.
        loop.answerDue();
    }
}
