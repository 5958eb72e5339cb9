/*
 * Evaluates a P3P policy against a rule set in a fixed order. Both texts are parsed, the wanted
 * POLICY is selected, and its DATA references are resolved into extra children of their
 * DATA-GROUP. Then the required parts and extensions are checked, the rules run, and the summary
 * is read into the record. Resolving one policy shares a single Resolution, which holds the
 * element budget, the policy document's own schema and the fetched schemas keyed by schemaKey,
 * capped in count and bytes. The anonymous helpers are the per-part tests used by
 * checkRequiredFields.
 */
#include "evaluation/P3PEvaluator.h"

#include "VezizEvuvo/GException.h"
#include "evaluation/DataSchema.h"
#include "summary/PolicySummaryReader.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

const GString kBase("BASE");
const GString kRef("REF");

bool entityPasses(const XmlNode& entity)
{
    return entity.hasChildNamed("DATA-GROUP");
}

bool accessPasses(const XmlNode& access)
{
    for (const char* value : { "NONIDENT", "ALL", "CONTACT-AND-OTHER", "IDENT-CONTACT", "OTHER-IDENT", "NONE" }) {
        if (access.hasChildNamed(value))
            return true;
    }
    return false;
}

// A statement passes when marked NON-IDENTIFIABLE, or when PURPOSE, RECIPIENT and RETENTION appear
// in that order with anything between them. PURPOSE, DATA-GROUP, RECIPIENT, RETENTION brings
// `next` to 3. RECIPIENT, PURPOSE, RETENTION leaves it at 1, since RETENTION arrives while
// RECIPIENT is awaited.
bool statementPasses(const XmlNode& statement)
{
    if (statement.hasChildNamed("NON-IDENTIFIABLE"))
        return true;
    const char* const order[] = { "PURPOSE", "RECIPIENT", "RETENTION" };
    size_t next = 0;
    for (const XmlNode::Pointer& child : statement.children) {
        if (next < 3 && child->name == order[next])
            ++next;
    }
    return next == 3;
}

}

int P3PEvaluator::evaluate(const char* ruleSet, size_t ruleSetLength, const char* policy, size_t policyLength,
    const GURL& policyURL, const GString& policyName, P3PMatchRecord& record)
{
    XmlNode::Pointer rules = XmlNode::parse(ruleSet, ruleSetLength);
    if (!rules)
        return NoRuleSet;
    XmlNode::Pointer document = XmlNode::parse(policy, policyLength);
    if (!document)
        return NoPolicy;
    return evaluateTrees(rules, document, policyURL, policyName, record);
}

int P3PEvaluator::evaluateTrees(const XmlNode::Pointer& ruleSet, const XmlNode::Pointer& document, const GURL& policyURL,
    const GString& policyName, P3PMatchRecord& record)
{
    // Builds and numbers a new RuleSet on every call; the RuleSet overload lets one prepared rule
    // set serve many policies.
    return evaluateTrees(RuleSet(ruleSet), document, policyURL, policyName, record);
}

int P3PEvaluator::evaluateTrees(const RuleSet& ruleSet, const XmlNode::Pointer& document, const GURL& policyURL,
    const GString& policyName, P3PMatchRecord& record)
{
    XmlNode::Pointer policy = normalizePolicy(document, policyURL, policyName);
    if (!policy)
        return NoPolicy;
    // Normalizing first lets the checks see resolved references. Both checks raise rather than
    // return, and checkRequiredFields answers true when a part is missing.
    if (checkRequiredFields(policy))
        GTHROW("Policy missing required fields");
    if (requiresExtension(policy))
        GTHROW("Extension required, which is not supported");
    ruleSet.run(policy, record);
    readPolicySummary(policy, record);
    return Evaluated;
}

XmlNode::Pointer P3PEvaluator::normalizePolicy(const XmlNode::Pointer& document, const GURL& policyURL, const GString& policyName)
{
    DataSchema::loadBaseSchema();
    // Without a base schema the whole document comes back unselected, and a root that is no POLICY
    // then fails checkRequiredFields.
    if (!DataSchema::baseSchema())
        return document;
    Resolution resolution(m_elementBudget, policyURL);
    // The policy's own schema is sought in the whole document before a POLICY is picked, spending
    // the same budget as every later lookup.
    resolution.policySchema = DataSchema::findInDocument(document, resolution.budget);

    XmlNode::Pointer policy = selectPolicy(document, policyName);
    if (!policy || policy->name != "POLICY")
        return policy;
    for (const XmlNode::Pointer& statement : policy->children) {
        if (statement->name != "STATEMENT")
            continue;
        for (const XmlNode::Pointer& dataGroup : statement->children) {
            if (dataGroup->name != "DATA-GROUP")
                continue;
            GString base = dataGroup->attribute(kBase);
            // With BASE absent, "#name" references go to the base schema. With BASE present but
            // empty, the group is `inPolicy` and they go to the policy document's own schema.
            Group group { base, base.isEmpty() && dataGroup->hasAttribute(kBase) };
            std::vector<XmlNode::Pointer> added;
            // Resolving appends nothing to the group itself until it is done,
            // so this walk sees exactly the group's own DATA elements.
            for (const XmlNode::Pointer& data : dataGroup->children) {
                if (data->name == "DATA" && data->hasAttribute(kRef))
                    resolveReference(*data, group, policyURL, resolution, added);
            }
            dataGroup->appendChildren(added);
        }
    }
    return policy;
}

void P3PEvaluator::resolveReference(XmlNode& data, const Group& group, const GURL& policyURL, Resolution& resolution,
    std::vector<XmlNode::Pointer>& added)
{
    // BASE "schema.xml" with REF "#user" gives "schema.xml#user", hash 10. No BASE with REF
    // "#user" gives hash 0.
    GString ref = group.base.isEmpty() ? data.attribute(kRef) : group.base + data.attribute(kRef);
    int hash = ref.find('#');
    auto lookUp = [&](const DataSchema::Schema::Pointer& schema, std::string_view name, const GString& prefix) {
        return schema && schema->resolveReference(added, data, name, prefix, resolution.budget);
    };

    // A leading '#' names a definition without a document. An absent schema makes lookUp false,
    // which raises NotFound.
    if (hash == 0) {
        std::string_view name = ref.view().substr(1);
        if (!group.inPolicy) {
            static const GString kBasePrefix("#");
            if (!lookUp(DataSchema::baseSchema(), name, kBasePrefix))
                GTHROW_KIND(NotFound, "Data-def not found in the base data schema: " + ref);
        } else if (!lookUp(resolution.policySchema, name, policyURL.text() + "#")) {
            GTHROW_KIND(NotFound, "Data-def not found in the inpolicy data schema: " + ref);
        }
        return;
    }

    // Any GException from resolving, fetching or lookup is raised again with the reference added
    // to its cause.
    try {
        GURL schemaURL = policyURL.resolve(hash < 0 ? ref : ref.substring(0, hash));
        std::string_view name = hash < 0 ? ref.view() : ref.view().substr(hash + 1);
        DataSchema::Schema::Pointer schema = schemaAt(schemaURL, resolution);
        if (!lookUp(schema, name, schemaURL.text() + "#"))
            GTHROW_KIND(NotFound, "Data-def not found in the inpolicy data schema: " + ref);
    } catch (const GException& exception) {
        GTHROW(exception.cause() + ("Exception while processing data ref item :" + ref).toStdString());
    }
}

DataSchema::Schema::Pointer P3PEvaluator::schemaAt(const GURL& url, Resolution& resolution)
{
    // On first use the policy's own schema, possibly empty, is entered under the policy URL's key,
    // so a reference naming the policy document is never fetched. An empty entry raises "Schema
    // not found for policy".
    if (!resolution.policyKeyed) {
        resolution.schemas[schemaKey(resolution.policyURL)] = resolution.policySchema;
        resolution.policyKeyed = true;
    }
    GString key = schemaKey(url);
    if (resolution.schemas.contains(key)) {
        DataSchema::Schema::Pointer schema = resolution.schemas.valueOr(key, {});
        if (!schema)
            GTHROW_KIND(NotFound, "Schema not found for policy : " + url.text());
        return schema;
    }
    std::optional<GString> text;
    // Every attempt counts, failed ones too, and failures are not cached; past kMaxSchemaDocuments
    // the text stays empty and the fetch raises.
    if (resolution.fetches < kMaxSchemaDocuments) {
        ++resolution.fetches;
        text = m_documents.fetchDocument(url);
    }
    // Comparing with the bytes left avoids overflow in a sum. `bytes` only grows while it stays
    // within kMaxSchemaBytes, so the subtraction cannot wrap.
    if (!text || static_cast<size_t>(text->length()) > kMaxSchemaBytes - resolution.bytes)
        GTHROW("Can not download the the policy url : " + url.text());
    resolution.bytes += text->length();
    DataSchema::Schema::Pointer schema = DataSchema::findInDocument(XmlNode::parse(text->data(), text->length()), resolution.budget);
    if (!schema)
        GTHROW_KIND(NotFound, "Schema not found in policy : " + url.text());
    resolution.schemas[key] = schema;
    return schema;
}

GString P3PEvaluator::schemaKey(const GURL& url)
{
    // Percent escapes of characters that need none, and lower-case hex
    // digits, spell the same URL another way.
    GString urlText = url.text();
    std::string_view text = urlText.view();
    std::string key;
    key.reserve(text.size());
    auto hexValue = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10; };
    // "%7e" becomes "~" and "%2f" becomes "%2F". A '%' not followed by two hex digits is copied
    // unchanged.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            key += text[i];
            continue;
        }
        char decoded = static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
        if (std::isalnum(static_cast<unsigned char>(decoded)) || decoded == '-' || decoded == '.' || decoded == '_' || decoded == '~') {
            key += decoded;
        } else {
            key += '%';
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 2])));
        }
        i += 2;
    }
    return GString(key);
}

XmlNode::Pointer P3PEvaluator::selectPolicy(const XmlNode::Pointer& root, const GString& name)
{
    if (!root)
        return {};
    if (root->name == "POLICY")
        return name.isEmpty() || root->attribute("NAME") == name ? root : XmlNode::Pointer();
    XmlNode::Pointer container = root;
    // A META root is searched through its first POLICIES child; without one, nothing is selected.
    if (root->name == "META") {
        if (XmlNode::Pointer policies = root->firstChildNamed("POLICIES"))
            container = policies;
    }
    if (container->name != "POLICIES")
        return {};
    for (const XmlNode::Pointer& child : container->children) {
        if (child->name == "POLICY" && (name.isEmpty() || (child->hasAttribute("NAME") && child->attribute("NAME") == name)))
            return child;
    }
    return {};
}

bool P3PEvaluator::checkRequiredFields(const XmlNode::Pointer& policy)
{
    if (!policy || policy->name != "POLICY")
        return true;
    struct Part {
        const char* name;
        bool (*passes)(const XmlNode&);
    };
    static const Part kParts[] = { { "ENTITY", entityPasses }, { "ACCESS", accessPasses }, { "STATEMENT", statementPasses } };
    // Parts are sought in order with other children skipped, and only the first of each is tested.
    // For ACCESS, ENTITY, STATEMENT, the leading ACCESS is skipped while ENTITY is awaited, and
    // STATEMENT is skipped while ACCESS is awaited. The cursor ends at 1, so a part counts as
    // missing.
    size_t cursor = 0;
    for (const XmlNode::Pointer& child : policy->children) {
        if (cursor == std::size(kParts))
            break;
        if (child->name != kParts[cursor].name)
            continue;
        if (!kParts[cursor].passes(*child))
            return true;
        ++cursor;
    }
    return cursor != std::size(kParts);
}

bool P3PEvaluator::requiresExtension(const XmlNode::Pointer& element)
{
    if (!element)
        return false;
    // An EXTENSION answers without looking inside, so nested ones are never asked. Upper-casing
    // makes "no" and "No" both required, while a missing OPTIONAL is not.
    if (element->name == "EXTENSION")
        return element->hasAttribute("OPTIONAL") && element->attribute("OPTIONAL").upper() == "NO";
    return std::any_of(element->children.begin(), element->children.end(), [](const XmlNode::Pointer& child) { return requiresExtension(child); });
}
