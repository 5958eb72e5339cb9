#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GString.h"

#include <cstdio>

// The one XML writer. Every file it writes has the same form: the declaration
// "<?xml version="1.0"?>", CR LF line ends, two spaces of indentation per
// depth (the root already at depth 1), a space before every closing bracket,
// attribute values with "&", "<" and '"' escaped, tab, line feed and carriage
// return as character references, and every byte XML cannot carry as "%XX"
// (see carriable), and nothing but tags. So every file it writes reads back.
//
// Create the file, then one XmlTag per element in nested scopes; end tags come
// out as the scopes close. One thread at a time; output errors are ignored.
class XmlFile {
public:
    // Opens the file for writing (replacing it) and writes the declaration.
    // Raises "Empty file name" or "Could not open file for writing, File
    // could be locked by other program".
    explicit XmlFile(const GString& fileName);
    ~XmlFile();
    XmlFile(const XmlFile&) = delete;
    XmlFile& operator=(const XmlFile&) = delete;

    // `value` with every byte that an XML 1.0 document cannot carry written as
    // "%XX": C0 controls other than tab, line feed and carriage return, bytes
    // that are not part of valid UTF-8, and U+FFFE and U+FFFF. A URL keeps
    // its meaning; values written by this writer go through it.
    static GString carriable(std::string_view value);

    int depth() const { return m_depth; }
    // True when every byte written so far reached the file and it was closed
    // without error; for callers that must not keep a half-written file.
    bool close();

private:
    friend class XmlTag;
    void write(std::string_view bytes);

    GString m_fileName;
    FILE* m_stream { nullptr };
    int m_depth { 0 };
    bool m_failed { false };
};

// One element written to an XmlFile. Creating it deepens the file's depth;
// open() writes the start tag; destroying it writes the end tag (unless the
// tag is empty or was never opened with a name) and restores the depth.
class XmlTag {
public:
    enum Flags { Empty = 1, Newline = 2, Indent = 4 };

    XmlTag(XmlFile& file, int flags);
    ~XmlTag();
    XmlTag(const XmlTag&) = delete;
    XmlTag& operator=(const XmlTag&) = delete;

    // Raise "Node name already set" when the tag was already opened. An empty
    // name writes nothing.
    void open(const GString& name);
    // Attribute pairs from two lists; names without a value are written bare.
    void open(const GString& name, const GList<GString>& names, const GList<GString>& values);
    // Attributes in the map's iteration order.
    void open(const GString& name, const GStringMap& attributes);

private:
    void writeIndent();
    template<class Attributes>
    void writeStartTag(const GString& name, const Attributes& attributes);

    XmlFile& m_file;
    GString m_name;
    bool m_empty;
    bool m_newline;
    bool m_indent;
};
