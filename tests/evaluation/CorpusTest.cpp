/*
 * Runs the evaluator over real-world documents kept in an optional corpus directory beside the
 * checkout, at each of the three shipped APPEL levels. Each run must end within ten seconds in a
 * verdict or in one of the system's known messages. One row of outcomes is printed per file,
 * followed by a tally, so changes show in the output. A second test collects every "#" data
 * reference in the corpus and lists those that the base data schema does not resolve.
 */
#include "tests/evaluation/EvaluationFixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <vector>

namespace {

// The files are sorted so the printed table keeps the same order from run to run; files ending in
// .md are skipped, and no corpus directory means no files, so both tests skip.
std::vector<std::filesystem::path> corpusFiles()
{
    std::vector<std::filesystem::path> files;
    if (corpusDirectory().empty())
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(corpusDirectory() + "/realworld")) {
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Matching is by prefix because several messages end with the reference, URL or schema that
// failed.
bool isSystemMessage(const std::string& outcome)
{
    static const char* const kPrefixes[] = {
        "XML parse error", "Policy missing required fields", "Extension required, which is not supported",
        "Data-def not found in the base data schema: ", "Data-def not found in the inpolicy data schema: ",
        "Schema not found for policy : ", "Can not download the the policy url : ", "Schema not found in policy : ",
        "URL '", "Illegal URL",
    };
    for (const char* prefix : kPrefixes) {
        if (outcome.starts_with(prefix))
            return true;
    }
    return false;
}

}

class CorpusTest : public EvaluationTest {
protected:
    // Evaluates a document served by a real site against a level's rule set.
    std::string outcome(const std::string& document, const char* level)
    {
        std::string rules = readWholeFile(sourcePath(std::string("data/appel-") + level + ".xml"));
        // The record carries a site URL.
        P3PMatchRecord record(GURL("http://www.example.com/"));
        std::string result = evaluate(rules, document, record);
        // "result 0" means the evaluation ran to a verdict, which the record then holds; any other
        // result or message is returned as it stands.
        if (result != "result 0")
            return result;
        return record.match == P3PMatchRecord::Matched ? "matched" : record.match == P3PMatchRecord::UnMatched ? "unmatched" : "unknown";
    }
};

// Every document real sites served ends in a verdict or one of the system's
// messages. The table shows the outcomes so that a change in them is seen.
TEST_F(CorpusTest, EveryRealWorldDocumentEndsWell)
{
    std::vector<std::filesystem::path> files = corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus beside the checkout";
    std::map<std::string, int> tally;
    for (const auto& file : files) {
        std::string document = readWholeFile(file.string());
        std::printf("%-60.60s", file.filename().c_str());
        for (const char* level : { "low", "medium", "high" }) {
            auto start = std::chrono::steady_clock::now();
            std::string result = outcome(document, level);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << file;
            // "result 6" is counted as a verdict beside the three outcomes read from the record.
            bool verdict = result == "matched" || result == "unmatched" || result == "unknown" || result == "result 6";
            EXPECT_TRUE(verdict || isSystemMessage(result)) << file << ": " << result;
            // A message is cut at its first colon, so messages that differ only in the reference
            // or URL they name are tallied together.
            std::string shown = verdict ? result : result.substr(0, result.find_first_of(":"));
            ++tally[std::string(level) + " " + shown];
            std::printf(" | %-22.22s", shown.c_str());
        }
        std::printf("\n");
    }
    for (const auto& [outcome, count] : tally)
        std::printf("%4d  %s\n", count, outcome.c_str());
}

// The base data references real policies use resolve where the base data
// schema defines them; the others give the system's message.
TEST_F(CorpusTest, BaseReferencesOfRealPolicies)
{
    std::vector<std::filesystem::path> files = corpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus beside the checkout";
    std::set<std::string> references;
    // The pattern takes a ref attribute in either quote style and any case, with spaces around
    // "=", and keeps only values that start with "#".
    std::regex reference("ref\\s*=\\s*[\"'](#[^\"']*)[\"']", std::regex::icase);
    for (const auto& file : files) {
        std::string document = readWholeFile(file.string());
        for (std::sregex_iterator it(document.begin(), document.end(), reference), end; it != end; ++it)
            references.insert((*it)[1]);
    }
    std::set<std::string> unresolved;
    // A rule set holding only OTHERWISE lets any policy that evaluates return "result 0", so only
    // a failed lookup shows.
    std::string rules = ruleSet("<appel:OTHERWISE behavior=\"request\"/>");
    for (const std::string& ref : references) {
        P3PMatchRecord record;
        std::string result = evaluate(rules, policyWith("<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
            "<DATA-GROUP><DATA ref=\"" + ref + "\"/></DATA-GROUP>"), record);
        if (result == "result 0")
            continue;
        // Any failure other than a base schema lookup fails the test, and the reference is still
        // listed as unresolved.
        EXPECT_EQ(result, "Data-def not found in the base data schema: " + ref);
        unresolved.insert(ref);
    }
    std::printf("%zu base references in the corpus, %zu not defined:\n", references.size(), unresolved.size());
    for (const std::string& ref : unresolved)
        std::printf("  %s\n", ref.c_str());
    // None of these is an element of the P3P 1.0 base data schema.
    EXPECT_EQ(unresolved, (std::set<std::string> { "#business.contact-info.postal.suite", "#business.cpo.email", "#business.cpo.name",
                              "#business.cpo.telephone", "#newdataset.useremail", "#text", "#user.business-info.postal.suite",
                              "#user.login.question", "#user.other-contents" }));
}
