#pragma once

#include "VezizEvuvo/GThreads.h"
#include "platform/UrlCache.h"

#include <map>
#include <optional>
#include <string>

// The response headers of every page a host's browser loaded, as
// the browser's URL cache.
class LoadedHeaders : public UrlCache {
public:
    std::optional<std::string> storedHeaders(const std::string& url) override;
    void store(const std::string& url, const std::string& headers);
    // Forgets every page's headers (a run that judges pages of many dates).
    void clear();

private:
    GMonitor m_lock;
    std::map<std::string, std::string> m_headers; // guarded by m_lock
};
