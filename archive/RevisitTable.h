#pragma once

#include "archive/ArchiveRecord.h"

#include <deque>
#include <string>
#include <unordered_map>

// The payloads that revisit records of the identical-payload-digest kind
// point back to: the captures read so far, by record ID and by payload
// digest with URI, the oldest dropped past a bound on the bytes kept.
class RevisitTable {
public:
    static constexpr size_t kDefaultMaxBytes = 64 * 1024 * 1024;
    explicit RevisitTable(size_t maxBytes = kDefaultMaxBytes) : m_maxBytes(maxBytes) { }

    void remember(const ArchiveRecord& record);
    // The capture a revisit names by WARC-Refers-To, else by digest and URI;
    // null when it is not (or no longer) kept.
    const ArchiveRecord* original(const std::string& refersTo, const std::string& digest, const std::string& uri) const;

private:
    static std::string digestKey(const std::string& digest, const std::string& uri) { return digest + ' ' + uri; }
    void dropOldest();

    size_t m_maxBytes;
    size_t m_bytes { 0 };
    std::deque<ArchiveRecord> m_kept;
    std::unordered_map<std::string, const ArchiveRecord*> m_byId;
    std::unordered_map<std::string, const ArchiveRecord*> m_byDigest;
};
