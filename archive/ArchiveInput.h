#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The bytes of an archive file as they were written, whatever its
// compression: plain, one gzip stream, or gzip members one after another (a
// member a record, or concatenated files). A damaged gzip member ends what
// can be read until recover() finds the next one.
class ArchiveInput {
public:
    // Reads up to `size` raw bytes into `buffer`; 0 at the end. May raise
    // GException (a file or stream that fails).
    using RawRead = std::function<size_t(char* buffer, size_t size)>;

    explicit ArchiveInput(RawRead read);
    ~ArchiveInput();
    ArchiveInput(const ArchiveInput&) = delete;
    ArchiveInput& operator=(const ArchiveInput&) = delete;

    // Makes at least `count` bytes available when the input (or the
    // current gzip member chain, before damage) holds them.
    bool fill(size_t count);
    std::string_view available() const { return std::string_view(m_data.data() + m_start, m_end - m_start); }
    void consume(size_t count);
    // Drops up to `count` bytes, reading as it goes; how many were dropped.
    uint64_t skip(uint64_t count);
    // One line without its line end ("\n" or "\r\n"); nothing at the end of
    // the input or when the line is longer than `maxLength` (then `tooLong`
    // is set and the line's bytes are still dropped).
    std::optional<std::string> readLine(size_t maxLength, bool* tooLong = nullptr);

    // Offset of the next byte in the bytes read (after decompression).
    uint64_t position() const { return m_position; }
    // Where a record that starts at position() is found: in a gzip file,
    // the file offset of the member it starts, when it starts one (what an
    // index gives for a ranged read); otherwise position().
    uint64_t recordOffset();
    bool compressed() const { return m_compressed; }

    // Why reading stopped before the input's end (a bad gzip member), or
    // empty.
    const std::string& damage() const { return m_damage; }
    // After damage: goes on at the next gzip member; false when none.
    bool recover();

private:
    struct Inflater;
    bool readRaw();
    bool inflateSome();
    // Makes room for `count` more bytes after m_end, moving the unread ones
    // to the front or growing the buffer.
    void makeRoom(size_t count);
    void startMember();
    void noteDamage(const std::string& cause);

    RawRead m_read;
    std::unique_ptr<Inflater> m_inflater;
    std::string m_raw;
    size_t m_rawStart { 0 };
    uint64_t m_rawOffset { 0 }; // file offset of m_raw[m_rawStart]
    bool m_rawEnded { false };
    bool m_started { false };
    bool m_compressed { false };
    bool m_memberOpen { false };
    std::string m_damage;
    // Decoded bytes: those not yet read are [m_start, m_end); the rest is
    // room, never cleared, as filling it again would cost as much as
    // inflating into it.
    std::string m_data;
    size_t m_start { 0 };
    size_t m_end { 0 };
    uint64_t m_position { 0 }; // of m_data[m_start]
    uint64_t m_produced { 0 };  // bytes decompressed so far
    // Gzip members begun and not yet passed: (first byte's position, file offset).
    std::vector<std::pair<uint64_t, uint64_t>> m_members;
};
