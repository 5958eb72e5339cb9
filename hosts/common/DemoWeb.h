#pragma once

#include "VezizEvuvo/GThreads.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A small web of named sites served on loopback by the program itself: a
// start page that lists them, a shop whose policy matches, a news site with
// advertising that does not, an ad network, a site that only tests P3P, one
// without any policy, one found through its P3P header and one through a
// link element, a form that warns, a pop-up, a slow site and a page that
// never finishes loading. Its pages, images and policies come from the
// shipped data.
class DemoWeb {
public:
    struct Page {
        std::string url;
        const char* what;
    };

    // Serves the files of `dataDirectory`/demo; raises GException when the
    // loopback port cannot be had.
    explicit DemoWeb(const std::string& dataDirectory);
    ~DemoWeb();

    // curl's HOST:PORT:ADDRESS entries for every site.
    std::vector<std::string> resolveEntries() const;
    // The pages that show each verdict, checked by `pellucin demo`.
    std::vector<Page> pages() const;
    // The pages that show the browser at work: forms, pop-ups, slow sites.
    std::vector<Page> browsingPages() const;
    // The page that lists both.
    std::string startPage() const;
    std::string formTarget() const;

private:
    std::string site(const char* host) const;
    std::string startPageContent() const;
    void serveSites(const std::string& dataDirectory);
    // Holds a request that long, or until the server stops.
    void hold(std::chrono::milliseconds duration);

    std::unique_ptr<httplib::Server> m_server;
    GMonitor m_stop;
    bool m_stopping { false }; // guarded by m_stop
    std::thread m_thread;
    int m_port { 0 };
};
