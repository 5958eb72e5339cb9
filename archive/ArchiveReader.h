#pragma once

#include "archive/ArchiveInput.h"
#include "archive/ArchiveRecord.h"
#include "archive/RevisitTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads the captures of a WARC (1.0, 1.1) or ARC (v1, v2 headers) file,
// plain or gzip: responses and resources, and revisits of the
// identical-payload-digest kind with their payload put back. Requests,
// metadata, warcinfo and unknown types are passed over, read in bounded
// steps. A damaged record (a bad length or header, a bad gzip member) is
// passed over and named to the damage handler; reading goes on at the
// next record.
class ArchiveReader {
public:
    static constexpr size_t kMaxBody = 16 * 1024 * 1024;
    static constexpr size_t kMaxLine = 64 * 1024;
    static constexpr int kMaxHeaderLines = 256;

    // `revisits` (may be null) is shared by the readers of one run.
    ArchiveReader(ArchiveInput::RawRead read, RevisitTable* revisits);

    // Called with the record's offset and the cause.
    void onDamage(std::function<void(uint64_t, const std::string&)> handler) { m_onDamage = std::move(handler); }

    // The next capture; nothing at the end.
    std::optional<ArchiveRecord> next();

    struct Counts {
        uint64_t captures { 0 };
        uint64_t passedOver { 0 };       // requests, metadata, warcinfo, unknown types
        uint64_t unknownRevisits { 0 };  // revisits of another profile
        uint64_t unresolvedRevisits { 0 }; // their original is not at hand
        uint64_t damaged { 0 };
    };
    const Counts& counts() const { return m_counts; }

private:
    struct Header {
        uint64_t offset { 0 };
        bool arc { false };
        std::vector<std::pair<std::string, std::string>> fields; // names in lower case
        uint64_t length { 0 };
        std::string uri;
        int64_t date { 0 };
        std::string contentType;
        std::string field(const std::string& name) const;
    };
    std::optional<Header> readHeader();
    bool readWarcFields(Header& header);
    bool readArcLine(const std::string& line, Header& header);
    bool isStartLine(const std::string& line);
    std::optional<ArchiveRecord> readRecord(const Header& header);
    bool readBlock(const Header& header, std::string& block, bool& cut);
    bool endRecord(const Header& header);
    std::optional<ArchiveRecord> capture(const Header& header, std::string& block, bool cut);
    std::optional<ArchiveRecord> resolveRevisit(const Header& header, std::string& block);
    void damaged(uint64_t offset, const std::string& cause);

    ArchiveInput m_input;
    RevisitTable* m_revisits;
    std::function<void(uint64_t, const std::string&)> m_onDamage;
    Counts m_counts;
    bool m_first { true };
    bool m_arc { false };
    // Past damage, until the next record starts: says it once.
    bool m_scanning { false };
};
