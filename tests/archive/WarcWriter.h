#pragma once

#include <string>
#include <utility>
#include <vector>

// Byte-exact archive records for the tests: what a crawler would have
// written, damaged where a case asks.
namespace WarcWriter {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A WARC record: the version line, the fields given (Content-Length added
// from the block unless given), a blank line, the block, "\r\n\r\n".
std::string record(const Fields& fields, const std::string& block, const std::string& version = "WARC/1.0");
// A response record of `uri` at `date` whose block is `http`.
std::string response(const std::string& uri, const std::string& date, const std::string& http, const Fields& more = {});
// An HTTP response block.
std::string http(int status, const std::string& headers, const std::string& body);
// One gzip member holding `bytes`; `level` 0 stores them.
std::string gzip(const std::string& bytes, int level = 6);
// A zlib ("deflate") stream, with its wrapper or raw.
std::string deflate(const std::string& bytes, bool raw);
// An ARC v1 file's version block and a record of it.
std::string arcHeader(const std::string& date);
std::string arcRecord(const std::string& uri, const std::string& date, const std::string& contentType, const std::string& block);

}
