/*
 * Turns a raw read callback into a buffer of decoded bytes with running positions. The first fill
 * sniffs the gzip header: plain input is copied through, and gzip is inflated member by member
 * with one zlib stream that is reset at each header. Each member's first decoded position is
 * paired with its file offset, so recordOffset can name where a record's member begins. A bad
 * member stops inflateSome and leaves its cause in m_damage; recover scans the raw bytes for the
 * next header and resumes reading there.
 */
#include "archive/ArchiveInput.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kRawBlock = 64 * 1024;
constexpr size_t kDataBlock = 256 * 1024;

bool gzipMagicAt(std::string_view bytes, size_t at)
{
    // Three bytes are needed before deciding: the gzip magic 1f 8b, then method 8 for deflate.
    return at + 3 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0x1f
        && static_cast<unsigned char>(bytes[at + 1]) == 0x8b && bytes[at + 2] == 8;
}

}

struct ArchiveInput::Inflater {
    z_stream stream {};
    // 16 plus MAX_WBITS makes zlib expect a gzip wrapper around the deflate data.
    Inflater() { inflateInit2(&stream, 16 + MAX_WBITS); }
    ~Inflater() { inflateEnd(&stream); }
};

ArchiveInput::ArchiveInput(RawRead read) : m_read(std::move(read)) { }

ArchiveInput::~ArchiveInput() = default;

bool ArchiveInput::readRaw()
{
    if (m_rawEnded)
        return false;
    // Dropping the consumed prefix keeps m_raw from growing with the file; m_rawOffset already
    // counts those bytes.
    if (m_rawStart > 0) {
        m_raw.erase(0, m_rawStart);
        m_rawStart = 0;
    }
    size_t had = m_raw.size();
    m_raw.resize(had + kRawBlock);
    size_t got = m_read(m_raw.data() + had, kRawBlock);
    m_raw.resize(had + got);
    if (got == 0)
        m_rawEnded = true;
    return got > 0;
}

void ArchiveInput::startMember()
{
    inflateReset(&m_inflater->stream);
    m_memberOpen = true;
    // The member's output starts at m_produced and its header lies at m_rawOffset; recordOffset
    // and noteDamage read these pairs.
    m_members.emplace_back(m_produced, m_rawOffset);
}

void ArchiveInput::noteDamage(const std::string& cause)
{
    m_damage = "bad gzip member at offset " + std::to_string(m_members.empty() ? m_rawOffset : m_members.back().second)
        + ": " + cause;
    m_memberOpen = false;
}

// Decompresses one more block into m_data; false when nothing more comes.
bool ArchiveInput::inflateSome()
{
    if (!m_damage.empty())
        return false;
    if (!m_memberOpen) {
        // Between members, three raw bytes are needed to test for a header; having no bytes left
        // at all is the clean end of the input, not damage.
        while (m_raw.size() - m_rawStart < 3 && readRaw()) { }
        if (m_raw.size() == m_rawStart)
            return false;
        if (!gzipMagicAt(m_raw, m_rawStart)) {
            // The entry is pushed first, so noteDamage names this offset as the bad member's.
            m_members.emplace_back(m_produced, m_rawOffset);
            noteDamage("no gzip header");
            return false;
        }
        startMember();
    }
    // An open member with no raw bytes left means the file stops partway through that member.
    if (m_raw.size() == m_rawStart && !readRaw()) {
        noteDamage("the file ends inside it");
        return false;
    }
    z_stream& stream = m_inflater->stream;
    makeRoom(kDataBlock);
    stream.next_in = reinterpret_cast<Bytef*>(m_raw.data() + m_rawStart);
    stream.avail_in = static_cast<uInt>(m_raw.size() - m_rawStart);
    stream.next_out = reinterpret_cast<Bytef*>(m_data.data() + m_end);
    stream.avail_out = static_cast<uInt>(kDataBlock);
    // Z_BUF_ERROR only means this call could make no progress, so it is not damage; a member left
    // open at the end of input is caught above on the next call.
    int result = inflate(&stream, Z_NO_FLUSH);
    size_t used = (m_raw.size() - m_rawStart) - stream.avail_in;
    size_t made = kDataBlock - stream.avail_out;
    m_rawStart += used;
    m_rawOffset += used;
    m_end += made;
    m_produced += made;
    if (result == Z_STREAM_END)
        m_memberOpen = false;
    else if (result != Z_OK && result != Z_BUF_ERROR) {
        noteDamage(stream.msg ? stream.msg : "cannot inflate");
        // Bytes inflated before the error are still handed out; the next call stops on m_damage.
        return made > 0;
    }
    return true;
}

bool ArchiveInput::fill(size_t count)
{
    if (!m_started) {
        m_started = true;
        while (m_raw.size() < 3 && readRaw()) { }
        // This is decided once, from the first three bytes: a file that starts plain is never
        // inflated, even if gzip members follow.
        m_compressed = gzipMagicAt(m_raw, 0);
        if (m_compressed)
            m_inflater = std::make_unique<Inflater>();
    }
    while (m_end - m_start < count) {
        if (m_compressed) {
            if (!inflateSome())
                return false;
            continue;
        }
        if (m_rawStart == m_raw.size() && !readRaw())
            return false;
        size_t count = m_raw.size() - m_rawStart;
        makeRoom(count);
        std::memcpy(m_data.data() + m_end, m_raw.data() + m_rawStart, count);
        m_end += count;
        m_rawStart += count;
        m_rawOffset += count;
        m_produced += count;
    }
    return true;
}

void ArchiveInput::makeRoom(size_t count)
{
    if (m_data.size() - m_end >= count)
        return;
    if (m_start > 0) {
        std::memmove(m_data.data(), m_data.data() + m_start, m_end - m_start);
        m_end -= m_start;
        m_start = 0;
    }
    // For example, a 256 KiB buffer holding 200 KiB unread from index 0, asked for 256 KiB more,
    // grows to max(512, 456) = 512 KiB.
    if (m_data.size() - m_end < count)
        m_data.resize(std::max(2 * m_data.size(), m_end + count));
}

void ArchiveInput::consume(size_t count)
{
    count = std::min(count, m_end - m_start);
    m_start += count;
    m_position += count;
}

uint64_t ArchiveInput::skip(uint64_t count)
{
    uint64_t dropped = 0;
    while (dropped < count) {
        // fill(1) reads only when the buffer is empty; fewer than count bytes are dropped at the
        // end of input or at damage.
        if (available().empty() && !fill(1))
            break;
        size_t step = static_cast<size_t>(std::min<uint64_t>(count - dropped, available().size()));
        consume(step);
        dropped += step;
    }
    return dropped;
}

std::optional<std::string> ArchiveInput::readLine(size_t maxLength, bool* tooLong)
{
    bool overlong = false;
    size_t searched = 0;
    for (;;) {
        std::string_view bytes = available();
        size_t end = bytes.find('\n', searched);
        if (end != std::string_view::npos) {
            // The + 1 leaves room for a '\r' before the '\n': with maxLength 10, a newline at
            // index 11 is accepted, and one at 12 makes the line too long.
            overlong = overlong || end > maxLength + 1;
            std::string line(overlong ? std::string_view() : bytes.substr(0, end));
            consume(end + 1);
            if (tooLong)
                *tooLong = overlong;
            if (overlong)
                return std::nullopt;
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            return line;
        }
        searched = bytes.size();
        // Once more than maxLength + 1 bytes are held with no newline, the line is already too
        // long. Its bytes are dropped at once, so the buffer does not grow while the rest of the
        // line is read.
        if (overlong || bytes.size() > maxLength + 1) {
            overlong = true;
            consume(bytes.size());
            searched = 0;
        }
        // Asking for one byte more than is held forces a read. At the end of input, a last line
        // with no newline is returned as it is, with no '\r' removed.
        if (!fill(available().size() + 1)) {
            if (tooLong)
                *tooLong = overlong;
            if (overlong || available().empty())
                return std::nullopt;
            std::string line(available());
            consume(line.size());
            return line;
        }
    }
}

uint64_t ArchiveInput::recordOffset()
{
    // fill(1) starts a gzip member that begins at position, so its entry exists before the lookup.
    fill(1);
    if (!m_compressed)
        return m_position;
    // Once the front entry is the member holding position, only a record at that member's first
    // byte gets its file offset.
    while (m_members.size() > 1 && m_members[1].first <= m_position)
        m_members.erase(m_members.begin());
    if (!m_members.empty() && m_members.front().first == m_position)
        return m_members.front().second;
    return m_position;
}

bool ArchiveInput::recover()
{
    if (m_damage.empty())
        return false;
    // The bad member's first byte is not the next one's.
    if (m_rawStart < m_raw.size() && gzipMagicAt(m_raw, m_rawStart) && !m_members.empty() && m_members.back().second == m_rawOffset) {
        m_rawStart++;
        m_rawOffset++;
    }
    for (;;) {
        std::string_view raw = std::string_view(m_raw).substr(m_rawStart);
        size_t at = 0;
        // The scan stops at a header, at no further 0x1f, or at a 0x1f too near the end to test.
        while ((at = raw.find('\x1f', at)) != std::string_view::npos && !gzipMagicAt(raw, at) && at + 3 <= raw.size())
            at++;
        if (at != std::string_view::npos && gzipMagicAt(raw, at)) {
            m_rawStart += at;
            m_rawOffset += at;
            break;
        }
        // Keep a possible start of a header for the next block.
        size_t keep = std::min<size_t>(raw.size(), 2);
        m_rawStart += raw.size() - keep;
        m_rawOffset += raw.size() - keep;
        // readRaw keeps the unscanned bytes at the front of the next block. At the end of input no
        // member follows, so the damage stays set.
        if (!readRaw())
            return false;
    }
    m_damage.clear();
    // Bytes of the bad member that were inflated before the damage are not
    // a record's start.
    m_position += m_end - m_start;
    m_start = m_end = 0;
    // Restarting m_produced at position lets the next member's entry pair its first byte's
    // position with its header offset.
    m_produced = m_position;
    m_members.clear();
    return true;
}
