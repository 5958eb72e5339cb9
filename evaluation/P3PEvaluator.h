#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "evaluation/DocumentSource.h"
#include "pagecheck/P3PMatchRecord.h"

#include <cstddef>
#include <vector>

// Turns a P3P policy document and an APPEL rule set into a verdict: selects
// the wanted POLICY, resolves its data references through data schemas,
// checks its required parts and extensions, adds the default attributes, runs
// the rules, and reads the summary texts into the record.
//
// Every evaluation parses its own copies of both documents, so any number may
// run at once on different threads, each with its own record.
class P3PEvaluator {
public:
    enum Result { Evaluated = 0, NoRuleSet = 5, NoPolicy = 6 };
    enum class Connective { Or, And, NonOr, NonAnd, OrExact, AndExact };

    explicit P3PEvaluator(DocumentSource& documents) : m_documents(documents) { }

    // Returns Evaluated, NoRuleSet (the rule set text has no element) or
    // NoPolicy (the policy text has none, or no POLICY is selected). Raises
    // GException for a document that is not well formed ("XML parse error",
    // the rule set is parsed first), "Policy missing required fields",
    // "Extension required, which is not supported" and unresolvable data
    // references. The record gets the verdict only when the rules ran.
    int evaluate(const char* ruleSet, size_t ruleSetLength, const char* policy, size_t policyLength,
        const GURL& policyURL, const GString& policyName, P3PMatchRecord& record);
    int evaluateTrees(const XmlNode::Pointer& ruleSet, const XmlNode::Pointer& document, const GURL& policyURL,
        const GString& policyName, P3PMatchRecord& record);

    // The selected POLICY with its data references resolved; the document
    // root unchanged when there is no base data schema; empty when nothing is
    // selected.
    XmlNode::Pointer normalizePolicy(const XmlNode::Pointer& document, const GURL& policyURL, const GString& policyName);

    static XmlNode::Pointer selectPolicy(const XmlNode::Pointer& root, const GString& name);
    // True when the element is not a POLICY with ENTITY, ACCESS and STATEMENT
    // in that order, each with its required content.
    static bool checkRequiredFields(const XmlNode::Pointer& policy);
    // True when an EXTENSION outside any other EXTENSION is marked
    // optional="no".
    static bool requiresExtension(const XmlNode::Pointer& element);
    static void addDefaultAttributes(XmlNode& element);

    // Adds the default attributes to the policy, then runs the rules.
    static void evaluateRuleSet(const XmlNode::Pointer& ruleSet, const XmlNode::Pointer& policy, P3PMatchRecord& record);
    static void runRuleSet(const XmlNode::Pointer& ruleSet, const XmlNode::Pointer& policy, P3PMatchRecord& record);
    static bool matchExpression(const XmlNode& expression, const XmlNode& policyElement, const P3PMatchRecord& record);
    static bool matchAttributes(const XmlNode& expression, const XmlNode& policyElement);
    static Connective connectiveOf(const XmlNode& element);
    static bool matchRequest(const XmlNode& request, const P3PMatchRecord& record);
    // Records a firing rule; true when evaluation stops there.
    static bool applyRule(const XmlNode& rule, P3PMatchRecord& record);

private:
    using SchemaTable = GMap<GString, XmlNode::Pointer>;
    struct Group {
        GString base;
        bool inPolicy;
    };

    void resolveReference(XmlNode& data, const Group& group, const GURL& policyURL, SchemaTable& schemas,
        std::vector<XmlNode::Pointer>& added);
    XmlNode::Pointer schemaAt(const GURL& url, SchemaTable& schemas);

    DocumentSource& m_documents;
};
