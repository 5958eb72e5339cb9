#include "hosts/gtk/ResolveProxy.h"

#include "VezizEvuvo/GException.h"
#include "hosts/gtk/ErrorPage.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace {

// Upper bound on a request head. The check runs before each append, so a head can pass it by at
// most one read.
constexpr size_t kMaxHead = 64 * 1024;
// Idle limit for a relayed connection: 30 s without data on either socket ends it.
constexpr int kIdleMilliseconds = 30000;

bool sendAll(int socket, const char* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
        // so a vanished peer only makes this return false.
        ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// Copies both ways until either side closes or stays silent too long.
void relay(int a, int b)
{
    char buffer[16384];
    pollfd sockets[2] = { { a, POLLIN, 0 }, { b, POLLIN, 0 } };
    // The loop ends on timeout (0) or poll failure (-1). Below, it also ends when a read hits EOF
    // or an error, or when a write fails. Each readable side is read once per round, up to 16 KiB.
    while (poll(sockets, 2, kIdleMilliseconds) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (!(sockets[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t count = recv(sockets[i].fd, buffer, sizeof buffer, 0);
            if (count <= 0 || !sendAll(sockets[1 - i].fd, buffer, static_cast<size_t>(count)))
                return;
        }
    }
}

// "host:port" of an authority, the port defaulting to `port`.
void splitAuthority(const std::string& authority, const char* port, std::string& host, std::string& service)
{
    size_t colon = authority.rfind(':');
    // A ']' after the last colon means that colon is inside a bracketed address with no port, so
    // the whole authority is the host. "[::1]" takes `port`, while "[::1]:8080" splits at the
    // colon before 8080, and "a.test:8443" gives "a.test" and "8443".
    if (colon == std::string::npos || authority.find(']', colon) != std::string::npos) {
        host = authority;
        service = port;
    } else {
        host = authority.substr(0, colon);
        service = authority.substr(colon + 1);
    }
}

}

ResolveProxy::ResolveProxy(const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        size_t last = entry.rfind(':');
        if (last != std::string::npos)
            m_addresses[entry.substr(0, last)] = entry.substr(last + 1);
    }
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port is left zero so bind takes any free loopback port; getsockname then reads which one
    // was given.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 64) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        GTHROW(std::string("cannot open the loopback proxy for --resolve: ") + std::strerror(errno));
    m_port = ntohs(address.sin_port);
    // The thread uses `this` for the rest of the process, so the object must stay alive that long.
    std::thread([this] { serve(); }).detach();
}

std::string ResolveProxy::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void ResolveProxy::serve()
{
    for (;;) {
        int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::thread([this, client] {
            handle(client);
            close(client);
        }).detach();
    }
}

int ResolveProxy::connectTo(const std::string& host, const std::string& port, std::string& cause)
{
    // A hit changes only the name passed to the resolver; error messages still name the requested
    // host.
    auto mapped = m_addresses.find(host + ":" + port);
    std::string name = mapped == m_addresses.end() ? host : mapped->second;
    addrinfo hints {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (int error = getaddrinfo(name.c_str(), port.c_str(), &hints, &found); error != 0) {
        cause = "cannot find " + name + ": " + gai_strerror(error);
        return -1;
    }
    int server = -1;
    cause = "cannot connect to " + host + ":" + port;
    // Tries each resolved address in order until one connects. `cause` keeps the last connect
    // failure's text, or the plain line if no socket could be created.
    for (addrinfo* candidate = found; candidate && server < 0; candidate = candidate->ai_next) {
        server = socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
        if (server >= 0 && connect(server, candidate->ai_addr, candidate->ai_addrlen) != 0) {
            cause = "cannot connect to " + host + ":" + port + ": " + std::strerror(errno);
            close(server);
            server = -1;
        }
    }
    freeaddrinfo(found);
    return server;
}

void ResolveProxy::handle(int client)
{
    std::string head;
    char buffer[4096];
    size_t end;
    // Reads until the blank line that ends the head. Bytes read past it are kept in `rest` and
    // sent on as the start of the body.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        ssize_t count = recv(client, buffer, sizeof buffer, 0);
        if (count <= 0 || head.size() > kMaxHead)
            return;
        head.append(buffer, static_cast<size_t>(count));
    }
    std::string rest = head.substr(end + 4);
    // Keeps the CRLF of the last header line, so every header line ends in CRLF and the copy loop
    // below always finds one.
    head.resize(end + 2);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::string headers = head.substr(lineEnd + 2);
    size_t space = requestLine.find(' ');
    size_t lastSpace = requestLine.rfind(' ');
    if (space == std::string::npos || lastSpace == space)
        return;
    std::string method = requestLine.substr(0, space);
    std::string target = requestLine.substr(space + 1, lastSpace - space - 1);
    std::string host, port, cause;
    if (method == "CONNECT") {
        // After 200 the client's bytes go to the server unchanged. On failure only the bare 502 is
        // sent and no tunnel starts.
        splitAuthority(target, "443", host, port);
        int server = connectTo(host, port, cause);
        const char* answer = server < 0 ? "HTTP/1.1 502 Bad Gateway\r\n\r\n" : "HTTP/1.1 200 Connection established\r\n\r\n";
        if (sendAll(client, answer, std::strlen(answer)) && server >= 0)
            relay(client, server);
        if (server >= 0)
            close(server);
        return;
    }
    if (!target.starts_with("http://"))
        return;
    size_t pathStart = target.find('/', 7);
    splitAuthority(target.substr(7, pathStart == std::string::npos ? std::string::npos : pathStart - 7), "80", host, port);
    std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    int server = connectTo(host, port, cause);
    if (server < 0) {
        // The engine shows a proxy's answer as the page: it says what failed.
        std::string page = errorPage(target, cause);
        std::string answer = "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
            + std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
        sendAll(client, answer.data(), answer.size());
        return;
    }
    // One request per connection: the engine opens another for the next.
    std::string forwarded = method + " " + path + " HTTP/1.1\r\n";
    // Copies each header except the connection ones, matched case-insensitively. It then adds
    // Connection: close, so the server ends the exchange and relay returns.
    size_t at = 0;
    while (at < headers.size()) {
        size_t next = headers.find("\r\n", at);
        std::string line = headers.substr(at, next - at);
        at = next + 2;
        std::string lower = line;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!lower.starts_with("proxy-connection:") && !lower.starts_with("connection:") && !lower.starts_with("keep-alive:"))
            forwarded += line + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n" + rest;
    if (sendAll(server, forwarded.data(), forwarded.size()))
        relay(client, server);
    close(server);
}
