#include "evaluation/DataSchema.h"

#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/Wildcard.h"
#include "browser/Globals.h"

namespace {

struct BaseSchemaState {
    GMonitor monitor;
    XmlNode::Pointer root; // guarded by monitor while loading; read-only after
    bool loaded { false };
};

BaseSchemaState& baseState()
{
    static BaseSchemaState state;
    return state;
}


// One pass: every definition with a structure reference gets copies of the
// structure's fields; returns the copies. `budget` counts the definitions
// that may still be created.
std::vector<XmlNode::Pointer> expandStructureReferences(XmlNode& schema, int& budget)
{
    GMap<GString, XmlNode::Pointer> structures;
    std::vector<XmlNode::Pointer> definitions;
    for (const XmlNode::Pointer& child : schema.children) {
        if (child->name == "DATA-STRUCT" && child->hasAttribute("NAME"))
            structures[child->attribute("NAME")] = child;
        else if (child->name == "DATA-DEF")
            definitions.push_back(child);
    }

    std::vector<XmlNode::Pointer> copies;
    for (const XmlNode::Pointer& definition : definitions) {
        if (!definition->hasAttribute("NAME") || !definition->hasAttribute("STRUCTREF"))
            continue;
        GString reference = definition->attribute("STRUCTREF");
        definition->attributes.remove("STRUCTREF");
        int hash = reference.find('#');
        if (hash < 0)
            continue;
        GString structure = reference.substring(hash + 1, reference.length());
        GString pattern = structure + ".*";
        for (const auto& entry : structures) {
            if (!wildcardMatch(pattern.data(), entry.key.data()))
                continue;
            if (budget-- <= 0)
                return copies;
            XmlNode::Pointer copy = entry.value->clone(&schema);
            copy->name = "DATA-DEF";
            copy->attributes["NAME"] = definition->attribute("NAME") + entry.key.substring(structure.length(), entry.key.length());
            copies.push_back(copy);
        }
    }
    return copies;
}

void dropStructureReferences(XmlNode& schema)
{
    for (const XmlNode::Pointer& child : schema.children)
        child->attributes.remove("STRUCTREF");
}

}

void DataSchema::loadBaseSchema()
{
    BaseSchemaState& state = baseState();
    GMonitorLock lock(state.monitor);
    if (state.loaded)
        return;
    XmlNode::Pointer root = Globals::parseDataFile("BaseDataschema-std.xml");
    if (root)
        resolveStructures(root);
    state.root = root;
    state.loaded = true;
}

XmlNode::Pointer DataSchema::baseSchema()
{
    return baseState().root;
}

void DataSchema::TEST_resetBaseSchema()
{
    BaseSchemaState& state = baseState();
    GMonitorLock lock(state.monitor);
    state.root = {};
    state.loaded = false;
}

XmlNode::Pointer DataSchema::findInDocument(const XmlNode::Pointer& root)
{
    if (!root)
        return {};
    XmlNode::Pointer schema;
    if (root->name == "DATASCHEMA") {
        schema = root;
    } else if (root->name == "POLICY" || root->name == "POLICIES") {
        for (const XmlNode::Pointer& child : root->children) {
            if (child->name == "DATASCHEMA") {
                schema = child;
                break;
            }
            if (child->name == "POLICY" && (schema = child->firstChildNamed("DATASCHEMA")))
                break;
        }
    }
    if (schema)
        resolveStructures(schema);
    return schema;
}

void DataSchema::resolveStructures(const XmlNode::Pointer& schema)
{
    if (!schema || schema->name != "DATASCHEMA")
        return;
    int budget = kMaxDefinitions;
    for (int pass = 0;; ++pass) {
        if (pass == kMaxPasses || budget <= 0) {
            dropStructureReferences(*schema);
            break;
        }
        std::vector<XmlNode::Pointer> copies = expandStructureReferences(*schema, budget);
        if (copies.empty())
            break;
        schema->appendChildren(copies);
    }
    schema->removeChildren("DATA-STRUCT");
}

XmlNode::Pointer DataSchema::findDefinition(const XmlNode::Pointer& schema, const GString& name)
{
    if (!schema)
        return {};
    for (const XmlNode::Pointer& child : schema->children) {
        if (child->name == "DATA-DEF" && child->hasAttribute("NAME") && child->attribute("NAME") == name)
            return child;
    }
    return {};
}

void DataSchema::applyDefinition(XmlNode& data, const XmlNode& definition)
{
    if (definition.hasAttribute("SHORT-DESCRIPTION"))
        data.attributes["SHORT-DESCRIPTION"] = definition.attribute("SHORT-DESCRIPTION");
    if (definition.name == "DATA-DEF" && definition.hasChildNamed("CATEGORIES"))
        data.removeChildren("CATEGORIES");
    else
        data.attributes["VARIABLE_CATEGORY"] = "YES";
    data.appendChildrenOf(definition);
}

bool DataSchema::expandReference(std::vector<XmlNode::Pointer>& added, XmlNode& data, const XmlNode::Pointer& schema,
    const GString& name, const GString& prefix)
{
    if (!schema)
        return false;
    GString immediate = name + ".*";
    GString deeper = name + ".*.*";
    bool first = true;
    for (const XmlNode::Pointer& child : schema->children) {
        if (child->name != "DATA-DEF" || !child->hasAttribute("NAME"))
            continue;
        GString childName = child->attribute("NAME");
        if (!wildcardMatch(immediate.data(), childName.data()) || wildcardMatch(deeper.data(), childName.data()))
            continue;
        if (first) {
            if (child->hasChildNamed("CATEGORIES")) {
                data.removeChildren("CATEGORIES");
                data.attributes["REF"] = prefix + childName;
                if (child->hasAttribute("SHORT-DESCRIPTION"))
                    data.attributes["SHORT-DESCRIPTION"] = child->attribute("SHORT-DESCRIPTION");
            }
            data.appendChildrenOf(*child);
            first = false;
            continue;
        }
        XmlNode::Pointer element(new XmlNode(data.parent));
        element->name = "DATA";
        element->attributes["REF"] = prefix + childName;
        if (child->hasAttribute("SHORT-DESCRIPTION"))
            element->attributes["SHORT-DESCRIPTION"] = child->attribute("SHORT-DESCRIPTION");
        element->appendChildrenOf(*child);
        added.push_back(element);
    }
    return !first;
}
