/*
 * Checks CheckLine's JSON line format. A line with every field set must write its keys in a fixed
 * order and read back to the same text, and a failed line must carry only url and error. Lines
 * that lack keys or hold values of the wrong type must still read, while text that is not a check
 * line must be refused with a reason. everyKey and kEveryKey are the same line as fields and as
 * exact text, so any change in a key's name, order or encoding fails the test.
 */
#include "survey/CheckLine.h"

#include <gtest/gtest.h>

namespace {

// Every field is given a value other than its default, so that a dropped key shows in the text.
CheckLine everyKey()
{
    CheckLine line;
    line.url = "http://a.example/";
    line.location = "http://www.a.example/";
    line.verdict = "unmatched";
    line.indicator = "UnMatchedCookie";
    line.tooltip = "t\r\nu";
    line.policy = "http://a.example/w3c/p.xml#p";
    line.match = 1;
    line.mismatches = { "m1", "m2" };
    line.sound = 231;
    line.embedded = { { "http://c.example/i.png", "image", "", -1 } };
    line.truncated = "items";
    // Discovery::LinkElement is written as "discoveredBy":"link element".
    line.discovery = Discovery::LinkElement;
    line.elapsedMs = 1234;
    line.unanswered = { { "http://c.example/w3c/p3p.xml", "timed out" } };
    line.cookies = { { "id", "a.example", "/", true, "http://a.example/w3c/p.xml#c", true, false, "delete" } };
    line.cookieBlocked = true;
    // The five parts map in order to the "cp" keys tokens, errors, agrees, missing and extra.
    line.compactPolicy = CheckLine::CompactPolicyResult { { "CUR", "bad" }, { { "invalid-token", "bad" } }, false, { "ADM" }, { "CUR" } };
    return line;
}

// The literal is split over several raw strings. The tooltip's CR LF appears as the JSON escape
// \r\n, and "cp" comes last.
const char* const kEveryKey = R"({"url":"http://a.example/","location":"http://www.a.example/","verdict":"unmatched","indicator":"UnMatchedCookie",)"
                              R"("tooltip":"t\r\nu","policy":"http://a.example/w3c/p.xml#p","match":1,"mismatches":["m1","m2"],"sound":231,)"
                              R"("embedded":[{"url":"http://c.example/i.png","type":"image","policy":"","match":-1}],"truncated":"items",)"
                              R"("discoveredBy":"link element","elapsedMs":1234,"unanswered":[{"url":"http://c.example/w3c/p3p.xml","cause":"timed out"}],)"
                              R"("cookies":[{"name":"id","domain":"a.example","path":"/","fromThisSite":true,"policy":"http://a.example/w3c/p.xml#c",)"
                              R"("blocked":true,"pending":false,"action":"delete"}],"cookieBlocked":true,)"
                              R"("cp":{"tokens":["CUR","bad"],"errors":[{"class":"invalid-token","token":"bad"}],"agrees":false,"missing":["ADM"],"extra":["CUR"]}})";

}

// The keys in their order, and every value read back as written.
TEST(CheckLine, WritesAndReadsEveryKey)
{
    EXPECT_EQ(everyKey().json(), kEveryKey);
    std::string why;
    // read returns an empty optional on failure and puts the reason in why.
    std::optional<CheckLine> read = CheckLine::read(kEveryKey, why);
    ASSERT_TRUE(read) << why;
    // Reading and writing again must reproduce the input byte for byte.
    EXPECT_EQ(read->json(), kEveryKey);
    EXPECT_EQ(read->discovery, Discovery::LinkElement);
    EXPECT_FALSE(read->error);

    // failed gives a line that has only the url and error keys.
    CheckLine failed = CheckLine::failed("http://b.example/", "cannot load http://b.example/: refused");
    EXPECT_EQ(failed.json(), R"({"url":"http://b.example/","error":"cannot load http://b.example/: refused"})");
    read = CheckLine::read(failed.json(), why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->error, "cannot load http://b.example/: refused");
}

// Lines of earlier versions lack keys, which read as not recorded; values
// of another type read as absent; what is no line says why.
TEST(CheckLine, ReadsWhatALineLacks)
{
    std::string why;
    // This line has no cp, discoveredBy or elapsedMs key, and its match is a string and its
    // truncated is null. Each of these reads as not recorded.
    std::optional<CheckLine> old = CheckLine::read(R"({"url":"http://a.example/","verdict":"matched","policy":"p","match":"0","truncated":null})", why);
    ASSERT_TRUE(old) << why;
    EXPECT_FALSE(old->compactPolicyRecorded);
    EXPECT_FALSE(old->discovery);
    EXPECT_FALSE(old->elapsedMs);
    EXPECT_FALSE(old->match);
    EXPECT_FALSE(old->truncated);

    std::optional<CheckLine> line = CheckLine::read(
        R"({"url":"http://a.example/","match":-0.5,"mismatches":[1,"m"],"discoveredBy":"","elapsedMs":1e300,"cp":{"agrees":null},"error":7})", why);
    ASSERT_TRUE(line) << why;
    EXPECT_EQ(line->match, -1);
    EXPECT_EQ(line->mismatches, (std::vector<std::string> { "", "m" }));
    EXPECT_EQ(line->discovery, Discovery::None);
    EXPECT_FALSE(line->elapsedMs);
    ASSERT_TRUE(line->compactPolicy);
    EXPECT_FALSE(line->compactPolicy->agrees);
    EXPECT_EQ(line->error, "");

    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        { "http://c.example/  matched  -", "not JSON: " },
        { R"(["http://d.example/"])", "not a check line: no url" },
        { R"({"url":""})", "not a check line: no url" },
        { R"({"url":7})", "not a check line: no url" },
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CheckLine::read(c.text, why)) << c.text;
        // rfind(prefix, 0) == 0 tests that why starts with the prefix, since the "not JSON: "
        // reason goes on with the parser's detail.
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
    }
}
