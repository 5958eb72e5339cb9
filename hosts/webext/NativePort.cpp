/*
 * Frames native-messaging messages over two descriptors. read takes a four-byte length in host
 * byte order, then the body; bodies over kMaxRead are read away and not kept. write puts the same
 * prefix before the text and sends the whole frame while holding m_writing, so messages written
 * from different threads never interleave.
 */
#include "hosts/webext/NativePort.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

bool NativePort::readFully(char* buffer, size_t size)
{
    // Scratch space for a body that is skipped. An over-long body is discarded in chunks of at
    // most this size, so no buffer of the full length is ever allocated.
    char skipped[65536];
    while (size > 0) {
        char* into = buffer ? buffer : skipped;
        ssize_t count = ::read(m_input, into, buffer ? size : std::min(size, sizeof skipped));
        // A signal that interrupts the read retries it instead of ending the message.
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means the input ended before size bytes arrived, so the frame is incomplete.
        if (count <= 0)
            return false;
        size -= static_cast<size_t>(count);
        if (buffer)
            buffer += count;
    }
    return true;
}

NativePort::Read NativePort::read(std::string& message)
{
    message.clear();
    char prefix[4];
    ssize_t first;
    // The first byte is read alone. End of input before any byte of a prefix gives End, while end
    // inside a prefix gives Broken.
    do {
        first = ::read(m_input, prefix, 1);
    } while (first < 0 && errno == EINTR);
    if (first <= 0)
        return Read::End;
    if (!readFully(prefix + 1, 3))
        return Read::Broken;
    uint32_t length;
    std::memcpy(&length, prefix, sizeof length);
    // An oversized body is still consumed, so the next read starts at the next prefix. For
    // example, a 100 MiB length is read away in 64 KiB chunks and reported as TooLong.
    if (length > kMaxRead)
        return readFully(nullptr, length) ? Read::TooLong : Read::Broken;
    message.resize(length);
    return readFully(message.data(), length) ? Read::Message : Read::Broken;
}

bool NativePort::write(std::string_view message)
{
    if (message.size() > kMaxWrite)
        return false;
    uint32_t length = static_cast<uint32_t>(message.size());
    std::string frame(reinterpret_cast<const char*>(&length), sizeof length);
    frame.append(message);
    // The lock is held across partial writes, so each frame's bytes reach the stream together.
    GMonitorLock lock(m_writing);
    const char* next = frame.data();
    size_t left = frame.size();
    while (left > 0) {
        ssize_t count = ::write(m_output, next, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        next += count;
        left -= static_cast<size_t>(count);
    }
    return true;
}
