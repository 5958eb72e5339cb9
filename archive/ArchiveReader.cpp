/*
 * Parses WARC and ARC records from an ArchiveInput into ArchiveRecord captures. next drives
 * readHeader, which finds a start line, learns from the file's first line whether it is ARC, and
 * reads either the WARC fields or the ARC line. readRecord then skips an unwanted record, or reads
 * a bounded block and checks that the length ends at a line end. capture builds responses and
 * resources; resolveRevisit copies an earlier capture found in the shared RevisitTable, which next
 * fills with each non-revisit capture. damaged counts and reports faults, and m_scanning keeps the
 * lines skipped while seeking the next start from being reported again.
 */
#include "archive/ArchiveReader.h"

#include "archive/HttpMessage.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>

namespace {

std::string lower(std::string text)
{
    // Each byte goes through unsigned char, so std::tolower gets a valid value for bytes above
    // 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

bool allDigits(std::string_view text, size_t maxDigits)
{
    // maxDigits keeps the value within the type it is parsed into: 18 digits fit int64, and 19 fit
    // uint64.
    return !text.empty() && text.size() <= maxDigits
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::optional<int64_t> secondsOf(int year, int month, int day, int hour, int minute, int second)
{
    // Only ranges are checked, not the length of the month; second may be 60. timegm reads the
    // fields as UTC.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<int64_t>(timegm(&parts));
}

// "2006-03-01T12:00:00Z", to the second or coarser, any fraction ignored.
std::optional<int64_t> warcDate(const std::string& text)
{
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // sscanf stops at the first field that does not match, so coarser dates keep the defaults:
    // "2006-03" gives 1 March 2006 00:00:00. A fraction after the seconds is never read, and text
    // with no year is not a date.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) < 1)
        return std::nullopt;
    return secondsOf(year, month, day, hour, minute, second);
}

// "20060301120000", or its first 8 digits or more.
std::optional<int64_t> arcDate(const std::string& text)
{
    if (text.size() < 8 || !allDigits(text, 14))
        return std::nullopt;
    // Missing digits become zeros: "200603011200" turns into "20060301120000", which is 12:00:00
    // on 1 March 2006.
    std::string digits = text + std::string(14 - text.size(), '0');
    auto number = [&](size_t at, size_t count) { return std::stoi(digits.substr(at, count)); };
    return secondsOf(number(0, 4), number(4, 2), number(6, 2), number(8, 2), number(10, 2), number(12, 2));
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::istringstream stream(line);
    // The size is checked after each word is read, so at most 11 words are kept. A line of 11 or
    // more words therefore matches neither ARC form in isStartLine.
    for (std::string word; stream >> word && result.size() <= 10;)
        result.push_back(word);
    return result;
}

}

std::string ArchiveReader::Header::field(const std::string& name) const
{
    // The first field of that name wins; a missing field and an empty one both give empty text.
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return {};
}

ArchiveReader::ArchiveReader(ArchiveInput::RawRead read, RevisitTable* revisits)
    : m_input(std::move(read)), m_revisits(revisits)
{
}

void ArchiveReader::damaged(uint64_t offset, const std::string& cause)
{
    m_counts.damaged++;
    // Until the next start line, the lines after this damage are not named one by one.
    m_scanning = true;
    if (m_onDamage)
        m_onDamage(offset, cause);
}

std::optional<ArchiveRecord> ArchiveReader::next()
{
    while (std::optional<Header> header = readHeader()) {
        std::optional<ArchiveRecord> record = readRecord(*header);
        if (!record)
            continue;
        m_counts.captures++;
        // Non-revisit captures are remembered, so later revisits, in this file or in another
        // reader sharing the table, can find them.
        if (m_revisits && !record->revisit)
            m_revisits->remember(*record);
        return record;
    }
    return std::nullopt;
}

bool ArchiveReader::isStartLine(const std::string& line)
{
    if (!m_arc)
        return line.starts_with("WARC/1.");
    std::vector<std::string> fields = words(line);
    // ARC v1 start lines have 5 fields and v2 ones have 10. In both, the third field is the date
    // and the last is the length, at most 19 digits.
    return (fields.size() == 5 || fields.size() == 10) && allDigits(fields.back(), 19) && arcDate(fields[2]);
}

std::optional<ArchiveReader::Header> ArchiveReader::readHeader()
{
    for (;;) {
        // The offset is taken before the line is read, so it names where this record starts: the
        // gzip member's file offset when one begins here.
        uint64_t offset = m_input.recordOffset();
        bool tooLong = false;
        std::optional<std::string> line = m_input.readLine(kMaxLine, &tooLong);
        if (!m_input.damage().empty()) {
            // A record cut by a bad member was named already; a member that
            // is bad from its start holds a record of its own.
            if (!line && !tooLong)
                damaged(offset, m_input.damage());
            // After recovering, reading resumes at the next member, and any line already read from
            // the bad one is dropped.
            if (m_input.recover())
                continue;
            // When no member follows, a line already read is still examined below; with no line,
            // the input is over.
            if (!line)
                return std::nullopt;
        }
        if (!line && !tooLong)
            return std::nullopt;
        // Empty lines separate records.
        if (line && line->empty())
            continue;
        if (line && m_first)
            m_arc = line->starts_with("filedesc://");
        m_first = false;
        if (!line || !isStartLine(*line)) {
            if (!m_scanning)
                damaged(offset, "no record starts here");
            continue;
        }
        m_scanning = false;
        Header header;
        header.offset = offset;
        header.arc = m_arc;
        if (m_arc ? readArcLine(*line, header) : readWarcFields(header))
            return header;
    }
}

bool ArchiveReader::readArcLine(const std::string& line, Header& header)
{
    std::vector<std::string> fields = words(line);
    header.uri = fields[0];
    // isStartLine already parsed fields[2] as a date, so it holds one.
    header.date = *arcDate(fields[2]);
    header.contentType = fields[3];
    try {
        header.length = std::stoull(fields.back());
    } catch (const std::exception&) {
        damaged(header.offset, "bad record length");
        return false;
    }
    return true;
}

bool ArchiveReader::readWarcFields(Header& header)
{
    for (int count = 0;; count++) {
        bool tooLong = false;
        std::optional<std::string> line = m_input.readLine(kMaxLine, &tooLong);
        // The limit is checked after each read, so at most kMaxHeaderLines field lines may come
        // before the empty line that ends them.
        if (!line || count == kMaxHeaderLines) {
            // The input's damage message is preferred. Otherwise a line over kMaxLine, or too many
            // lines, is "header too long", and no line at all means the file ended.
            damaged(header.offset, !m_input.damage().empty() ? m_input.damage() : tooLong || line ? "header too long" : "the file ends inside the record");
            return false;
        }
        if (line->empty())
            break;
        // A line starting with a space or tab continues the previous field and is joined to it
        // with one space.
        if ((line->front() == ' ' || line->front() == '\t') && !header.fields.empty()) {
            header.fields.back().second += " " + trimmed(*line);
            continue;
        }
        size_t colon = line->find(':');
        if (colon == std::string::npos) {
            damaged(header.offset, "bad header line");
            return false;
        }
        header.fields.emplace_back(lower(trimmed(line->substr(0, colon))), trimmed(line->substr(colon + 1)));
    }
    std::string length = header.field("content-length");
    std::optional<int64_t> date = warcDate(header.field("warc-date"));
    // A missing field is empty and fails these checks, so both Content-Length and WARC-Date are
    // required.
    if (!allDigits(length, 18) || !date) {
        damaged(header.offset, date ? "bad Content-Length" : "bad WARC-Date");
        return false;
    }
    header.length = std::stoull(length);
    header.date = *date;
    header.uri = header.field("warc-target-uri");
    // A URI given in angle brackets is taken without them; the same is done for the referred URI
    // of revisits.
    if (header.uri.size() >= 2 && header.uri.front() == '<' && header.uri.back() == '>')
        header.uri = header.uri.substr(1, header.uri.size() - 2);
    header.contentType = header.field("content-type");
    return true;
}

bool ArchiveReader::readBlock(const Header& header, std::string& block, bool& cut)
{
    // Only the first kMaxBody plus HttpMessage::kMaxHeaderBytes bytes are held; the rest is
    // skipped, and cut records the loss.
    uint64_t keep = std::min<uint64_t>(header.length, kMaxBody + HttpMessage::kMaxHeaderBytes);
    cut = keep < header.length;
    if (keep > 0 && !m_input.fill(static_cast<size_t>(keep))) {
        damaged(header.offset, !m_input.damage().empty() ? m_input.damage() : "the file ends inside the record");
        return false;
    }
    block.assign(m_input.available().substr(0, static_cast<size_t>(keep)));
    m_input.consume(static_cast<size_t>(keep));
    if (m_input.skip(header.length - keep) < header.length - keep) {
        damaged(header.offset, !m_input.damage().empty() ? m_input.damage() : "the file ends inside the record");
        return false;
    }
    return true;
}

// A record's length must bring the reader to its line ends (or to the end
// of the file or of its gzip member); else the length was wrong.
bool ArchiveReader::endRecord(const Header& header)
{
    m_input.fill(1);
    std::string_view after = m_input.available();
    // Records end with line ends, so any other byte right after the block means the declared
    // length was wrong. An empty buffer means the input is over.
    if (!after.empty() && after.front() != '\r' && after.front() != '\n') {
        damaged(header.offset, "its length does not end it");
        return false;
    }
    return true;
}

std::optional<ArchiveRecord> ArchiveReader::readRecord(const Header& header)
{
    // ARC records have no type: an http or https URI is taken as a response, and anything else,
    // such as the filedesc record, is passed over.
    std::string type = header.arc ? (header.uri.starts_with("http://") || header.uri.starts_with("https://") ? "response" : "")
                                  : header.field("warc-type");
    bool wanted = type == "response" || type == "resource" || type == "revisit";
    if (!wanted) {
        // Unwanted records are skipped without holding their bytes, and they count as passed over
        // only when their length ends at a line end.
        if (m_input.skip(header.length) < header.length) {
            damaged(header.offset, !m_input.damage().empty() ? m_input.damage() : "the file ends inside the record");
            return std::nullopt;
        }
        if (endRecord(header))
            m_counts.passedOver++;
        return std::nullopt;
    }
    std::string block;
    bool cut = false;
    if (!readBlock(header, block, cut) || !endRecord(header))
        return std::nullopt;
    if (type == "revisit")
        return resolveRevisit(header, block);
    return capture(header, block, cut);
}

std::optional<ArchiveRecord> ArchiveReader::capture(const Header& header, std::string& block, bool cut)
{
    ArchiveRecord record;
    record.uri = header.uri;
    record.date = header.date;
    record.offset = header.offset;
    record.recordId = header.field("warc-record-id");
    record.payloadDigest = header.field("warc-payload-digest");
    record.truncated = header.field("warc-truncated");
    // ARC headers have no warc-type field, so their records take the HTTP branch.
    if (header.field("warc-type") == "resource") {
        record.kind = ArchiveRecord::Kind::Resource;
        record.contentType = header.contentType;
        // A resource's whole block is its body, cut to kMaxBody; its content type comes from the
        // WARC header.
        cut = cut || block.size() > kMaxBody;
        block.resize(std::min(block.size(), kMaxBody));
        record.body = std::move(block);
    } else {
        std::optional<HttpMessage> message = HttpMessage::parse(block, kMaxBody);
        if (!message) {
            // dns: and other exchanges that are no HTTP response.
            m_counts.passedOver++;
            return std::nullopt;
        }
        record.status = message->status();
        record.headers = message->headers();
        record.contentType = message->header("Content-Type").value_or("");
        record.body = std::move(message->body());
        cut = cut || message->truncated();
    }
    // A WARC-Truncated reason from the archive is kept; otherwise a cut made here is named
    // "bytes".
    if (cut && record.truncated.empty())
        record.truncated = "bytes";
    return record;
}

std::optional<ArchiveRecord> ArchiveReader::resolveRevisit(const Header& header, std::string& block)
{
    // Only identical-payload-digest revisits can be rebuilt from an earlier capture; other
    // profiles are counted and dropped.
    if (header.field("warc-profile").find("/revisit/identical-payload-digest") == std::string::npos) {
        m_counts.unknownRevisits++;
        return std::nullopt;
    }
    std::string uri = header.field("warc-refers-to-target-uri");
    if (uri.size() >= 2 && uri.front() == '<' && uri.back() == '>')
        uri = uri.substr(1, uri.size() - 2);
    // The original is looked up by the referred record id, the payload digest and the referred
    // URI, or by the revisit's own URI when none is named.
    const ArchiveRecord* original = m_revisits ? m_revisits->original(header.field("warc-refers-to"),
                                                     header.field("warc-payload-digest"), uri.empty() ? header.uri : uri)
                                               : nullptr;
    if (!original) {
        m_counts.unresolvedRevisits++;
        return std::nullopt;
    }
    // The original supplies the body and every field not set below. The revisit flag keeps next
    // from putting this record in the table.
    ArchiveRecord record = *original;
    record.uri = header.uri;
    record.date = header.date;
    record.offset = header.offset;
    record.recordId = header.field("warc-record-id");
    record.revisit = true;
    // If the revisit's own HTTP head parses, its status and headers replace the original's, and
    // its content type is used when present. A block that does not parse leaves the original's
    // values.
    if (std::optional<HttpMessage> message = HttpMessage::parse(block, 0)) {
        record.status = message->status();
        record.headers = message->headers();
        record.contentType = message->header("Content-Type").value_or(record.contentType);
    }
    return record;
}
