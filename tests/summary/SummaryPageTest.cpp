/*
 * Checks the HTML summary page and status sentence built from a P3PMatchRecord, and the marker
 * engine that fills the page's template. SetUp points the module directory at the source tree's
 * data directory before each test. The helpers build a statement with a name and a purpose, render
 * a record to a std::string, and count hits of a substring. The tests cover marker expansion,
 * statement numbering, contact and match markers, opt-out links, escaping of policy text and the
 * plain status sentence.
 */
#include "globals/Globals.h"
#include "summary/SummaryPage.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The purpose is stored under the key "CURRENT" and no other purpose key is set.
GSmartPointer<SummaryStatement> statement(const char* name, const char* purpose)
{
    GSmartPointer<SummaryStatement> result(new SummaryStatement);
    result->name = name;
    result->purposes["CURRENT"] = purpose;
    return result;
}

// Converting to std::string lets the tests use find and npos with plain string literals.
std::string page(const P3PMatchRecord& record)
{
    return buildSummaryPage(record).toStdString();
}

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // Restarting at at + 1 rather than past the match counts overlapping hits, so "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}

class SummaryPageTest : public testing::Test {
protected:
    void SetUp() override { Globals::setModuleDirectory(GString(sourcePath("data"))); }
};

TEST_F(SummaryPageTest, MarkerEngine)
{
    // Only the key "K" has a value: its format is filled with the one value "v". Any other key
    // yields an empty GString.
    auto provider = [](const GString& key, const GString& format) -> GString {
        return key == "K" ? formatMarker(format, { "v" }) : GString();
    };
    // A marker is ##KEY## followed by @format@. Without a closing @, or with no @ straight after
    // the key, the text stays literal. An unknown key with a format expands to nothing, so "a
    // ##Unknown##@<li>%s</li>@b" gives "a b". In the last case, %% outside a marker is left as it
    // is, while the format "%d%%" yields "v%".
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        { "", "" },
        { "a ##K##@<%s>@ b", "a <v> b" },
        { "a ##K##x ##K##@%s@", "a ##K##x v" },
        { "a ##K##@%s and the rest", "a ##K##@%s and the rest" },
        { "a ##Unknown##@<li>%s</li>@b", "a b" },
        { "## alone", "## alone" },
        { "##K##@%s@##K##@%s@", "vv" },
        { "100%% ##K##@%d%%@", "100%% v%" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandTemplate(c.text, provider), GString(c.expanded)) << c.text;
}

TEST_F(SummaryPageTest, StatementsAreNumberedOnlyWhenThereAreSeveral)
{
    P3PMatchRecord one;
    one.statements.append(statement("", "Purpose A"));
    std::string single = page(one);
    EXPECT_NE(single.find("GroupStatementChild"), std::string::npos);
    // With one statement, the heading has no number and no name; "Policy Statement " is followed
    // directly by CRLF.
    EXPECT_NE(single.find("Policy Statement \r\n"), std::string::npos);

    P3PMatchRecord three;
    for (const char* name : { "First", "Second", "Third" })
        three.statements.append(statement(name, name));
    std::string numbered = page(three);
    for (int n = 1; n <= 3; ++n) {
        // With three statements, the group ids and headings carry the numbers 1 to 3.
        EXPECT_NE(numbered.find("GroupStatement" + std::to_string(n) + "Child"), std::string::npos);
        EXPECT_NE(numbered.find("Policy Statement " + std::to_string(n) + " "), std::string::npos);
    }
    // A named statement shows its name after " - ".
    EXPECT_NE(numbered.find(" - Second "), std::string::npos);
}

TEST_F(SummaryPageTest, ContactAndMatchMarkers)
{
    P3PMatchRecord bare;
    std::string empty = page(bare);
    EXPECT_EQ(empty.find("Phone:"), std::string::npos);
    EXPECT_EQ(empty.find("mailto:"), std::string::npos);
    EXPECT_NE(empty.find("background:#C0FFC0"), std::string::npos);
    EXPECT_NE(empty.find("matches your preferences."), std::string::npos);
    // Even with an empty record, no "##" may remain, so each marker in the template has to expand
    // to something, even if only to nothing.
    EXPECT_EQ(empty.find("##"), std::string::npos) << "every marker was replaced";

    P3PMatchRecord record;
    record.contactFields[P3PMatchRecord::BusinessTelephoneNumber] = "555-0100";
    record.contactFields[P3PMatchRecord::BusinessOnlineEmail] = "a@example.com";
    record.mismatches.append("Reason one");
    std::string full = page(record);
    EXPECT_NE(full.find("<br>Phone: "), std::string::npos);
    // Only the phone number was set, so the fax line is left out: a contact line appears only when
    // its field is given.
    EXPECT_EQ(full.find("<br>Fax: "), std::string::npos);
    EXPECT_NE(full.find("<a href=\"mailto:a@example.com\">a@example.com</a>"), std::string::npos);
    // record.match is left at its default, which gave the matching colour for the bare record. The
    // single mismatch is enough to switch to the mismatch colour and wording.
    EXPECT_NE(full.find("background:#FFCCCC"), std::string::npos);
    EXPECT_NE(full.find("<i>does not match your preferences:</i>"), std::string::npos);
    EXPECT_NE(full.find("<li> Reason one </li>"), std::string::npos);
}

TEST_F(SummaryPageTest, OptOutLinks)
{
    P3PMatchRecord record;
    record.policyURL = GURL("http://www.example.com/w3c/policy.xml#p");
    // Without an optUri, the "#opt-out#" marker is expected to stay as literal text.
    record.statements.append(statement("", "To contact you --  unless you #opt-out#"));
    std::string without = page(record);
    EXPECT_NE(without.find("unless you #opt-out#"), std::string::npos);

    record.optUri = "/optout.html";
    std::string with = page(record);
    // The relative "/optout.html" is resolved against the policy URL's host, so the "/w3c/" path
    // and the "#p" fragment are dropped. The link opens in a new window.
    EXPECT_NE(with.find("unless you <a href=\"http://www.example.com/optout.html\" target=\"_blank\">opt-out</a>"), std::string::npos);
    // The section heading also links to the opt-out page.
    EXPECT_NE(with.find("<h3><a href=\"http://www.example.com/optout.html\" target=\"_blank\""), std::string::npos);
}

TEST_F(SummaryPageTest, PolicyTextCannotBecomeMarkupOrScript)
{
    P3PMatchRecord record;
    record.policyURL = GURL("http://www.example.com/w3c/policy.xml");
    // Each field below carries markup, a javascript: or data: URL, or a quote that could break out
    // of an attribute.
    record.contactFields[P3PMatchRecord::BusinessName] = "<b>Bold</b> & Co";
    record.contactFields[P3PMatchRecord::BusinessOnlineURI] = "javascript:alert(1)";
    record.discUri = "javascript:alert(2)";
    record.optUri = "http://x/\" onmouseover=\"alert(3)";
    GSmartPointer<SummaryStatement> risky(new SummaryStatement);
    risky->consequence = "<script>alert(4)</script>";
    risky->purposes["CURRENT"] = "unless you #opt-out#";
    record.statements.append(risky);
    GSmartPointer<DisputeEntry> dispute(new DisputeEntry);
    dispute->service = "javascript:alert(5)";
    dispute->imageSrc = "data:image/gif;base64,R0lGOD";
    dispute->shortDescription = "\"><script>alert(6)</script>";
    record.disputes.append(dispute);

    std::string text = page(record);
    // The business name is escaped in the page title, so its <b> and & show as text.
    EXPECT_NE(text.find("&lt;b&gt;Bold&lt;/b&gt; &amp; Co Privacy Practices"), std::string::npos);
    EXPECT_EQ(text.find("<b>Bold"), std::string::npos);
    EXPECT_EQ(text.find("javascript:"), std::string::npos);
    EXPECT_EQ(text.find("<script>alert"), std::string::npos);
    EXPECT_EQ(text.find("\" onmouseover"), std::string::npos);
    // optUri is an http URL, so it is kept, but its quotes become &quot; and cannot close the
    // attribute.
    EXPECT_NE(text.find("http://x/&quot; onmouseover=&quot;alert(3)"), std::string::npos);
    EXPECT_EQ(text.find("data:image"), std::string::npos);
    // Exactly one "<script" may appear: the consequence's script is escaped.
    EXPECT_EQ(occurrences(text, "<script"), 1) << "only the page's own script";
}

TEST_F(SummaryPageTest, StatusSentence)
{
    P3PMatchRecord record;
    // An empty record gives the fixed "not found" sentence.
    EXPECT_EQ(buildStatusText(record), GString("Valid policy not found"));

    record.contactFields[P3PMatchRecord::BusinessName] = "Example";
    record.match = P3PMatchRecord::Matched;
    // The double space between "policy" and "matches" is part of the expected text.
    EXPECT_EQ(buildStatusText(record), GString("Example's privacy policy  matches your preferences."));

    record.match = P3PMatchRecord::UnMatched;
    record.mismatches.append("First <reason>");
    record.mismatches.append("Second");
    EXPECT_EQ(buildStatusText(record),
        GString("Example's privacy policy  does not match your preferences: \n\nFirst <reason>\nSecond"));
}
