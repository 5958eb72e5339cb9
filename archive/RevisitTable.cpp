/*
 * Copies remembered captures into a deque whose body and header bytes are bounded, and indexes
 * them by record ID and by digest with URI. Deque push_back and pop_front leave references to
 * other elements valid, so the stored pointers hold until their record is dropped.
 */
#include "archive/RevisitTable.h"

void RevisitTable::remember(const ArchiveRecord& record)
{
    // A record with neither key could never be found, and one whose body alone exceeds the bound
    // is not kept.
    if ((record.recordId.empty() && record.payloadDigest.empty()) || record.body.size() > m_maxBytes)
        return;
    m_kept.push_back(record);
    m_bytes += record.body.size() + record.headers.size();
    const ArchiveRecord* kept = &m_kept.back();
    if (!kept->recordId.empty())
        m_byId[kept->recordId] = kept;
    if (!kept->payloadDigest.empty())
        m_byDigest[digestKey(kept->payloadDigest, kept->uri)] = kept;
    // The newest record stays even if it alone is over the bound.
    while (m_bytes > m_maxBytes && m_kept.size() > 1)
        dropOldest();
}

void RevisitTable::dropOldest()
{
    const ArchiveRecord& oldest = m_kept.front();
    auto forget = [&](auto& map, const std::string& key) {
        auto found = map.find(key);
        // The entry is erased only if it still points at the oldest record, since a newer record
        // may own that key now.
        if (found != map.end() && found->second == &oldest)
            map.erase(found);
    };
    forget(m_byId, oldest.recordId);
    forget(m_byDigest, digestKey(oldest.payloadDigest, oldest.uri));
    m_bytes -= oldest.body.size() + oldest.headers.size();
    m_kept.pop_front();
}

const ArchiveRecord* RevisitTable::original(const std::string& refersTo, const std::string& digest, const std::string& uri) const
{
    if (!refersTo.empty()) {
        auto found = m_byId.find(refersTo);
        if (found != m_byId.end())
            return found->second;
    }
    if (digest.empty())
        return nullptr;
    auto found = m_byDigest.find(digestKey(digest, uri));
    return found == m_byDigest.end() ? nullptr : found->second;
}
