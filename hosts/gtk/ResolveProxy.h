#pragma once

#include <map>
#include <string>
#include <vector>

// A forwarding proxy on loopback that reaches the hosts of --resolve entries
// (HOST:PORT:ADDRESS, as curl's option) at their given address and every
// other host through the resolver: the web engine has no such option, so
// the desktop host points it here to visit named test and demo sites.
// Plain HTTP requests are forwarded one per connection; CONNECT tunnels. A
// site that cannot be reached is answered with a page saying why.
class ResolveProxy {
public:
    // Serves until the process ends. Raises GException when no loopback port
    // can be had.
    explicit ResolveProxy(const std::vector<std::string>& entries);
    ResolveProxy(const ResolveProxy&) = delete;
    ResolveProxy& operator=(const ResolveProxy&) = delete;

    // "http://127.0.0.1:PORT".
    std::string url() const;

private:
    void serve();
    void handle(int client);
    // A connected socket, or -1 with `cause` saying why not.
    int connectTo(const std::string& host, const std::string& port, std::string& cause);

    std::map<std::string, std::string> m_addresses; // "host:port" -> address
    int m_listener { -1 };
    int m_port { 0 };
};
