#pragma once

#include "VezizEvuvo/GThreads.h"
#include "archive/ArchiveRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The captures a run keeps, by URL and date. A fetch of a URL for a page
// captured at T is answered by the capture nearest before T (or at it),
// else by the nearest after within the skew: never by a capture of
// another date standing in for the one chosen. Any thread.
class CaptureIndex {
public:
    using Capture = std::shared_ptr<const ArchiveRecord>;

    // The URL as a check asks for it (canonical, no fragment); empty when
    // the record's URI is no http or https URL.
    static std::string key(const std::string& uri);

    // False when the record's URI is no web URL, or a capture of that URL
    // at that second is kept already (the first read wins).
    bool add(ArchiveRecord record);
    // How many captures were added so far: a page read now sees these, and
    // none added later, however late its check runs.
    uint64_t added() const;
    // Of the captures added before `before` (added()'s count then).
    Capture find(const std::string& url, int64_t at, int64_t maxSkew, uint64_t before = UINT64_MAX) const;
    size_t size() const;

private:
    mutable GMonitor m_lock;
    struct Added {
        Capture capture;
        uint64_t order; // added()'s count before it
    };
    std::unordered_map<std::string, std::vector<Added>> m_captures; // each by date
    size_t m_count { 0 };
    uint64_t m_added { 0 };
};
