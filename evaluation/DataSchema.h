#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/XmlNode.h"

#include <vector>

// Data schemas: the base data schema (read once per process from the module
// directory), schemas carried inside policy documents and schemas fetched
// from other documents. A prepared schema holds DATA-DEF elements only, every
// structure reference expanded into definitions for the structure's fields.
// Preparing references DATA elements of a policy so that each carries the
// categories and short description of its definition.
namespace DataSchema {

// Bounds on preparing a schema from the web, whose structure references may
// form a cycle or grow exponentially. Every schema within them (the base
// schema needs four passes) is expanded completely; past them the remaining
// structure references are dropped.
constexpr int kMaxPasses = 32;
constexpr int kMaxDefinitions = 20000;

// Loads the base schema from the module directory unless that was done. A
// missing file leaves the base schema empty for the life of the process; a
// malformed one raises "XML parse error" and is tried again next time. Safe on
// any thread.
void loadBaseSchema();
// The prepared base schema (empty when its file is missing). REQUIRES
// loadBaseSchema() first. Read-only.
XmlNode::Pointer baseSchema();

// The DATASCHEMA of a document (itself, or inside POLICY or POLICIES),
// prepared; empty when there is none.
XmlNode::Pointer findInDocument(const XmlNode::Pointer& root);
// Prepares a DATASCHEMA element in place.
void resolveStructures(const XmlNode::Pointer& schema);
// The first DATA-DEF whose NAME is `name`; empty when none or no schema.
XmlNode::Pointer findDefinition(const XmlNode::Pointer& schema, const GString& name);
// Gives a policy DATA element the short description and categories of a
// definition (marking it VARIABLE_CATEGORY when the definition has none).
void applyDefinition(XmlNode& data, const XmlNode& definition);
// Lets a DATA element stand for the immediate sub-elements of `name`: it
// becomes the first one, and a new DATA element is added to `added` for each
// further one, with the reference `prefix` + the sub-element's name. False
// when `name` has no sub-elements.
bool expandReference(std::vector<XmlNode::Pointer>& added, XmlNode& data, const XmlNode::Pointer& schema,
    const GString& name, const GString& prefix);

// Test hook: forgets the loaded base schema so that a test can load another.
void TEST_resetBaseSchema();

}
