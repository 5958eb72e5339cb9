/*
 * Keeps the response headers of each loaded page, keyed by URL, behind one monitor, so lookups and
 * stores made from different threads do not overlap. A later store for the same URL replaces the
 * earlier one.
 */
#include "hosts/common/LoadedHeaders.h"

std::optional<std::string> LoadedHeaders::storedHeaders(const std::string& url)
{
    GMonitorLock guard(m_lock);
    auto found = m_headers.find(url);
    return found == m_headers.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void LoadedHeaders::store(const std::string& url, const std::string& headers)
{
    GMonitorLock guard(m_lock);
    m_headers[url] = headers;
}

void LoadedHeaders::clear()
{
    GMonitorLock guard(m_lock);
    m_headers.clear();
}
