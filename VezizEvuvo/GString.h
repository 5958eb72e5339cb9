#pragma once

#include <cassert>
#include <cstdint>
#include <ostream>
#include <memory>
#include <string>
#include <string_view>

// A byte string whose copies share one representation until one of them is
// modified. The empty string and the absent string are the same value: length
// 0 and data() an empty zero-terminated string, never null. Bytes are not
// interpreted; comparison is byte-wise on unsigned bytes.
//
// A GString object is not locked: share it between threads by copying.
class GString {
public:
    GString() = default;
    // A null pointer gives the empty string.
    GString(const char* text);
    // Copies up to `count` bytes, stopping early at a zero byte.
    GString(const char* text, int count);
    GString(std::string_view text);
    // Decimal form, as "%d".
    explicit GString(int value);

    int length() const { return m_rep ? static_cast<int>(m_rep->size()) : 0; }
    bool isEmpty() const { return length() == 0; }
    const char* data() const { return m_rep ? m_rep->c_str() : ""; }
    std::string_view view() const { return m_rep ? std::string_view(*m_rep) : std::string_view(); }
    std::string toStdString() const { return std::string(view()); }

    // A negative start counts from the end; a start still negative after
    // that, or at or past the end, gives the empty string; the count is
    // clipped to what remains.
    GString substring(int start, int count) const;
    // Index of the first occurrence at or after `start`, or -1. A negative
    // start counts from the end; a start outside the string gives -1.
    int find(char byte, int start = 0) const;
    int find(std::string_view bytes, int start = 0) const;

    // Byte at an index in 0..length-1; REQUIRES a valid index.
    char operator[](int index) const
    {
        assert(index >= 0 && index < length());
        return data()[index];
    }
    // A negative index counts from the end; the index equal to the length
    // appends; a zero byte cuts the string there. Raises "Illegal subscript in
    // GString::operator[]" for any other index.
    void setAt(int index, char byte);

    // ASCII letters only; other bytes stay as they are.
    GString upper() const;
    GString lower() const;
    // Removes every space, tab, line feed, vertical tab, form feed and
    // carriage return.
    void removeWhitespace();

    GString& operator+=(const GString& other) { return append(other.view()); }
    GString& operator+=(std::string_view other) { return append(other); }
    GString& operator+=(const char* other) { return append(other ? std::string_view(other) : std::string_view()); }
    GString& operator+=(char byte) { return append(std::string_view(&byte, 1)); }
    GString& append(std::string_view bytes);
    GString& append(const char* bytes, int count) { return append(std::string_view(bytes, count)); }

    // printf-style formatting; the result is never truncated.
    static GString format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

    // h = h ^ ((h << 6) ^ c) over the unsigned bytes, from 0.
    uint32_t hash() const;

    friend bool operator==(const GString& a, const GString& b) { return a.view() == b.view(); }
    friend bool operator==(const GString& a, const char* b) { return a.view() == std::string_view(b ? b : ""); }
    friend auto operator<=>(const GString& a, const GString& b) { return a.view() <=> b.view(); }

private:
    // Makes the representation private to this object before a change.
    std::string& mutableRep();

    std::shared_ptr<std::string> m_rep;
};

inline GString operator+(GString a, const GString& b) { return a += b; }
inline GString operator+(GString a, const char* b) { return a += b; }
inline GString operator+(GString a, char b) { return a += b; }
inline GString operator+(const char* a, const GString& b) { return GString(a) += b; }

inline std::ostream& operator<<(std::ostream& stream, const GString& text) { return stream << text.view(); }
