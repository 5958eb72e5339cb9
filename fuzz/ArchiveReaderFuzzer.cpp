#include "archive/ArchiveReader.h"
#include "fuzz/FuzzTarget.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

// The input is an archive file, read in small steps so that records and
// gzip members cross the reader's buffer edges.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    ArchiveInput::RawRead source = [&](char* buffer, size_t wanted) {
        size_t count = std::min({ wanted, size - at, size_t(13) });
        std::memcpy(buffer, data + at, count);
        at += count;
        return count;
    };
    RevisitTable revisits(1 << 20);
    ArchiveReader reader(source, &revisits);
    uint64_t damaged = 0;
    reader.onDamage([&](uint64_t, const std::string& cause) {
        if (cause.empty())
            std::abort();
        damaged++;
    });
    uint64_t captures = 0;
    uint64_t lastOffset = 0;
    while (std::optional<ArchiveRecord> record = reader.next()) {
        captures++;
        if (record->body.size() > ArchiveReader::kMaxBody || record->status < 100 || record->status > 999)
            std::abort();
        // A plain file's records come in the order they lie.
        if (data[0] != 0x1f && captures > 1 && record->offset <= lastOffset)
            std::abort();
        lastOffset = record->offset;
    }
    if (reader.counts().captures != captures || reader.counts().damaged != damaged)
        std::abort();
    return 0;
}
