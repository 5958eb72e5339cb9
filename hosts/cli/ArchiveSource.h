#pragma once

#include "archive/ArchiveInput.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The bytes of an archive file named on the command line: a path, "-" for
// standard input, or an http or https URL read as a stream (never held
// whole). reader() raises GException naming the source when it fails.
class ArchiveSource {
public:
    // Called at least once a second while a pipe keeps the reader waiting
    // (for a writer to open it, or for bytes): a signal whose handler only
    // notes it would never end a wait in the kernel, which restarts.
    using Waiting = std::function<void()>;

    static std::unique_ptr<ArchiveSource> open(const std::string& name, Waiting waiting = {});
    // Only `length` bytes from `offset`: a record an index names (a URL is
    // asked for that range, and must answer with it).
    static std::unique_ptr<ArchiveSource> open(const std::string& name, uint64_t offset, uint64_t length);
    virtual ~ArchiveSource() = default;
    virtual ArchiveInput::RawRead reader() = 0;
    // The sources that can be read a second time: URLs and regular files,
    // not standard input, a FIFO or a process substitution's pipe.
    static bool rereadable(const std::string& name);
};
