/*
 * Tests the P3P evaluator through the EvaluationTest fixture. Each case builds a rule set with
 * ruleSet and a policy with policyWith, then calls evaluate. It checks the returned status string
 * ("result 0" on success, otherwise a message) along with the match state, mismatch descriptions
 * and disclosure URI left in the P3PMatchRecord. Some tests call the static helpers
 * checkRequiredFields, requiresExtension and matchAttributes directly on parsed trees. Schema
 * documents come from the fixture's documents map, and its fetches counter lets tests count
 * downloads per URL.
 */
#include "tests/evaluation/EvaluationFixture.h"

#include "preferences/CustomRuleSet.h"

#include <vector>

namespace {

// Statement content with one purpose, one recipient and one retention, so the policy has every
// field a statement needs; most cases append to it or hand it to policyWith as is.
const std::string kStatement = "<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>";

// Copies the record's mismatch descriptions into standard strings, in record order, so a whole
// list can be compared with one EXPECT_EQ.
std::vector<std::string> descriptions(const P3PMatchRecord& record)
{
    std::vector<std::string> result;
    for (const GString& description : record.mismatches)
        result.push_back(description.toStdString());
    return result;
}

// A limited rule around a p3p:POLICY expression.
std::string limited(const std::string& description, const std::string& policyExpression, const std::string& extra = "")
{
    // The description and extra text are spliced into the markup unescaped, so callers pass text
    // without quotes or angle brackets. extra holds further attributes, each with its own leading
    // space.
    return "<appel:RULE behavior=\"limited\" description=\"" + description + "\"" + extra + "><p3p:POLICY>" + policyExpression
        + "</p3p:POLICY></appel:RULE>";
}

// Ends most rule sets so that a policy no earlier rule fires on still gets a decision; the
// Behaviours cases show that a set holding only this yields Matched.
const std::string kOtherwiseRequest = "<appel:OTHERWISE behavior=\"request\"/>";

}

class P3PEvaluatorTest : public EvaluationTest { };

TEST_F(P3PEvaluatorTest, WorkedExample)
{
    // The rule fires only for a telemarketing purpose whose required value is "always". The
    // expectations show that a purpose with no required attribute counts as "always", so the first
    // case fires while the opt-in one does not. A firing adds its description once, hence
    // UnMatched comes with exactly one description.
    std::string rules = ruleSet(limited("telemarketing", "<p3p:STATEMENT><p3p:PURPOSE><p3p:telemarketing required=\"always\"/></p3p:PURPOSE></p3p:STATEMENT>")
        + kOtherwiseRequest);
    struct Case {
        const char* purposes;
        int match;
        size_t descriptions;
    } cases[] = {
        { "<current/><telemarketing/>", P3PMatchRecord::UnMatched, 1 },
        { "<current/>", P3PMatchRecord::Matched, 0 },
        { "<telemarketing required=\"opt-in\"/>", P3PMatchRecord::Matched, 0 },
    };
    for (const Case& c : cases) {
        P3PMatchRecord record(GURL("http://www.example.com/"));
        // Only the purposes differ between cases; recipient and retention stay fixed so they
        // cannot decide the outcome.
        std::string policy = policyWith(std::string("<PURPOSE>") + c.purposes + "</PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>");
        ASSERT_EQ(evaluate(rules, policy, record), "result 0") << c.purposes;
        EXPECT_EQ(record.match, c.match) << c.purposes;
        EXPECT_EQ(record.mismatches.count(), static_cast<int>(c.descriptions)) << c.purposes;
    }
}

TEST_F(P3PEvaluatorTest, PolicySelection)
{
    std::string rules = ruleSet(kOtherwiseRequest);
    // Two policies that differ only in discuri, wrapped in one POLICIES element. policyWith names
    // each one "p". find returns the first occurrence, so the first replacement renames the first
    // policy to "a" and the second renames the remaining "p" to "b"; each replaces the eight
    // characters of name="p".
    std::string two = "<POLICIES>" + policyWith(kStatement, "", " discuri=\"a\"") + policyWith(kStatement, "", " discuri=\"b\"") + "</POLICIES>";
    two.replace(two.find("name=\"p\""), 8, "name=\"a\"");
    two.replace(two.find("name=\"p\""), 8, "name=\"b\"");
    struct Case {
        std::string document;
        const char* name;
        const char* expected;
        const char* discuri;
    } cases[] = {
        { two, "b", "result 0", "b" },
        { two, "", "result 0", "a" },
        { two, "c", "result 6", "" },
        { policyWith(kStatement, "", " discuri=\"single\""), "p", "result 0", "single" },
        { policyWith(kStatement, "", " discuri=\"single\""), "", "result 0", "single" },
        { policyWith(kStatement), "q", "result 6", "" },
        { "<META><POLICY-REFERENCES/>" + two + "</META>", "b", "result 0", "b" },
        { "<OTHER/>", "", "result 6", "" },
    };
    // An empty name selects the first policy, and a name that matches none gives "result 6" with
    // discUri left empty. A lone policy is picked by its own name or by an empty one. POLICIES is
    // still found inside META after a POLICY-REFERENCES sibling.
    for (const Case& c : cases) {
        P3PMatchRecord record;
        EXPECT_EQ(evaluate(rules, c.document, record, c.name), c.expected) << c.document << " #" << c.name;
        EXPECT_EQ(record.discUri, GString(c.discuri)) << c.name;
    }
}

TEST_F(P3PEvaluatorTest, RequiredFields)
{
    struct Case {
        std::string policy;
        bool passes;
    } cases[] = {
        { "<POLICY><ENTITY><DATA-GROUP/></ENTITY><ACCESS><other-ident/></ACCESS><STATEMENT><PURPOSE/><RECIPIENT/><RETENTION/></STATEMENT></POLICY>", true },
        { "<POLICY><ACCESS><other-ident/></ACCESS><ENTITY><DATA-GROUP/></ENTITY><STATEMENT><PURPOSE/><RECIPIENT/><RETENTION/></STATEMENT></POLICY>", false },
        { "<POLICY><ENTITY><DATA-GROUP/></ENTITY><ACCESS><none/></ACCESS><STATEMENT><NON-IDENTIFIABLE/><DATA-GROUP/></STATEMENT></POLICY>", true },
        { "<POLICY><ENTITY><DATA-GROUP/></ENTITY><ACCESS><none/></ACCESS><STATEMENT><RETENTION/><PURPOSE/><RECIPIENT/></STATEMENT></POLICY>", false },
        { "<POLICY><ENTITY/><ENTITY><DATA-GROUP/></ENTITY><ACCESS><all/></ACCESS><STATEMENT><PURPOSE/><RECIPIENT/><RETENTION/></STATEMENT></POLICY>", false },
        { "<POLICY><ENTITY><DATA-GROUP/></ENTITY><ACCESS><all/></ACCESS><STATEMENT><PURPOSE/><X/><RECIPIENT/><RETENTION/></STATEMENT><STATEMENT/></POLICY>", true },
        { "<POLICY><ENTITY><DATA-GROUP/></ENTITY><ACCESS><everything/></ACCESS><STATEMENT><PURPOSE/><RECIPIENT/><RETENTION/></STATEMENT></POLICY>", false },
        { "<POLICY><ENTITY><DATA-GROUP/></ENTITY><ACCESS><all/></ACCESS></POLICY>", false },
        { "<STATEMENT/>", false },
    };
    // checkRequiredFields returns true when something is missing, hence the negated expectation.
    // The cases show that order counts. ENTITY must precede ACCESS, and the first ENTITY needs a
    // DATA-GROUP. A statement needs PURPOSE, RECIPIENT and RETENTION in that order, unless
    // NON-IDENTIFIABLE replaces them; unknown elements between them and a later empty STATEMENT
    // are allowed. An unknown ACCESS value, no STATEMENT, or a root other than POLICY all fail.
    for (const Case& c : cases) {
        XmlNode::Pointer policy = XmlNode::parse(c.policy.data(), c.policy.size());
        EXPECT_EQ(P3PEvaluator::checkRequiredFields(policy), !c.passes) << c.policy;
    }
}

TEST_F(P3PEvaluatorTest, MandatoryExtensions)
{
    struct Case {
        const char* tree;
        bool required;
    } cases[] = {
        { "<POLICY><EXTENSION optional=\"No\"/></POLICY>", true },
        { "<POLICY><STATEMENT><EXTENSION optional=\"no\"/></STATEMENT></POLICY>", true },
        { "<POLICY><EXTENSION/></POLICY>", false },
        { "<POLICY><EXTENSION optional=\"yes\"/></POLICY>", false },
        { "<POLICY><EXTENSION optional=\"yes\"><EXTENSION optional=\"no\"/></EXTENSION></POLICY>", false },
    };
    // Only an EXTENSION whose optional value is "no", in any letter case, counts, whether at top
    // level or inside a statement. A missing attribute means optional, and a mandatory one nested
    // inside an optional extension is not reported.
    for (const Case& c : cases) {
        XmlNode::Pointer tree = XmlNode::parse(c.tree, strlen(c.tree));
        EXPECT_EQ(P3PEvaluator::requiresExtension(tree), c.required) << c.tree;
    }
}

TEST_F(P3PEvaluatorTest, ErrorMessagesWordForWord)
{
    std::string rules = ruleSet(kOtherwiseRequest);
    // This document holds a bare POLICY rather than a data schema, so a reference resolved against
    // it reaches the schema-not-found messages.
    documents.documents["http://www.example.com/schemas/plain.xml"] = "<POLICY/>";
    struct Case {
        std::string rules;
        std::string policy;
        std::string message;
    } cases[] = {
        { "<appel:RULESET>", policyWith(kStatement), "XML parse error" },
        { rules, "<POLICY>", "XML parse error" },
        { rules, "<POLICY><ENTITY/></POLICY>", "Policy missing required fields" },
        { rules, policyWith(kStatement, "<EXTENSION optional=\"NO\"/>"), "Extension required, which is not supported" },
        { rules, policyWith(kStatement + "<DATA-GROUP><DATA ref=\"#user.shoesize\"/></DATA-GROUP>"),
            "Data-def not found in the base data schema: #user.shoesize" },
        { rules, policyWith(kStatement + "<DATA-GROUP base=\"\"><DATA ref=\"#shop.cart\"/></DATA-GROUP>"),
            "Data-def not found in the inpolicy data schema: #shop.cart" },
        { rules, policyWith(kStatement + "<DATA-GROUP base=\"http://elsewhere.example.org/schema\"><DATA ref=\"#x.y\"/></DATA-GROUP>"),
            "Can not download the the policy url : http://elsewhere.example.org/schemaException while processing data ref item :http://elsewhere.example.org/schema#x.y" },
        { rules, policyWith(kStatement + "<DATA-GROUP base=\"/schemas/plain.xml\"><DATA ref=\"#x\"/></DATA-GROUP>"),
            "Schema not found in policy : http://www.example.com/schemas/plain.xmlException while processing data ref item :/schemas/plain.xml#x" },
        { rules, policyWith(kStatement + "<DATA-GROUP base=\"policy.xml\"><DATA ref=\"#x\"/></DATA-GROUP>"),
            "Schema not found for policy : http://www.example.com/w3c/policy.xmlException while processing data ref item :policy.xml#x" },
    };
    // Messages are compared character for character, including how the download or lookup cause
    // runs straight into the data reference text. A base of "" names the policy's own schema, and
    // no base names the base data schema. Relative bases resolve against the policy, which the
    // expected text places under /w3c/. Whatever the failure, match stays Unknown.
    for (const Case& c : cases) {
        P3PMatchRecord record;
        EXPECT_EQ(evaluate(c.rules, c.policy, record), c.message);
        EXPECT_EQ(record.match, P3PMatchRecord::Unknown);
    }
}

TEST_F(P3PEvaluatorTest, ReferencedSchemaIsFetchedOncePerEvaluation)
{
    // Two definitions with different categories; only shop.cart carries purchase, so only one of
    // the two references can satisfy the rule.
    documents.documents["http://www.example.com/schemas/shop.xml"] =
        "<DATASCHEMA><DATA-DEF name=\"shop.cart\" short-description=\"Cart\"><CATEGORIES><purchase/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"shop.wish\"><CATEGORIES><preference/></CATEGORIES></DATA-DEF></DATASCHEMA>";
    // The relative base climbs out of the policy's /w3c/ directory to the served schema. Both
    // references share that base, so a second fetch could only come from loading the same document
    // again.
    std::string policy = policyWith(kStatement + "<DATA-GROUP base=\"../schemas/shop.xml\"><DATA ref=\"#shop.cart\"/><DATA ref=\"#shop.wish\"/></DATA-GROUP>");
    std::string rules = ruleSet(limited("purchase", "<p3p:STATEMENT><p3p:DATA-GROUP><p3p:DATA><p3p:CATEGORIES><p3p:purchase/></p3p:CATEGORIES></p3p:DATA></p3p:DATA-GROUP></p3p:STATEMENT>")
        + kOtherwiseRequest);
    P3PMatchRecord record;
    ASSERT_EQ(evaluate(rules, policy, record), "result 0");
    // fetches counts per URL; a count of one shows the second reference reused the schema loaded
    // for the first.
    EXPECT_EQ(documents.fetches["http://www.example.com/schemas/shop.xml"], 1);
    // The rule's description appears once, because only the cart's purchase category matches it.
    EXPECT_EQ(descriptions(record), std::vector<std::string> { "purchase" });
}

// One schema under many spellings of its URL is one fetch, and the number of
// schema documents one evaluation loads is bounded.
TEST_F(P3PEvaluatorTest, SchemaFetchesAreBounded)
{
    documents.documents["http://www.example.com/schemas/shop.xml"] =
        "<DATASCHEMA><DATA-DEF name=\"shop.cart\"><CATEGORIES><purchase/></CATEGORIES></DATA-DEF></DATASCHEMA>";
    std::string groups;
    // The four spellings differ only in percent-escapes of the same path, so after normalisation
    // they name one document.
    for (const char* spelling : { "/schemas/shop.xml", "/%73chemas/shop.xml", "/sc%68emas/shop%2exml", "/schemas/%73%68op.xml" })
        groups += "<DATA-GROUP base=\"" + std::string(spelling) + "\"><DATA ref=\"#shop.cart\"/></DATA-GROUP>";
    P3PMatchRecord record;
    ASSERT_EQ(evaluate(ruleSet(kOtherwiseRequest), policyWith(kStatement + groups), record), "result 0");
    int fetches = 0;
    for (const auto& [url, count] : documents.fetches)
        fetches += count;
    // Summing over every URL catches a second fetch under any spelling, not only under the
    // canonical one.
    EXPECT_EQ(fetches, 1);

    std::string many;
    // The loop runs kMaxSchemaDocuments + 1 times, one more distinct schema than an evaluation may
    // load. Each URL serves a copy of the shop schema, so every reference could resolve on its
    // own.
    for (int i = 0; i <= P3PEvaluator::kMaxSchemaDocuments; ++i) {
        std::string url = "http://www.example.com/schemas/s" + std::to_string(i) + ".xml";
        documents.documents[url] = documents.documents["http://www.example.com/schemas/shop.xml"];
        many += "<DATA-GROUP base=\"" + url + "\"><DATA ref=\"#shop.cart\"/></DATA-GROUP>";
    }
    // The overflow surfaces as a download failure for the first URL past the bound. Naming s16
    // assumes kMaxSchemaDocuments is 16, so that s0 to s15 load and s16 is refused.
    EXPECT_EQ(evaluate(ruleSet(kOtherwiseRequest), policyWith(kStatement + many), record),
        "Can not download the the policy url : http://www.example.com/schemas/s16.xml"
        "Exception while processing data ref item :http://www.example.com/schemas/s16.xml#shop.cart");
}

TEST_F(P3PEvaluatorTest, Behaviours)
{
    // Every rule built here fires on kStatement, whose only purpose is current, so the cases
    // differ only in rule attributes and their order.
    std::string fires = "<p3p:STATEMENT><p3p:PURPOSE><p3p:current/></p3p:PURPOSE></p3p:STATEMENT>";
    auto rule = [&](const std::string& attributes) { return "<appel:RULE " + attributes + "><p3p:POLICY>" + fires + "</p3p:POLICY></appel:RULE>"; };
    struct Case {
        std::string rules;
        int match;
        std::vector<std::string> descriptions;
    } cases[] = {
        { kOtherwiseRequest, P3PMatchRecord::Matched, {} },
        { rule("behavior=\"limited\" description=\"one\"") + rule("behavior=\"block\" description=\"two\"") + kOtherwiseRequest,
            P3PMatchRecord::UnMatched, { "one", "two" } },
        { rule("behavior=\"request\"") + rule("behavior=\"limited\" description=\"one\""), P3PMatchRecord::Matched, {} },
        { rule("behavior=\"limited\" description=\"one\"") + rule("behavior=\"request\"") + rule("behavior=\"limited\" description=\"two\""),
            P3PMatchRecord::UnMatched, { "one" } },
        { rule("behavior=\"limited\"") + kOtherwiseRequest, P3PMatchRecord::Matched, {} },
        { rule("behavior=\"limited\" description=\"\"") + kOtherwiseRequest, P3PMatchRecord::UnMatched, { "" } },
        { rule("description=\"no behaviour\"") + kOtherwiseRequest, P3PMatchRecord::UnMatched, { "no behaviour" } },
        // Attributes are visited in map order; DESCRIPTION comes before BEHAVIOR there.
        { rule("behavior=\"Request\" description=\"capital\"") + kOtherwiseRequest, P3PMatchRecord::UnMatched, { "capital" } },
    };
    // Rules run in order until a request rule fires. Each earlier firing limited or block rule
    // adds its description and marks the record UnMatched, and a firing request stops the rules
    // after it. The expectations show that the description attribute, not the behavior value,
    // records a mismatch: a fired rule without one leaves Matched, while description="" records an
    // empty string.
    for (const Case& c : cases) {
        P3PMatchRecord record;
        ASSERT_EQ(evaluate(ruleSet(c.rules), policyWith(kStatement), record), "result 0") << c.rules;
        EXPECT_EQ(record.match, c.match) << c.rules;
        EXPECT_EQ(descriptions(record), c.descriptions) << c.rules;
    }
}

TEST_F(P3PEvaluatorTest, Connectives)
{
    auto purposeRule = [](const std::string& connective, const std::string& children) {
        // An empty connective leaves the attribute out so the evaluator's default applies. With no
        // children as well, that expression fires on any purpose, while an explicit "or" with no
        // children fires on none.
        std::string attribute = connective.empty() ? "" : " appel:connective=\"" + connective + "\"";
        return ruleSet(limited("fired", "<p3p:STATEMENT><p3p:PURPOSE" + attribute + ">" + children + "</p3p:PURPOSE></p3p:STATEMENT>") + kOtherwiseRequest);
    };
    const std::string currentAdmin = "<p3p:current/><p3p:admin/>";
    struct Case {
        const char* connective;
        std::string ruleChildren;
        const char* policyPurposes;
        bool fires;
    } cases[] = {
        { "or", "", "<current/>", false },
        { "", "", "<current/>", true },
        { "or", currentAdmin, "<admin/><develop/>", true },
        { "or", currentAdmin, "<develop/>", false },
        { "and", currentAdmin, "<current/><admin/><develop/>", true },
        { "and", currentAdmin, "<current/>", false },
        { "non-or", currentAdmin, "<develop/>", true },
        { "non-or", currentAdmin, "<current/>", false },
        { "non-and", currentAdmin, "<current/>", true },
        { "non-and", currentAdmin, "<current/><admin/>", false },
        { "or-exact", currentAdmin, "<current/>", true },
        { "or-exact", currentAdmin, "<current/><admin/>", true },
        { "or-exact", currentAdmin, "<current/><telemarketing/>", false },
        { "and-exact", currentAdmin, "<current/><admin/>", true },
        { "and-exact", currentAdmin, "<current/>", false },
        { "and-exact", currentAdmin, "<current/><admin/><develop/>", false },
        { "sometimes", currentAdmin, "<current/><admin/>", true },
        { "sometimes", currentAdmin, "<current/><admin/><develop/>", false },
    };
    // With currentAdmin as the rule's list: or needs one of them, and needs both, non-or needs
    // neither, and non-and needs not both. or-exact needs every policy purpose to be in the list,
    // and and-exact needs exactly that set. The unrecognised "sometimes" behaves like and-exact on
    // these inputs.
    for (const Case& c : cases) {
        P3PMatchRecord record;
        std::string policy = policyWith(std::string("<PURPOSE>") + c.policyPurposes + "</PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>");
        ASSERT_EQ(evaluate(purposeRule(c.connective, c.ruleChildren), policy, record), "result 0");
        EXPECT_EQ(record.match == P3PMatchRecord::UnMatched, c.fires) << c.connective << " " << c.ruleChildren << " vs " << c.policyPurposes;
    }
}

TEST_F(P3PEvaluatorTest, ExpressionMatching)
{
    struct Case {
        std::string expression; // inside p3p:POLICY
        std::string statement;  // the policy's statement content
        bool fires;
    } cases[] = {
        // A data reference covers the elements below it, not its namesakes.
        { "<p3p:STATEMENT><p3p:DATA-GROUP><p3p:DATA ref=\"#user.home-info\"/></p3p:DATA-GROUP></p3p:STATEMENT>",
            kStatement + "<DATA-GROUP><DATA ref=\"#user.home-info.postal.street\"/></DATA-GROUP>", true },
        // Attribute values are patterns, compared with case.
        { "<p3p:STATEMENT><p3p:PURPOSE><p3p:contact required=\"opt*\"/></p3p:PURPOSE></p3p:STATEMENT>",
            "<PURPOSE><contact required=\"opt-out\"/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>", true },
        { "<p3p:STATEMENT><p3p:PURPOSE><p3p:contact required=\"opt*\"/></p3p:PURPOSE></p3p:STATEMENT>",
            "<PURPOSE><contact/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>", false },
        { "<p3p:STATEMENT><p3p:PURPOSE><p3p:contact required=\"Opt-out\"/></p3p:PURPOSE></p3p:STATEMENT>",
            "<PURPOSE><contact required=\"opt-out\"/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>", false },
        // Prefixes are matched literally; the name after p3p: in any case.
        { "<x:STATEMENT xmlns:x=\"http://www.w3.org/2002/01/P3Pv1\"/>", kStatement, false },
        { "<p3p:statement/>", kStatement, true },
        // Character content takes part.
        { "<p3p:STATEMENT><p3p:CONSEQUENCE/></p3p:STATEMENT>", "<CONSEQUENCE>We tell you.</CONSEQUENCE>" + kStatement, false },
        { "<p3p:STATEMENT><p3p:CONSEQUENCE>We\n tell you.</p3p:CONSEQUENCE></p3p:STATEMENT>", "<CONSEQUENCE>We tell you.</CONSEQUENCE>" + kStatement, true },
        // Defaults are added first: a DATA without optional is "no", OURS gets nothing.
        { "<p3p:STATEMENT><p3p:DATA-GROUP><p3p:DATA optional=\"no\"/></p3p:DATA-GROUP></p3p:STATEMENT>",
            kStatement + "<DATA-GROUP><DATA ref=\"#user.name\"/></DATA-GROUP>", true },
        { "<p3p:STATEMENT><p3p:RECIPIENT><p3p:ours required=\"*\"/></p3p:RECIPIENT></p3p:STATEMENT>", kStatement, false },
    };
    // Each expression sits in a limited rule ahead of OTHERWISE request, so UnMatched means
    // exactly that the expression matched the policy.
    for (const Case& c : cases) {
        P3PMatchRecord record;
        ASSERT_EQ(evaluate(ruleSet(limited("fired", c.expression) + kOtherwiseRequest), policyWith(c.statement), record), "result 0") << c.expression;
        EXPECT_EQ(record.match == P3PMatchRecord::UnMatched, c.fires) << c.expression << " vs " << c.statement;
    }

    std::string rule = "<p3p:DATA ref=\"#user.home-info\"/>";
    XmlNode::Pointer expression = XmlNode::parse(rule.data(), rule.size());
    // matchAttributes treats a ref as covering itself and dotted names below it.
    // "#user.home-info.postal" matches, while "#user.home-information", which only shares leading
    // characters, does not.
    for (auto [ref, matches] : { std::pair { "#user.home-info", true }, { "#user.home-info.postal", true }, { "#user.home-information", false } }) {
        std::string data = std::string("<DATA ref=\"") + ref + "\"/>";
        EXPECT_EQ(P3PEvaluator::matchAttributes(*expression, *XmlNode::parse(data.data(), data.size())), matches) << ref;
    }
}

// Rules repeat expressions; an answer for one policy element is not one for
// another, nor for an expression that differs only in a value or connective.
TEST_F(P3PEvaluatorTest, RepeatedExpressionsAnswerPerElement)
{
    const std::string purpose = "<p3p:PURPOSE><p3p:telemarketing required=\"always\"/></p3p:PURPOSE>";
    std::string rules = ruleSet(limited("ours", "<p3p:STATEMENT>" + purpose + "<p3p:RECIPIENT><p3p:ours/></p3p:RECIPIENT></p3p:STATEMENT>")
        + limited("public", "<p3p:STATEMENT>" + purpose + "<p3p:RECIPIENT><p3p:public/></p3p:RECIPIENT></p3p:STATEMENT>")
        + limited("opt-in", "<p3p:STATEMENT><p3p:PURPOSE><p3p:telemarketing required=\"opt-in\"/></p3p:PURPOSE></p3p:STATEMENT>")
        + limited("non-or", "<p3p:STATEMENT><p3p:PURPOSE appel:connective=\"non-or\"><p3p:telemarketing required=\"always\"/></p3p:PURPOSE></p3p:STATEMENT>")
        + kOtherwiseRequest);
    std::string first = "<STATEMENT><PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION></STATEMENT>";
    std::string second = "<PURPOSE><telemarketing/></PURPOSE><RECIPIENT><public/></RECIPIENT><RETENTION><no-retention/></RETENTION>";
    P3PMatchRecord record;
    // The policy holds the STATEMENT in first (current, ours) and one built from second (bare
    // telemarketing, public). "ours" needs telemarketing and ours in one statement, which neither
    // has. "public" finds both in the second, and "opt-in" fails because bare telemarketing counts
    // as always. "non-or" fires on the first statement, which lacks telemarketing.
    ASSERT_EQ(evaluate(rules, policyWith(second, first), record), "result 0");
    EXPECT_EQ(descriptions(record), (std::vector<std::string> { "public", "non-or" }));
}

TEST_F(P3PEvaluatorTest, RequestGroups)
{
    // The rule's only test is its REQUEST-GROUP; these cases show it fires only when every REQUEST
    // pattern in the group matches the record's URL.
    auto rules = [](const std::string& requests) {
        return ruleSet("<appel:RULE behavior=\"limited\" description=\"cgi\"><appel:REQUEST-GROUP>" + requests
            + "</appel:REQUEST-GROUP></appel:RULE>" + kOtherwiseRequest);
    };
    struct Case {
        std::string requests;
        const char* url;
        bool fires;
    } cases[] = {
        { "<appel:REQUEST uri=\"*/cgi-bin/*\"/>", "http://www.example.com/cgi-bin/form", true },
        { "<appel:REQUEST uri=\"*/cgi-bin/*\"/>", "http://www.example.com/index.html", false },
        { "<appel:REQUEST uri=\"*/cgi-bin/*\"/><appel:REQUEST uri=\"https:*\"/>", "http://www.example.com/cgi-bin/form", false },
        { "<appel:REQUEST uri=\"*/cgi-bin/*\"/><appel:REQUEST uri=\"http:*\"/>", "http://www.example.com/cgi-bin/form", true },
    };
    for (const Case& c : cases) {
        // The URL given to the record is what the REQUEST uri patterns are matched against.
        P3PMatchRecord record { GURL(c.url) };
        ASSERT_EQ(evaluate(rules(c.requests), policyWith(kStatement), record), "result 0");
        EXPECT_EQ(record.match == P3PMatchRecord::UnMatched, c.fires) << c.requests << " " << c.url;
    }
}

TEST_F(P3PEvaluatorTest, UnusableRuleSetsLeaveTheResultUnknown)
{
    // One set has no rules, and the other lacks the appel prefix on RULESET. Evaluation still
    // reports success, yet nothing decides the match and no description is recorded.
    for (const std::string& rules : { std::string("<appel:RULESET/>"), std::string("<RULESET><appel:OTHERWISE/></RULESET>") }) {
        P3PMatchRecord record;
        ASSERT_EQ(evaluate(rules, policyWith(kStatement), record), "result 0");
        EXPECT_EQ(record.match, P3PMatchRecord::Unknown) << rules;
        EXPECT_EQ(record.mismatches.count(), 0);
    }
}

TEST_F(P3PEvaluatorTest, CustomRulesAgainstAnUnknownPurpose)
{
    // Every choice is enabled, the rule set is written to a temporary file and read back as text,
    // so the test covers exactly what writeCustomRuleSet produces.
    TemporaryDirectory directory;
    std::string path = directory.file("custom.xml");
    CustomChoices all;
    all.fill(true);
    writeCustomRuleSet(GString(path), all);
    std::string rules = readWholeFile(path);

    P3PMatchRecord unknown;
    // A bare other-purpose draws the unknown-purpose description. With explanatory content, the
    // same purpose fires no rule and the record ends Matched.
    ASSERT_EQ(evaluate(rules, policyWith("<PURPOSE><other-purpose/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"), unknown), "result 0");
    EXPECT_EQ(descriptions(unknown), std::vector<std::string> { "This site collects data for an unknown purpose" });

    P3PMatchRecord explained;
    ASSERT_EQ(evaluate(rules, policyWith("<PURPOSE><other-purpose>Research</other-purpose></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"), explained), "result 0");
    EXPECT_EQ(explained.match, P3PMatchRecord::Matched);
}
