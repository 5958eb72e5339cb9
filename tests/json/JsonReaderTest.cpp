/*
 * Tests parseJson: member order, exact decoding of escapes, NUL and surrogate pairs, numbers past
 * a double's range becoming infinity or zero, and the refusal of anything strict JSON forbids,
 * including nesting past kMaxJsonDepth however it is dressed.
 */
#include "json/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Concatenates text `times` times; zero gives an empty string.
std::string repeated(const std::string& text, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += text;
    return out;
}

}

TEST(JsonReader, ReadsValuesInOrder)
{
    std::string error;
    std::optional<JsonValue> value = parseJson(R"({"url":"http://a.example/\u00fc","match":-1,"cp":null,"agrees":true,"list":[1,"two"]})", error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->names, (std::vector<std::string> { "url", "match", "cp", "agrees", "list" }));
    EXPECT_EQ(value->member("url")->text, "http://a.example/\xc3\xbc");
    EXPECT_EQ(value->member("match")->number, -1);
    EXPECT_EQ(value->member("cp")->type, JsonValue::Type::Null);
    EXPECT_TRUE(value->member("agrees")->boolean);
    ASSERT_EQ(value->member("list")->items.size(), 2u);
    EXPECT_EQ(value->member("list")->items[1].text, "two");
    EXPECT_EQ(value->member("absent"), nullptr);
    EXPECT_EQ(value->member("list")->member("url"), nullptr);
}

// What json-glib lost or misread: a NUL inside a string, numbers past a
// double's range, a pair of surrogates.
TEST(JsonReader, KeepsWhatTheTextSays)
{
    std::string error;
    std::optional<JsonValue> value = parseJson(R"(["a\u0000b", 1e309, -1e400, 1e-400, "\ud83d\ude00", "\/\b", "xü\ty\"z"])", error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(value->items[0].text, std::string("a\0b", 3));
    EXPECT_EQ(value->items[1].number, HUGE_VAL);
    EXPECT_EQ(value->items[2].number, -HUGE_VAL);
    EXPECT_EQ(value->items[3].number, 0);
    // The pair of surrogate escapes must join into one four-byte UTF-8 character, not two
    // separately encoded halves.
    EXPECT_EQ(value->items[4].text, "\xf0\x9f\x98\x80");
    EXPECT_EQ(value->items[5].text, "/\b");
    EXPECT_EQ(value->items[6].text, "x\xc3\xbc\ty\"z");
}

// A hostile line of brackets is refused where the reader recurses, however
// it is dressed (comments and single quotes are no JSON); brackets inside
// strings are text.
TEST(JsonReader, RefusesWhatIsNotJsonOrNestsTooDeep)
{
    // One bracket past kMaxJsonDepth is refused, while exactly kMaxJsonDepth parses.
    const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    const std::string atLimit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    // Besides depth, the cases refuse single quotes, comments, a leading zero, a lone surrogate
    // escape, invalid or cut UTF-8 and a raw tab in a string; the long ones bury deep brackets
    // behind a single-quoted string or comments, which must still be refused.
    struct Case {
        std::string text;
        bool parses;
    } cases[] = {
        { "{\"url\":", false },
        { "Verdict: matched", false },
        { "", false },
        { "{\"a\":1} trailing", false },
        { deep, false },
        { std::string(200000, '['), false },
        { atLimit, true },
        { "{\"text\":\"" + std::string(200, '[') + "\\\"[\"}", true },
        { "['\"'," + std::string(100000, '[') + std::string(100000, ']') + "]", false },
        { repeated("/*]*/[", 100000) + std::string(100000, ']'), false },
        { "['a']", false },
        { "[1] /* note */", false },
        { "[01]", false },
        { "[\"\\ud800\"]", false },
        { "[\"\xff\"]", false },
        { "[\"plain \xc3\xbc then \xed\xa0\x80\"]", false },
        { "[\"plain then a cut \xe2\x82\"]", false },
        { "[\"a\tb\"]", false },
    };
    for (const Case& c : cases) {
        std::string error;
        // A failure must fill error and a success must leave it empty.
        std::optional<JsonValue> value = parseJson(c.text, error);
        EXPECT_EQ(value.has_value(), c.parses) << c.text.substr(0, 60);
        EXPECT_EQ(error.empty(), c.parses) << c.text.substr(0, 60);
    }
}
