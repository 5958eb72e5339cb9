/*
 * Checks the XML writer and its round trip through the reader. An XmlFile opened on a path starts
 * the file with an XML declaration, and XmlTag objects created on it write an element on open and
 * its end when their scope closes, so nested C++ scopes give nested elements. Flags on each tag
 * choose a self-closing form, line breaks and indentation; expected outputs show CRLF endings and
 * two spaces per depth level. XmlFile::carriable rewrites bytes XML cannot hold as %XX, and
 * reading the file back with XmlNode confirms each value survives. Failures arrive as GException
 * with fixed cause strings.
 */
#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// With both flags a tag is indented by its depth and ends in CRLF; without them, as for CACHEENTRY
// below, it starts at column zero with no line break.
constexpr int kLine = XmlTag::Newline | XmlTag::Indent;

}

TEST(XmlFile, OutputForm)
{
    TemporaryDirectory directory;
    std::string path = directory.file("out.xml");
    {
        XmlFile file(GString(path.c_str()));
        XmlTag root(file, kLine);
        root.open("ROOT");
        {
            XmlTag item(file, XmlTag::Empty | kLine);
            GList<GString> names, values;
            names.append("KEY");
            values.append("1");
            item.open("ITEM", names, values);
        }
    }
    // ROOT sits at depth one with two spaces and ITEM at depth two with four; an opening tag keeps
    // a space before '>' even without attributes.
    EXPECT_EQ(readWholeFile(path), "<?xml version=\"1.0\"?>\r\n"
                                   "  <ROOT >\r\n"
                                   "    <ITEM KEY=\"1\" />\r\n"
                                   "  </ROOT>\r\n");
}

TEST(XmlFile, AttributeListsAndMaps)
{
    TemporaryDirectory directory;
    std::string path = directory.file("out.xml");
    {
        XmlFile file(GString(path.c_str()));
        XmlTag root(file, kLine);
        root.open("ROOT");
        {
            // Two names and one value: the name without a value is written bare, as "B".
            XmlTag bare(file, XmlTag::Empty | kLine);
            GList<GString> names, values;
            names.append("A");
            names.append("B");
            values.append("1");
            bare.open("E", names, values);
        }
        {
            // Attributes come out in the order GStringMap yields them, here FILENAME, EXPIRY, URL,
            // not the order they were set.
            XmlTag mapped(file, XmlTag::Empty);
            GStringMap attributes;
            attributes["URL"] = "u";
            attributes["EXPIRY"] = "e";
            attributes["FILENAME"] = "f";
            mapped.open("CACHEENTRY", attributes);
        }
        // Opening with an empty name writes nothing, neither at open nor at scope end, as the
        // expected text shows.
        XmlTag unnamed(file, kLine);
        unnamed.open(GString());
    }
    EXPECT_EQ(readWholeFile(path), "<?xml version=\"1.0\"?>\r\n"
                                   "  <ROOT >\r\n"
                                   "    <E A=\"1\" B />\r\n"
                                   "<CACHEENTRY FILENAME=\"f\" EXPIRY=\"e\" URL=\"u\" />"
                                   "  </ROOT>\r\n");
}

TEST(XmlFile, EscapedValuesReadBackUnchanged)
{
    TemporaryDirectory directory;
    std::string path = directory.file("out.xml");
    // The value holds each character XML must escape in an attribute plus a multi-byte sequence,
    // to show that escaping round-trips.
    GString value("a&b \"quoted\" <tag> 'single' \xc3\xa9");
    {
        XmlFile file(GString(path.c_str()));
        XmlTag tag(file, XmlTag::Empty | kLine);
        GStringMap attributes;
        attributes["V"] = value;
        tag.open("R", attributes);
    }
    XmlNode::Pointer root = XmlNode::parseFile(GString(path.c_str()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->attribute("V"), value);
}

// Bytes XML 1.0 cannot carry come out as %XX, so the file always reads
// back; everything it can carry reads back unchanged.
TEST(XmlFile, EveryValueReadsBack)
{
    // value is what is written; readBack is what carriable returns and what the reader must give
    // back.
    struct Case {
        std::string value;
        std::string readBack;
    } cases[] = {
        { "http://a.example/w3c/\xff\xferefs.xml", "http://a.example/w3c/%FF%FErefs.xml" },
        { "esc\x1b[31m bell\x07 nul-free\x01", "esc%1B[31m bell%07 nul-free%01" },
        { "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f" },
        { "overlong \xc0\xaf, surrogate \xed\xa0\x80, cut \xe2\x82", "overlong %C0%AF, surrogate %ED%A0%80, cut %E2%82" },
        { "past U+10FFFF \xf4\x90\x80\x80, non-characters \xef\xbf\xbe\xef\xbf\xbf", "past U+10FFFF %F4%90%80%80, non-characters %EF%BF%BE%EF%BF%BF" },
        { "already %FF & <escaped>", "already %FF & <escaped>" },
    };
    // XML carries these as they are; written raw, as the rule sets' dates
    // have always been.
    EXPECT_EQ(XmlFile::carriable("tab\tline\nreturn\r end"), GString("tab\tline\nreturn\r end"));
    // Every case rewrites the same path; the inner scope closes the file before it is parsed.
    TemporaryDirectory directory;
    std::string path = directory.file("out.xml");
    for (const Case& test : cases) {
        // Bytes that cannot be carried become uppercase %XX, one per byte, including each byte of
        // the sequences labelled overlong, surrogate, cut, past U+10FFFF and non-characters. A '%'
        // already in the text is left as is.
        EXPECT_EQ(XmlFile::carriable(test.value), GString(test.readBack)) << test.value;
        {
            XmlFile file(GString(path.c_str()));
            XmlTag tag(file, XmlTag::Empty | kLine);
            GStringMap attributes;
            attributes["V"] = GString(test.value);
            tag.open("R", attributes);
        }
        XmlNode::Pointer root;
        // Parsing must not throw for any value, which is what the %XX rewriting ensures.
        EXPECT_NO_THROW(root = XmlNode::parseFile(GString(path.c_str()))) << test.value;
        ASSERT_TRUE(root) << test.value;
        EXPECT_EQ(root->attribute("V"), GString(test.readBack)) << test.value;
    }
}

TEST(XmlFile, Errors)
{
    TemporaryDirectory directory;
    try {
        // Braces, because "XmlFile file(GString());" would declare a function rather than
        // construct an object.
        XmlFile file { GString() };
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Empty file name");
    }
    try {
        // The parent directory does not exist, so opening for writing fails.
        XmlFile file(GString(directory.file("missing/out.xml").c_str()));
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Could not open file for writing, File could be locked by other program");
    }

    std::string path = directory.file("twice.xml");
    {
        XmlFile file(GString(path.c_str()));
        XmlTag tag(file, kLine);
        tag.open("R");
        try {
            // A second open on the same tag throws and writes nothing: depth stays 1 and the file
            // still closes R once.
            tag.open("S");
            FAIL();
        } catch (const GException& exception) {
            EXPECT_STREQ(exception.cause(), "Node name already set");
        }
        EXPECT_EQ(file.depth(), 1);
    }
    EXPECT_EQ(readWholeFile(path), "<?xml version=\"1.0\"?>\r\n  <R >\r\n  </R>\r\n");
}
