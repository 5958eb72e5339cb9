/*
 * Keeps captures per canonical URL in vectors sorted by date, all under one monitor, and tags each
 * with its place in the order of adding. key normalizes both stored URIs and looked-up URLs. add
 * inserts in date order and refuses a second capture at the same second. find picks the nearest
 * capture not after the wanted time, else the nearest later one within the skew, counting only
 * captures whose order is below the given mark.
 */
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
    std::vector<Added>& captures = m_captures[url];
    // lower_bound keeps the vector in date order and lands on any existing capture of the same
    // second, which is then refused.
    auto at = std::lower_bound(captures.begin(), captures.end(), record.date,
        [](const Added& added, int64_t date) { return added.capture->date < date; });
    if (at != captures.end() && at->capture->date == record.date)
        return false;
    // order is m_added before the increment, so the first capture has order 0, and find with
    // before = 1 sees only that capture.
    captures.insert(at, { std::make_shared<const ArchiveRecord>(std::move(record)), m_added++ });
    m_count++;
    return true;
}

uint64_t CaptureIndex::added() const
{
    GMonitorLock guard(m_lock);
    return m_added;
}

CaptureIndex::Capture CaptureIndex::find(const std::string& url, int64_t at, int64_t maxSkew, uint64_t before) const
{
    GMonitorLock guard(m_lock);
    auto found = m_captures.find(key(url));
    if (found == m_captures.end())
        return nullptr;
    const std::vector<Added>& captures = found->second;
    // after is the first capture strictly later than at. Walking back from it tries the latest
    // capture at or before at first. With captures at 100, 200 and 300, at 250 and skew 60, 200 is
    // tried, then 100; if neither passes the order test, 300 is taken because 300 - 250 <= 60.
    auto after = std::upper_bound(captures.begin(), captures.end(), at,
        [](int64_t date, const Added& added) { return date < added.capture->date; });
    for (auto earlier = after; earlier != captures.begin();) {
        if ((--earlier)->order < before)
            return earlier->capture;
    }
    for (auto later = after; later != captures.end() && later->capture->date - at <= maxSkew; ++later) {
        if (later->order < before)
            return later->capture;
    }
    return nullptr;
}

size_t CaptureIndex::size() const
{
    GMonitorLock guard(m_lock);
    return m_count;
}
