/*
 * Reads one JSON text into a JsonValue tree by recursive descent. readValue looks at the first
 * byte and hands off to the reader for objects, arrays, strings, words or numbers, and all of them
 * advance one shared offset, `m_at`. A failure returns false up through every caller, and the
 * first reason, with its byte offset, is kept for parseJson to pass out. Depth grows only where an
 * object or array opens, which bounds the recursion at kMaxJsonDepth. An object's members are kept
 * as parallel vectors of names and values.
 */
#include "json/JsonReader.h"

#include "json/Utf8.h"

#include <charconv>
#include <clocale>
#include <cstdlib>

// Our own strict reader rather than json-glib: that parser recurses once a
// level with no bound of its own, and accepts comments and single-quoted
// strings, so no count beside it can know how deep it goes; its strings also
// end at a NUL. Nor nlohmann-json: it refuses a whole text over one number
// past a double's range. Reading only what a JSON text is, with the depth
// bounded where it recurses, is a page of code.

namespace {

locale_t cLocale()
{
    // A single "C" locale is made on first use and kept, so strtod_l reads '.' as the decimal
    // point whatever the process locale is.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

class Reader {
public:
    explicit Reader(std::string_view text)
        : m_text(text)
    {
    }

    bool readText(JsonValue& out)
    {
        skipSpace();
        if (!readValue(out, 0))
            return false;
        skipSpace();
        // Only whitespace may follow the value: "1 2" fails with "text after the value at byte 2".
        return m_at == m_text.size() || fail("text after the value");
    }

    const std::string& error() const { return m_error; }

private:
    bool fail(const char* why)
    {
        // The first reason is kept with the offset where it was met, and later calls do not
        // replace it.
        if (m_error.empty())
            m_error = std::string(why) + " at byte " + std::to_string(m_at);
        return false;
    }

    bool atEnd() const { return m_at >= m_text.size(); }
    // Past the end, peek gives NUL, which no reader accepts, so a cut-off text fails at the point
    // where it ends.
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }

    void skipSpace()
    {
        while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    bool take(char c)
    {
        if (atEnd() || peek() != c)
            return false;
        ++m_at;
        return true;
    }

    bool readValue(JsonValue& out, int depth)
    {
        if (atEnd())
            return fail("no value");
        switch (peek()) {
        case '{':
        case '[':
            // The outermost bracket is read at depth 0, so 64 nested brackets are read and the
            // 65th fails.
            if (depth >= kMaxJsonDepth)
                return fail(("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels").c_str());
            return peek() == '{' ? readObject(out, depth + 1) : readArray(out, depth + 1);
        case '"':
            out.type = JsonValue::Type::String;
            return readString(out.text);
        case 't':
            out.type = JsonValue::Type::Boolean;
            out.boolean = true;
            // Only the word itself is matched; "truex" then fails further out, as text after the
            // value or as a missing separator.
            return readWord("true");
        case 'f':
            out.type = JsonValue::Type::Boolean;
            return readWord("false");
        case 'n':
            out.type = JsonValue::Type::Null;
            return readWord("null");
        default:
            return readNumber(out);
        }
    }

    bool readWord(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return fail("not a JSON value");
        m_at += word.size();
        return true;
    }

    bool readArray(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::Array;
        ++m_at;
        skipSpace();
        if (take(']'))
            return true;
        do {
            skipSpace();
            // Each item is built in place at the end of `items`. A failure leaves a partial tree,
            // which parseJson discards.
            if (!readValue(out.items.emplace_back(), depth))
                return false;
            skipSpace();
        } while (take(','));
        return take(']') || fail("expected ',' or ']'");
    }

    bool readObject(JsonValue& out, int depth)
    {
        out.type = JsonValue::Type::Object;
        ++m_at;
        skipSpace();
        if (take('}'))
            return true;
        do {
            skipSpace();
            // Member names have to be strings, so {a:1} fails here, and so does a trailing comma
            // as in {"a":1,}.
            if (peek() != '"')
                return fail("expected a member name");
            // Names and values are pushed in step, so names[i] belongs to items[i]; duplicate
            // names are all kept.
            if (!readString(out.names.emplace_back()))
                return false;
            skipSpace();
            if (!take(':'))
                return fail("expected ':'");
            skipSpace();
            if (!readValue(out.items.emplace_back(), depth))
                return false;
            skipSpace();
        } while (take(','));
        return take('}') || fail("expected ',' or '}'");
    }

    bool readNumber(JsonValue& out)
    {
        size_t start = m_at;
        take('-');
        // A leading zero stands alone: "01" reads as 0, and the 1 then fails as text after the
        // value.
        if (!take('0')) {
            if (!digits())
                return fail("not a JSON value");
        }
        // A dot or an exponent must be followed by digits, so "1." and "1e" both fail.
        if (take('.') && !digits())
            return fail("expected a digit");
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return fail("expected a digit");
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_at;
        out.type = JsonValue::Type::Number;
        // from_chars is given only the bytes already scanned as JSON number syntax.
        auto [end, error] = std::from_chars(first, last, out.number);
        // Past a double's range: an infinity or zero, as strtod gives it.
        if (error == std::errc::result_out_of_range)
            out.number = strtod_l(std::string(first, last).c_str(), nullptr, cLocale());
        return end == last || error == std::errc::result_out_of_range || fail("not a number");
    }

    bool digits()
    {
        size_t start = m_at;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }

    bool readString(std::string& out)
    {
        ++m_at;
        while (!atEnd()) {
            // Plain bytes are copied in one append. The loop stops only at a quote, a backslash, a
            // control byte, or a byte that starts no well-formed UTF-8 sequence.
            size_t run = plainRun();
            out.append(m_text.substr(m_at, run));
            m_at += run;
            if (atEnd())
                break;
            unsigned char c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20)
                return fail("a control character in a string");
            // Here plainRun has stopped on a byte that is not a quote, backslash or control byte,
            // so that byte starts no well-formed UTF-8 sequence.
            if (c != '\\')
                return fail("a string that is not UTF-8");
            if (!readEscape(out))
                return false;
        }
        return fail("a string without its end");
    }

    // How many bytes from here stand for themselves in a string: UTF-8 with
    // no quote, backslash or control character. Taken as one run, as most
    // of a line is.
    size_t plainRun() const
    {
        size_t at = m_at;
        while (at < m_text.size()) {
            unsigned char c = static_cast<unsigned char>(m_text[at]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            // Each multi-byte sequence is checked whole, so overlong forms, surrogates and cut
            // sequences end the run, and the string then fails.
            size_t length = c < 0x80 ? 1 : utf8SequenceLength(m_text, at);
            if (length == 0)
                break;
            at += length;
        }
        return at - m_at;
    }

    bool readEscape(std::string& out)
    {
        ++m_at;
        static constexpr std::string_view kEscaped = "\"\\/bfnrt";
        // kMeaning[i] is the byte that kEscaped[i] stands for, so the position found in one table
        // picks the byte to write from the other.
        static constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
        size_t simple = atEnd() ? std::string_view::npos : kEscaped.find(peek());
        if (simple != std::string_view::npos) {
            out += kMeaning[simple];
            ++m_at;
            return true;
        }
        if (!take('u'))
            return fail("an unknown escape");
        std::optional<unsigned> unit = hexUnit();
        if (!unit)
            return fail("expected four hex digits");
        unsigned codePoint = *unit;
        if (codePoint >= 0xdc00 && codePoint <= 0xdfff)
            return fail("a lone surrogate");
        if (codePoint >= 0xd800 && codePoint <= 0xdbff) {
            std::optional<unsigned> low = take('\\') && take('u') ? hexUnit() : std::nullopt;
            if (!low || *low < 0xdc00 || *low > 0xdfff)
                return fail("a lone surrogate");
            codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (*low - 0xdc00);
        }
        appendUtf8(out, codePoint);
        return true;
    }

    std::optional<unsigned> hexUnit()
    {
        // Fewer than four bytes left means there is no escape. m_at never passes the text's size,
        // so this subtraction cannot wrap.
        if (m_text.size() - m_at < 4)
            return std::nullopt;
        unsigned value = 0;
        auto [end, error] = std::from_chars(m_text.data() + m_at, m_text.data() + m_at + 4, value, 16);
        // All four bytes must be hex digits: from_chars stops early on "12g4", and the end check
        // refuses it.
        if (error != std::errc() || end != m_text.data() + m_at + 4)
            return std::nullopt;
        m_at += 4;
        return value;
    }

    static void appendUtf8(std::string& out, unsigned codePoint)
    {
        // The code point is encoded in one to four bytes according to its range; for example,
        // U+00E9 gives 0xc3 0xa9.
        if (codePoint < 0x80) {
            out += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            out += static_cast<char>(0xc0 | (codePoint >> 6));
            out += static_cast<char>(0x80 | (codePoint & 0x3f));
        } else if (codePoint < 0x10000) {
            out += static_cast<char>(0xe0 | (codePoint >> 12));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (codePoint & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (codePoint >> 18));
            out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (codePoint & 0x3f));
        }
    }

    std::string_view m_text;
    size_t m_at { 0 };
    std::string m_error;
};

}

const JsonValue* JsonValue::member(std::string_view name) const
{
    if (type != Type::Object)
        return nullptr;
    // A name given twice means its last value, as JavaScript reads it.
    for (size_t i = names.size(); i-- > 0;) {
        if (names[i] == name)
            return &items[i];
    }
    return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view text, std::string& error)
{
    Reader reader(text);
    // The value is built in place and returned only on success. On failure the partial tree is
    // dropped and `error` is set.
    std::optional<JsonValue> value(std::in_place);
    if (reader.readText(*value))
        return value;
    error = reader.error();
    return std::nullopt;
}
