/*
 * Turns the twelve custom choices into an APPEL rule set written through XmlFile. Each choice owns
 * a fixed list of Rule entries. writeRules walks the choices in kChoiceOrder and writes the rules
 * of each set choice, then the unknown-purpose rules, then a closing request rule. writeRule nests
 * XmlTag objects for POLICY, STATEMENT and their groups, and each element ends when its tag leaves
 * scope, so the order of declarations is the order of the elements. The public functions differ
 * only in where the file goes and where the choices come from.
 */
#include "preferences/CustomRuleSet.h"

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlFile.h"

#include <ctime>
#include <vector>

namespace {

// Flags for elements that hold children, each on its own indented line; kLeaf adds Empty for
// elements written with no children.
constexpr int kLine = XmlTag::Newline | XmlTag::Indent;
constexpr int kLeaf = XmlTag::Empty | kLine;

// Purposes a rule selects, in the order they are written.
enum Purpose {
    // A bit's position is the index of its name in kPurposeNames; writePurposes relies on this
    // when it turns a mask back into names.
    PseudoAnalysis = 1 << 0,
    PseudoDecision = 1 << 1,
    IndividualAnalysis = 1 << 2,
    IndividualDecision = 1 << 3,
    Contact = 1 << 4,
    Telemarketing = 1 << 5,
    OtherPurpose = 1 << 6,
};
constexpr const char* kPurposeNames[] = { "p3p:pseudo-analysis", "p3p:pseudo-decision", "p3p:individual-analysis",
    "p3p:individual-decision", "p3p:contact", "p3p:telemarketing", "p3p:other-purpose" };
// kAnalysis is the four analysis and decision bits, 15; kMarketing is Contact and Telemarketing,
// 16 + 32 = 48.
constexpr int kAnalysis = PseudoAnalysis | PseudoDecision | IndividualAnalysis | IndividualDecision;
constexpr int kMarketing = Contact | Telemarketing;

// Bits of Rule::categories; writeData expands each bit into its P3P category names.
enum CategoryGroup { Health = 1 << 0, Financial = 1 << 1, Identified = 1 << 2 };

// One APPEL rule. `value` goes into every purpose and recipient leaf as "required". `purposes` and
// `categories` are masks of Purpose and CategoryGroup, and zero means that group is not written.
struct Rule {
    const char* value;      // "always" or "opt-out"; null for the access rule
    int purposes;
    // Whether the statement lists the four recipients.
    bool recipient;
    int categories;
    // Puts an "and" connective on the STATEMENT; only the two rules for sharing identifying
    // information set it.
    bool statementAnd;
    // Replaces the statement with an ACCESS element holding p3p:none.
    bool accessNone;
    const char* description;
};

constexpr const char* kAlways = "always";
constexpr const char* kOptOut = "opt-out";

// The rules of each choice, indexed by choice.
const std::vector<Rule>& rulesOf(int choice)
{
    // Built once, on the first call. `choice` must lie in 0 to 11: 0 and 1 are health use and
    // sharing, 2 and 3 financial use and sharing, 4 contact by other means, 5 contact by
    // telephone, 6 no removal from lists, 7 and 8 identified information, 9 access, 10 and 11
    // non-identifying information.
    static const std::vector<Rule> kRules[12] = {
        {
            { kAlways, kAnalysis, false, Health, false, false, "Site may use health or medical information for analysis or to make decisions that may affect what content or ads you see, etc." },
            { kAlways, kMarketing, false, Health, false, false, "Site may use health or medical information for marketing" },
            { kOptOut, kAnalysis, false, Health, false, false, "Unless you opt-out, site may use health or medical information for analysis or to make decisions that may affect what content or ads you see, etc." },
            { kOptOut, kMarketing, false, Health, false, false, "Unless you opt-out, site may use health or medical information for marketing" },
        },
        {
            { kAlways, 0, true, Health, false, false, "Site may share health or medical information with other companies (other than those helping the site provide services to you)" },
            { kOptOut, 0, true, Health, false, false, "Unless you opt-out, site may share health or medical information with other companies (other than those helping the site provide services to you)" },
        },
        {
            { kAlways, kAnalysis, false, Financial, false, false, "Site may use financial information or information about your purchases for analysis or to make decisions that may affect what content or ads you see, etc." },
            { kAlways, kMarketing, false, Financial, false, false, "Site may use financial information or information about your purchases for marketing" },
            { kOptOut, kAnalysis, false, Financial, false, false, "Unless you opt-out, site may use financial information or information about your purchases for analysis or to make decisions that may affect what content or ads you see, etc." },
            { kOptOut, kMarketing, false, Financial, false, false, "Unless you opt-out, site may use financial information or information about your purchases for marketing" },
        },
        {
            { kAlways, 0, true, Financial, false, false, "Site may share financial information or information about your purchases with other companies (other than those helping the site provide services to you)" },
            { kOptOut, 0, true, Financial, false, false, "Unless you opt-out, site may share financial information or information about your purchases with other companies (other than those helping the site provide services to you)" },
        },
        {
            { kAlways, Contact, false, 0, false, false, "Site may contact you through means other than telephone (email, postal mail, etc.) to try to interest you in other services or products" },
            { kOptOut, Contact, false, 0, false, false, "Unless you opt-out, site may contact you through means other than telephone (email, postal mail, etc.) to interest you in other services or products" },
        },
        {
            { kAlways, Telemarketing, false, 0, false, false, "Site may contact you via telephone to interest you in other services or products" },
            { kOptOut, Telemarketing, false, 0, false, false, "Unless you opt-out, site may contact you via telephone to interest you in other services or products" },
        },
        {
            { kAlways, kMarketing, false, 0, false, false, "Site may contact you to interest you in other services or products and does not allow you to remove yourself from marketing/mailing list" },
        },
        {
            { kAlways, IndividualAnalysis, false, 0, false, false, "Site may keep information that personally identifies you to determine your habits, interests, or other characteristics for research and analysis purposes" },
            { kAlways, IndividualDecision, false, 0, false, false, "Site may keep information that personally identifies you to determine your habits, interests, or other characteristics for making decisions about what content or ads you see at the site, etc." },
            { kOptOut, IndividualAnalysis, false, 0, false, false, "Unless you opt-out, site may keep information that personally identifies you to determine your habits, interests, or other characteristics for research and analysis purposes" },
            { kOptOut, IndividualDecision, false, 0, false, false, "Unless you opt-out, site may keep information that personally identifies you to determine your habits, interests, or other characteristics for making decisions about what content or ads you see at the site, etc." },
        },
        {
            { kAlways, 0, true, Identified, true, false, "Site may share information that personally identifies you with other companies (other than those helping the site provide services to you)" },
            { kOptOut, 0, true, Identified, true, false, "Unless you opt-out, site may share information that personally identifies you with other companies (other than those helping the site provide services to you)" },
        },
        {
            { nullptr, 0, false, 0, false, true, "Site does not allow you to find out what data they have about you" },
        },
        {
            { kAlways, PseudoAnalysis, false, 0, false, false, "Site may keep information that does not personally identify you to determine your habits, interests, or other characteristics for research and analysis purposes" },
            { kAlways, PseudoDecision, false, 0, false, false, "Site may keep information that does not personally identify you to determine your habits, interests, or other characteristics for making decisions about what content or ads you see at the site, etc." },
            { kOptOut, PseudoAnalysis, false, 0, false, false, "Unless you opt-out, site may keep information that does not personally identify you to determine your habits, interests, or other characteristics for research and analysis purposes" },
            { kOptOut, PseudoDecision, false, 0, false, false, "Unless you opt-out, site may keep information that does not personally identify you to determine your habits, interests, or other characteristics for making decisions about what content or ads you see at the site, etc." },
        },
        {
            { kAlways, 0, true, 0, false, false, "Site may share information that does not personally identify you with other companies (other than those helping the site provide services to you)" },
            { kOptOut, 0, true, 0, false, false, "Unless you opt-out, site may share information that does not personally identify you with other companies (other than those helping the site provide services to you)" },
        },
    };
    // Returns a reference into the static table, which stays valid for the whole run.
    return kRules[choice];
}

// Written after the chosen rules in every rule set, whatever the choices, so a policy with an
// other-purpose still meets a limited rule before the final request rule.
const Rule kClosingRules[] = {
    { kAlways, OtherPurpose, false, 0, false, false, "This site collects data for an unknown purpose" },
    { kOptOut, OtherPurpose, false, 0, false, false, "Unless you opt-out, this site collects data for an unknown purpose" },
};

// The telephone choice (box 321) comes before the other-means one (320).
constexpr int kChoiceOrder[] = { 0, 1, 2, 3, 5, 4, 6, 7, 8, 9, 10, 11 };

// XmlTag::open takes attribute names and values as two parallel lists; this builds one of them
// from literals.
GList<GString> listOf(std::initializer_list<const char*> items)
{
    GList<GString> list;
    for (const char* item : items)
        list.append(item);
    return list;
}

// Writes one childless element. "required" is added only when a value is given, so category leaves
// and p3p:none carry none.
void writeLeaf(XmlFile& file, const char* name, const char* required = nullptr)
{
    XmlTag tag(file, kLeaf);
    if (required)
        tag.open(name, listOf({ "required" }), listOf({ required }));
    else
        tag.open(name);
}

// An element with an "appel:connective" of "or" when it holds two or more children.
void openGroup(XmlTag& tag, const char* name, int childCount)
{
    if (childCount >= 2)
        tag.open(name, listOf({ "appel:connective" }), listOf({ "or" }));
    else
        tag.open(name);
}

// The bit count picks the connective: kAnalysis has four bits and gets "or", while a lone Contact
// bit gets a plain PURPOSE. Leaves follow bit order, so kMarketing writes p3p:contact then
// p3p:telemarketing, each with the rule's value as "required".
void writePurposes(XmlFile& file, const Rule& rule)
{
    int count = __builtin_popcount(rule.purposes);
    XmlTag purpose(file, kLine);
    openGroup(purpose, "p3p:PURPOSE", count);
    for (int bit = 0; bit < 7; ++bit) {
        if (rule.purposes & (1 << bit))
            writeLeaf(file, kPurposeNames[bit], rule.value);
    }
}

// There are four children, so RECIPIENT always gets the "or" connective, and every recipient leaf
// carries the rule's value.
void writeRecipients(XmlFile& file, const Rule& rule)
{
    XmlTag recipient(file, kLine);
    openGroup(recipient, "p3p:RECIPIENT", 4);
    for (const char* name : { "p3p:same", "p3p:other-recipient", "p3p:unrelated", "p3p:public" })
        writeLeaf(file, name, rule.value);
}

// Names follow kGroups order, not bit order. Financial writes p3p:purchase then p3p:financial,
// which is two names and so an "or". Health alone writes one name with no connective. Called only
// with a nonzero mask, so CATEGORIES always has a child.
void writeData(XmlFile& file, int groups)
{
    static const std::pair<int, std::vector<const char*>> kGroups[] = {
        { Health, { "p3p:health" } },
        { Financial, { "p3p:purchase", "p3p:financial" } },
        { Identified, { "p3p:physical", "p3p:online", "p3p:government" } },
    };
    std::vector<const char*> categories;
    for (const auto& [group, names] : kGroups) {
        for (const char* name : names) {
            if (groups & group)
                categories.push_back(name);
        }
    }
    // DATA-GROUP, DATA and CATEGORIES nest in declaration order and close in reverse when the
    // function returns.
    XmlTag dataGroup(file, kLine);
    dataGroup.open("p3p:DATA-GROUP");
    XmlTag data(file, kLine);
    data.open("p3p:DATA");
    XmlTag categoriesTag(file, kLine);
    openGroup(categoriesTag, "p3p:CATEGORIES", static_cast<int>(categories.size()));
    for (const char* category : categories)
        writeLeaf(file, category);
}

// Every rule gets behavior "limited", with its description as the attribute text.
void writeRule(XmlFile& file, const Rule& rule)
{
    XmlTag ruleTag(file, kLine);
    ruleTag.open("appel:RULE", listOf({ "behavior", "description" }), listOf({ "limited", rule.description }));
    XmlTag policy(file, kLine);
    policy.open("p3p:POLICY");
    // The access rule has no statement: ACCESS with p3p:none goes straight into POLICY, and the
    // early return closes access, policy and rule in turn.
    if (rule.accessNone) {
        XmlTag access(file, kLine);
        access.open("p3p:ACCESS");
        writeLeaf(file, "p3p:none");
        return;
    }
    XmlTag statement(file, kLine);
    if (rule.statementAnd)
        statement.open("p3p:STATEMENT", listOf({ "appel:connective" }), listOf({ "and" }));
    else
        statement.open("p3p:STATEMENT");
    // Each part is written only when its field is set, so a sharing rule (purposes 0) has no
    // PURPOSE and a contact rule (categories 0) has no DATA-GROUP.
    if (rule.purposes)
        writePurposes(file, rule);
    if (rule.recipient)
        writeRecipients(file, rule);
    if (rule.categories)
        writeData(file, rule.categories);
}

// Local time of the write, for the "crtdon" attribute; the formatted text is far shorter than the
// 64-byte buffer.
GString creationTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %d %H:%M:%S %Y\n", &local);
    return text;
}

bool writeRules(const GString& fileName, const CustomChoices& choices)
{
    // The inner braces end every tag before file.close(), so the root element is closed before the
    // file is finished.
    XmlFile file(fileName);
    {
        XmlTag root(file, kLine);
        // Values for the two namespace declarations and the creator; the creation time is appended
        // fourth, matching the fourth attribute name.
        GList<GString> values = listOf({ "http://www.w3.org/2001/02/APPELv1", "http://www.w3.org/2000/12/P3Pv1", "Corvane Pellucin" });
        values.append(creationTime());
        root.open("appel:RULESET", listOf({ "xmlns:appel", "xmlns:p3p", "crtdby", "crtdon" }), values);
        // The order of rules in the file is fixed by kChoiceOrder, not by the choice index; unset
        // choices add nothing.
        for (int choice : kChoiceOrder) {
            if (!choices[choice])
                continue;
            for (const Rule& rule : rulesOf(choice))
                writeRule(file, rule);
        }
        for (const Rule& rule : kClosingRules)
            writeRule(file, rule);
        // The request rule with OTHERWISE comes after every limited rule, so it applies only when
        // no earlier rule matched.
        XmlTag request(file, kLine);
        request.open("appel:RULE", listOf({ "behavior" }), listOf({ "request" }));
        writeLeaf(file, "appel:OTHERWISE");
    }
    return file.close();
}

}

bool writeCustomRuleSet(const GString& fileName, const CustomChoices& choices)
{
    GOS::replaceFile(fileName, [&](const GString& temporaryPath) { return writeRules(temporaryPath, choices); });
    return true;
}

void exportCustomRuleSet(const GString& fileName, const CustomChoices& choices)
{
    GOS::writeUserFile(fileName, [&](const GString& path) { return writeRules(path, choices); });
}

// The lock is held for the whole write, so the choices cannot change between rules; the settings
// record's own array is passed by reference.
bool writeCustomRuleSet(const GString& fileName)
{
    GMonitorLock guard(Settings::lock());
    return writeCustomRuleSet(fileName, Settings::the().customChoices);
}
