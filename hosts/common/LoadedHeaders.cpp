#include "hosts/common/LoadedHeaders.h"

std::optional<std::string> LoadedHeaders::storedHeaders(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_headers.find(url);
    return found == m_headers.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void LoadedHeaders::store(const std::string& url, const std::string& headers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_headers[url] = headers;
}
