#pragma once

#include "VezizEvuvo/GString.h"

#include <exception>
#include <string>

// The one error type of the system. It carries a message (the cause) and the
// source file and line that raised it. Raise it with GTHROW so that the place
// is filled in; catch it by reference at the boundary of a unit of work.
class GException : public std::exception {
public:
    // `file` is a static string (normally from GTHROW); it is not copied.
    GException(std::string cause, const char* file, int line);
    GException(const char* cause, const char* file, int line) : GException(std::string(cause ? cause : ""), file, line) { }
    GException(const GString& cause, const char* file, int line) : GException(cause.toStdString(), file, line) { }

    // The allocation-failure error. Its message is a fixed text, so raising it
    // needs no memory.
    static GException outOfMemory(const char* file, int line) noexcept;

    const char* cause() const noexcept { return m_fixedCause ? m_fixedCause : m_cause.c_str(); }
    const char* file() const noexcept { return m_file; }
    int line() const noexcept { return m_line; }
    const char* what() const noexcept override { return cause(); }

    // Writes "*** cause", then "\n*** (file:line)", then a line end, to stderr.
    void perror() const;

private:
    struct FixedCause { const char* text; };
    GException(FixedCause cause, const char* file, int line) noexcept;

    std::string m_cause;
    const char* m_fixedCause { nullptr };
    const char* m_file;
    int m_line;
};

// The build maps source paths to repository-relative ones, so __FILE__ reads
// like "VezizEvuvo/GString.cpp".
#define GTHROW(message) throw GException((message), __FILE__, __LINE__)
