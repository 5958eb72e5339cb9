/*
 * Checks how SurveyResults reads check lines. addLine turns each line into a site, a failed URL
 * counted as "not checked", or a skipped entry with its source and reason. The tests also cover
 * the tallies drawn from the sites, the time bins, which line wins when a URL repeats, values out
 * of range, and addFile's line numbering, length bound and error for a missing file. checkLine
 * builds a valid line for a URL and verdict.
 */
#include "survey/SurveyResults.h"

#include "VezizEvuvo/GException.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// rest is pasted after "mismatches":[] and before the closing brace, so it must begin with a
// comma.
std::string checkLine(const std::string& url, const std::string& verdict, const std::string& rest = "")
{
    return R"({"url":")" + url + R"(","verdict":")" + verdict + R"(","indicator":"Matched","tooltip":"t","policy":"http://p.example/w3c/p.xml#p","match":0,"mismatches":[])" +
           rest + "}";
}

long count(const std::vector<Tally>& tallies, const std::string& label)
{
    // Finds a tally by its label. A missing label fails the test and returns -1.
    for (const Tally& tally : tallies) {
        if (tally.label == label)
            return tally.count;
    }
    ADD_FAILURE() << "no label " << label;
    return -1;
}

}

// Every line is a site, a failed URL or a line kept aside with its reason;
// none stops the reading.
TEST(SurveyResults, SortsEachLine)
{
    // A line with url and error becomes a "not checked" site. A verdict that is missing or
    // unknown, or even "not checked" itself in a check line, is skipped as "no verdict". A line
    // without a non-empty string url is skipped as "no url".
    struct Case {
        std::string line;
        std::string verdict; // of the site it gives; empty when skipped
        std::string reason;  // the start of the skip's reason
    } cases[] = {
        { checkLine("http://a.example/", "matched"), "matched", "" },
        { R"({"url":"http://b.example/","error":"cannot load http://b.example/: refused"})", "not checked", "" },
        { "http://c.example/  matched  -", "", "not JSON: " },
        { R"(["http://d.example/"])", "", "not a check line: no url" },
        { R"({"error":"usage"})", "", "not a check line: no url" },
        { R"({"url":"http://e.example/","discoveredBy":"P3P header","policy":""})", "", "not a check line: no verdict" },
        { checkLine("http://f.example/", "splendid"), "", "not a check line: no verdict" },
        { checkLine("http://g.example/", "not checked"), "", "not a check line: no verdict" },
        { R"({"url":"","verdict":"matched"})", "", "not a check line: no url" },
    };
    for (const Case& c : cases) {
        SurveyResults results;
        results.addLine(c.line, "run.jsonl:7");
        // Each line counts as read, whether it became a site or was skipped.
        EXPECT_EQ(results.linesRead(), 1) << c.line;
        if (c.verdict.empty()) {
            ASSERT_EQ(results.skipped().size(), 1u) << c.line;
            EXPECT_TRUE(results.sites().empty()) << c.line;
            EXPECT_EQ(results.skipped()[0].source, "run.jsonl:7");
            EXPECT_EQ(results.skipped()[0].reason.rfind(c.reason, 0), 0u) << results.skipped()[0].reason;
        } else {
            ASSERT_EQ(results.sites().size(), 1u) << c.line;
            EXPECT_TRUE(results.skipped().empty()) << c.line;
            EXPECT_EQ(results.sites()[0].verdict, c.verdict);
            EXPECT_EQ(results.sites()[0].source, "run.jsonl:7");
        }
    }
    SurveyResults blank;
    // A line of only whitespace and CR is neither counted nor skipped.
    blank.addLine(" \r", "run.jsonl:8");
    EXPECT_EQ(blank.linesRead(), 0);
    EXPECT_TRUE(blank.skipped().empty());
}

TEST(SurveyResults, CountsWhatTheLinesCarry)
{
    SurveyResults results;
    results.addLine(checkLine("http://a.example/", "matched",
                        R"(,"discoveredBy":"well-known location","cp":{"tokens":["CUR"],"errors":[{"class":"missing-required","token":"access"},{"class":"missing-required","token":"purpose"},{"class":"invalid-token","token":"cur"}],"agrees":false,"missing":[],"extra":[]},"elapsedMs":99)"),
        "a:1");
    results.addLine(checkLine("http://b.example/", "unmatched", R"(,"discoveredBy":"P3P header","cp":{"tokens":[],"errors":[],"agrees":true},"elapsedMs":100)"), "a:2");
    // Site c alone carries an unanswered fetch and a truncated page. Its empty discoveredBy counts
    // as "none", and its cp with a null agrees counts as "no full policy".
    results.addLine(R"({"url":"http://c.example/","verdict":"unknown","indicator":"NoPolicy","policy":"","match":-1,"mismatches":[],"truncated":"items","unanswered":[{"url":"u","cause":"c"}],"cp":{"tokens":["NOI"],"errors":[],"agrees":null},"discoveredBy":"","elapsedMs":10000})",
        "a:3");
    results.addLine(checkLine("http://d.example/", "unknown", R"(,"match":-1,"discoveredBy":"link element","cp":null,"elapsedMs":2500)"), "a:4");
    results.addLine(checkLine("http://e.example/", "embedded-mismatch"), "a:5");
    // The f line below is "not checked", so it adds to no discovery, compact policy or time tally.
    // Site e has no discoveredBy, cp or elapsedMs key, so it is "not recorded" in all three.
    results.addLine(checkLine("http://t.example/", "unknown", R"(,"discoveredBy":"well-known location","cp":null,"elapsedMs":300)"), "a:7");
    results.addLine(R"({"url":"http://f.example/","error":"refused"})", "a:6");

    using Counts = std::vector<std::pair<std::string, long>>;
    // A URL that was not checked counts under no discovery, compact policy
    // or time; a site may have several problems; a compact policy's error
    // class counts once a site, however often it occurs.
    struct Case {
        const char* what;
        std::vector<Tally> tallies;
        Counts expected;
    } cases[] = {
        { "verdicts", results.verdicts(), { { "matched", 1 }, { "unmatched", 1 }, { "embedded-mismatch", 1 }, { "unknown", 3 }, { "not checked", 1 } } },
        { "discoveries", results.discoveries(), { { "well-known", 2 }, { "link", 1 }, { "header", 1 }, { "none", 1 }, { "not recorded", 1 } } },
        { "problems", results.policyProblems(),
            { { "no policy found", 1 }, { "policy not usable", 1 }, { "policy gave no verdict", 1 }, { "fetch unanswered", 1 }, { "page truncated", 1 },
                { "not checked", 1 } } },
        { "compact errors", results.compactErrors(), { { "invalid-token", 1 }, { "missing-required", 1 }, { "duplicate", 0 }, { "suffix-not-allowed", 0 } } },
        { "compact policies", results.compactPolicies(),
            { { "agrees", 1 }, { "disagrees", 1 }, { "no full policy", 1 }, { "no compact policy", 2 }, { "not recorded", 1 } } },
        { "times", results.checkTimes(),
            { { "under 0.1 s", 1 }, { "0.1-0.25 s", 1 }, { "0.25-0.5 s", 1 }, { "0.5-1 s", 0 }, { "1-2 s", 0 }, { "2-5 s", 1 }, { "5-10 s", 0 },
                { "10 s or more", 1 }, { "not recorded", 1 } } },
    };
    for (const Case& c : cases) {
        Counts counts;
        for (const Tally& tally : c.tallies)
            counts.emplace_back(tally.label, tally.count);
        EXPECT_EQ(counts, c.expected) << c.what;
    }
}

TEST(SurveyResults, TimeBinsByTheirLowerBound)
{
    struct Case {
        std::optional<long> ms;
        const char* bin;
    } cases[] = {
        { 0, "under 0.1 s" }, { 99, "under 0.1 s" }, { 100, "0.1-0.25 s" }, { 999, "0.5-1 s" }, { 1000, "1-2 s" }, { 9999, "5-10 s" },
        { 10000, "10 s or more" }, { 3600000, "10 s or more" }, { std::nullopt, "not recorded" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeBin(c.ms), c.bin) << c.ms.value_or(-1);
}

// Runs concatenated or resumed may give a URL twice or more: one site, the
// last line's, and the earlier lines named as replaced.
TEST(SurveyResults, AUrlGivenAgainKeepsItsLastLine)
{
    SurveyResults results;
    results.addLine(R"({"url":"http://a.example/","error":"timed out"})", "first.jsonl:1");
    results.addLine(checkLine("http://b.example/", "matched"), "first.jsonl:2");
    results.addLine(checkLine("http://a.example/", "unknown"), "second.jsonl:1");
    // a.example appears three times. It keeps the first position among the sites but takes the
    // verdict and source of its last line.
    results.addLine(checkLine("http://a.example/", "unmatched"), "third.jsonl:1");
    ASSERT_EQ(results.sites().size(), 2u);
    EXPECT_EQ(results.sites()[0].verdict, "unmatched");
    EXPECT_EQ(results.sites()[0].source, "third.jsonl:1");
    // The replaced sources are listed in the order they were replaced.
    EXPECT_EQ(results.replaced(), (std::vector<std::string> { "first.jsonl:1", "second.jsonl:1" }));
    // The error line for a.example was replaced, so it no longer counts as "not checked".
    EXPECT_EQ(count(results.verdicts(), "not checked"), 0);
}

// Values a hand-made or hostile line may carry: a time past what a long
// holds is not recorded; a NUL stays in its string.
TEST(SurveyResults, ReadsOutOfRangeValues)
{
    struct Case {
        const char* elapsed;
        std::optional<long> ms;
    } cases[] = { { "1e19", std::nullopt }, { "1e309", std::nullopt }, { "-1e309", std::nullopt }, { "9.2e18", 9200000000000000000 }, { "12.7", 12 } };
    for (const Case& c : cases) {
        SurveyResults results;
        results.addLine(checkLine("http://a.example/\\u0000b", "matched", std::string(",\"elapsedMs\":") + c.elapsed), "a:1");
        ASSERT_EQ(results.sites().size(), 1u) << c.elapsed;
        EXPECT_EQ(results.sites()[0].elapsedMs, c.ms) << c.elapsed;
        EXPECT_EQ(results.sites()[0].url, std::string("http://a.example/\0b", 19));
    }
}

// A line past the bound is not read, and named; the lines after it are.
TEST(SurveyResults, ALineTooLongIsNotRead)
{
    TemporaryDirectory directory;
    // 5 << 20 is 5 MiB of padding, past the 4 MiB bound.
    std::string longLine = checkLine("http://long.example/", "matched", ",\"pad\":\"" + std::string(5 << 20, 'x') + "\"");
    writeWholeFile(directory.file("run.jsonl"), longLine + "\n" + checkLine("http://a.example/", "matched") + "\n" + longLine);
    SurveyResults results;
    results.addFile(directory.file("run.jsonl"));
    // Lines too long still count as read.
    EXPECT_EQ(results.linesRead(), 3);
    ASSERT_EQ(results.sites().size(), 1u);
    EXPECT_EQ(results.sites()[0].source, directory.file("run.jsonl") + ":2");
    ASSERT_EQ(results.skipped().size(), 2u);
    EXPECT_EQ(results.skipped()[0].source, directory.file("run.jsonl") + ":1");
    EXPECT_EQ(results.skipped()[1].source, directory.file("run.jsonl") + ":3");
    EXPECT_EQ(results.skipped()[1].reason, "longer than 4 MiB");
}

TEST(SurveyResults, NamesEachFileLine)
{
    TemporaryDirectory directory;
    writeWholeFile(directory.file("run.jsonl"), checkLine("http://a.example/", "matched") + "\n\nnot json\r\n" + checkLine("http://b.example/", "unknown"));
    SurveyResults results;
    results.addFile(directory.file("run.jsonl"));
    EXPECT_EQ(results.sites().size(), 2u);
    EXPECT_EQ(results.sites()[1].source, directory.file("run.jsonl") + ":4");
    ASSERT_EQ(results.skipped().size(), 1u);
    EXPECT_EQ(results.skipped()[0].source, directory.file("run.jsonl") + ":3");
    try {
        // A missing file throws a GException whose cause names the file.
        results.addFile(directory.file("absent.jsonl"));
        FAIL() << "an absent file was read";
    } catch (const GException& exception) {
        EXPECT_NE(std::string(exception.cause()).find("absent.jsonl"), std::string::npos) << exception.cause();
    }
}
