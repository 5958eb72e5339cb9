#include "tests/evaluation/EvaluationFixture.h"

#include <set>
#include <vector>

namespace {

XmlNode::Pointer parse(const std::string& text)
{
    return XmlNode::parse(text.data(), text.size());
}

XmlNode::Pointer prepared(const std::string& schema)
{
    XmlNode::Pointer root = parse(schema);
    DataSchema::resolveStructures(root);
    return root;
}

std::vector<std::string> definitionNames(const XmlNode& schema)
{
    std::vector<std::string> names;
    for (const XmlNode::Pointer& child : schema.children)
        names.push_back(child->name.toStdString() + " " + child->attribute("NAME").toStdString());
    return names;
}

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
    XmlNode::Pointer schema = prepared(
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
    std::vector<std::string> names = definitionNames(*schema);
    std::vector<std::string> expected = {
        "DATA-DEF user.home-info", "DATA-DEF two", "DATA-DEF d", "DATA-DEF plain",
        "DATA-DEF user.home-info.postal", "DATA-DEF two.a", "DATA-DEF two.a.b", "DATA-DEF d.x",
        "DATA-DEF user.home-info.postal.street", "DATA-DEF user.home-info.postal.city",
    };
    std::multiset<std::string> got(names.begin(), names.end());
    EXPECT_EQ(got, std::multiset<std::string>(expected.begin(), expected.end()));
    EXPECT_EQ(DataSchema::findDefinition(schema, "d.x")->attribute("SHORT-DESCRIPTION"), GString("second"));
    EXPECT_FALSE(DataSchema::findDefinition(schema, "plain")->hasAttribute("STRUCTREF"));
    EXPECT_EQ(categoriesOf(*DataSchema::findDefinition(schema, "user.home-info.postal.street")), std::set<std::string> { "PHYSICAL" });
}

TEST_F(DataSchemaTest, CyclicStructuresAreBounded)
{
    XmlNode::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-STRUCT name=\"loop.self\" structref=\"#loop\"/><DATA-STRUCT name=\"loop.leaf\"/>"
        "<DATA-STRUCT name=\"wide.a\" structref=\"#wide\"/><DATA-STRUCT name=\"wide.b\" structref=\"#wide\"/>"
        "<DATA-DEF name=\"x\" structref=\"#loop\"/><DATA-DEF name=\"y\" structref=\"#wide\"/>"
        "</DATASCHEMA>");
    EXPECT_LE(schema->children.size(), static_cast<size_t>(DataSchema::kMaxDefinitions + 2));
    for (const XmlNode::Pointer& child : schema->children) {
        EXPECT_EQ(child->name, GString("DATA-DEF"));
        EXPECT_FALSE(child->hasAttribute("STRUCTREF"));
    }
    EXPECT_TRUE(DataSchema::findDefinition(schema, "x.self.self.leaf"));
}

TEST_F(DataSchemaTest, ApplyingDefinitions)
{
    XmlNode::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-DEF name=\"fixed\" short-description=\"Fixed\"><CATEGORIES><online/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"variable\"/>"
        "</DATASCHEMA>");
    XmlNode::Pointer data = parse("<DATA ref=\"#fixed\" short-description=\"mine\"><CATEGORIES><health/></CATEGORIES></DATA>");
    DataSchema::applyDefinition(*data, *DataSchema::findDefinition(schema, "fixed"));
    EXPECT_EQ(categoriesOf(*data), std::set<std::string> { "ONLINE" });
    EXPECT_EQ(data->attribute("SHORT-DESCRIPTION"), GString("Fixed"));
    EXPECT_FALSE(data->hasAttribute("VARIABLE_CATEGORY"));

    XmlNode::Pointer own = parse("<DATA ref=\"#variable\"><CATEGORIES><health/></CATEGORIES></DATA>");
    DataSchema::applyDefinition(*own, *DataSchema::findDefinition(schema, "variable"));
    EXPECT_EQ(categoriesOf(*own), std::set<std::string> { "HEALTH" });
    EXPECT_EQ(own->attribute("VARIABLE_CATEGORY"), GString("YES"));
}

TEST_F(DataSchemaTest, ExpandingToImmediateSubElements)
{
    XmlNode::Pointer schema = prepared(
        "<DATASCHEMA>"
        "<DATA-DEF name=\"s.a\" short-description=\"A\"><CATEGORIES><physical/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"s.b\"><CATEGORIES><online/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"s.a.deep\"><CATEGORIES><health/></CATEGORIES></DATA-DEF>"
        "<DATA-DEF name=\"s.c\"><CATEGORIES><uniqueid/></CATEGORIES></DATA-DEF>"
        "</DATASCHEMA>");
    XmlNode::Pointer data = parse("<DATA ref=\"#s\"><CATEGORIES><health/></CATEGORIES></DATA>");
    std::vector<XmlNode::Pointer> added;
    ASSERT_TRUE(DataSchema::expandReference(added, *data, schema, "s", "#"));
    EXPECT_EQ(data->attribute("REF"), GString("#s.a"));
    EXPECT_EQ(data->attribute("SHORT-DESCRIPTION"), GString("A"));
    EXPECT_EQ(categoriesOf(*data), std::set<std::string> { "PHYSICAL" });
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->attribute("REF"), GString("#s.b"));
    EXPECT_EQ(added[1]->attribute("REF"), GString("#s.c"));
    EXPECT_EQ(added[1]->attributes.count(), 1) << "no OPTIONAL, no VARIABLE_CATEGORY";

    std::vector<XmlNode::Pointer> none;
    XmlNode::Pointer deep = parse("<DATA ref=\"#s.a.deep.x\"/>");
    EXPECT_FALSE(DataSchema::expandReference(none, *deep, schema, "s.a.deep.x", "#"));
    EXPECT_FALSE(DataSchema::expandReference(none, *deep, XmlNode::Pointer(), "s", "#"));
}

TEST_F(DataSchemaTest, BaseSchemaCategories)
{
    std::string policy = policyWith(
        "<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
        "<DATA-GROUP><DATA ref=\"#dynamic.clickstream\"/><DATA ref=\"#user.home-info.postal\"/><DATA ref=\"#user.name\"/>"
        "<DATA ref=\"#dynamic.cookies\"><CATEGORIES><state/></CATEGORIES></DATA><DATA ref=\"#user.login\"/></DATA-GROUP>");
    P3PEvaluator evaluator(documents);
    XmlNode::Pointer normalized = evaluator.normalizePolicy(parse(policy), GURL(kPolicyURL), "");
    ASSERT_TRUE(normalized);
    XmlNode::Pointer group = normalized->children.back()->children.back();
    ASSERT_EQ(group->name, GString("DATA-GROUP"));
    std::map<std::string, std::set<std::string>> categories;
    for (const XmlNode::Pointer& data : group->children)
        categories[data->attribute("REF").toStdString()] = categoriesOf(*data);
    EXPECT_EQ(categories["#dynamic.clickstream"], (std::set<std::string> { "NAVIGATION", "COMPUTER" }));
    EXPECT_EQ(categories["#user.home-info.postal"], (std::set<std::string> { "PHYSICAL", "DEMOGRAPHIC" }));
    EXPECT_EQ(categories["#user.name"], (std::set<std::string> { "PHYSICAL", "DEMOGRAPHIC" }));
    EXPECT_EQ(categories["#dynamic.cookies"], (std::set<std::string> { "STATE" }));
    EXPECT_EQ(categories["#user.login"], (std::set<std::string> { "UNIQUEID" }));
    EXPECT_TRUE(documents.fetches.empty()) << "the base schema needs no network";
}

TEST_F(DataSchemaTest, WithoutTheBaseSchemaFile)
{
    TemporaryDirectory empty;
    Globals::setModuleDirectory(GString(empty.path()));
    DataSchema::TEST_resetBaseSchema();
    std::string rules = ruleSet("<appel:OTHERWISE behavior=\"request\"/>");
    std::string statement = "<PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
                            "<DATA-GROUP><DATA ref=\"#user.unknown\"/></DATA-GROUP>";
    P3PMatchRecord wrapped, single;
    EXPECT_EQ(evaluate(rules, "<POLICIES>" + policyWith(statement) + "</POLICIES>", wrapped), "Policy missing required fields");
    EXPECT_EQ(evaluate(rules, policyWith(statement), single), "result 0");
    EXPECT_EQ(single.match, P3PMatchRecord::Matched);
    DataSchema::TEST_resetBaseSchema();
}
