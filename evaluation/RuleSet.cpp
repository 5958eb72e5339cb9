/*
 * Compiles an APPEL rule set into a tree of Expression values once, then matches policies against
 * it. The constructor builds one Rule per child of APPEL:RULESET and numbers every expression so
 * that equal subtrees share an id. Repeated expressions with children are marked shared. A run
 * walks the rules in order; each expression checks name, attributes (falling back to per-element
 * defaults), children under its connective, and text without white space. Shared expressions keep
 * their answers for that run in a fixed-size Answers table. Firing rules add their descriptions to
 * the record, and a firing request rule ends the run.
 */
#include "evaluation/RuleSet.h"

#include "VezizEvuvo/Wildcard.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace {

// Attributes every policy element of these names has unless it says
// otherwise.
struct DefaultAttribute {
    std::string_view element;
    GString attribute;
    GString value;
};

const std::vector<DefaultAttribute>& defaultAttributes()
{
    // Built on first call; function-local statics are initialized once even under concurrent
    // calls. The 21 element names carry no "P3P:", so a prefixed expression finds its defaults
    // only through its bare name.
    static const std::vector<DefaultAttribute> table = [] {
        constexpr char kBaseSchemaURI[] = "http://www.w3.org/TR/P3P/base";
        std::vector<DefaultAttribute> made { { "DATA", "OPTIONAL", "no" }, { "DATA-GROUP", "BASE", kBaseSchemaURI },
            { "EXTENSION", "OPTIONAL", "yes" } };
        for (std::string_view practice : { "ADMIN", "CONTACT", "CURRENT", "CUSTOMIZATION", "DELIVERY", "DEVELOP", "HISTORICAL",
                 "INDIVIDUAL-ANALYSIS", "INDIVIDUAL-DECISION", "OTHER-PURPOSE", "OTHER-RECIPIENT", "PSEUDO-ANALYSIS",
                 "PSEUDO-DECISION", "PUBLIC", "SAME", "TAILORING", "TELEMARKETING", "UNRELATED" })
            made.push_back({ practice, "REQUIRED", "always" });
        return made;
    }();
    return table;
}

const GString* defaultValue(const GString& element, const GString& attribute)
{
    for (const DefaultAttribute& entry : defaultAttributes()) {
        // Searched only while expressions are built. The returned pointer stays valid because the
        // table is never changed.
        if (entry.element == element.view() && entry.attribute == attribute)
            return &entry.value;
    }
    return nullptr;
}

bool isWhitespace(char c)
{
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
    return c == ' ' || static_cast<unsigned char>(c - '\t') <= '\r' - '\t';
}

std::string withoutWhitespace(std::string_view text)
{
    std::string kept;
    std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return !isWhitespace(c); });
    return kept;
}

// Equal once every white-space byte is removed from `text`; `stripped` has
// none already.
bool equalIgnoringWhitespace(std::string_view stripped, std::string_view text)
{
    // Walks `text` once without copying it: stripped "ab" equals "a b", but not "abc", which fails
    // when 'c' finds `stripped` used up.
    size_t next = 0;
    for (char c : text) {
        if (isWhitespace(c))
            continue;
        if (next == stripped.size() || stripped[next] != c)
            return false;
        ++next;
    }
    return next == stripped.size();
}

// A policy element has a few attributes at most: comparing their names
// costs less than hashing the one looked for.
const GString* attributeOf(const XmlNode& element, const GString& key)
{
    for (const auto& attribute : element.attributes) {
        if (attribute.key == key)
            return &attribute.value;
    }
    return nullptr;
}

RuleSet::Connective connectiveOf(const XmlNode& element)
{
    using Connective = RuleSet::Connective;
    // A missing connective means And. Any value other than the five named ones means AndExact.
    if (!element.hasAttribute("APPEL:CONNECTIVE"))
        return Connective::And;
    GString value = element.attribute("APPEL:CONNECTIVE");
    if (value == "or")
        return Connective::Or;
    if (value == "and")
        return Connective::And;
    if (value == "non-or")
        return Connective::NonOr;
    if (value == "non-and")
        return Connective::NonAnd;
    if (value == "or-exact")
        return Connective::OrExact;
    return Connective::AndExact;
}

}

// The answers of shared expressions one run has worked out, by policy
// element. A small table of fixed size: an answer that finds no free slot
// near its hash is simply worked out again when asked again.
class RuleSet::Answers {
public:
    explicit Answers(const P3PMatchRecord& record) : record(record) { }

    const P3PMatchRecord& record;

    // 1 or 0 when the answer is known, -1 otherwise.
    int find(int id, const XmlNode& element) const
    {
        // Linear probing over at most kProbes slots from the hash. An empty slot ends the search,
        // since remember fills slots in probe order and never clears them.
        for (size_t probe = 0, at = slot(id, element); probe < kProbes; ++probe, at = (at + 1) % kSlots) {
            const Entry& entry = m_entries[at];
            if (!entry.element)
                return -1;
            if (entry.element == &element && entry.id == id)
                return entry.answer;
        }
        return -1;
    }

    void remember(int id, const XmlNode& element, bool answer)
    {
        // When all kProbes slots are taken the answer is dropped; find then returns -1 and the
        // expression is evaluated again.
        for (size_t probe = 0, at = slot(id, element); probe < kProbes; ++probe, at = (at + 1) % kSlots) {
            Entry& entry = m_entries[at];
            if (!entry.element) {
                entry = { &element, id, answer };
                return;
            }
        }
    }

private:
    struct Entry {
        const XmlNode* element;
        int id;
        bool answer;
    };
    static constexpr size_t kSlots = 128;
    static constexpr size_t kProbes = 8;

    static size_t slot(int id, const XmlNode& element)
    {
        size_t hash = (reinterpret_cast<uintptr_t>(&element) >> 4) * 31 + static_cast<size_t>(id);
        return (hash ^ (hash >> 7)) % kSlots;
    }

    std::array<Entry, kSlots> m_entries {};
};

RuleSet::RuleSet(const XmlNode::Pointer& root)
    : m_valid(root && !root->children.empty() && root->name == "APPEL:RULESET")
{
    if (!m_valid)
        return;
    m_rules.reserve(root->children.size());
    for (const XmlNode::Pointer& rule : root->children)
        m_rules.emplace_back(*rule);
    // One ids map spans all rules, so an expression repeated across rules gets one id and can
    // share answers.
    std::map<std::string, int> ids;
    std::vector<int> counts;
    for (Rule& rule : m_rules)
        number(rule.expression, ids, counts);
    for (Rule& rule : m_rules)
        markShared(rule.expression, counts);
}

void RuleSet::number(Expression& expression, std::map<std::string, int>& ids, std::vector<int>& counts)
{
    // Everything an answer depends on, with bytes no name or value holds
    // between the parts.
    std::string key = std::to_string(static_cast<int>(expression.kind)) + ' ' + std::to_string(static_cast<int>(expression.connective)) + ' ';
    key.append(expression.name.view()).push_back('\0');
    for (const AttributeTest& test : expression.attributes)
        key.append(test.key.view()).append(1, '\0').append(test.pattern.view()).push_back('\0');
    key.append(expression.text).push_back('\0');
    if (expression.uri)
        key.append(expression.uri->view()).push_back('\0');
    for (Expression& child : expression.children) {
        number(child, ids, counts);
        // Children are numbered first and their ids join the key, so equal fields with equal
        // subtrees give equal keys. For two rules each holding PURPOSE with a CURRENT child,
        // CURRENT gets id 0 and PURPOSE id 1, each counted twice. Only PURPOSE becomes shared,
        // because CURRENT has no children.
        key += std::to_string(child.id) + ' ';
    }
    auto [found, added] = ids.try_emplace(key, static_cast<int>(counts.size()));
    if (added)
        counts.push_back(0);
    expression.id = found->second;
    ++counts[expression.id];
}

void RuleSet::markShared(Expression& expression, const std::vector<int>& counts)
{
    expression.shared = !expression.children.empty() && counts[expression.id] > 1;
    for (Expression& child : expression.children)
        markShared(child, counts);
}

RuleSet::Rule::Rule(const XmlNode& node)
    : expression(node, false)
    , stops(node.hasAttribute("BEHAVIOR") && node.attribute("BEHAVIOR") == "request")
{
    // Attributes are read in document order and the loop stops at a BEHAVIOR other than limited or
    // block. With BEHAVIOR="request" written before DESCRIPTION, the description is never read.
    for (const auto& attribute : node.attributes) {
        if (attribute.key == "BEHAVIOR") {
            if (attribute.value != "limited" && attribute.value != "block")
                break;
        } else if (attribute.key == "DESCRIPTION") {
            description = attribute.value;
        }
    }
}

RuleSet::Expression::Expression(const XmlNode& node, bool inRequestGroup)
    : kind(Kind::Element)
    , connective(connectiveOf(node))
    , name(node.name)
    , bareName(node.name.view().starts_with("P3P:") ? node.name.substring(4, node.name.length()) : node.name)
    , text(withoutWhitespace(node.text.view()))
{
    // Children of a request group become requests and get neither attribute tests nor children.
    // One not named APPEL:REQUEST or lacking URI has no `uri` and so never matches.
    if (inRequestGroup) {
        kind = Kind::Request;
        if (name == "APPEL:REQUEST" && node.hasAttribute("URI"))
            uri = node.attribute("URI");
        return;
    }
    if (name == "APPEL:OTHERWISE")
        kind = Kind::Otherwise;
    else if (name == "APPEL:RULE")
        kind = Kind::Rule;
    else if (name == "APPEL:REQUEST-GROUP")
        kind = Kind::RequestGroup;
    for (const auto& attribute : node.attributes) {
        if (attribute.key == "APPEL:CONNECTIVE")
            continue;
        // Both defaults are looked up now, so matching needs no table search. For P3P:DATA with
        // OPTIONAL, defaultForName is null and defaultForBareName is "no".
        AttributeTest test { attribute.key, attribute.value, std::nullopt, defaultValue(name, attribute.key),
            defaultValue(bareName, attribute.key) };
        // REF "#user" also accepts "#user.name" through the pattern "#user.*".
        if (name == "P3P:DATA" && attribute.key == "REF")
            test.below = attribute.value + ".*";
        attributes.push_back(std::move(test));
    }
    children.reserve(node.children.size());
    for (const XmlNode::Pointer& child : node.children)
        children.emplace_back(*child, kind == Kind::RequestGroup);
}

void RuleSet::run(const XmlNode::Pointer& policy, P3PMatchRecord& record) const
{
    // Set first, so an unusable rule set or policy leaves the record Unknown with DISCURI and
    // OPTURI untouched.
    record.match = P3PMatchRecord::Unknown;
    if (!m_valid || !policy || policy->children.empty() || policy->name != "POLICY")
        return;
    for (const auto& attribute : policy->attributes) {
        if (attribute.key == "DISCURI")
            record.discUri = attribute.value;
        else if (attribute.key == "OPTURI")
            record.optUri = attribute.value;
    }
    // The answers key on policy element addresses, so they are valid for this run only. A table
    // per run also keeps concurrent runs apart.
    Answers answers(record);
    for (const Rule& rule : m_rules) {
        if (!rule.expression.matches(*policy, answers))
            continue;
        // A firing request rule ends the run without recording its own description; rules that
        // fired earlier have already recorded theirs.
        if (rule.stops)
            break;
        if (rule.description)
            record.mismatches.append(*rule.description);
    }
    record.match = record.mismatches.count() > 0 ? P3PMatchRecord::UnMatched : P3PMatchRecord::Matched;
}

bool RuleSet::matchAttributes(const XmlNode& expression, const XmlNode& policyElement)
{
    Expression test(expression, false);
    // The throwaway expression is matched on attributes and text only, never on children. A
    // differing name is treated as the bare one when choosing defaults.
    return test.matchesAttributes(policyElement, policyElement.name != test.name) && test.matchesText(policyElement);
}

bool RuleSet::Expression::matches(const XmlNode& policyElement, Answers& answers) const
{
    if (!shared)
        return evaluate(policyElement, answers);
    // A stored bool reads back as 1 or 0, so any value of 0 or more is a known answer.
    int known = answers.find(id, policyElement);
    if (known >= 0)
        return known;
    bool answer = evaluate(policyElement, answers);
    answers.remember(id, policyElement, answer);
    return answer;
}

bool RuleSet::Expression::evaluate(const XmlNode& policyElement, Answers& answers) const
{
    if (kind == Kind::Otherwise)
        return true;
    if (kind == Kind::Request)
        return matchesRequest(answers.record);
    if (kind == Kind::Element) {
        // Expression "P3P:PURPOSE" matches policy element "PURPOSE" with `bare` true. A name that
        // fits neither form is rejected before any attribute work.
        bool bare = policyElement.name != name;
        if ((bare && policyElement.name != bareName) || !matchesAttributes(policyElement, bare))
            return false;
    }

    // Matching has no side effects, so the text, mostly indentation to skip,
    // is compared only for an element its children do not rule out already.
    return matchesChildren(policyElement, answers) && (kind != Kind::Element || matchesText(policyElement));
}

bool RuleSet::Expression::matchesChildren(const XmlNode& policyElement, Answers& answers) const
{
    // The children past the one that decides the connective are left
    // unasked.
    bool stopOnMatch = connective == Connective::Or || connective == Connective::NonOr;
    bool stopOnMiss = connective == Connective::And || connective == Connective::NonAnd || connective == Connective::AndExact;
    size_t satisfied = 0;
    size_t tried = 0;
    for (const Expression& child : children) {
        bool matched = matchesChild(child, policyElement, answers);
        satisfied += matched;
        ++tried;
        if (matched ? stopOnMatch : stopOnMiss)
            break;
    }
    size_t unsatisfied = tried - satisfied;
    size_t policyChildren = policyElement.children.size();
    switch (connective) {
    case Connective::Or: return satisfied > 0;
    case Connective::And: return unsatisfied == 0;
    case Connective::NonOr: return satisfied == 0;
    case Connective::NonAnd: return unsatisfied > 0;
    // Both exact forms compare matched expression children with the policy element's child count.
    // For AndExact with children A and B, both found in a policy element holding A, B and C, the
    // counts are 2 and 3, so it fails.
    case Connective::OrExact: return satisfied == policyChildren;
    case Connective::AndExact: return satisfied == children.size() && satisfied == policyChildren;
    }
    return false;
}

bool RuleSet::Expression::matchesChild(const Expression& child, const XmlNode& policyElement, Answers& answers) const
{
    // A rule's and a request group's children are asked about the element
    // itself; an element's about the policy element's children.
    if (kind != Kind::Element)
        return child.matches(policyElement, answers);
    // Most candidates differ in name, which is told without the call.
    return std::any_of(policyElement.children.begin(), policyElement.children.end(), [&](const XmlNode::Pointer& candidate) {
        // Requests and other non-element children skip the name filter. Candidates are tried in
        // order until one matches.
        return (child.kind != Kind::Element || child.name == candidate->name || child.bareName == candidate->name)
            && child.matches(*candidate, answers);
    });
}

bool RuleSet::Expression::matchesAttributes(const XmlNode& policyElement, bool bareName) const
{
    for (const AttributeTest& test : attributes) {
        const GString* actual = attributeOf(policyElement, test.key);
        if (!actual)
            actual = bareName ? test.defaultForBareName : test.defaultForName;
        if (!actual || (!wildcardMatch(test.pattern.data(), actual->data()) && !(test.below && wildcardMatch(test.below->data(), actual->data()))))
            return false;
    }
    return true;
}

bool RuleSet::Expression::matchesText(const XmlNode& policyElement) const
{
    return equalIgnoringWhitespace(text, policyElement.text.view());
}

bool RuleSet::Expression::matchesRequest(const P3PMatchRecord& record) const
{
    // A request is decided by the record's URL against its pattern; the policy element plays no
    // part.
    return uri && wildcardMatch(uri->data(), record.url.text().data());
}
