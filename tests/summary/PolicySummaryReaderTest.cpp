/*
 * Tests for the policy summary reader, which turns a parsed P3P policy tree into a P3PMatchRecord.
 * readStatement appends a SummaryStatement holding purposes, recipients, collected data and a
 * group name. readPolicySummary fills in access, entity contacts, disputes, expiry, the test flag
 * and the statements. Expected texts are the reader's descriptions for the user, keyed by
 * upper-case element names.
 */
#include "VezizEvuvo/XmlNode.h"
#include "summary/PolicySummaryReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

XmlNode::Pointer parse(const std::string& text)
{
    return XmlNode::parse(text.data(), text.size());
}

// Flattens a map into "key=value" strings in the map's own iteration order.
std::vector<std::string> entries(const GStringMap& map)
{
    std::vector<std::string> result;
    for (const auto& entry : map)
        result.push_back(entry.key.toStdString() + "=" + entry.value.toStdString());
    return result;
}

// Wraps the content in a STATEMENT element, reads it into a fresh record and returns the first
// statement added.
SummaryStatement statementOf(const std::string& content)
{
    P3PMatchRecord record;
    readStatement(*parse("<STATEMENT>" + content + "</STATEMENT>"), record);
    return *record.statements.at(record.statements.firstPosition());
}

}

TEST(PolicySummaryReader, Purposes)
{
    // The count of 6 covers current, both other-purpose entries, contact, tailoring and admin.
    // other-purpose entries are numbered 1 and 2 in document order. opt-out appends an "unless
    // you" note, and opt-in appends "only if you request this", even when written "Opt-In". always
    // appends nothing, and future-purpose gives no entry.
    SummaryStatement statement = statementOf("<PURPOSE><current/><other-purpose>research</other-purpose><other-purpose>x</other-purpose>"
                                             "<contact required=\"opt-out\"/><tailoring required=\"Opt-In\"/><admin required=\"always\"/>"
                                             "<future-purpose required=\"opt-in\"/></PURPOSE>");
    GStringMap& purposes = statement.purposes;
    EXPECT_EQ(purposes.count(), 6);
    EXPECT_EQ(purposes["OTHER-PURPOSE1"], GString("Other unknown uses: research"));
    EXPECT_EQ(purposes["OTHER-PURPOSE2"], GString("Other unknown uses: x"));
    EXPECT_EQ(purposes["CONTACT"], GString("To contact you through means other than telephone (email, postal mail, etc.) to interest you in other services or products --  unless you #opt-out#"));
    EXPECT_EQ(purposes["TAILORING"], GString("To customize the site for your current visit --  only if you request this"));
    EXPECT_EQ(purposes["ADMIN"], GString("To do web site and system administration"));
    EXPECT_FALSE(purposes.contains("FUTURE-PURPOSE"));
}

TEST(PolicySummaryReader, RecipientsAndStatementParts)
{
    // The named GROUP-INFO supplies the name, and the unnamed one is passed over. The later
    // CONSEQUENCE replaces the earlier one with its spaces kept. friends adds no recipient entry.
    SummaryStatement statement = statementOf("<EXTENSION><GROUP-INFO/><GROUP-INFO name=\"Orders\"/></EXTENSION><CONSEQUENCE>first</CONSEQUENCE>"
                                             "<RECIPIENT><ours/><public required=\"opt-in\"/><friends/></RECIPIENT><CONSEQUENCE> second </CONSEQUENCE>");
    EXPECT_EQ(statement.name, GString("Orders"));
    EXPECT_EQ(statement.consequence, GString(" second "));
    // In the map's order, which is the order the page lists them in.
    EXPECT_EQ(entries(statement.recipients), (std::vector<std::string> {
        "PUBLIC=People who retrieve your information from public bulletin boards, chat rooms, directories, etc. --  only if you request this",
        "OURS=This web site and the companies that help the site provide services to you (such companies must use your information only on behalf of this web site for the purposes stated in this policy)" }));
}

TEST(PolicySummaryReader, DataGroups)
{
    // DATA elements without a short description add one entry per category, keyed by category
    // name, with "(optional)" when optional is yes. This holds even when there is no ref. An
    // unknown category is dropped, and other-category entries are numbered in order. The keys are
    // sorted before comparing, so map order does not matter.
    SummaryStatement undescribed = statementOf(
        "<DATA-GROUP><DATA ref=\"#dynamic.miscdata\" optional=\"yes\"><CATEGORIES><physical/><demographic/><unknown/></CATEGORIES></DATA>"
        "<DATA short-description=\"no ref\"><CATEGORIES><health/></CATEGORIES></DATA>"
        "<DATA ref=\"#x\"><CATEGORIES><other-category>shoe size</other-category><other-category>hat</other-category></CATEGORIES></DATA>"
        "</DATA-GROUP>");
    std::vector<std::string> keys;
    for (const auto& entry : undescribed.infoCollected)
        keys.push_back(entry.key.toStdString() + "=" + entry.value.text.toStdString());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string> {
        "DEMOGRAPHIC=Your demographic and socioeconomic data, such as gender, age, and income (optional)",
        "HEALTH=Information about your health, including information about purchases of healthcare products and services",
        "OTHER-CATEGORY1=Other unknown types of data: shoe size", "OTHER-CATEGORY2=Other unknown types of data: hat",
        "PHYSICAL=Name, address, phone number, or other contact information (optional)" }));

    // A DATA element with a short description is keyed by its ref. An empty description gives
    // empty text, and a long description is used in place of the short one. With two CATEGORIES
    // elements, only the second one's categories are kept.
    SummaryStatement described = statementOf(
        "<DATA-GROUP><DATA ref=\"#a\" short-description=\"\"/>"
        "<DATA ref=\"#b\" short-description=\"Short\" optional=\"YES\"><LONG-DESCRIPTION>Long</LONG-DESCRIPTION></DATA>"
        "<DATA ref=\"#c\" short-description=\"Cookies\" variable_category=\"YES\"><CATEGORIES><state/></CATEGORIES><CATEGORIES><online/></CATEGORIES></DATA>"
        "</DATA-GROUP>");
    EXPECT_EQ(described.infoCollected["#a"].text, GString());
    EXPECT_EQ(described.infoCollected["#b"].text, GString("Long (optional)"));
    EXPECT_EQ(entries(described.infoCollected["#c"].categories), std::vector<std::string> { "ONLINE= Email address or other online contact information" });
}

TEST(PolicySummaryReader, PolicyParts)
{
    // ACCESS whose first child is unknown gives empty access text. Of the matching business.name
    // values, "Example" wins, and the upper-case ref is not used. The date is preferred over
    // max-age. TEST sets the test flag, and the empty DISPUTES still counts as a dispute.
    XmlNode::Pointer policy = parse(
        "<POLICY><ACCESS><unknown/><all/></ACCESS>"
        "<ENTITY><DATA-GROUP><DATA ref=\"#business.name\">First</DATA><DATA ref=\"#business.name\">Example</DATA>"
        "<DATA ref=\"#business.contact-info.telecom.fax.number\">555</DATA><DATA ref=\"#BUSINESS.NAME\">no</DATA></DATA-GROUP></ENTITY>"
        "<DISPUTES-GROUP><DISPUTES service=\"http://d/\" short-description=\"S\"><LONG-DESCRIPTION>L</LONG-DESCRIPTION>"
        "<IMG src=\"http://d/i.gif\" alt=\"A\"/><IMG alt=\"B\"/></DISPUTES><DISPUTES/></DISPUTES-GROUP>"
        "<EXPIRY date=\"Thu, 01 Jan 2030 00:00:00 GMT\" max-age=\"5\"/><STATEMENT/><TEST/></POLICY>");
    P3PMatchRecord record;
    ASSERT_TRUE(readPolicySummary(policy, record));
    EXPECT_EQ(record.accessText, GString()) << "only the first child counts";
    EXPECT_EQ(record.contact(P3PMatchRecord::BusinessName), GString("Example"));
    EXPECT_EQ(record.contact(P3PMatchRecord::BusinessFaxNumber), GString("555"));
    EXPECT_EQ(record.expiryText, GString("Thu, 01 Jan 2030 00:00:00 GMT"));
    EXPECT_TRUE(record.isTest);
    ASSERT_EQ(record.disputes.count(), 2);
    const DisputeEntry& dispute = *record.disputes.at(record.disputes.firstPosition());
    EXPECT_EQ(dispute.service, GString("http://d/"));
    EXPECT_EQ(dispute.longDescription, GString("L"));
    EXPECT_EQ(dispute.imageSrc, GString("http://d/i.gif")) << "an IMG without src keeps the logo";
    // The second IMG has no src, so the first logo's source stays, but its alt text replaces the
    // first one.
    EXPECT_EQ(dispute.imageAlt, GString("B"));
    EXPECT_EQ(record.statements.count(), 1);

    P3PMatchRecord other;
    // The name is not found when ENTITY's first child is not DATA-GROUP. A max-age alone is shown
    // in seconds. A root that is not POLICY makes the reader return false.
    readPolicySummary(parse("<POLICY><ENTITY><X/><DATA-GROUP><DATA ref=\"#business.name\">E</DATA></DATA-GROUP></ENTITY>"
                            "<ACCESS><nonident/></ACCESS><EXPIRY max-age=\"86400\"/></POLICY>"), other);
    EXPECT_EQ(other.contact(P3PMatchRecord::BusinessName), GString());
    EXPECT_EQ(other.accessText, GString("This site does not keep any information identified with you in its records"));
    EXPECT_EQ(other.expiryText, GString("86400 seconds"));
    EXPECT_FALSE(readPolicySummary(parse("<POLICIES/>"), other));
}
