/*
 * Prepares DATASCHEMA elements by repeatedly expanding the STRUCTREF of each DATA-DEF into renamed
 * copies of the referenced DATA-STRUCT elements, then dropping the structures and indexing the
 * definitions by full name and by the name up to the last dot. Policy DATA elements are later
 * resolved against a prepared schema: they either receive one definition's children, shared, or
 * are spread over the immediate sub-elements of a name. Every copy, attach or new element is
 * charged to a Budget, which throws once it is spent. The base schema sits in one process-wide
 * state, locked only while it loads.
 */
#include "evaluation/DataSchema.h"

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/Wildcard.h"
#include "globals/Globals.h"

#include <set>

namespace {

struct BaseSchemaState {
    GMonitor monitor;
    DataSchema::Schema::Pointer schema; // guarded by monitor while loading; read-only after
    bool loaded { false };
};

// A function-local static, so the state is built on first use and its construction is thread-safe
// under C++11.
BaseSchemaState& baseState()
{
    static BaseSchemaState state;
    return state;
}

const GString kCategories("CATEGORIES");
const GString kName("NAME");
const GString kStructRef("STRUCTREF");
const GString kRef("REF");
const GString kShortDescription("SHORT-DESCRIPTION");

bool hasWildcard(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

// Attached subtrees are shared, and every later walk visits each again:
// `size` counts the definition's elements but itself.
void attachChildren(XmlNode& data, const XmlNode& definition, size_t size, DataSchema::Budget& budget)
{
    // Spending before appending means a throw leaves `data` unchanged.
    budget.spend(size);
    data.appendChildrenOf(definition);
}

void giveDefinition(XmlNode& data, const XmlNode& definition, const std::optional<GString>& shortDescription, bool categorized,
    size_t size, DataSchema::Budget& budget)
{
    if (shortDescription)
        data.attributes[kShortDescription] = *shortDescription;
    // A categorized definition replaces the DATA element's own CATEGORIES with those it attaches;
    // otherwise the element keeps its categories and is marked variable.
    if (categorized) {
        data.removeChildren(kCategories);
    } else {
        static const GString kVariableCategory("VARIABLE_CATEGORY");
        data.attributes[kVariableCategory] = "YES";
    }
    attachChildren(data, definition, size, budget);
}

std::optional<GString> shortDescriptionOf(const XmlNode& definition)
{
    if (!definition.hasAttribute(kShortDescription))
        return std::nullopt;
    return definition.attribute(kShortDescription);
}

// The structures of a schema by name (the last of a name wins), and for
// each dotted prefix the structures below it, in the map's order.
struct StructureTable {
    explicit StructureTable(const XmlNode& schema)
    {
        for (const XmlNode::Pointer& child : schema.children) {
            if (child->name == "DATA-STRUCT" && child->hasAttribute(kName))
                byName[child->attribute(kName)] = child;
        }
        // Each entry is listed under every proper dotted prefix of its name, never under the full
        // name: "a.b.c" goes under "a" and "a.b". A reference to "a" therefore copies every
        // structure below it, at any depth.
        for (const auto& entry : byName) {
            std::string_view name = entry.key.view();
            for (size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.', dot + 1))
                below[std::string(name.substr(0, dot))].push_back(&entry);
        }
    }

    using Entry = GMap<GString, XmlNode::Pointer>::Node;
    GMap<GString, XmlNode::Pointer> byName;
    std::unordered_map<std::string, std::vector<const Entry*>> below;
};

// One pass: every definition with a structure reference gets copies of the
// structure's fields; returns the copies.
std::vector<XmlNode::Pointer> expandStructureReferences(XmlNode& schema, DataSchema::Budget& budget)
{
    std::vector<XmlNode::Pointer> definitions;
    for (const XmlNode::Pointer& child : schema.children) {
        if (child->name == "DATA-DEF" && child->hasAttribute(kName) && child->hasAttribute(kStructRef))
            definitions.push_back(child);
    }
    if (definitions.empty())
        return {};
    StructureTable structures(schema);

    std::unordered_map<const XmlNode*, size_t> sizes;
    std::vector<XmlNode::Pointer> copies;
    auto copy = [&](const XmlNode::Pointer& definition, const StructureTable::Entry& entry, const GString& structure) {
        // Sizes are cached per structure node; zero can mark "not yet counted" because a count
        // always includes the root, so it is at least one.
        size_t& size = sizes[entry.value.get()];
        if (!size)
            size = DataSchema::elementCount(*entry.value);
        // The whole subtree is charged because clone copies all of it.
        budget.spend(size);
        XmlNode::Pointer copy = entry.value->clone(&schema);
        // The copy becomes a DATA-DEF, so a STRUCTREF it carries is expanded in the next pass.
        copy->name = "DATA-DEF";
        // For example, definition "user.home" with reference "#postal" and structure
        // "postal.street" yields "user.home.street".
        copy->attributes[kName] = definition->attribute(kName) + entry.key.substring(structure.length(), entry.key.length());
        copies.push_back(copy);
    };
    for (const XmlNode::Pointer& definition : definitions) {
        GString reference = definition->attribute(kStructRef);
        // The reference is consumed before it is matched, so one with no '#' or no matching
        // structure is simply dropped and never retried.
        definition->attributes.remove(kStructRef);
        int hash = reference.find('#');
        if (hash < 0)
            continue;
        GString structure = reference.substring(hash + 1, reference.length());
        if (!hasWildcard(structure.view())) {
            auto found = structures.below.find(structure.toStdString());
            if (found != structures.below.end()) {
                for (const StructureTable::Entry* entry : found->second)
                    copy(definition, *entry, structure);
            }
            continue;
        }
        // A wildcard reference is matched against every structure name instead of the prefix
        // table.
        GString pattern = structure + ".*";
        for (const auto& entry : structures.byName) {
            if (wildcardMatch(pattern.data(), entry.key.data()))
                copy(definition, entry, structure);
        }
    }
    return copies;
}

void dropStructureReferences(XmlNode& schema)
{
    for (const XmlNode::Pointer& child : schema.children)
        child->attributes.remove(kStructRef);
}

// No acyclic chain of structures needs more passes than there are structure
// names, plus the pass that finds nothing left.
size_t passesNeeded(const XmlNode& schema)
{
    // A set, so a structure name that appears twice counts once toward the pass limit.
    std::set<std::string_view> names;
    for (const XmlNode::Pointer& child : schema.children) {
        if (child->name == "DATA-STRUCT")
            names.insert(child->attribute(kName).view());
    }
    return names.size() + 1;
}

void resolveStructures(XmlNode& schema, DataSchema::Budget& budget)
{
    size_t passes = passesNeeded(schema);
    for (size_t pass = 0;; ++pass) {
        // At the pass limit, the references still left (from a cycle) are removed unexpanded,
        // which ends the loop.
        if (pass == passes) {
            dropStructureReferences(schema);
            break;
        }
        std::vector<XmlNode::Pointer> copies = expandStructureReferences(schema, budget);
        if (copies.empty())
            break;
        // Copies are appended only after the pass has finished walking the children, so each pass
        // sees a fixed list.
        schema.appendChildren(copies);
    }
    // Only after expansion are the structures removed, leaving the tree with no DATA-STRUCT for
    // Schema to index.
    schema.removeChildren("DATA-STRUCT");
}

}

void DataSchema::Budget::spend(size_t elements)
{
    // Comparing before subtracting keeps the unsigned m_left from wrapping.
    if (elements > m_left)
        GTHROW_KIND(TooLarge, "Data schema too large: more than " + std::to_string(m_limit) + " elements to expand");
    m_left -= elements;
}

size_t DataSchema::elementCount(const XmlNode& node)
{
    size_t count = 0;
    // An explicit stack, so a deep tree cannot overflow the call stack.
    std::vector<const XmlNode*> pending { &node };
    while (!pending.empty()) {
        const XmlNode* next = pending.back();
        pending.pop_back();
        ++count;
        for (const XmlNode::Pointer& child : next->children)
            pending.push_back(child.get());
    }
    return count;
}

DataSchema::Schema::Definition::Definition(const XmlNode::Pointer& node)
    : node(node)
    , name(node->attribute(kName))
    , shortDescription(shortDescriptionOf(*node))
    , hasCategories(node->hasChildNamed("CATEGORIES"))
    , size(elementCount(*node) - 1)
{
}

DataSchema::Schema::Schema(const XmlNode::Pointer& root)
    : m_root(root)
{
    for (const XmlNode::Pointer& child : root->children) {
        if (child->name == "DATA-DEF" && child->hasAttribute(kName))
            m_all.emplace_back(child);
    }
    // Pointers are taken only after m_all is complete, since growing it would move its elements;
    // it never changes afterwards.
    for (const Definition& definition : m_all) {
        std::string_view name = definition.name.view();
        // try_emplace keeps the first definition of a name, as findDefinition promises.
        m_definitions.try_emplace(std::string(name), &definition);
        size_t dot = name.rfind('.');
        // For example, "user.home.street" is listed under "user.home".
        if (dot != std::string_view::npos)
            m_subElements[std::string(name.substr(0, dot))].push_back(&definition);
    }
}

DataSchema::Schema::Pointer DataSchema::Schema::prepare(const XmlNode::Pointer& schema, Budget& budget)
{
    if (!schema || schema->name != "DATASCHEMA")
        return {};
    // The tree is changed in place, so the caller's node becomes the prepared schema's root.
    resolveStructures(*schema, budget);
    return Pointer(new Schema(schema));
}

const DataSchema::Schema::Definition* DataSchema::Schema::definitionNamed(std::string_view name) const
{
    auto found = m_definitions.find(name);
    return found == m_definitions.end() ? nullptr : found->second;
}

XmlNode::Pointer DataSchema::Schema::findDefinition(const GString& name) const
{
    const Definition* definition = definitionNamed(name.view());
    return definition ? definition->node : XmlNode::Pointer();
}

const std::vector<const DataSchema::Schema::Definition*>& DataSchema::Schema::subElementsOf(std::string_view name,
    std::vector<const Definition*>& gathered) const
{
    if (!hasWildcard(name)) {
        auto found = m_subElements.find(name);
        // With no sub-elements, the empty `gathered` is returned, so the reference stays valid for
        // the caller.
        return found == m_subElements.end() ? gathered : found->second;
    }
    GString immediate = GString(name) + ".*";
    GString deeper = GString(name) + ".*.*";
    for (const Definition& definition : m_all) {
        // A name is kept when it matches name + ".*" but not name + ".*.*", which leaves out names
        // one level further down.
        if (wildcardMatch(immediate.data(), definition.name.data()) && !wildcardMatch(deeper.data(), definition.name.data()))
            gathered.push_back(&definition);
    }
    return gathered;
}

bool DataSchema::Schema::expandReference(std::vector<XmlNode::Pointer>& added, XmlNode& data, std::string_view name,
    const GString& prefix, Budget& budget) const
{
    std::vector<const Definition*> gathered;
    const std::vector<const Definition*>& elements = subElementsOf(name, gathered);
    for (size_t i = 0; i < elements.size(); ++i) {
        const Definition& child = *elements[i];
        // The first sub-element is merged into `data` itself; only a categorized one rewrites REF
        // and replaces its categories, otherwise `data` keeps its REF.
        if (i == 0) {
            if (child.hasCategories) {
                data.removeChildren(kCategories);
                data.attributes[kRef] = prefix + child.name;
                if (child.shortDescription)
                    data.attributes[kShortDescription] = *child.shortDescription;
            }
            attachChildren(data, *child.node, child.size, budget);
            continue;
        }
        // The new DATA element counts as one element in addition to the children it shares.
        budget.spend(1);
        // The new element gets `data`'s parent but is not inserted; the caller places each one in
        // `added`.
        XmlNode::Pointer element(new XmlNode(data.parent));
        element->name = "DATA";
        element->attributes[kRef] = prefix + child.name;
        if (child.shortDescription)
            element->attributes[kShortDescription] = *child.shortDescription;
        attachChildren(*element, *child.node, child.size, budget);
        added.push_back(element);
    }
    return !elements.empty();
}

bool DataSchema::Schema::resolveReference(std::vector<XmlNode::Pointer>& added, XmlNode& data, std::string_view name,
    const GString& prefix, Budget& budget) const
{
    // An exact definition wins over expanding the name's sub-elements.
    if (const Definition* definition = definitionNamed(name)) {
        giveDefinition(data, *definition->node, definition->shortDescription, definition->hasCategories, definition->size, budget);
        return true;
    }
    return expandReference(added, data, name, prefix, budget);
}

void DataSchema::loadBaseSchema()
{
    BaseSchemaState& state = baseState();
    // The lock is held through parsing and preparing, so concurrent callers wait and the file is
    // read once.
    GMonitorLock lock(state.monitor);
    if (state.loaded)
        return;
    Budget budget;
    // A missing file gives a null node, which prepare turns into an empty pointer, so loading is
    // then complete with no schema.
    state.schema = Schema::prepare(Globals::parseDataFile("BaseDataschema-std.xml"), budget);
    // Set last, so a parse or budget error leaves loading to be tried again.
    state.loaded = true;
}

DataSchema::Schema::Pointer DataSchema::baseSchema()
{
    // Read without the lock; the pointer only changes while loading or in the test reset.
    return baseState().schema;
}

void DataSchema::TEST_resetBaseSchema()
{
    BaseSchemaState& state = baseState();
    GMonitorLock lock(state.monitor);
    state.schema = {};
    state.loaded = false;
}

DataSchema::Schema::Pointer DataSchema::findInDocument(const XmlNode::Pointer& root, Budget& budget)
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
    // A null schema, when none was found, makes prepare return empty.
    return Schema::prepare(schema, budget);
}

void DataSchema::applyDefinition(XmlNode& data, const XmlNode& definition, Budget& budget)
{
    // The definition counts as categorized only when it is a DATA-DEF with a CATEGORIES child;
    // anything else marks the data variable.
    giveDefinition(data, definition, shortDescriptionOf(definition), definition.name == "DATA-DEF" && definition.hasChildNamed("CATEGORIES"),
        elementCount(definition) - 1, budget);
}
