/*
 * Tests compact policies: parsing a token string into kept tokens and classified errors, finding
 * the CP= value in one header value or in a whole response, deriving the compact form of a full
 * policy through the fixture's fake document source, and comparing a site's claim with a derived
 * form. The file-local helpers turn token lists and error lists into single strings, so each table
 * row checks one expected text. In the derivation tests, the fixture's `statement` and `policy`
 * builders assemble full policies from a few defaults. Only the part a row sets differs from the
 * default `NOI` access and `OUR NOR COM NAV` tokens.
 */
#include "evaluation/CompactPolicy.h"
#include "tests/evaluation/EvaluationFixture.h"

#include <string>
#include <vector>

namespace {

// A space goes in front of a token only once the text is non-empty, so there is no leading or
// trailing space, and an empty list gives an empty string.
std::string joined(const std::vector<GString>& tokens)
{
    std::string text;
    for (const GString& token : tokens)
        text += (text.empty() ? "" : " ") + token.toStdString();
    return text;
}

// Each error becomes its class name, a space and the offending token, joined by ", " in the order
// the policy reports them, e.g. "invalid-token cur, missing-required purpose".
std::string errorsOf(const CompactPolicy& policy)
{
    std::string text;
    for (const CompactPolicy::Error& error : policy.errors())
        text += (text.empty() ? "" : ", ") + std::string(CompactPolicy::className(error.errorClass)) + " " + error.token.toStdString();
    return text;
}

// These are the five errors for a value with no valid token in any required group, in the order
// the parser reports them: access, purpose, recipient, retention, categories.
constexpr const char* kAllMissing = "missing-required access, missing-required purpose, missing-required recipient, "
                                    "missing-required retention, missing-required categories";

// Every copy ends in a space, so the result can be followed straight by another word:
// repeated("x", 2) is "x x ".
std::string repeated(const std::string& word, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += word + " ";
    return text;
}

}

TEST(CompactPolicyTest, HeaderValuesAreCheckedTokenByToken)
{
    struct Case {
        std::string text;
        std::string tokens;
        std::string errors;
    } cases[] = {
        { "NOI DSP COR CUR ADMa DEVi OUR DELo STP PHY ONL TST", "NOI DSP COR CUR ADMa DEVi OUR DELo STP PHY ONL TST", "" },
        // Tokens are case-sensitive: a lower-case purpose is no purpose.
        { "NOI cur OUR STP PHY", "NOI cur OUR STP PHY", "invalid-token cur, missing-required purpose" },
        { "noi Noi NOI ADM OUR STP PHY", "noi Noi NOI ADM OUR STP PHY", "invalid-token noi, invalid-token Noi" },
        // A suffix on a token that takes none still names its group.
        { "NOI CURa OURi STPa PHY", "NOI CURa OURi STPa PHY", "suffix-not-allowed CURa, suffix-not-allowed OURi, suffix-not-allowed STPa" },
        { "NOI TELx OUR STP PHY", "NOI TELx OUR STP PHY", "invalid-token TELx, missing-required purpose" },
        { "NOI ADMaa OUR STP PHY", "NOI ADMaa OUR STP PHY", "invalid-token ADMaa, missing-required purpose" },
        // "ADM" and "ADMa" are one token; each duplicate is reported once.
        { "NOI NOI ADM ADMa OUR STP PHY NOI", "NOI NOI ADM ADMa OUR STP PHY NOI", "duplicate NOI, duplicate ADM" },
        { "NOI ADMi ADMo OUR STP PHY", "NOI ADMi ADMo OUR STP PHY", "duplicate ADM" },
        { "NOI CURa CUR OUR STP PHY CURa", "NOI CURa CUR OUR STP PHY CURa", "suffix-not-allowed CURa, duplicate CUR" },
        { "NOI cur cur ADM OUR STP PHY", "NOI cur cur ADM OUR STP PHY", "invalid-token cur" },
        { "   NOI   ADM  OUR STP    PHY ", "NOI ADM OUR STP PHY", "" },
        // Space is the only delimiter.
        { "NOI\tADM OUR STP PHY", "NOI\tADM OUR STP PHY", "invalid-token NOI\tADM, missing-required access, missing-required purpose" },
        { "", "", kAllMissing },
        { "   ", "", kAllMissing },
        { "NID", "NID", "missing-required access" },
        { "NOI NID", "NOI NID", "" },
        { "DSP COR MON LAW TST", "DSP COR MON LAW TST", kAllMissing },
        { "ALL CAO IDC OTI NON CUR ADM DEV TAI PSA PSD IVA IVD CON HIS TEL OTP OUR DEL SAM UNR PUB OTR NOR STP LEG BUS IND "
          "PHY ONL UNI PUR FIN COM NAV INT DEM CNT STA POL HEA PRE LOC GOV OTC",
            "ALL CAO IDC OTI NON CUR ADM DEV TAI PSA PSD IVA IVD CON HIS TEL OTP OUR DEL SAM UNR PUB OTR NOR STP LEG BUS IND "
            "PHY ONL UNI PUR FIN COM NAV INT DEM CNT STA POL HEA PRE LOC GOV OTC",
            "" },
    };
    // Each expectation streams the input text, so a failing row names itself.
    for (const Case& c : cases) {
        CompactPolicy policy = CompactPolicy::parse(c.text);
        // The token list keeps every token as written, invalid, duplicate or wrongly suffixed ones
        // included; only runs of spaces are collapsed and trimmed.
        EXPECT_EQ(joined(policy.tokens()), c.tokens) << c.text;
        EXPECT_EQ(errorsOf(policy), c.errors) << c.text;
    }
}

TEST(CompactPolicyTest, VeryLongHeaderValue)
{
    // The value has 1 + 20000 + 20000 + 3 = 40004 tokens: NOI, the repeated ADMo and x, then OUR
    // STP PHY.
    std::string text = "NOI " + repeated("ADMo", 20000) + repeated("x", 20000) + "OUR STP PHY";
    CompactPolicy policy = CompactPolicy::parse(text);
    EXPECT_EQ(policy.tokens().size(), 40004u);
    // However many times they repeat, the ADM duplicate and the invalid x are each reported once.
    EXPECT_EQ(errorsOf(policy), "duplicate ADM, invalid-token x");
}

TEST(CompactPolicyTest, FindsTheFirstCompactPolicyOfAResponse)
{
    struct Case {
        std::string value;
        const char* tokens; // null: no compact policy
    } values[] = {
        { "policyref=\"/w3c/p3p.xml\", CP=\"NOI DSP\"", "NOI DSP" },
        { "CP=\"NOI\", CP=\"ALL\"", "NOI" },
        { "policyref=\"/p3p?CP=ALL\", CP=\"NOI\"", "NOI" },
        { " CP = \"NOI\"", "NOI" },
        { "CP=\"\"", "" },
        { "CP=NOI DSP, policyref=\"/w3c/p3p.xml\"", "NOI DSP" },
        { "CP=\"NOI DSP", "NOI DSP" },
        { "cp=\"NOI\"", nullptr },
        { "policyref=\"/w3c/p3p.xml\"", nullptr },
        { "", nullptr },
        { "CP", nullptr },
    };
    for (const Case& c : values) {
        // The rows show that a CP= inside a quoted policyref is not taken, that spaces around "="
        // are allowed, that an unquoted value ends at the comma, that an unclosed quote runs to
        // the end, and that a lower-case "cp" is not found.
        std::optional<CompactPolicy> policy = CompactPolicy::fromHeaderValue(c.value);
        ASSERT_EQ(policy.has_value(), c.tokens != nullptr) << c.value;
        if (policy) {
            EXPECT_EQ(joined(policy->tokens()), c.tokens) << c.value;
        }
    }

    Case responses[] = {
        // The header's name is in any case; only the first CP= counts.
        { "HTTP/1.1 200 OK\r\np3p: CP=\"NOI\"\r\nP3P: CP=\"ALL\"\r\n\r\n", "NOI" },
        { "HTTP/1.1 200 OK\r\nP3P: policyref=\"/a\"\r\nContent-Type: text/html\r\nP3p:CP=\"ALL\"\r\n\r\n", "ALL" },
        { "HTTP/1.1 200 OK\nP3P: CP=\"IDC DSP\"\n", "IDC DSP" },
        { "HTTP/1.1 200 OK\r\nX-P3P: CP=\"NOI\"\r\nP3P-Note: CP=\"NOI\"\r\nX-Note: P3P: CP=\"NOI\"\r\n\r\n", nullptr },
        { "HTTP/1.1 200 OK\r\nP3P: policyref=\"/w3c/p3p.xml\"\r\n\r\n", nullptr },
    };
    for (const Case& c : responses) {
        // Header lines may end in CRLF or LF alone. A P3P header without CP does not stop the
        // search, as the second row finds ALL in a later header. Names that only contain P3P, such
        // as X-P3P or P3P-Note, are not P3P headers.
        std::optional<CompactPolicy> policy = CompactPolicy::fromResponseHeaders(c.value);
        ASSERT_EQ(policy.has_value(), c.tokens != nullptr) << c.value;
        if (policy) {
            EXPECT_EQ(joined(policy->tokens()), c.tokens) << c.value;
        }
    }
}

class CompactPolicyDerivationTest : public EvaluationTest {
protected:
    std::string derived(const std::string& document)
    {
        // The empty name derives from a lone POLICY and from a POLICIES wrapper holding one
        // policy; "none" stands for every refusal, so a derivation error and a missing policy look
        // the same here.
        std::optional<CompactPolicy> policy = CompactPolicy::deriveFromDocument(documents, document, GURL(kPolicyURL), "");
        return policy ? joined(policy->tokens()) : "none";
    }

    // The default recipient, retention and data give the tokens "OUR NOR COM NAV" that end most
    // expected forms below.
    static std::string statement(const std::string& purposes, const std::string& recipients = "<ours/>",
        const std::string& retention = "<no-retention/>", const std::string& data = "<DATA ref=\"#dynamic.clickstream\"/>")
    {
        return "<STATEMENT><PURPOSE>" + purposes + "</PURPOSE><RECIPIENT>" + recipients + "</RECIPIENT><RETENTION>" + retention
            + "</RETENTION><DATA-GROUP>" + data + "</DATA-GROUP></STATEMENT>";
    }

    // The entity and nonident access make a policy the evaluator accepts, giving the leading NOI;
    // beforeStatements lands between ACCESS and the statements, where disputes, TEST and remedies
    // go.
    static std::string policy(const std::string& statements, const std::string& access = "<nonident/>", const std::string& beforeStatements = "")
    {
        return "<POLICY name=\"p\"><ENTITY><DATA-GROUP><DATA ref=\"#business.name\">Example</DATA></DATA-GROUP></ENTITY><ACCESS>" + access
            + "</ACCESS>" + beforeStatements + statements + "</POLICY>";
    }
};

// The expected forms show the token order: access, then disputes and remedies, then purposes,
// recipients, retention and categories, with TST last; opt-in adds "i", opt-out adds "o", and
// "always" adds nothing.
TEST_F(CompactPolicyDerivationTest, FullPoliciesAndTheirCompactForms)
{
    // This statement has no purpose, recipient or retention, so it adds only categories and, when
    // alone, NID.
    const std::string kNonIdentifiable = "<STATEMENT><NON-IDENTIFIABLE/><DATA-GROUP><DATA ref=\"#dynamic.http\"/></DATA-GROUP></STATEMENT>";
    struct Case {
        std::string policy;
        std::string compact;
    } cases[] = {
        { policy(statement("<current/>")), "NOI CUR OUR NOR COM NAV" },
        { policy(statement("<admin required=\"opt-in\"/><contact required=\"opt-out\"/><telemarketing required=\"always\"/>",
              "<ours/><same required=\"opt-in\"/><public/>", "<stated-purpose/><indefinitely/>")),
            "NOI ADMi CONo TEL OUR SAMi PUB STP IND COM NAV" },
        // Across statements a purpose keeps the least choice it gives.
        { policy(statement("<admin required=\"opt-in\"/><develop required=\"opt-in\"/><tailoring required=\"opt-out\"/>")
              + statement("<admin/><develop required=\"opt-out\"/><tailoring required=\"opt-in\"/>", "<delivery/>", "<legal-requirement/>")),
            "NOI ADM DEVo TAIo OUR DEL NOR LEG COM NAV" },
        { policy(statement("<current/>"), "<all/>",
              "<DISPUTES-GROUP><DISPUTES resolution-type=\"service\" service=\"http://www.example.com/d\"><REMEDIES><money/><law/></REMEDIES>"
              "</DISPUTES></DISPUTES-GROUP>"),
            "ALL DSP MON LAW CUR OUR NOR COM NAV" },
        { policy(statement("<current/>"), "<none/>", "<DISPUTES-GROUP/>"), "NON CUR OUR NOR COM NAV" },
        { policy(statement("<current/>"), "<ident-contact/>", "<TEST/>"), "IDC CUR OUR NOR COM NAV TST" },
        // NID only when no statement identifies anyone.
        { policy(kNonIdentifiable + kNonIdentifiable), "NOI NID COM NAV" },
        { policy(kNonIdentifiable + statement("<current/>")), "NOI CUR OUR NOR COM NAV" },
        // A variable category comes from the policy, a fixed one from the
        // schema whatever the policy says.
        { policy(statement("<current/>", "<ours/>", "<no-retention/>",
              "<DATA ref=\"#dynamic.cookies\"><CATEGORIES><preference/><uniqueid/></CATEGORIES></DATA>"
              "<DATA ref=\"#user.bdate\"><CATEGORIES><health/></CATEGORIES></DATA>")),
            "NOI CUR OUR NOR UNI DEM PRE" },
        // A structure brings the categories of its fields.
        { policy(statement("<current/>", "<ours/>", "<no-retention/>", "<DATA ref=\"#user.home-info.online\"/><DATA ref=\"#user.login\"/>")),
            "NOI CUR OUR NOR ONL UNI" },
        { policy(statement("<other-purpose required=\"opt-in\">resale</other-purpose><historical/><pseudo-analysis/><pseudo-decision/>"
                           "<individual-analysis/><individual-decision/>",
              "<other-recipient required=\"opt-out\"/><unrelated/>", "<business-practices/>",
              "<DATA ref=\"#dynamic.miscdata\"><CATEGORIES><other-category>x</other-category><financial/><purchase/><political/>"
              "<government/><location/><content/><state/><interactive/></CATEGORIES></DATA>")),
            "NOI PSA PSD IVA IVD HIS OTPi UNR OTRo BUS PUR FIN INT CNT STA POL LOC GOV OTC" },
        { policy(statement("<current/>"), "<contact-and-other/>", "<REMEDIES><correct/></REMEDIES>"), "CAO CUR OUR NOR COM NAV" },
        { "<POLICIES>" + policy(statement("<current/>"), "<other-ident/>") + "</POLICIES>", "OTI CUR OUR NOR COM NAV" },
        // What the evaluator refuses has no compact form.
        { "<POLICY name=\"p\"><ACCESS><nonident/></ACCESS>" + statement("<current/>") + "</POLICY>", "none" },
        { policy(statement("<current/>", "<ours/>", "<no-retention/>", "<DATA ref=\"#no.such.element\"/>")), "none" },
        { "<POLICY", "none" },
        { "<RULESET/>", "none" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(derived(c.policy), c.compact) << c.policy;
}

TEST_F(CompactPolicyDerivationTest, TheNamedPolicyOfADocument)
{
    std::string document = "<POLICIES>" + policy(statement("<current/>")) + policy(statement("<admin/>"), "<all/>") + "</POLICIES>";
    // Each call renames the first remaining name="p" (8 characters), so the first policy becomes
    // "a" and the second "b".
    document.replace(document.find("name=\"p\""), 8, "name=\"a\"");
    document.replace(document.find("name=\"p\""), 8, "name=\"b\"");
    std::optional<CompactPolicy> b = CompactPolicy::deriveFromDocument(documents, document, GURL(kPolicyURL), "b");
    ASSERT_TRUE(b);
    EXPECT_EQ(joined(b->tokens()), "ALL ADM OUR NOR COM NAV");
    // A name that no policy in the document carries gives no compact form.
    EXPECT_FALSE(CompactPolicy::deriveFromDocument(documents, document, GURL(kPolicyURL), "c"));
}

TEST_F(CompactPolicyDerivationTest, WhatAFullPolicyLeavesOutIsAnErrorOfItsCompactForm)
{
    // The statement has no DATA-GROUP, so the derived form has no category token.
    std::string document = policy("<STATEMENT><PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT>"
                                  "<RETENTION><no-retention/></RETENTION></STATEMENT>");
    // The derivation still succeeds; the gap is recorded as an error of the derived form.
    std::optional<CompactPolicy> full = CompactPolicy::deriveFromDocument(documents, document, GURL(kPolicyURL), "");
    ASSERT_TRUE(full);
    EXPECT_EQ(joined(full->tokens()), "NOI CUR OUR NOR");
    EXPECT_EQ(errorsOf(*full), "missing-required categories");
}

TEST_F(CompactPolicyDerivationTest, TheShopExampleAsASiteWouldSendIt)
{
    // The shipped example is read from the checkout and derived by its policy name.
    std::string shop = readWholeFile(sourcePath("examples/shop-medium.xml"));
    std::optional<CompactPolicy> full = CompactPolicy::deriveFromDocument(documents, shop, GURL(kPolicyURL), "shop");
    ASSERT_TRUE(full);
    EXPECT_EQ(joined(full->tokens()), "CAO DSP COR CUR ADM DEV CONi OUR DEL STP IND PHY ONL COM NAV DEM");
    EXPECT_TRUE(full->errors().empty());
    // Parsing the joined derived tokens again must give no error, so derivation and parsing agree
    // on the token set.
    EXPECT_EQ(errorsOf(CompactPolicy::parse(joined(full->tokens()))), "") << "a derived form is a valid compact policy";
}

TEST(CompactPolicyTest, ClaimsAreComparedWithTheFullPolicy)
{
    // This stands for the form derived from the full policy that the headers below are compared
    // with.
    CompactPolicy full = CompactPolicy::parse("NOI DSP CUR ADMi OUR DEL STP COM NAV");
    struct Case {
        const char* header;
        const char* missing;
        const char* extra;
    } cases[] = {
        { "NOI DSP CUR ADMi OUR DEL STP COM NAV", "", "" },
        // Order, the default suffix, and a misplaced one change nothing.
        { "NAV COM STP DELa OUR ADMi CURa DSP NOI", "", "" },
        { "NOI DSP CUR ADMi ADMi OUR DEL STP COM NAV cur", "", "" },
        { "NOI DSP CUR ADM OUR DEL STP COM NAV", "ADMi", "ADM" },
        { "NOI CUR ADMi TELo OUR DEL STP COM NAV PHY", "DSP", "TELo PHY" },
        { "", "NOI DSP CUR ADMi OUR DEL STP COM NAV", "" },
    };
    for (const Case& c : cases) {
        // missing holds tokens of the full form that the header does not claim, in the full form's
        // order. extra holds claimed tokens absent from the full form, in the header's order.
        // Invalid and duplicate header tokens are ignored. A different suffix on a token counts
        // twice, as with ADM against ADMi, which shows up as both missing and extra.
        CompactPolicy::Difference difference = CompactPolicy::parse(c.header).compareWith(full);
        EXPECT_EQ(joined(difference.missing), c.missing) << c.header;
        EXPECT_EQ(joined(difference.extra), c.extra) << c.header;
        // agrees() must be true exactly when both lists are empty.
        EXPECT_EQ(difference.agrees(), std::string(c.missing).empty() && std::string(c.extra).empty()) << c.header;
    }
}
