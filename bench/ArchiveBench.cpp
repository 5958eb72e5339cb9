/*
 * Benchmarks ArchiveReader against bare zlib inflation over one synthetic gzip WARC built in
 * memory with ArchiveWriter. crawl builds the bytes once. InflateOnly inflates every member and
 * counts the output. ReadRecords reads every record through ArchiveReader and counts the bodies
 * that contain the P3P namespace. compareThroughput is then given the two benchmarks' names to set
 * them side by side.
 */
#include "archive/ArchiveReader.h"
#include "archive/ArchiveWriter.h"
#include "bench/BenchMain.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>

namespace {

// A crawl of mostly pages that are no P3P document: gzip members of 50 KB
// responses, one in a hundred a policy, about 64 MB uncompressed.
const std::string& crawl()
{
    // The file is built on first use and shared by both benchmarks.
    static const std::string bytes = [] {
        std::string html = "<html><head><title>page</title></head><body>";
        for (int i = 0; html.size() < 50000; i++)
            html += "<p class=\"c" + std::to_string(i % 97) + "\">Paragraph " + std::to_string(i) + " of a page nobody reads twice.</p>\n";
        html += "</body></html>";
        std::string policy = syntheticPolicy(8000);
        std::string file;
        ArchiveWriter writer([&](std::string_view member) { file += member; });
        // 1300 records of about 50 KB give the 64 MB; i = 0, 100, ..., 1200 make 13 policy
        // records, and the dates are one second apart.
        for (int i = 0; i < 1300; i++) {
            ArchiveRecord record;
            record.uri = "http://www" + std::to_string(i) + ".example/" + (i % 100 == 0 ? "w3c/policy.xml" : "index.html");
            record.date = 1141214400 + i;
            record.headers = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + (i % 100 == 0 ? "text/xml" : "text/html") + "\r\n";
            record.body = i % 100 == 0 ? policy : html;
            record.recordId = "<urn:uuid:" + std::to_string(i) + ">";
            writer.write(record);
        }
        return file;
    }();
    return bytes;
}

ArchiveInput::RawRead reading(const std::string& bytes, size_t& at)
{
    // Copies up to size bytes from the current position and returns 0 at the end; bytes and at are
    // captured by reference, so both must outlive the reader.
    return [&bytes, &at](char* buffer, size_t size) {
        size_t count = std::min(size, bytes.size() - at);
        std::memcpy(buffer, bytes.data() + at, count);
        at += count;
        return count;
    };
}

// The floor: inflating every member and nothing else, as zcat does.
void InflateOnly(benchmark::State& state)
{
    const std::string& bytes = crawl();
    // One 256 KiB output buffer is reused; only the count of bytes made is kept.
    std::string out(1 << 18, '\0');
    for (auto _ : state) {
        z_stream stream {};
        inflateInit2(&stream, 16 + MAX_WBITS);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        size_t made = 0;
        while (stream.avail_in > 0) {
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            int result = inflate(&stream, Z_NO_FLUSH);
            made += out.size() - stream.avail_out;
            // inflateReset at each member's end lets the same stream go on to the next member; any
            // status other than Z_OK or Z_STREAM_END stops the loop.
            if (result == Z_STREAM_END)
                inflateReset(&stream);
            else if (result != Z_OK)
                break;
        }
        inflateEnd(&stream);
        benchmark::DoNotOptimize(made);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(InflateOnly)->Unit(benchmark::kMillisecond);

// What extract does to a crawl: every record read and decoded, the P3P
// documents picked out.
void ReadRecords(benchmark::State& state)
{
    const std::string& bytes = crawl();
    for (auto _ : state) {
        size_t at = 0;
        ArchiveReader reader(reading(bytes, at), nullptr);
        size_t documents = 0;
        // The comparison adds as 0 or 1, so documents counts the matching bodies.
        while (std::optional<ArchiveRecord> record = reader.next())
            documents += record->body.find("http://www.w3.org/2002/01/P3Pv1") != std::string::npos;
        benchmark::DoNotOptimize(documents);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);

// The comma expression runs compareThroughput during static initialization; the bool only gives
// the call a place to run.
const bool registered = (compareThroughput("reading records in plain inflate times (goal at most 1.3)", "InflateOnly", "ReadRecords"), true);

}
