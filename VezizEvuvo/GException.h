#pragma once

#include "VezizEvuvo/GString.h"

#include <exception>
#include <string>
#include <utility>

// The one error type of the system. It carries a message (the cause) and the
// source file and line that raised it. Raise it with GTHROW so that the place
// is filled in; catch it by reference at the boundary of a unit of work.
class GException : public std::exception {
public:
    // What went wrong, for a catcher that treats one kind apart; the cause
    // stays the text shown.
    enum class Kind { Other, Parse, NotFound, TooLarge, IO, Stop };

    // `file` is a static string (normally from GTHROW); it is not copied.
    GException(std::string cause, const char* file, int line) : GException(Kind::Other, std::move(cause), file, line) { }
    GException(Kind kind, std::string cause, const char* file, int line);
    GException(Kind kind, const char* cause, const char* file, int line) : GException(kind, std::string(cause ? cause : ""), file, line) { }
    GException(Kind kind, const GString& cause, const char* file, int line) : GException(kind, cause.toStdString(), file, line) { }
    GException(const char* cause, const char* file, int line) : GException(std::string(cause ? cause : ""), file, line) { }
    GException(const GString& cause, const char* file, int line) : GException(cause.toStdString(), file, line) { }

    // The allocation-failure error. Its message is a fixed text, so raising it
    // needs no memory.
    static GException outOfMemory(const char* file, int line) noexcept;

    Kind kind() const noexcept { return m_kind; }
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
    Kind m_kind { Kind::Other };
    const char* m_fixedCause { nullptr };
    const char* m_file;
    int m_line;
};

// The build maps source paths to repository-relative ones, so __FILE__ reads
// like "VezizEvuvo/GString.cpp".
#define GTHROW(message) throw GException((message), __FILE__, __LINE__)
// Raises an error of one Kind: GTHROW_KIND(Parse, "XML parse error").
#define GTHROW_KIND(kind, message) throw GException(GException::Kind::kind, (message), __FILE__, __LINE__)
