/*
 * Tests parseJson: members come back with their names in document order, member() gives null for
 * absent names or non-objects, and input that is not exactly one JSON value, or nests deeper than
 * kMaxJsonDepth, is refused with an error message.
 */
#include "hosts/common/JsonReader.h"

#include <gtest/gtest.h>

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
    // member() on an array gives null rather than failing.
    EXPECT_EQ(value->member("list")->member("url"), nullptr);
}

// A hostile line of brackets is refused before the parser recurses into it;
// brackets inside strings are text.
TEST(JsonReader, RefusesWhatIsNotJsonOrNestsTooDeep)
{
    // One bracket past kMaxJsonDepth is refused, while exactly kMaxJsonDepth parses; 200000 open
    // brackets must be refused without the parser running out of stack.
    const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    const std::string atLimit = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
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
    };
    for (const Case& c : cases) {
        std::string error;
        // Every failure must fill error and every success must leave it empty, so both are
        // checked.
        std::optional<JsonValue> value = parseJson(c.text, error);
        EXPECT_EQ(value.has_value(), c.parses) << c.text.substr(0, 60);
        EXPECT_EQ(error.empty(), c.parses) << c.text.substr(0, 60);
    }
}
