#pragma once

#include "hosts/common/CommandLine.h"

#include <cstdint>
#include <optional>
#include <string_view>

// One of `count` disjoint parts of a survey's input. A URL belongs to the
// part whose number is the FNV-1a 64 hash of its bytes, as written in the
// input line, modulo `count`: the same part whatever the input's order, so
// that machines given the same file share it out without talking.
struct Shard {
    static constexpr unsigned kMaxCount = 1000000;

    unsigned index = 0; // from 0 to count - 1
    unsigned count = 1;

    bool holds(std::string_view url) const;
};

// FNV-1a, 64 bits: offset basis 14695981039346656037, prime 1099511628211.
uint64_t fnv1a64(std::string_view bytes);

// --shard K/N, or auto/N with K from JOB_COMPLETION_INDEX (a Kubernetes
// Indexed Job), else SLURM_ARRAY_TASK_ID (a Slurm array); nothing without
// the option. Raises UsageError for a malformed option, or a variable that is
// missing or names no part.
std::optional<Shard> shardOption(const CommandLine& line);
