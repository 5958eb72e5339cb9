/*
 * Tests how privacy levels map to preference files and how custom choices are read back from rule
 * sets. It covers the round trip for every combination of the twelve choices, the shipped levels,
 * the rule shapes the reader recognises, evaluation running while the file is rewritten, and
 * rereading a preference file that changed in place. Check boxes are numbered 316 to 327 and map
 * to choice indexes 0 to 11.
 */
#include "tests/settings/SettingsFixture.h"

#include "VezizEvuvo/GException.h"
#include "evaluation/P3PEvaluator.h"
#include "preferences/CustomRuleSet.h"
#include "preferences/PrivacyLevels.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Takes dialog box numbers rather than indexes: subtracting 316 maps box 317 to index 1 and box
// 327 to index 11.
CustomChoices choicesOf(std::initializer_list<int> boxes)
{
    CustomChoices choices {};
    for (int box : boxes)
        choices[box - 316] = true;
    return choices;
}

// Wraps one POLICY body in a single RULE of the given behavior, so each case below tests one
// statement shape on its own.
std::string ruleWithStatement(const std::string& statement, const char* behavior = "limited")
{
    return std::string("<appel:RULESET><appel:RULE behavior=\"") + behavior + "\"><p3p:POLICY>" + statement
        + "</p3p:POLICY></appel:RULE></appel:RULESET>";
}

}

class PrivacyLevelsTest : public SettingsTest {
protected:
    // Writes the text to rules.xml, lets readBackCustomChoices parse it, and returns the choices
    // it left in Settings.
    CustomChoices readBack(const std::string& ruleSet)
    {
        writeWholeFile(directory.file("rules.xml"), ruleSet);
        readBackCustomChoices(path("rules.xml"));
        return Settings::the().customChoices;
    }
};

TEST_F(PrivacyLevelsTest, EveryChoiceSetReadsBackToItself)
{
    Settings& settings = Settings::the();
    settings.privacyLevel = Settings::Custom;
    // 4096 is 2 to the 12th, so the loop covers every combination of the twelve choices; bit n
    // ticks index n, so mask 5 ticks indexes 0 and 2.
    for (unsigned mask = 0; mask < 4096; ++mask) {
        CustomChoices choices {};
        for (int n = 0; n < 12; ++n)
            choices[n] = mask & (1u << n);
        settings.customChoices = choices;
        writeCustomRuleSet(path("p3ppreferences.xml"));
        // With the level set to Custom, this call reads the choices back from the file just
        // written into Settings.customChoices. ASSERT stops at the first mask that fails to
        // round-trip.
        preferenceFilePath(true);
        ASSERT_EQ(settings.customChoices, choices) << "mask " << mask;
    }
}

TEST_F(PrivacyLevelsTest, ShippedLevelsReadBack)
{
    Settings& settings = Settings::the();
    struct Case {
        int level;
        CustomChoices choices;
    } cases[] = {
        { Settings::Low, choicesOf({ 317, 319, 322 }) },
        { Settings::Medium, choicesOf({ 316, 317, 318, 319, 322, 324, 325 }) },
        { Settings::High, choicesOf({ 316, 317, 318, 319, 320, 321, 322, 323, 324, 325, 326, 327 }) },
        { Settings::Imported, {} },
        { 9, {} },
        { Settings::Custom, {} }, // no custom file yet
    };
    // The choices are set to all true before each case, so an expected empty set shows the
    // readback cleared them. This covers Imported, the unknown level 9, and Custom when no custom
    // file exists yet.
    for (const Case& c : cases) {
        settings.privacyLevel = c.level;
        settings.customChoices.fill(true);
        preferenceFilePath(true);
        EXPECT_EQ(settings.customChoices, c.choices) << "level " << c.level;
    }
}

TEST_F(PrivacyLevelsTest, RecognisedShapes)
{
    // A RECIPIENT of same with connective "or", and a data group holding only health; the cases
    // below combine these fragments with PURPOSE lists.
    const std::string recipient = "<p3p:RECIPIENT appel:connective=\"or\"><p3p:same required=\"always\"/></p3p:RECIPIENT>";
    const std::string health = "<p3p:DATA-GROUP><p3p:DATA><p3p:CATEGORIES><p3p:health/></p3p:CATEGORIES></p3p:DATA></p3p:DATA-GROUP>";
    auto statement = [](const std::string& content, const std::string& attributes = "") { return "<p3p:STATEMENT" + attributes + ">" + content + "</p3p:STATEMENT>"; };
    auto purpose = [](const std::string& children) { return "<p3p:PURPOSE appel:connective=\"or\">" + children + "</p3p:PURPOSE>"; };
    struct Case {
        std::string ruleSet;
        CustomChoices expected;
    } cases[] = {
        { ruleWithStatement(statement(recipient + health)), choicesOf({ 317 }) },
        { ruleWithStatement(statement(purpose("<p3p:admin/><p3p:contact required=\"opt-out\"/>") + recipient + health)), choicesOf({ 316, 317 }) },
        { ruleWithStatement(statement(recipient + purpose("<p3p:pseudo-analysis/>"))), choicesOf({ 326, 327 }) },
        { ruleWithStatement(statement(purpose("<p3p:contact required=\"always\"/><p3p:telemarketing required=\"always\"/>"))), choicesOf({ 322 }) },
        { ruleWithStatement(statement(purpose("<p3p:contact required=\"always\"/><p3p:telemarketing required=\"opt-out\"/>"))), choicesOf({ 320, 321 }) },
        { ruleWithStatement(statement(purpose("<p3p:contact/>"))), {} },
        { ruleWithStatement(statement("<p3p:PURPOSE><p3p:individual-analysis/></p3p:PURPOSE>")), choicesOf({ 323 }) },
        { ruleWithStatement(statement(recipient, " appel:connective=\"or\"")), {} },
        { ruleWithStatement(statement(recipient, " appel:connective=\"And\"")), choicesOf({ 327 }) },
        { ruleWithStatement(statement(recipient), "Block"), choicesOf({ 327 }) },
        { ruleWithStatement(statement(recipient), "request"), {} },
        { ruleWithStatement("<p3p:ACCESS><p3p:none/></p3p:ACCESS>"), choicesOf({ 325 }) },
        { "<appel:RULESET><appel:RULE><p3p:POLICY>" + statement(recipient) + "</p3p:POLICY></appel:RULE></appel:RULESET>", {} },
        { "", {} },
        { "<appel:RULESET>", {} },
    };
    // readBack reads the choices only under the Custom level.
    Settings::the().privacyLevel = Settings::Custom;
    for (const Case& c : cases)
        EXPECT_EQ(readBack(c.ruleSet), c.expected) << c.ruleSet;
}

// One thread evaluates through the active preference file while another
// rewrites the custom rule set and switches levels: every evaluation sees a
// whole rule set.
TEST_F(PrivacyLevelsTest, EvaluationsNeverSeeAHalfWrittenRuleSet)
{
    // The evaluator looks for the data schema in the module directory, so that directory is
    // pointed at the temporary one and the schema is copied there.
    Globals::setModuleDirectory(GString(directory.path()));
    std::filesystem::copy_file(sourcePath("data/BaseDataschema-std.xml"), directory.file("BaseDataschema-std.xml"));
    std::string policy = readWholeFile(sourcePath("examples/tracker-mismatch.xml"));
    Settings& settings = Settings::the();
    {
        // The first write happens under the Settings lock, so a whole file exists before the
        // evaluating thread starts.
        GMonitorLock guard(Settings::lock());
        settings.privacyLevel = Settings::Custom;
        writeCustomRuleSet(path("p3ppreferences.xml"));
    }
    std::atomic<bool> done { false };
    std::atomic<int> evaluations { 0 }, failures { 0 };
    std::thread evaluator([&] {
        // Returns no document for any URL, so each evaluation uses only the policy passed in.
        class NoDocuments : public DocumentSource {
            std::optional<GString> fetchDocument(const GURL&) override { return std::nullopt; }
        } documents;
        P3PEvaluator evaluatorObject(documents);
        while (!done) {
            std::string rules;
            P3PMatchRecord record(GURL("http://ads.example.net/"));
            try {
                // Reading the active file and then evaluating counts as a failure when the read
                // fails, evaluate returns nonzero, the match is left Unknown, or a GException is
                // thrown.
                if (!readActivePreferenceFile(rules)
                    || evaluatorObject.evaluate(rules.data(), rules.size(), policy.data(), policy.size(), GURL("http://ads.example.net/w3c/p3p.xml"), "", record) != 0
                    || record.match == P3PMatchRecord::Unknown)
                    ++failures;
            } catch (const GException&) {
                ++failures;
            }
            ++evaluations;
        }
    });
    // Each of the 200 rounds holds the lock while it flips one choice (round % 12), rewrites the
    // custom file and sets the level: High on every third round, Custom otherwise.
    for (int round = 0; round < 200; ++round) {
        GMonitorLock guard(Settings::lock());
        settings.customChoices[round % 12] = !settings.customChoices[round % 12];
        writeCustomRuleSet(path("p3ppreferences.xml"));
        settings.privacyLevel = round % 3 == 0 ? Settings::High : Settings::Custom;
    }
    // Waits for at least 20 evaluations, so a zero failure count is not reached with no
    // evaluations at all.
    while (evaluations < 20)
        std::this_thread::yield();
    done = true;
    evaluator.join();
    EXPECT_EQ(failures, 0) << "of " << evaluations << " evaluations";
}

// The file read last is kept while a stat finds it unchanged: a rewrite in
// place that keeps the size and puts the old modification time back is
// still seen.
TEST_F(PrivacyLevelsTest, AChangedPreferenceFileIsReadAgain)
{
    // The Settings lock is held for the whole test, and the level is Custom, so the active
    // preference file is p3ppreferences.xml.
    GMonitorLock guard(Settings::lock());
    Settings::the().privacyLevel = Settings::Custom;
    std::string file = path("p3ppreferences.xml").toStdString();
    // Both the access and modification times are set to one hour before now after each write, so
    // two writes leave the same times.
    struct timespec hourAgo[2] = { { time(nullptr) - 3600, 0 }, { time(nullptr) - 3600, 0 } };
    auto write = [&](const std::string& text) {
        writeWholeFile(file, text);
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), hourAgo, 0), 0);
    };
    std::string rules;
    write("<first/>");
    // Only a file that has not changed for a while is kept in memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_TRUE(readActivePreferenceFile(rules));
    EXPECT_EQ(rules, "<first/>");

    // "<other/>" has the same 8 bytes as "<first/>" and gets the same times back, so only the
    // content differs from the file read before.
    write("<other/>");
    ASSERT_TRUE(readActivePreferenceFile(rules));
    EXPECT_EQ(rules, "<other/>") << "same size, same modification time, new content";
}
