/*
 * Builds and prints GException values; the out-of-memory error points at a fixed literal rather
 * than an owned string, so creating it allocates nothing.
 */
#include "VezizEvuvo/GException.h"

#include <cstdio>

// A null file becomes "" so perror never prints a null pointer.
GException::GException(Kind kind, std::string cause, const char* file, int line)
    : m_cause(std::move(cause))
    , m_kind(kind)
    , m_file(file ? file : "")
    , m_line(line)
{
}

GException::GException(FixedCause cause, const char* file, int line) noexcept
    : m_fixedCause(cause.text)
    , m_file(file ? file : "")
    , m_line(line)
{
}

GException GException::outOfMemory(const char* file, int line) noexcept
{
    return GException(FixedCause { "Out of memory" }, file, line);
}

void GException::perror() const
{
    std::fprintf(stderr, "*** %s", cause());
    std::fprintf(stderr, "\n*** (%s:%d)", m_file, m_line);
    std::fputc('\n', stderr);
}
