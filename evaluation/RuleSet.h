#pragma once

#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/XmlNode.h"
#include "record/P3PMatchRecord.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// An APPEL rule set made ready to run against any number of policies: what
// every policy would ask of the rule tree again (which kind each expression
// is, its connective, its attribute patterns, what a firing rule records) is
// worked out once here. Read-only after construction, so checks on any
// number of threads may share one.
class RuleSet : public GPEnabled {
public:
    using Pointer = GSmartPointer<RuleSet>;
    enum class Connective { Or, And, NonOr, NonAnd, OrExact, AndExact };

    // Any tree, empty included: one that is no APPEL:RULESET with rules
    // leaves every record it runs on Unknown.
    explicit RuleSet(const XmlNode::Pointer& root);

    // Sets the record's match and, from the first rule that stops the run,
    // its mismatches, DISCURI and OPTURI. A policy element without an
    // attribute that its kind has by default (REQUIRED="always" on purposes
    // and recipients, OPTIONAL="no" on DATA, ...) is matched as if it had it.
    void run(const XmlNode::Pointer& policy, P3PMatchRecord& record) const;

    // True when the policy element has every attribute the expression names
    // (its defaults included, taking it to be named like the expression),
    // each matching its pattern, and the same text but for white space.
    static bool matchAttributes(const XmlNode& expression, const XmlNode& policyElement);

private:
    class Answers;
    struct AttributeTest {
        GString key;
        GString pattern;
        // A data reference also covers the elements below the one it names.
        std::optional<GString> below;
        // The value a policy element lacking the attribute has by default,
        // when it is named as the expression is, or without "P3P:".
        const GString* defaultForName;
        const GString* defaultForBareName;
    };
    struct Expression {
        enum class Kind { Otherwise, Rule, RequestGroup, Request, Element };
        // Children of a request group are requests, whatever their name.
        Expression(const XmlNode& node, bool inRequestGroup);
        // Asks evaluate() unless the run has the answer already.
        bool matches(const XmlNode& policyElement, Answers& answers) const;
        bool evaluate(const XmlNode& policyElement, Answers& answers) const;
        bool matchesChildren(const XmlNode& policyElement, Answers& answers) const;
        bool matchesChild(const Expression& child, const XmlNode& policyElement, Answers& answers) const;
        // `bareName`: the policy element is named as the expression without
        // "P3P:", which decides its default attributes.
        bool matchesAttributes(const XmlNode& policyElement, bool bareName) const;
        // The same text but for white space.
        bool matchesText(const XmlNode& policyElement) const;
        bool matchesRequest(const P3PMatchRecord& record) const;

        Kind kind;
        Connective connective;
        GString name;
        // The name without a leading "P3P:", which a policy may omit.
        GString bareName;
        std::vector<AttributeTest> attributes;
        // The element's text without its white space.
        std::string text;
        // A request's URI pattern; none for a request that can never match.
        std::optional<GString> uri;
        std::vector<Expression> children;
        // Equal expressions have equal ids. One with children that occurs
        // more than once in the rule set (rules often repeat a purpose or a
        // data group) is `shared`: a run remembers its answers.
        int id { -1 };
        bool shared { false };
    };
    struct Rule {
        explicit Rule(const XmlNode& node);
        Expression expression;
        // A request rule ends the run; others record their description
        // unless a behavior other than limited or block is written first.
        bool stops;
        std::optional<GString> description;
    };

    // Numbers the expressions below `expression` and itself; `counts` gets
    // how often each id occurs.
    static void number(Expression& expression, std::map<std::string, int>& ids, std::vector<int>& counts);
    static void markShared(Expression& expression, const std::vector<int>& counts);

    bool m_valid;
    std::vector<Rule> m_rules;
};
