/*
 * Tests the writer that turns a set of custom choices into an APPEL rule set file, covering how
 * many rules each choice set yields, the exact text for one choice, the order and grouping of
 * rules, a failed write, and the shipped level files. Each test writes into a temporary directory
 * through the helpers below and reads the text back. The creation time changes from one write to
 * the next, so it is blanked before two texts are compared.
 */
#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "preferences/CustomRuleSet.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

// Positions are indexes into CustomChoices, counted from zero; every position not listed stays
// false from the value-initialisation.
CustomChoices choicesOf(std::initializer_list<int> set)
{
    CustomChoices choices {};
    for (int choice : set)
        choices[choice] = true;
    return choices;
}

// Each call overwrites the same rules.xml, so it returns only the latest write. A failed write is
// recorded as a test failure, but the file is still read.
std::string written(const CustomChoices& choices, const TemporaryDirectory& directory)
{
    std::string path = directory.file("rules.xml");
    EXPECT_TRUE(writeCustomRuleSet(GString(path), choices));
    return readWholeFile(path);
}

// The creation time is the one part that differs between two writes.
std::string withoutCreationTime(const std::string& text)
{
    return std::regex_replace(text, std::regex("crtdon=\"[^\"]*\""), "crtdon=\"\"");
}

// Counts the direct children of the root, which for this writer's output are the RULE elements, as
// ExactForm shows.
int ruleCount(const std::string& text)
{
    XmlNode::Pointer root = XmlNode::parse(text.data(), text.size());
    return static_cast<int>(root->children.size());
}

}

// An empty choice set gives 3 rules: the two unknown-purpose rules and the closing OTHERWISE rule.
// Index 9 adds exactly one rule (the ACCESS rule in ExactForm), giving 4, and all twelve indexes
// give 33, so the choices add 30 rules in all.
TEST(CustomRuleSet, RuleCounts)
{
    TemporaryDirectory directory;
    EXPECT_EQ(ruleCount(written({}, directory)), 3);
    CustomChoices all;
    all.fill(true);
    EXPECT_EQ(ruleCount(written(all, directory)), 33);
    EXPECT_EQ(ruleCount(written(choicesOf({ 9 }), directory)), 4);
}

TEST(CustomRuleSet, ExactForm)
{
    TemporaryDirectory directory;
    std::string text = written(choicesOf({ 9 }), directory);
    // The creation time is checked apart from the rest: a three-letter day and month, a two-digit
    // day, the time and a four-digit year, with a newline kept inside the quotes before the
    // closing " >\r\n".
    EXPECT_TRUE(std::regex_search(text, std::regex("crtdon=\"[A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\" >\r\n")));
    // Every line ends in CRLF and each nesting level is indented by two more spaces, so the whole
    // text must match character for character once the time is blanked.
    EXPECT_EQ(withoutCreationTime(text),
        "<?xml version=\"1.0\"?>\r\n"
        "  <appel:RULESET xmlns:appel=\"http://www.w3.org/2001/02/APPELv1\" xmlns:p3p=\"http://www.w3.org/2000/12/P3Pv1\" crtdby=\"Corvane Pellucin\" crtdon=\"\" >\r\n"
        "    <appel:RULE behavior=\"limited\" description=\"Site does not allow you to find out what data they have about you\" >\r\n"
        "      <p3p:POLICY >\r\n"
        "        <p3p:ACCESS >\r\n"
        "          <p3p:none />\r\n"
        "        </p3p:ACCESS>\r\n"
        "      </p3p:POLICY>\r\n"
        "    </appel:RULE>\r\n"
        "    <appel:RULE behavior=\"limited\" description=\"This site collects data for an unknown purpose\" >\r\n"
        "      <p3p:POLICY >\r\n"
        "        <p3p:STATEMENT >\r\n"
        "          <p3p:PURPOSE >\r\n"
        "            <p3p:other-purpose required=\"always\" />\r\n"
        "          </p3p:PURPOSE>\r\n"
        "        </p3p:STATEMENT>\r\n"
        "      </p3p:POLICY>\r\n"
        "    </appel:RULE>\r\n"
        "    <appel:RULE behavior=\"limited\" description=\"Unless you opt-out, this site collects data for an unknown purpose\" >\r\n"
        "      <p3p:POLICY >\r\n"
        "        <p3p:STATEMENT >\r\n"
        "          <p3p:PURPOSE >\r\n"
        "            <p3p:other-purpose required=\"opt-out\" />\r\n"
        "          </p3p:PURPOSE>\r\n"
        "        </p3p:STATEMENT>\r\n"
        "      </p3p:POLICY>\r\n"
        "    </appel:RULE>\r\n"
        "    <appel:RULE behavior=\"request\" >\r\n"
        "      <appel:OTHERWISE />\r\n"
        "    </appel:RULE>\r\n"
        "  </appel:RULESET>\r\n");
}

TEST(CustomRuleSet, OrderAndGroups)
{
    TemporaryDirectory directory;
    // The indexes are given out of order, so the assertions below check the order the writer
    // produces and not the order of the input.
    std::string text = written(choicesOf({ 4, 5, 1, 8 }), directory);
    // Index 5 (box 321) is written before index 4 (box 320), so the writer's order is not plain
    // index order.
    EXPECT_LT(text.find("via telephone"), text.find("through means other than telephone")) << "box 321 before box 320";
    // A CATEGORIES group holding only health gets no connective attribute, while the group that
    // begins with physical gets connective "or".
    EXPECT_NE(text.find("<p3p:CATEGORIES >\r\n                <p3p:health />"), std::string::npos) << "health alone has no connective";
    EXPECT_NE(text.find("<p3p:CATEGORIES appel:connective=\"or\" >\r\n                <p3p:physical />"), std::string::npos);
    EXPECT_NE(text.find("<p3p:STATEMENT appel:connective=\"and\" >"), std::string::npos);
}

TEST(CustomRuleSet, FailedWriteKeepsTheOldFileAndSaysSo)
{
    TemporaryDirectory directory;
    GString path(directory.file("rules.xml"));
    // The result of this first write is ignored; it only provides the old file the failed write
    // must leave intact.
    writeCustomRuleSet(path, {});
    std::string old = readWholeFile(path.toStdString());
    FileSizeLimit limit(100);
    // Three ticked choices give a file larger than the limit, so the write must throw GException,
    // and the next line checks that the earlier text is unchanged on disk.
    EXPECT_THROW(writeCustomRuleSet(path, CustomChoices { true, true, true }), GException);
    EXPECT_EQ(readWholeFile(path.toStdString()), old);
}

// The shipped level files are exactly what the writer makes for their
// choices, so the settings dialog shows them as check boxes. Run with
// PELLUCIN_REBASELINE=1 to write them anew.
TEST(CustomRuleSet, ShippedLevelFiles)
{
    // Pairs a shipped file, given relative to the source tree, with the choice set it is expected
    // to encode.
    struct Level {
        const char* file;
        CustomChoices choices;
    } levels[] = {
        { "data/appel-low.xml", choicesOf({ 1, 3, 6 }) },
        { "data/appel-medium.xml", choicesOf({ 0, 1, 2, 3, 6, 8, 9 }) },
        { "data/appel-high.xml", choicesOf({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }) },
    };
    TemporaryDirectory directory;
    for (const Level& level : levels) {
        std::string expected = written(level.choices, directory);
        // When the variable is set, the writer's output replaces the shipped file first, so the
        // comparison that follows passes and only records the new baseline.
        if (std::getenv("PELLUCIN_REBASELINE"))
            writeWholeFile(sourcePath(level.file), expected);
        // Both sides have their creation time blanked, because the shipped file keeps the time
        // from its own write.
        EXPECT_EQ(withoutCreationTime(readWholeFile(sourcePath(level.file))), withoutCreationTime(expected)) << level.file;
    }
}
