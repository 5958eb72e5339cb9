#pragma once

#include "archive/ArchiveRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Writes captures as WARC/1.0 records, each its own gzip member, so that
// files written apart and concatenated are one WARC file. A response is
// written with its body as read (decoded), its headers without the codings
// and length that no longer apply.
class ArchiveWriter {
public:
    // Raises GException when the bytes cannot be written.
    using Write = std::function<void(std::string_view bytes)>;

    explicit ArchiveWriter(Write write) : m_write(std::move(write)) { }
    void write(const ArchiveRecord& record);

    // The record's uncompressed bytes.
    static std::string warcRecord(const ArchiveRecord& record);
    // A time as ISO 8601 in UTC, to the second: "2006-03-01T12:00:00Z".
    static std::string isoDate(int64_t seconds);

private:
    Write m_write;
};
