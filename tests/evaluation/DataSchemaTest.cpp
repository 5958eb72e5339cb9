/*
 * Tests the data schema code. Preparing a schema turns DATA-STRUCT references into DATA-DEF
 * elements pass by pass, with a bounded number of passes on cycles. A definition can be applied to
 * a DATA element, and a reference can be expanded into its immediate sub-elements. Further tests
 * cover the base schema's categories seen through policy normalization, behaviour without the base
 * schema file, and an element budget that bounds hostile schemas. The helpers parse text and
 * prepare a schema with a fresh budget. They read element and attribute names in upper case, which
 * is how the parsed tree returns them.
 */
#include "tests/evaluation/EvaluationFixture.h"

#include <chrono>
#include <set>
#include <vector>

namespace {

// The parser takes a pointer and a length, so the text needs no terminator.
XmlNode::Pointer parse(const std::string& text)
{
    return XmlNode::parse(text.data(), text.size());
}

// A fresh budget per call keeps one preparation's spending from counting against another.
DataSchema::Schema::Pointer prepared(const std::string& schema)
{
    DataSchema::Budget budget;
    return DataSchema::Schema::prepare(parse(schema), budget);
}

// Each top-level child is rendered as its element name, a space and its NAME attribute.
std::vector<std::string> definitionNames(const XmlNode& schema)
{
    std::vector<std::string> names;
    for (const XmlNode::Pointer& child : schema.children)
        names.push_back(child->name.toStdString() + " " + child->attribute("NAME").toStdString());
    return names;
}

// The names of the elements inside every CATEGORIES child are gathered, so categories spread over
// several CATEGORIES elements merge.
std::set<std::string> categoriesOf(const XmlNode& data)
{
    std::set<std::string> categories;
    for (const XmlNode::Pointer& child : data.children) {
        if (child->name != "CATEGORIES")
            continue;
        for (const XmlNode::Pointer& category : child->children)
            categories.insert(category->name.toStdString());
    }
    return categories;
}

}

class DataSchemaTest : public EvaluationTest { };

TEST_F(DataSchemaTest, StructuresExpandPassByPass)
{
    DataSchema::Schema::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-STRUCT name=\"contact.postal\" structref=\"#postal\"/>"
        "<DATA-STRUCT name=\"postal.street\"><CATEGORIES><physical/></CATEGORIES></DATA-STRUCT>"
        "<DATA-STRUCT name=\"postal.city\"><CATEGORIES><demographic/></CATEGORIES></DATA-STRUCT>"
        "<DATA-STRUCT name=\"pair.a\"/><DATA-STRUCT name=\"pair.a.b\"/>"
        "<DATA-STRUCT name=\"dup.x\" short-description=\"first\"/><DATA-STRUCT name=\"dup.x\" short-description=\"second\"/>"
        "<DATA-DEF name=\"user.home-info\" structref=\"#contact\"/>"
        "<DATA-DEF name=\"two\" structref=\"#pair\"/>"
        "<DATA-DEF name=\"d\" structref=\"#dup\"/>"
        "<DATA-DEF name=\"plain\" structref=\"nohash\"/>"
        "</DATASCHEMA>");
    // After preparation, the root holds only DATA-DEF elements. "#contact" brings in
    // user.home-info.postal, and that child's own "#postal" adds street and city on the next pass.
    // "#pair" copies both pair.a and pair.a.b, not just the immediate child. The later of two
    // dup.x structures wins. A structref without "#" is kept as a plain definition.
    std::vector<std::string> names = definitionNames(*schema->root());
    std::vector<std::string> expected = {
        "DATA-DEF user.home-info", "DATA-DEF two", "DATA-DEF d", "DATA-DEF plain",
        "DATA-DEF user.home-info.postal", "DATA-DEF two.a", "DATA-DEF two.a.b", "DATA-DEF d.x",
        "DATA-DEF user.home-info.postal.street", "DATA-DEF user.home-info.postal.city",
    };
    // A multiset ignores order but still catches a definition produced twice.
    std::multiset<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(schema->findDefinition("d.x")->attribute("SHORT-DESCRIPTION"), GString("second"));
    EXPECT_FALSE(schema->findDefinition("plain")->hasAttribute("STRUCTREF"));
    EXPECT_EQ(categoriesOf(*schema->findDefinition("user.home-info.postal.street")), std::set<std::string> { "PHYSICAL" });
}

TEST_F(DataSchemaTest, CyclicStructuresAreBounded)
{
    DataSchema::Schema::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-STRUCT name=\"loop.self\" structref=\"#loop\"/><DATA-STRUCT name=\"loop.leaf\"/>"
        "<DATA-STRUCT name=\"wide.a\" structref=\"#wide\"/><DATA-STRUCT name=\"wide.b\" structref=\"#wide\"/>"
        "<DATA-DEF name=\"x\" structref=\"#loop\"/><DATA-DEF name=\"y\" structref=\"#wide\"/>"
        "</DATASCHEMA>");
    // Five passes (four structure names, plus one): x gains two definitions
    // a pass, y doubles its last pass's.
    EXPECT_EQ(schema->root()->children.size(), 2u + 10 + (2 + 4 + 8 + 16 + 32));
    // Definitions that still point into a loop when the passes run out also lose their STRUCTREF.
    for (const XmlNode::Pointer& child : schema->root()->children) {
        EXPECT_EQ(child->name, GString("DATA-DEF"));
        EXPECT_FALSE(child->hasAttribute("STRUCTREF"));
    }
    EXPECT_TRUE(schema->findDefinition("x.self.self.leaf"));
}

TEST_F(DataSchemaTest, ApplyingDefinitions)
{
    DataSchema::Schema::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-DEF name=\"fixed\" short-description=\"Fixed\"><CATEGORIES><online/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"variable\"/>"
        "</DATASCHEMA>");
    DataSchema::Budget budget;
    XmlNode::Pointer data = parse("<DATA ref=\"#fixed\" short-description=\"mine\"><CATEGORIES><health/></CATEGORIES></DATA>");
    // A definition with categories replaces the data's own categories and description and leaves
    // no VARIABLE_CATEGORY mark.
    DataSchema::applyDefinition(*data, *schema->findDefinition("fixed"), budget);
    EXPECT_EQ(categoriesOf(*data), std::set<std::string> { "ONLINE" });
    EXPECT_EQ(data->attribute("SHORT-DESCRIPTION"), GString("Fixed"));
    EXPECT_FALSE(data->hasAttribute("VARIABLE_CATEGORY"));

    XmlNode::Pointer own = parse("<DATA ref=\"#variable\"><CATEGORIES><health/></CATEGORIES></DATA>");
    // A definition without categories keeps the categories the policy gave and marks the data
    // VARIABLE_CATEGORY YES.
    DataSchema::applyDefinition(*own, *schema->findDefinition("variable"), budget);
    EXPECT_EQ(categoriesOf(*own), std::set<std::string> { "HEALTH" });
    EXPECT_EQ(own->attribute("VARIABLE_CATEGORY"), GString("YES"));
}

TEST_F(DataSchemaTest, ExpandingToImmediateSubElements)
{
    DataSchema::Schema::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-DEF name=\"s.a\" short-description=\"A\"><CATEGORIES><physical/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"s.b\"><CATEGORIES><online/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"s.a.deep\"><CATEGORIES><health/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"s.c\"><CATEGORIES><uniqueid/></CATEGORIES></DATA-DEF>"
        "</DATASCHEMA>");
    XmlNode::Pointer data = parse("<DATA ref=\"#s\"><CATEGORIES><health/></CATEGORIES></DATA>");
    std::vector<XmlNode::Pointer> added;
    DataSchema::Budget budget;
    // The DATA element itself is rewritten to the first immediate sub-element, s.a, and takes its
    // description and categories. The other immediate ones, s.b and s.c, are appended to added in
    // schema order. s.a.deep is two levels down, so it is left out.
    ASSERT_TRUE(schema->expandReference(added, *data, "s", "#", budget));
    EXPECT_EQ(data->attribute("REF"), GString("#s.a"));
    EXPECT_EQ(data->attribute("SHORT-DESCRIPTION"), GString("A"));
    EXPECT_EQ(categoriesOf(*data), std::set<std::string> { "PHYSICAL" });
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->attribute("REF"), GString("#s.b"));
    EXPECT_EQ(added[1]->attribute("REF"), GString("#s.c"));
    // The appended elements carry nothing but REF.
    EXPECT_EQ(added[1]->attributes.count(), 1) << "no OPTIONAL, no VARIABLE_CATEGORY";

    std::vector<XmlNode::Pointer> none;
    XmlNode::Pointer deep = parse("<DATA ref=\"#s.a.deep.x\"/>");
    // A reference below every definition matches nothing and adds nothing.
    EXPECT_FALSE(schema->expandReference(none, *deep, "s.a.deep.x", "#", budget));
    std::vector<XmlNode::Pointer> wild;
    EXPECT_TRUE(schema->expandReference(wild, *deep, "s.?", "#", budget)) << "a wildcard in a reference still matches";
}

TEST_F(DataSchemaTest, BaseSchemaCategories)
{
    std::string policy = policyWith(
        "<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
        "<DATA-GROUP><DATA ref=\"#dynamic.clickstream\"/><DATA ref=\"#user.home-info.postal\"/><DATA ref=\"#user.name\"/>"
        "<DATA ref=\"#dynamic.cookies\"><CATEGORIES><state/></CATEGORIES></DATA><DATA ref=\"#user.login\"/></DATA-GROUP>");
    P3PEvaluator evaluator(documents);
    // Normalization resolves references against the shipped base schema; the statement is the
    // policy's last child and its data group the statement's last child.
    XmlNode::Pointer normalized = evaluator.normalizePolicy(parse(policy), GURL(kPolicyURL), "");
    ASSERT_TRUE(normalized);
    XmlNode::Pointer group = normalized->children.back()->children.back();
    ASSERT_EQ(group->name, GString("DATA-GROUP"));
    std::map<std::string, std::set<std::string>> categories;
    for (const XmlNode::Pointer& data : group->children)
        categories[data->attribute("REF").toStdString()] = categoriesOf(*data);
    // The rows show three things. A fixed category such as clickstream's comes from the schema. A
    // structure like postal gathers its fields' categories. cookies, whose category is variable,
    // keeps the STATE the policy gave.
    EXPECT_EQ(categories["#dynamic.clickstream"], (std::set<std::string> { "NAVIGATION", "COMPUTER" }));
    EXPECT_EQ(categories["#user.home-info.postal"], (std::set<std::string> { "PHYSICAL", "DEMOGRAPHIC" }));
    EXPECT_EQ(categories["#user.name"], (std::set<std::string> { "PHYSICAL", "DEMOGRAPHIC" }));
    EXPECT_EQ(categories["#dynamic.cookies"], (std::set<std::string> { "STATE" }));
    EXPECT_EQ(categories["#user.login"], (std::set<std::string> { "UNIQUEID" }));
    EXPECT_TRUE(documents.fetches.empty()) << "the base schema needs no network";
}

TEST_F(DataSchemaTest, WithoutTheBaseSchemaFile)
{
    // With an empty temporary directory as the module directory, there is no base schema file to
    // load. The reset drops any cached base schema so the empty directory takes effect, and the
    // reset at the end lets later tests load the real file again.
    TemporaryDirectory empty;
    Globals::setModuleDirectory(GString(empty.path()));
    DataSchema::TEST_resetBaseSchema();
    std::string rules = ruleSet("<appel:OTHERWISE behavior=\"request\"/>");
    std::string statement = "<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
                            "<DATA-GROUP><DATA ref=\"#user.unknown\"/></DATA-GROUP>";
    P3PMatchRecord wrapped, single;
    // Without the base schema, the same statement fails inside a POLICIES wrapper with the message
    // shown, but evaluates and matches as a single policy.
    EXPECT_EQ(evaluate(rules, "<POLICIES>" + policyWith(statement) + "</POLICIES>", wrapped), "Policy missing required fields");
    EXPECT_EQ(evaluate(rules, policyWith(statement), single), "result 0");
    EXPECT_EQ(single.match, P3PMatchRecord::Matched);
    DataSchema::TEST_resetBaseSchema();
}

TEST_F(DataSchemaTest, AnAcyclicChainExpandsWhateverItsLength)
{
    // The chain has 41 structures, s0 to s40, each one level deep. Passes grow with the number of
    // structure names, so the reference top.f…f.leaf, with 40 "f" levels, still resolves.
    std::string schema = "<DATASCHEMA><DATA-DEF name=\"top\" structref=\"#s0\"/>";
    std::string reference = "top";
    for (int i = 0; i < 40; ++i) {
        schema += "<DATA-STRUCT name=\"s" + std::to_string(i) + ".f\" structref=\"#s" + std::to_string(i + 1) + "\"/>";
        reference += ".f";
    }
    schema += "<DATA-STRUCT name=\"s40.leaf\"><CATEGORIES><online/></CATEGORIES></DATA-STRUCT></DATASCHEMA>";
    EXPECT_TRUE(prepared(schema)->findDefinition(GString(reference + ".leaf")));
}

// Policies built to make expansion cost what they ask for end quickly, either
// evaluated or with the budget's message. A tenth of the budget and of the
// sizes keeps the test quick in sanitizer builds; the benchmark runs them
// at full size.
TEST_F(DataSchemaTest, HostileSchemasCostABoundedAmount)
{
    std::string rules = ruleSet("<appel:OTHERWISE behavior=\"request\"/>");
    auto repeat = [](const std::string& text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    };
    std::string statementHead = "<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>";
    // 200 sub-elements referenced 3000 times would expand to 600000 elements.
    std::string wideDefinition = "<DATA-DEF name=\"w\"/>";
    for (int i = 0; i < 200; ++i)
        wideDefinition += "<DATA-DEF name=\"w.c" + std::to_string(i) + "\"><CATEGORIES><online/></CATEGORIES></DATA-DEF>";
    // A single definition with 500 categories, copied into each of 3000 references.
    std::string sharedChildren = "<DATA-DEF name=\"shared\"><CATEGORIES>" + repeat("<online/>", 500) + "</CATEGORIES></DATA-DEF>";
    std::string manyDefinitions;
    // 2000 definitions each clone the 61-field "big" structure, giving 122000 definitions to make.
    for (int i = 0; i < 2000; ++i)
        manyDefinitions += "<DATA-DEF name=\"d" + std::to_string(i) + "\" structref=\"#big\"/>";
    // Repeating once gives the text itself.
    std::string bigStructure = repeat("<DATA-STRUCT name=\"big.f\"><CATEGORIES><online/><physical/></CATEGORIES></DATA-STRUCT>", 1);
    for (int i = 0; i < 60; ++i)
        bigStructure += "<DATA-STRUCT name=\"big.f" + std::to_string(i) + "\"/>";
    std::string namedDefinitions, namedReferences;
    // 15000 distinct definitions each looked up once, so a lookup that walked every definition
    // would make the whole run quadratic.
    for (int i = 0; i < 15000; ++i) {
        namedDefinitions += "<DATA-DEF name=\"n" + std::to_string(i) + "\"><CATEGORIES><online/></CATEGORIES></DATA-DEF>";
        namedReferences += "<DATA ref=\"#n" + std::to_string(i) + "\"/>";
    }
    struct Case {
        const char* what;
        std::string schema, references;
    } cases[] = {
        { "many references to a definition with many sub-elements", wideDefinition, repeat("<DATA ref=\"#w\"/>", 3000) },
        { "many references sharing many children", sharedChildren, repeat("<DATA ref=\"#shared\"/>", 3000) },
        { "one structure cloned into many definitions", manyDefinitions + bigStructure, "" },
        { "an unused schema", manyDefinitions + bigStructure, "<DATA ref=\"#user.name\"/>" },
        { "many definitions looked up by name", namedDefinitions, namedReferences },
    };
    for (const Case& c : cases) {
        // base="" makes the references resolve in the document's own DATASCHEMA.
        std::string policy = "<POLICIES><DATASCHEMA>" + c.schema + "</DATASCHEMA>"
            + policyWith(statementHead + "<DATA-GROUP base=\"\">" + c.references + "</DATA-GROUP>") + "</POLICIES>";
        auto start = std::chrono::steady_clock::now();
        P3PMatchRecord record;
        std::string result;
        try {
            // The evaluator is built with a tenth of the default element budget, matching the
            // limit in the accepted message below.
            P3PEvaluator evaluator(documents, DataSchema::kMaxElements / 10);
            result = "result " + std::to_string(evaluator.evaluate(rules.data(), rules.size(), policy.data(), policy.size(), GURL(kPolicyURL), "", record));
        } catch (const GException& exception) {
            result = exception.cause();
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Either ending is accepted; what the test holds is the time bound.
        EXPECT_TRUE(result == "result 0" || result == "Data schema too large: more than 50000 elements to expand")
            << c.what << ": " << result;
        // Generous for loaded sanitizer builds; quadratic work takes minutes here.
        EXPECT_LT(seconds, 20.0) << c.what << " (" << policy.size() << " bytes)";
    }
}
