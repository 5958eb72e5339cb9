/*
 * Writes XML files: XmlFile owns the output stream, the declaration and a nesting depth shared by
 * its tags, and each XmlTag writes its start tag in open() and its end tag in its destructor.
 * Every open() overload turns its attributes into name and value-pointer pairs for writeStartTag,
 * which passes each value through carriable and then escapes it. Write and close failures only set
 * a flag that close() reports. Tags must be destroyed in reverse order of creation, because each
 * one raises the depth on creation and lowers it on destruction.
 */
#include "VezizEvuvo/XmlFile.h"

#include "VezizEvuvo/GException.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The length of the character at the start of `text` when it is valid UTF-8
// that XML can carry; 0 otherwise.
size_t carriedLength(std::string_view text)
{
    // The byte at index 0 is read unchecked, so callers pass non-empty text; index 1 and beyond
    // are read only after the size test below.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80)
        return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form of U+0000, so a second byte below A0 is refused; for
        // ED, a second byte above 9F would encode a surrogate such as U+D800.
        low = lead == 0xE0 ? 0xA0 : low;   // no overlong forms
        high = lead == 0xED ? 0x9F : high; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size test comes first so a truncated sequence, such as a lone C3 at the end, is never
    // read past its end and returns 0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    // EF BF BE and EF BF BF are U+FFFE and U+FFFF.
    if (lead == 0xEF && byte(1) == 0xBF && byte(2) >= 0xBE)
        return 0; // U+FFFE and U+FFFF
    return length;
}

// The value goes through carriable first, so "%XX" escapes end up as literal text; then a"b
// becomes a&quot;b.
std::string escapedAttributeValue(std::string_view value)
{
    GString carried = XmlFile::carriable(value);
    std::string result;
    result.reserve(carried.length());
    for (char c : carried.view()) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '"': result += "&quot;"; break;
        default: result += c;
        }
    }
    return result;
}

}

GString XmlFile::carriable(std::string_view value)
{
    // Most values, URLs above all, are plain ASCII and carried as they are.
    if (std::all_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x80 && (c >= 0x20 || c == '\t' || c == '\n' || c == '\r'); }))
        return GString(value);
    std::string result;
    result.reserve(value.size());
    while (!value.empty()) {
        size_t length = carriedLength(value);
        if (length) {
            result.append(value.substr(0, length));
            value.remove_prefix(length);
            continue;
        }
        // Four bytes hold "%XX" and its terminator; byte 0x01 becomes "%01".
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(value.front()));
        result += escape;
        value.remove_prefix(1);
    }
    return GString(result);
}

XmlFile::XmlFile(const GString& fileName)
    : m_fileName(fileName)
{
    if (fileName.isEmpty())
        GTHROW("Empty file name");
    m_stream = std::fopen(fileName.data(), "wb");
    if (!m_stream)
        GTHROW_KIND(IO, "Could not open file for writing, File could be locked by other program");
    // Indentation starts from a depth of 0 here, because no tag exists yet.
    write("<?xml version=\"1.0\"?>\r\n");
}

XmlFile::~XmlFile()
{
    close();
}

bool XmlFile::close()
{
    // The exchange nulls the stream, so a later call, such as the one in the destructor, just
    // returns the flag, and any later write does nothing.
    if (m_stream && std::fclose(std::exchange(m_stream, nullptr)) != 0)
        m_failed = true;
    return !m_failed;
}

void XmlFile::write(std::string_view bytes)
{
    if (m_stream && std::fwrite(bytes.data(), 1, bytes.size(), m_stream) != bytes.size())
        m_failed = true;
}

XmlTag::XmlTag(XmlFile& file, int flags)
    : m_file(file)
    , m_empty(flags & Empty)
    , m_newline(flags & Newline)
    , m_indent(flags & Indent)
{
    // A root tag therefore writes at depth 1, with two spaces of indentation when Indent is set.
    ++m_file.m_depth;
}

XmlTag::~XmlTag()
{
    if (!m_empty && !m_name.isEmpty()) {
        writeIndent();
        m_file.write("</");
        m_file.write(m_name.view());
        m_file.write(m_newline ? ">\r\n" : ">");
    }
    // The end tag above is written before the depth drops, so it lines up with its start tag.
    --m_file.m_depth;
}

void XmlTag::writeIndent()
{
    if (!m_indent)
        return;
    for (int i = 0; i < m_file.m_depth; ++i)
        m_file.write("  ");
}

template<class Attributes>
void XmlTag::writeStartTag(const GString& name, const Attributes& attributes)
{
    if (!m_name.isEmpty())
        GTHROW("Node name already set");
    // An empty name leaves m_name empty, so the destructor writes nothing and open() may be called
    // again.
    if (name.isEmpty())
        return;
    m_name = name;
    writeIndent();
    // For name A with x="1" and a bare y on a non-empty tag, this builds <A x="1" y >.
    std::string tag = "<" + name.toStdString() + " ";
    for (const auto& [attributeName, value] : attributes) {
        tag += attributeName.view();
        if (value)
            tag += "=\"" + escapedAttributeValue(value->view()) + "\"";
        tag += ' ';
    }
    tag += m_empty ? "/>" : ">";
    if (m_newline)
        tag += "\r\n";
    m_file.write(tag);
}

void XmlTag::open(const GString& name)
{
    writeStartTag(name, std::vector<std::pair<GString, const GString*>>());
}

void XmlTag::open(const GString& name, const GList<GString>& names, const GList<GString>& values)
{
    std::vector<std::pair<GString, const GString*>> attributes;
    auto value = values.begin();
    for (const GString& attributeName : names) {
        // When there are fewer values than names, the trailing names get null and are written
        // bare; extra values are ignored.
        attributes.emplace_back(attributeName, value != values.end() ? &*value++ : nullptr);
    }
    writeStartTag(name, attributes);
}

void XmlTag::open(const GString& name, const GStringMap& attributes)
{
    std::vector<std::pair<GString, const GString*>> pairs;
    for (const auto& node : attributes)
        pairs.emplace_back(node.key, &node.value);
    writeStartTag(name, pairs);
}
