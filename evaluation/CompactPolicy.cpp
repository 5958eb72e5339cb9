/*
 * Reads compact P3P policies from response headers and checks each token against a fixed
 * vocabulary, recording invalid tokens, disallowed suffixes, duplicates and missing required
 * groups. derive() walks a full policy's XML and keeps each vocabulary term it finds, with the
 * suffix that gives a person the least choice. It writes those terms out as text and parses them
 * again, so that a derived policy carries the same kinds of error. compareWith() reduces both
 * policies to distinct plain spellings and reports what each one has that the other lacks.
 */
#include "evaluation/CompactPolicy.h"

#include "VezizEvuvo/GException.h"
#include "evaluation/P3PEvaluator.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <strings.h>

namespace {

// Count is not a group; it sizes the per-group arrays.
enum class Group { Access, Disputes, Remedies, NonIdentifiable, Purpose, Recipient, Retention, Category, Test, Count };

// One token of the compact vocabulary and the element of a full policy it
// stands for, in the order a derived compact policy lists them.
struct Term {
    const char* token;
    Group group;
    const char* element;
    // True only for the purpose and recipient terms other than CUR and OUR.
    bool takesSuffix;
};

// A term's index in this array is the index into the seen, duplicated and found arrays. The array
// order is also the order in which derive() writes tokens.
constexpr Term kVocabulary[] = {
    { "NOI", Group::Access, "NONIDENT", false },
    { "ALL", Group::Access, "ALL", false },
    { "CAO", Group::Access, "CONTACT-AND-OTHER", false },
    { "IDC", Group::Access, "IDENT-CONTACT", false },
    { "OTI", Group::Access, "OTHER-IDENT", false },
    { "NON", Group::Access, "NONE", false },
    { "DSP", Group::Disputes, "DISPUTES", false },
    { "COR", Group::Remedies, "CORRECT", false },
    { "MON", Group::Remedies, "MONEY", false },
    { "LAW", Group::Remedies, "LAW", false },
    { "NID", Group::NonIdentifiable, "NON-IDENTIFIABLE", false },
    { "CUR", Group::Purpose, "CURRENT", false },
    { "ADM", Group::Purpose, "ADMIN", true },
    { "DEV", Group::Purpose, "DEVELOP", true },
    { "TAI", Group::Purpose, "TAILORING", true },
    { "PSA", Group::Purpose, "PSEUDO-ANALYSIS", true },
    { "PSD", Group::Purpose, "PSEUDO-DECISION", true },
    { "IVA", Group::Purpose, "INDIVIDUAL-ANALYSIS", true },
    { "IVD", Group::Purpose, "INDIVIDUAL-DECISION", true },
    { "CON", Group::Purpose, "CONTACT", true },
    { "HIS", Group::Purpose, "HISTORICAL", true },
    { "TEL", Group::Purpose, "TELEMARKETING", true },
    { "OTP", Group::Purpose, "OTHER-PURPOSE", true },
    { "OUR", Group::Recipient, "OURS", false },
    { "DEL", Group::Recipient, "DELIVERY", true },
    { "SAM", Group::Recipient, "SAME", true },
    { "UNR", Group::Recipient, "UNRELATED", true },
    { "PUB", Group::Recipient, "PUBLIC", true },
    { "OTR", Group::Recipient, "OTHER-RECIPIENT", true },
    { "NOR", Group::Retention, "NO-RETENTION", false },
    { "STP", Group::Retention, "STATED-PURPOSE", false },
    { "LEG", Group::Retention, "LEGAL-REQUIREMENT", false },
    { "BUS", Group::Retention, "BUSINESS-PRACTICES", false },
    { "IND", Group::Retention, "INDEFINITELY", false },
    { "PHY", Group::Category, "PHYSICAL", false },
    { "ONL", Group::Category, "ONLINE", false },
    { "UNI", Group::Category, "UNIQUEID", false },
    { "PUR", Group::Category, "PURCHASE", false },
    { "FIN", Group::Category, "FINANCIAL", false },
    { "COM", Group::Category, "COMPUTER", false },
    { "NAV", Group::Category, "NAVIGATION", false },
    { "INT", Group::Category, "INTERACTIVE", false },
    { "DEM", Group::Category, "DEMOGRAPHIC", false },
    { "CNT", Group::Category, "CONTENT", false },
    { "STA", Group::Category, "STATE", false },
    { "POL", Group::Category, "POLITICAL", false },
    { "HEA", Group::Category, "HEALTH", false },
    { "PRE", Group::Category, "PREFERENCE", false },
    { "LOC", Group::Category, "LOCATION", false },
    { "GOV", Group::Category, "GOVERNMENT", false },
    { "OTC", Group::Category, "OTHER-CATEGORY", false },
    { "TST", Group::Test, "TEST", false },
};
constexpr size_t kTermCount = std::size(kVocabulary);

// The groups every compact policy names; all but access may give way to NID.
struct RequiredGroup {
    Group group;
    const char* name;
};
// In parse() a NID token excuses every group here except access.
constexpr RequiredGroup kRequiredGroups[] = {
    { Group::Access, "access" },
    { Group::Purpose, "purpose" },
    { Group::Recipient, "recipient" },
    { Group::Retention, "retention" },
    { Group::Category, "categories" },
};

// Linear, exact and case-sensitive; an unknown token gives null.
const Term* termNamed(std::string_view token)
{
    for (const Term& term : kVocabulary) {
        if (token == term.token)
            return &term;
    }
    return nullptr;
}

// Matches on the element's name within the group, so the same name in another group does not
// match.
const Term* termFor(Group group, const GString& element)
{
    for (const Term& term : kVocabulary) {
        if (term.group == group && element == term.element)
            return &term;
    }
    return nullptr;
}

// What a written token means. `suffix` is 'i' or 'o'; "a" (always) is the
// default and reads as none.
struct Reading {
    const Term* term { nullptr };
    char suffix { 0 };
    bool suffixAllowed { true };
};

// The bare three-letter token is tried first. A four-character token must end in a, i or o and
// start with a known token. For example, "TELo" reads as TEL with 'o', "TELa" reads as TEL with no
// suffix, "NOIi" reads as NOI with suffixAllowed false, and "XYZa" has no term.
Reading read(std::string_view token)
{
    if (const Term* term = termNamed(token))
        return { term, 0, true };
    if (token.size() != 4 || (token[3] != 'a' && token[3] != 'i' && token[3] != 'o'))
        return {};
    const Term* term = termNamed(token.substr(0, 3));
    if (!term)
        return {};
    if (!term->takesSuffix)
        return { term, 0, false };
    return { term, token[3] == 'a' ? '\0' : token[3], true };
}

GString plainSpelling(const Term& term, char suffix)
{
    GString spelling(term.token);
    if (suffix)
        spelling += suffix;
    return spelling;
}

// Any REQUIRED value other than opt-in or opt-out, including an absent attribute, counts as
// always.
char suffixOf(const XmlNode& element)
{
    GString required = element.attribute("REQUIRED");
    if (required == "opt-in")
        return 'i';
    if (required == "opt-out")
        return 'o';
    return '\0';
}

// The least choice a person has wins: always, then opt-out, then opt-in.
int choiceRank(char suffix)
{
    // add() keeps the highest rank. For example, TEL as opt-in in one statement and opt-out in
    // another ends as 'o'; an always anywhere ends with no suffix.
    return suffix == 'i' ? 0 : suffix == 'o' ? 1 : 2;
}

// The terms a full policy uses, each with the suffix that aggregates its
// statements.
class Derivation {
public:
    void note(Group group, const XmlNode& element)
    {
        // An element not in the vocabulary for its group is ignored.
        if (const Term* term = termFor(group, element.name))
            add(*term, term->takesSuffix ? suffixOf(element) : '\0');
    }
    void add(const Term& term, char suffix)
    {
        // The pointer difference gives the term's index, so the term must be an element of
        // kVocabulary.
        std::optional<char>& found = m_found[static_cast<size_t>(&term - kVocabulary)];
        if (!found || choiceRank(suffix) > choiceRank(*found))
            found = suffix;
    }
    void noteChildren(Group group, const XmlNode& parent)
    {
        for (const XmlNode::Pointer& child : parent.children)
            note(group, *child);
    }
    // Every category that a DATA element carries, those of the structures
    // it stands for included.
    void noteCategories(const XmlNode& data)
    {
        // Walks every descendant depth first. A CATEGORIES element's children are noted as
        // categories and not walked further, and any other child is queued.
        std::vector<const XmlNode*> pending { &data };
        while (!pending.empty()) {
            const XmlNode* element = pending.back();
            pending.pop_back();
            for (const XmlNode::Pointer& child : element->children) {
                if (child->name == "CATEGORIES")
                    noteChildren(Group::Category, *child);
                else
                    pending.push_back(child.get());
            }
        }
    }
    std::vector<GString> tokens() const
    {
        std::vector<GString> tokens;
        // Tokens come out in vocabulary order, not in the order they were found.
        for (size_t i = 0; i < kTermCount; ++i) {
            if (m_found[i])
                tokens.push_back(plainSpelling(kVocabulary[i], *m_found[i]));
        }
        return tokens;
    }

private:
    std::array<std::optional<char>, kTermCount> m_found;
};

void deriveStatement(const XmlNode& statement, Derivation& derivation)
{
    // The children of PURPOSE, RECIPIENT and RETENTION are noted. Any part not skipped, not only
    // DATA-GROUP, is then searched for DATA children to collect their categories.
    for (const XmlNode::Pointer& part : statement.children) {
        if (part->name == "PURPOSE")
            derivation.noteChildren(Group::Purpose, *part);
        else if (part->name == "RECIPIENT")
            derivation.noteChildren(Group::Recipient, *part);
        else if (part->name == "RETENTION")
            derivation.noteChildren(Group::Retention, *part);
        else if (part->name != "DATA-GROUP")
            continue;
        for (const XmlNode::Pointer& data : part->children) {
            if (data->name == "DATA")
                derivation.noteCategories(*data);
        }
    }
}

}

const char* CompactPolicy::className(ErrorClass errorClass)
{
    switch (errorClass) {
    case ErrorClass::InvalidToken: return "invalid-token";
    case ErrorClass::MissingRequired: return "missing-required";
    case ErrorClass::Duplicate: return "duplicate";
    case ErrorClass::SuffixNotAllowed: return "suffix-not-allowed";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::optional<CompactPolicy> CompactPolicy::fromHeaderValue(std::string_view value)
{
    // Fields are `name="quoted"` or `name=token`, separated by commas; a
    // quoted policyref may hold "CP=" itself.
    auto skipBlanks = [&](size_t at) {
        while (at < value.size() && (value[at] == ' ' || value[at] == '\t'))
            ++at;
        return at;
    };
    size_t at = 0;
    while (at < value.size()) {
        at = skipBlanks(at);
        // A field with no '=' before the next comma is skipped up to that comma. No '=' or ','
        // left at all ends the loop.
        size_t equals = value.find_first_of("=,", at);
        if (equals == std::string_view::npos || value[equals] == ',') {
            at = equals == std::string_view::npos ? equals : equals + 1;
            continue;
        }
        std::string_view name = value.substr(at, equals - at);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
            name.remove_suffix(1);
        size_t start = skipBlanks(equals + 1);
        size_t end;
        // A quoted value ends at its closing quote, or at the end of the text, and the next field
        // starts at the comma after it. For example, policyref="x,CP=y", CP="NOI DSP" yields one
        // policyref field, and then CP parses "NOI DSP".
        if (start < value.size() && value[start] == '"') {
            ++start;
            end = std::min(value.find('"', start), value.size());
            at = value.find(',', end);
        } else {
            end = std::min(value.find(',', start), value.size());
            at = end;
        }
        // The first field named exactly CP is parsed, and the name comparison is case-sensitive.
        if (name == "CP")
            return parse(value.substr(start, end - start));
    }
    return std::nullopt;
}

std::optional<CompactPolicy> CompactPolicy::fromResponseHeaders(std::string_view headers)
{
    size_t start = 0;
    while (start < headers.size()) {
        // Lines end at '\n', with a trailing '\r' removed.
        size_t end = std::min(headers.find('\n', start), headers.size());
        std::string_view line = headers.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The header name must be exactly three letters, P3P in any case, followed at once by the
        // colon. A P3P header without a CP field lets the search go on to later lines.
        if (line.size() < 4 || line[3] != ':' || strncasecmp(line.data(), "P3P", 3) != 0)
            continue;
        if (std::optional<CompactPolicy> policy = fromHeaderValue(line.substr(4)))
            return policy;
    }
    return std::nullopt;
}

CompactPolicy CompactPolicy::parse(std::string_view text)
{
    CompactPolicy policy;
    // Invalid and suffix errors are reported once per distinct spelling.
    std::set<std::string_view> reported;
    std::array<bool, kTermCount> seen {};
    std::array<bool, kTermCount> duplicated {};
    std::array<bool, static_cast<size_t>(Group::Count)> present {};
    size_t at = 0;
    while (at < text.size()) {
        // Only spaces separate tokens, so a tab stays inside a token.
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = std::min(text.find(' ', at), text.size());
        std::string_view token = text.substr(at, end - at);
        at = end;
        // Every token is kept, even an invalid one, because claims() reads them again.
        policy.m_tokens.push_back(GString(token));
        Reading reading = read(token);
        // A token whose suffix is not allowed still counts towards its group and towards
        // duplicates. Only an unknown token is dropped here.
        if (!reading.term || !reading.suffixAllowed) {
            ErrorClass errorClass = reading.term ? ErrorClass::SuffixNotAllowed : ErrorClass::InvalidToken;
            if (reported.insert(token).second)
                policy.m_errors.push_back({ errorClass, GString(token) });
            if (!reading.term)
                continue;
        }
        size_t index = static_cast<size_t>(reading.term - kVocabulary);
        present[static_cast<size_t>(reading.term->group)] = true;
        // A duplicate is reported once per term under its bare token, whatever the suffixes: "TELi
        // TELo" gives one duplicate TEL.
        if (seen[index] && !duplicated[index]) {
            duplicated[index] = true;
            policy.m_errors.push_back({ ErrorClass::Duplicate, GString(reading.term->token) });
        }
        seen[index] = true;
    }
    // For example, "NOI NID DSP" has no missing group, while "NID" alone is missing access.
    bool nonIdentifiable = present[static_cast<size_t>(Group::NonIdentifiable)];
    for (const RequiredGroup& required : kRequiredGroups) {
        if (!present[static_cast<size_t>(required.group)] && (required.group == Group::Access || !nonIdentifiable))
            policy.m_errors.push_back({ ErrorClass::MissingRequired, GString(required.name) });
    }
    return policy;
}

CompactPolicy CompactPolicy::derive(const XmlNode& policy)
{
    Derivation derivation;
    size_t statements = 0;
    size_t nonIdentifiable = 0;
    // Only the policy's direct ACCESS, DISPUTES-GROUP, TEST and STATEMENT children contribute.
    for (const XmlNode::Pointer& part : policy.children) {
        if (part->name == "ACCESS") {
            derivation.noteChildren(Group::Access, *part);
        } else if (part->name == "DISPUTES-GROUP") {
            for (const XmlNode::Pointer& disputes : part->children) {
                // Every child is offered, but only a DISPUTES element matches a Disputes term.
                derivation.note(Group::Disputes, *disputes);
                if (disputes->name != "DISPUTES")
                    continue;
                for (const XmlNode::Pointer& remedies : disputes->children) {
                    if (remedies->name == "REMEDIES")
                        derivation.noteChildren(Group::Remedies, *remedies);
                }
            }
        } else if (part->name == "TEST") {
            derivation.note(Group::Test, *part);
        } else if (part->name == "STATEMENT") {
            ++statements;
            if (part->hasChildNamed("NON-IDENTIFIABLE"))
                ++nonIdentifiable;
            deriveStatement(*part, derivation);
        }
    }
    // NID is added only when there is at least one statement and every statement is
    // non-identifiable.
    if (statements > 0 && nonIdentifiable == statements)
        derivation.add(*termNamed("NID"), '\0');
    // Written out and read back, so that its errors say what the full
    // policy leaves out (a policy that names no data has no category).
    std::string written;
    // Space-joined; an empty derivation gives empty text, which parses with every required group
    // missing.
    for (const GString& token : derivation.tokens())
        written += (written.empty() ? "" : " ") + token.toStdString();
    return parse(written);
}

std::optional<CompactPolicy> CompactPolicy::deriveFromDocument(DocumentSource& schemas, std::string_view text, const GURL& policyURL,
    const GString& name)
{
    // A document the evaluator cannot take has no compact form: the
    // comparison is then left out, not failed.
    try {
        XmlNode::Pointer document = XmlNode::parse(text.data(), text.size());
        P3PEvaluator evaluator(schemas);
        XmlNode::Pointer policy = P3PEvaluator::selectPolicy(evaluator.normalizePolicy(document, policyURL, name), name);
        // No selected policy, or a true result from either check, also gives no compact form.
        if (!policy || P3PEvaluator::checkRequiredFields(policy) || P3PEvaluator::requiresExtension(policy))
            return std::nullopt;
        return derive(*policy);
    } catch (const GException&) {
        return std::nullopt;
    }
}

std::vector<GString> CompactPolicy::claims() const
{
    std::vector<GString> claims;
    std::set<GString> seen;
    for (const GString& token : m_tokens) {
        // Unknown tokens are skipped. A token with a disallowed suffix counts as its bare term,
        // and "TELa" and "TEL" give the same claim.
        Reading reading = read(token.view());
        if (!reading.term)
            continue;
        GString spelling = plainSpelling(*reading.term, reading.suffix);
        // Repeats are dropped, keeping the first occurrence's order.
        if (seen.insert(spelling).second)
            claims.push_back(spelling);
    }
    return claims;
}

CompactPolicy::Difference CompactPolicy::compareWith(const CompactPolicy& full) const
{
    std::vector<GString> claimed = claims();
    std::vector<GString> needed = full.claims();
    std::set<GString> claimedSet(claimed.begin(), claimed.end());
    std::set<GString> neededSet(needed.begin(), needed.end());
    Difference difference;
    // Missing tokens follow the full policy's order and extra tokens follow this policy's order.
    // Suffixes make claims differ: claimed "TELo" against needed "TELi" lists TELi as missing and
    // TELo as extra.
    for (const GString& token : needed) {
        if (!claimedSet.contains(token))
            difference.missing.push_back(token);
    }
    for (const GString& token : claimed) {
        if (!neededSet.contains(token))
            difference.extra.push_back(token);
    }
    return difference;
}
