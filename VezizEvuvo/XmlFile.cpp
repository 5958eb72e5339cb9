#include "VezizEvuvo/XmlFile.h"

#include "VezizEvuvo/GException.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::string escapedAttributeValue(std::string_view value)
{
    std::string result;
    result.reserve(value.size());
    for (char c : value) {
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

XmlFile::XmlFile(const GString& fileName)
    : m_fileName(fileName)
{
    if (fileName.isEmpty())
        GTHROW("Empty file name");
    m_stream = std::fopen(fileName.data(), "wb");
    if (!m_stream)
        GTHROW("Could not open file for writing, File could be locked by other program");
    write("<?xml version=\"1.0\"?>\r\n");
}

XmlFile::~XmlFile()
{
    close();
}

bool XmlFile::close()
{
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
    if (name.isEmpty())
        return;
    m_name = name;
    writeIndent();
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
