#pragma once

#include <cstdint>
#include <string>

// A capture read from an archive file: a response (or the resource a
// crawler stored without its HTTP exchange), with the payload of a revisit
// put back.
struct ArchiveRecord {
    enum class Kind { Response, Resource };
    Kind kind { Kind::Response };
    std::string uri;
    int64_t date { 0 };   // the capture's time, seconds since 1970
    uint64_t offset { 0 }; // ArchiveInput::recordOffset of the record
    int status { 200 };    // a resource's is 200
    std::string headers;   // a response's status line and headers, "\r\n" each
    std::string contentType;
    std::string body;      // decoded, at most ArchiveReader::kMaxBody bytes
    // What cut the body short: "length", "time", ... as the crawler said
    // (WARC-Truncated), "bytes" past the bound or undecodable, else empty.
    std::string truncated;
    bool revisit { false };
    std::string recordId;
    std::string payloadDigest;
};
