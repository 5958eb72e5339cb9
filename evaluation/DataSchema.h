#pragma once

#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/XmlNode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Data schemas: the base data schema (read once per process from the module
// directory), schemas carried inside policy documents and schemas fetched
// from other documents. A prepared schema holds DATA-DEF elements only, every
// structure reference expanded into definitions for the structure's fields,
// and finds them by name. Preparing references DATA elements of a policy so
// that each carries the categories and short description of its definition.
namespace DataSchema {

// What one evaluation may spend on schemas from the web, whose structure
// references may form a cycle or grow exponentially: every element that
// preparing and resolving creates, copies or attaches counts, so that later
// walks of the policy cost no more than this either.
constexpr size_t kMaxElements = 500000;

class Budget {
public:
    explicit Budget(size_t limit = kMaxElements) : m_limit(limit), m_left(limit) { }
    // Raises "Data schema too large: more than N elements to expand" when
    // the budget runs out.
    void spend(size_t elements);

private:
    size_t m_limit;
    size_t m_left;
};

// The number of elements in a subtree, the root included.
size_t elementCount(const XmlNode& node);

// A prepared DATASCHEMA element with its definitions indexed by name. The
// tree is not changed after preparing, so the index stays true; what a
// reference needs of a definition is worked out once here, so that a schema
// shared by every evaluation (the base one) is only read.
class Schema : public GPEnabled {
public:
    using Pointer = GSmartPointer<Schema>;

    // Expands the structure references of a DATASCHEMA element in place
    // (over at most one pass more than there are structure names, so that a
    // cycle ends and an acyclic chain expands fully) and indexes it. Empty
    // for anything else. Raises when `budget` runs out.
    static Pointer prepare(const XmlNode::Pointer& schema, Budget& budget);

    const XmlNode::Pointer& root() const { return m_root; }
    // The first DATA-DEF whose NAME is `name`; empty when none.
    XmlNode::Pointer findDefinition(const GString& name) const;
    // Lets a DATA element stand for the immediate sub-elements of `name`: it
    // becomes the first one, and a new DATA element is added to `added` for
    // each further one, with the reference `prefix` + the sub-element's name.
    // False when `name` has no sub-elements.
    bool expandReference(std::vector<XmlNode::Pointer>& added, XmlNode& data, std::string_view name, const GString& prefix,
        Budget& budget) const;
    // Gives a DATA element the definition `name` (see applyDefinition), or
    // failing that expands it as above; false when neither applies.
    bool resolveReference(std::vector<XmlNode::Pointer>& added, XmlNode& data, std::string_view name, const GString& prefix,
        Budget& budget) const;

private:
    struct Definition {
        explicit Definition(const XmlNode::Pointer& node);
        XmlNode::Pointer node;
        GString name;
        std::optional<GString> shortDescription;
        bool hasCategories;
        // Elements below the definition, which attaching it shares.
        size_t size;
    };
    // Heterogeneous lookup, so that finding a name builds no string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };
    template <typename Value>
    using ByName = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;

    explicit Schema(const XmlNode::Pointer& root);
    const Definition* definitionNamed(std::string_view name) const;
    // The definitions directly below `name`, in document order; those of a
    // name with a wildcard are gathered into `gathered`.
    const std::vector<const Definition*>& subElementsOf(std::string_view name, std::vector<const Definition*>& gathered) const;

    XmlNode::Pointer m_root;
    std::vector<Definition> m_all;
    ByName<const Definition*> m_definitions;
    // By the name up to the last ".".
    ByName<std::vector<const Definition*>> m_subElements;
};

// Loads the base schema from the module directory unless that was done. A
// missing file leaves the base schema empty for the life of the process; a
// malformed one raises "XML parse error in PATH" and is tried again next
// time. Safe on any thread.
void loadBaseSchema();
// The prepared base schema (empty when its file is missing). REQUIRES
// loadBaseSchema() first. Read-only.
Schema::Pointer baseSchema();

// The DATASCHEMA of a document (itself, or inside POLICY or POLICIES),
// prepared; empty when there is none.
Schema::Pointer findInDocument(const XmlNode::Pointer& root, Budget& budget);
// Gives a policy DATA element the short description and categories of a
// definition (marking it VARIABLE_CATEGORY when the definition has none),
// attaching the definition's children shared, not copied.
void applyDefinition(XmlNode& data, const XmlNode& definition, Budget& budget);

// Test hook: forgets the loaded base schema so that a test can load another.
void TEST_resetBaseSchema();

}
