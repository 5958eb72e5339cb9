#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "evaluation/DataSchema.h"
#include "evaluation/DocumentSource.h"
#include "evaluation/RuleSet.h"
#include "record/P3PMatchRecord.h"

#include <cstddef>
#include <vector>

// Turns a P3P policy document and an APPEL rule set into a verdict: selects
// the wanted POLICY, resolves its data references through data schemas,
// checks its required parts and extensions, runs the rules (which give
// elements their default attributes), and reads the summary texts into the
// record.
//
// Every evaluation changes its own copy of the policy and only reads the rule
// set, so any number may run at once on different threads, each with its own
// record, sharing one RuleSet.
class P3PEvaluator {
public:
    enum Result { Evaluated = 0, NoRuleSet = 5, NoPolicy = 6 };

    // `elementBudget`: what resolving one policy's data references may spend
    // (see DataSchema::Budget).
    explicit P3PEvaluator(DocumentSource& documents, size_t elementBudget = DataSchema::kMaxElements)
        : m_documents(documents)
        , m_elementBudget(elementBudget)
    {
    }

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
    // The same with a rule set made ready once; the document is changed.
    int evaluateTrees(const RuleSet& ruleSet, const XmlNode::Pointer& document, const GURL& policyURL,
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

    static bool matchAttributes(const XmlNode& expression, const XmlNode& policyElement)
    {
        return RuleSet::matchAttributes(expression, policyElement);
    }

    // How many schema documents, and how many bytes of them, one evaluation
    // may fetch; past that a reference's schema "can not be downloaded".
    static constexpr int kMaxSchemaDocuments = 16;
    static constexpr size_t kMaxSchemaBytes = 16 * 1024 * 1024;
    // The schema table's key for a URL: unreserved characters unescaped,
    // escapes in upper case.
    static GString schemaKey(const GURL& url);

private:
    struct Group {
        GString base;
        bool inPolicy;
    };
    // What resolving one policy's references has loaded and spent so far.
    struct Resolution {
        Resolution(size_t elementBudget, const GURL& policyURL) : policyURL(policyURL), budget(elementBudget) { }
        const GURL& policyURL;
        // The policy document's own, empty when it has none.
        DataSchema::Schema::Pointer policySchema;
        // By schemaKey; the policy's own joins only when a reference names
        // a document, as most policies' references never do.
        GMap<GString, DataSchema::Schema::Pointer> schemas;
        bool policyKeyed { false };
        DataSchema::Budget budget;
        int fetches { 0 };
        size_t bytes { 0 };
    };

    void resolveReference(XmlNode& data, const Group& group, const GURL& policyURL, Resolution& resolution,
        std::vector<XmlNode::Pointer>& added);
    DataSchema::Schema::Pointer schemaAt(const GURL& url, Resolution& resolution);

    DocumentSource& m_documents;
    size_t m_elementBudget;
};
