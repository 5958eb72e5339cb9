/*
 * Splits a survey's URLs among machines. shardOption parses --shard K/N or auto/N; auto takes K
 * from the first scheduler variable that is set. holds() keeps a URL when its FNV-1a 64 hash
 * modulo N equals K.
 */
#include "hosts/cli/Shard.h"

#include <charconv>
#include <cstdlib>

namespace {

// The order matters: the first variable that is set decides. A malformed value there throws
// instead of falling through to the next variable.
constexpr const char* kShardVariables[] = { "JOB_COMPLETION_INDEX", "SLURM_ARRAY_TASK_ID" };

std::optional<unsigned> number(std::string_view text)
{
    unsigned value = 0;
    // from_chars rejects signs, spaces, empty text and overflow. The end check rejects trailing
    // characters, so "3x" gives nothing.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The part's number from the scheduler's variable.
unsigned indexFromEnvironment(unsigned count)
{
    for (const char* name : kShardVariables) {
        const char* value = std::getenv(name);
        if (!value)
            continue;
        std::optional<unsigned> index = number(value);
        if (!index || *index >= count)
            throw UsageError { std::string(name) + "='" + value + "' is not a shard from 0 to " + std::to_string(count - 1) };
        return *index;
    }
    throw UsageError { "--shard auto/N reads JOB_COMPLETION_INDEX or SLURM_ARRAY_TASK_ID, and neither is set" };
}

}

uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool Shard::holds(std::string_view url) const
{
    // count is never 0 for a parsed shard, and a count of 1 holds every URL.
    return fnv1a64(url) % count == index;
}

std::optional<Shard> shardOption(const CommandLine& line)
{
    if (!line.hasOption("shard"))
        return std::nullopt;
    std::string text = line.option("shard");
    size_t slash = text.find('/');
    // Text without a slash, or with nothing after it as in "3/", gets no count and is refused.
    std::optional<unsigned> count = slash == std::string::npos ? std::nullopt : number(std::string_view(text).substr(slash + 1));
    if (!count || *count < 1 || *count > Shard::kMaxCount)
        throw UsageError { "--shard takes K/N or auto/N, N from 1 to " + std::to_string(Shard::kMaxCount) };
    // Reaching this point means a slash was found, so this cuts at a real position.
    std::string_view part = std::string_view(text).substr(0, slash);
    if (part == "auto")
        return Shard { indexFromEnvironment(*count), *count };
    std::optional<unsigned> index = number(part);
    // Example: "5/4" is refused, because K must be below N.
    if (!index || *index >= *count)
        throw UsageError { "--shard K/N takes K from 0 to N-1" };
    return Shard { *index, *count };
}
