/*
 * Checks that JsonWriter escapes quotes, backslashes and control characters, keeps valid UTF-8
 * unchanged, and replaces each byte of an ill-formed sequence with U+FFFD.
 */
#include "json/Json.h"

#include <gtest/gtest.h>

TEST(JsonWriter, StringsAreValidUtf8)
{
    // An overlong pair gives two replacements, the surrogate's three bytes give three and the four
    // bytes past U+10FFFF give four.
    const std::string fffd = "\xef\xbf\xbd";
    struct Case {
        std::string text;
        std::string json;
    } cases[] = {
        { "plain \"quoted\" back\\slash", "\"plain \\\"quoted\\\" back\\\\slash\"" },
        { "line\nfeed\x01", "\"line\\nfeed\\u0001\"" },
        { "b\xc3\xbc" "cher \xe2\x82\xac \xf0\x9f\x98\x80", "\"b\xc3\xbc" "cher \xe2\x82\xac \xf0\x9f\x98\x80\"" },
        { "/w3c/\xff.xml", "\"/w3c/" + fffd + ".xml\"" },
        { "cut \xc3", "\"cut " + fffd + "\"" },
        { "\xc3x", "\"" + fffd + "x\"" },
        { "overlong \xc0\xaf", "\"overlong " + fffd + fffd + "\"" },
        { "surrogate \xed\xa0\x80", "\"surrogate " + fffd + fffd + fffd + "\"" },
        { "past U+10FFFF \xf4\x90\x80\x80", "\"past U+10FFFF " + fffd + fffd + fffd + fffd + "\"" },
        { "stray \x80", "\"stray " + fffd + "\"" },
    };
    for (const Case& c : cases) {
        // A fresh writer for each case, so text() holds only that one string value.
        JsonWriter writer;
        writer.value(std::string_view(c.text));
        EXPECT_EQ(writer.text(), c.json) << c.text;
    }
}
