#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GString.h"

#include <gtest/gtest.h>

#include <string>

TEST(GString, EmptyAndAbsentAreTheSameValue)
{
    GString absent(static_cast<const char*>(nullptr));
    GString empty("");
    EXPECT_EQ(absent, empty);
    EXPECT_EQ(absent, GString());
    EXPECT_STREQ(absent.data(), "");
    EXPECT_EQ(GString("abc", 0), GString());
}

TEST(GString, ConstructionFromCountStopsAtZeroByte)
{
    EXPECT_EQ(GString("ab\0cd", 5), GString("ab"));
    EXPECT_EQ(GString("abcdef", 3), GString("abc"));
    EXPECT_EQ(GString(-42), GString("-42"));
}

TEST(GString, Substring)
{
    struct Case {
        int start, count;
        const char* expected;
    } cases[] = {
        { -3, 10, "def" }, { 10, 2, "" }, { 0, 2, "ab" }, { 4, 100, "ef" }, { -10, 2, "" },
        { 6, 1, "" }, { 5, 1, "f" }, { 2, 0, "" }, { 2, -1, "" }, { -1, 1, "f" },
    };
    GString text("abcdef");
    for (const Case& c : cases)
        EXPECT_EQ(text.substring(c.start, c.count), GString(c.expected)) << c.start << "," << c.count;
}

TEST(GString, Find)
{
    GString text("a.b.c");
    EXPECT_EQ(GString("a.b").find('.', -1), -1);
    EXPECT_EQ(GString("a.b").find('.', 0), 1);
    EXPECT_EQ(text.find('.', 2), 3);
    EXPECT_EQ(text.find('.', -2), 3);
    EXPECT_EQ(text.find('.', 5), -1);
    EXPECT_EQ(text.find('.', -6), -1);
    EXPECT_EQ(text.find("b.c", 0), 2);
    EXPECT_EQ(text.find("x", 0), -1);
    EXPECT_EQ(GString().find('a', 0), -1);
}

TEST(GString, SetAtAppendsCutsAndRejectsOutsideIndices)
{
    GString text("abc");
    text.setAt(3, 'd');
    EXPECT_EQ(text, GString("abcd"));
    text.setAt(-1, 'X');
    EXPECT_EQ(text, GString("abcX"));
    text.setAt(2, '\0');
    EXPECT_EQ(text, GString("ab"));
    EXPECT_EQ(text.length(), 2);
    try {
        text.setAt(3, 'z');
        FAIL() << "no exception";
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "Illegal subscript in GString::operator[]");
    }
    EXPECT_THROW(text.setAt(-3, 'z'), GException);
    GString empty;
    empty.setAt(0, 'q');
    EXPECT_EQ(empty, GString("q"));
}

TEST(GString, CopiesAreIndependentAfterAChange)
{
    GString original("shared");
    GString copy = original;
    copy += "!";
    copy.setAt(0, 'S');
    EXPECT_EQ(original, GString("shared"));
    EXPECT_EQ(copy, GString("Shared!"));
    GString other = original;
    other.removeWhitespace();
    EXPECT_EQ(other.data(), original.data()) << "nothing removed, so the bytes stay shared";
}

TEST(GString, UpperAndWhitespace)
{
    EXPECT_EQ(GString("p3p:Policy-ref \xc3\xa9z").upper(), GString("P3P:POLICY-REF \xc3\xa9Z"));
    EXPECT_EQ(GString("P3P:Policy-REF \xc3\x89Z").lower(), GString("p3p:policy-ref \xc3\x89z"));
    GString text(" a\tb\nc\vd\fe\rf ");
    text.removeWhitespace();
    EXPECT_EQ(text, GString("abcdef"));
}

TEST(GString, ComparisonIsBytewiseOnUnsignedBytes)
{
    EXPECT_LT(GString("a"), GString("\xe9"));
    EXPECT_LT(GString("B"), GString("a"));
    EXPECT_NE(GString("Url"), GString("URL"));
    EXPECT_LT(GString("ab"), GString("abc"));
}

TEST(GString, FormatIsNeverTruncated)
{
    EXPECT_EQ(GString::format("%s=%d", "count", 7), GString("count=7"));
    std::string big(100000, 'x');
    EXPECT_EQ(GString::format("<%s>", big.c_str()).length(), 100002);
}

TEST(GString, Hash)
{
    EXPECT_EQ(GString().hash(), 0u);
    EXPECT_EQ(GString("NAME").hash() % 17, 3u);
    EXPECT_EQ(GString("URL").hash() % 17, 4u);
    EXPECT_EQ(GString("EXPIRY").hash() % 17, 0u);
    EXPECT_EQ(GString("FILENAME").hash() % 17, 12u);
    // Bytes count as unsigned.
    EXPECT_EQ(GString("\xff").hash(), 0xffu);
}
