/*
 * Implements the copy-on-write byte string. Every copy shares one std::string through a shared
 * pointer, and a null pointer stands for the empty string. Constructors leave the pointer null for
 * empty input. Every change goes through mutableRep, which allocates or unshares the string first,
 * so a change never shows in other copies. A negative index given to substring, find or setAt
 * counts from the end.
 */
#include "VezizEvuvo/GString.h"

#include "VezizEvuvo/GException.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

GString::GString(const char* text)
    : GString(text ? std::string_view(text) : std::string_view())
{
}

GString::GString(const char* text, int count)
{
    // A null pointer, or a zero or negative count, gives the empty string. strnlen stops at the
    // first zero byte within the count.
    if (text && count > 0)
        append(std::string_view(text, strnlen(text, static_cast<size_t>(count))));
}

GString::GString(std::string_view text)
{
    // Empty text keeps the representation null, so data() falls back to a static empty string and
    // view() to an empty view.
    if (!text.empty())
        m_rep = std::make_shared<std::string>(text);
}

GString::GString(int value)
    : GString(std::string_view(std::to_string(value)))
{
}

// A null representation gets a new empty string. One shared with another copy is copied first, so
// the change this object makes stays its own.
std::string& GString::mutableRep()
{
    if (!m_rep)
        m_rep = std::make_shared<std::string>();
    else if (m_rep.use_count() > 1)
        m_rep = std::make_shared<std::string>(*m_rep);
    return *m_rep;
}

GString& GString::append(std::string_view bytes)
{
    if (!bytes.empty())
        mutableRep().append(bytes);
    return *this;
}

GString GString::substring(int start, int count) const
{
    int size = length();
    // For example, "abcdef" with start -2 and count 5: start becomes 4 and the count is clipped to
    // 2, giving "ef".
    if (start < 0)
        start += size;
    if (start < 0 || start >= size || count <= 0)
        return GString();
    if (count > size - start)
        count = size - start;
    return GString(view().substr(start, count));
}

int GString::find(char byte, int start) const
{
    return find(std::string_view(&byte, 1), start);
}

int GString::find(std::string_view bytes, int start) const
{
    int size = length();
    if (start < 0)
        start += size;
    if (start < 0 || start >= size)
        return -1;
    // The search runs on the view from the adjusted start, and npos maps to -1.
    size_t at = view().find(bytes, start);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

void GString::setAt(int index, char byte)
{
    int size = length();
    if (index < 0)
        index += size;
    // Unlike the reading operator[], the index may equal the length, which appends.
    if (index < 0 || index > size)
        GTHROW("Illegal subscript in GString::operator[]");
    std::string& rep = mutableRep();
    // For example, on "abc", index 1 with a zero byte gives "a", and index -1 with 'x' gives
    // "abx".
    if (byte == '\0')
        rep.resize(index);
    else if (index == size)
        rep.push_back(byte);
    else
        rep[index] = byte;
}

GString GString::upper() const
{
    GString result = *this;
    // The copy shares this string's representation until mutableRep below unshares it. An empty
    // string returns before that, so it stays without a representation.
    if (isEmpty())
        return result;
    for (char& c : result.mutableRep()) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

GString GString::lower() const
{
    GString result = *this;
    if (isEmpty())
        return result;
    for (char& c : result.mutableRep()) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

void GString::removeWhitespace()
{
    auto isWhitespace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    // Checked first so that a string with no whitespace is never unshared or copied.
    if (view().find_first_of(" \t\n\v\f\r") == std::string_view::npos)
        return;
    std::string& rep = mutableRep();
    std::erase_if(rep, isWhitespace);
}

GString GString::format(const char* pattern, ...)
{
    va_list arguments;
    va_start(arguments, pattern);
    va_list again;
    // The first vsnprintf consumes the argument list, so the second pass needs its own copy.
    va_copy(again, arguments);
    int needed = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    GString result;
    // A zero result (empty output) or a negative one (an encoding error) leaves the result empty.
    // Otherwise the buffer has room for the text and the zero byte vsnprintf writes after it.
    if (needed > 0) {
        std::vector<char> buffer(static_cast<size_t>(needed) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), pattern, again);
        result = GString(std::string_view(buffer.data(), needed));
    }
    va_end(again);
    return result;
}

uint32_t GString::hash() const
{
    uint32_t h = 0;
    // For example, for "ab", 'a' gives 97, then 97 ^ ((97 << 6) ^ 98) gives 6211. Bits shifted
    // past 32 are dropped by the unsigned arithmetic.
    for (unsigned char c : view())
        h = h ^ ((h << 6) ^ c);
    return h;
}
