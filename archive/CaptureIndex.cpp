#include "archive/CaptureIndex.h"

#include "VezizEvuvo/GURL.h"

#include <algorithm>
#include <cctype>

std::string CaptureIndex::key(const std::string& uri)
{
    std::optional<GURL> url = GURL::tryParse(GString(uri));
    if (!url || !url->isWeb())
        return {};
    // Hosts are names without case, and an empty path is the root's, as a
    // crawler and a check may each have written them.
    std::string text = url->withoutFragment().toStdString();
    size_t host = text.find("://") + 3;
    size_t end = std::min(text.find_first_of("/?", host), text.size());
    std::transform(text.begin() + host, text.begin() + end, text.begin() + host, [](unsigned char c) { return std::tolower(c); });
    if (end == text.size() || text[end] != '/')
        text.insert(end, "/");
    return text;
}

bool CaptureIndex::add(ArchiveRecord record)
{
    std::string url = key(record.uri);
    if (url.empty())
        return false;
    GMonitorLock guard(m_lock);
    std::vector<Capture>& captures = m_captures[url];
    auto at = std::lower_bound(captures.begin(), captures.end(), record.date,
        [](const Capture& capture, int64_t date) { return capture->date < date; });
    if (at != captures.end() && (*at)->date == record.date)
        return false;
    captures.insert(at, std::make_shared<const ArchiveRecord>(std::move(record)));
    m_count++;
    return true;
}

CaptureIndex::Capture CaptureIndex::find(const std::string& url, int64_t at, int64_t maxSkew) const
{
    GMonitorLock guard(m_lock);
    auto found = m_captures.find(key(url));
    if (found == m_captures.end())
        return nullptr;
    const std::vector<Capture>& captures = found->second;
    auto after = std::upper_bound(captures.begin(), captures.end(), at,
        [](int64_t date, const Capture& capture) { return date < capture->date; });
    if (after != captures.begin())
        return *(after - 1);
    if (after != captures.end() && (*after)->date - at <= maxSkew)
        return *after;
    return nullptr;
}

void CaptureIndex::remove(const ArchiveRecord& record)
{
    GMonitorLock guard(m_lock);
    auto found = m_captures.find(key(record.uri));
    if (found == m_captures.end())
        return;
    std::vector<Capture>& captures = found->second;
    auto at = std::find_if(captures.begin(), captures.end(), [&](const Capture& capture) { return capture->date == record.date; });
    if (at == captures.end())
        return;
    captures.erase(at);
    m_count--;
    if (captures.empty())
        m_captures.erase(found);
}

size_t CaptureIndex::size() const
{
    GMonitorLock guard(m_lock);
    return m_count;
}
