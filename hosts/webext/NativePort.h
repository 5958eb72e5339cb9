#pragma once

#include "VezizEvuvo/GThreads.h"

#include <cstddef>
#include <string>
#include <string_view>

// The browser's native-messaging channel on two file descriptors: each
// message is a 32-bit length in the machine's byte order, then that many
// bytes of UTF-8 JSON.
class NativePort {
public:
    // What the browser may send in one message, and what it accepts back
    // (Chromium closes the port on a longer one).
    static constexpr size_t kMaxRead = 64 * 1024 * 1024;
    static constexpr size_t kMaxWrite = 1024 * 1024;

    enum class Read {
        Message,
        // The browser closed the port between messages.
        End,
        // It closed it inside one.
        Broken,
        // The message was longer than kMaxRead; it was skipped.
        TooLong,
    };

    NativePort(int input, int output) : m_input(input), m_output(output) { }

    // Blocks for the next message. One thread reads.
    Read read(std::string& message);
    // Any thread, one message at a time. False when the text is longer than
    // kMaxWrite, or the browser no longer reads.
    bool write(std::string_view message);

private:
    // Reads `size` bytes into `buffer`, or skips them with a null `buffer`;
    // false at the end of the input.
    bool readFully(char* buffer, size_t size);

    int m_input;
    int m_output;
    GMonitor m_writing;
};
