/*
 * Turns a parsed P3P policy into a P3PMatchRecord of readable sentences for a summary.
 * readPolicySummary hands each child of POLICY to a reader, and each reader checks its element's
 * name before filling one part of the record: access text, contact fields, statements, disputes or
 * expiry. The statement readers look up fixed sentences by element name in the tables here, add
 * the REQUIRED and OPTIONAL suffixes, and key each sentence by its element name. Names missing
 * from a table are dropped, apart from the free-text OTHER- entries.
 */
#include "summary/PolicySummaryReader.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Made once: a summary copies its sentences, sharing their bytes, from these.
struct Sentence {
    // Points at a string literal, so it stays valid for the whole run.
    std::string_view key;
    GString text;
};
using Sentences = std::vector<Sentence>;

// Linear search by exact element name; null means the name has no sentence, and callers then skip
// the element.
const GString* lookUp(const Sentences& table, const GString& key)
{
    for (const Sentence& entry : table) {
        if (entry.key == key.view())
            return &entry.text;
    }
    return nullptr;
}

// Only the first child of ACCESS is looked up in this table.
const Sentences kAccess {
    { "NONIDENT", "This site does not keep any information identified with you in its records" },
    { "ALL", "This site allows you to access all of the information identified with you in its records" },
    { "CONTACT-AND-OTHER", "This site allows you to access your contact information and certain other information about you from its records" },
    { "IDENT-CONTACT", "This site allows you to access your contact information from its records" },
    { "OTHER-IDENT", "This site allows you to access some of the information about you from its records" },
    { "NONE", "This site does not permit you to find out what information about you is stored in their records" },
};

// Looked up by readPurposes; OTHER-PURPOSE has no entry because readPractices handles it
// separately.
const Sentences kPurposes {
    { "CURRENT", "To complete the activity for which the data was provided" },
    { "ADMIN", "To do web site and system administration" },
    { "DEVELOP", "To do research and development without creating a record identified with you" },
    { "CUSTOMIZATION", "To provide the custom services you requested" },
    { "TAILORING", "To customize the site for your current visit" },
    { "PSEUDO-ANALYSIS", "To do research and analysis in which your records may be used without identifying you" },
    { "PSEUDO-DECISION", "To make decisions - for example, about what content or ads you see at the web site - without identifying you" },
    { "INDIVIDUAL-ANALYSIS", "To do research and analysis in which your records may be used" },
    { "INDIVIDUAL-DECISION", "To make decisions - for example, about what content or ads you see at the web site" },
    { "CONTACT", "To contact you through means other than telephone (email, postal mail, etc.) to interest you in other services or products" },
    { "HISTORICAL", "To preserve social history" },
    { "TELEMARKETING", "To contact you by telephone to interest you in other services or products" },
};

// RECIPIENT has no free-text entry, so any name outside this table is dropped.
const Sentences kRecipients {
    { "OURS", "This web site and the companies that help the site provide services to you (such companies must use your information only on behalf of this web site for the purposes stated in this policy)" },
    { "DELIVERY", "Delivery companies who may also use your information for other purposes" },
    { "SAME", "Other companies with similar privacy policies" },
    { "OTHER-RECIPIENT", "Other companies with different privacy policies" },
    { "UNRELATED", "Other companies" },
    { "PUBLIC", "People who retrieve your information from public bulletin boards, chat rooms, directories, etc." },
};

const Sentences kCategories {
    { "PHYSICAL", "Name, address, phone number, or other contact information" },
    { "ONLINE", " Email address or other online contact information" },
    { "UNIQUEID", " Website login IDs and other identifiers (excluding government IDs and financial account numbers)" },
    { "PURCHASE", "Information about your purchases, including information about payment methods" },
    { "FINANCIAL", "Information about your finances such as account balances, payment or overdraft history, loans, etc." },
    { "COMPUTER", "Information about the kind of computer you are using, the software you are running on it, and its Internet address" },
    { "NAVIGATION", "Information about which pages you visited on this web site and how long you stayed at each page " },
    { "INTERACTIVE", "Information about activities you engaged in at this web site, such as searches you performed or logs of account activity" },
    { "DEMOGRAPHIC", "Your demographic and socioeconomic data, such as gender, age, and income" },
    { "CONTENT", "The text of email you send to this site, bulletin board postings, chat room communications, etc. " },
    { "STATE", "Cookies and related mechanisms " },
    { "POLITICAL", "Information about your affiliation with groups such as religious organizations, trade unions, professional associations, political parties, etc." },
    { "HEALTH", "Information about your health, including information about purchases of healthcare products and services" },
    { "PREFERENCE", "Information about your tastes or preferences" },
    { "LOCATION", "Information about your current physical location" },
    { "GOVERNMENT", "Government-issued identifiers such as social security numbers" },
};

// Index i belongs to contact field i of P3PMatchRecord, so this array and the record's fields must
// stay in the same order.
constexpr std::string_view kEntityReferences[P3PMatchRecord::ContactFieldCount] = {
    "#business.name",
    "#business.contact-info.postal.name",
    "#business.contact-info.postal.street",
    "#business.contact-info.postal.city",
    "#business.contact-info.postal.stateprov",
    "#business.contact-info.postal.postalcode",
    "#business.contact-info.postal.country",
    "#business.contact-info.telecom.telephone.intcode",
    "#business.contact-info.telecom.telephone.loccode",
    "#business.contact-info.telecom.telephone.number",
    "#business.contact-info.telecom.telephone.ext",
    "#business.contact-info.telecom.telephone.comment",
    "#business.contact-info.telecom.fax.intcode",
    "#business.contact-info.telecom.fax.loccode",
    "#business.contact-info.telecom.fax.number",
    "#business.contact-info.telecom.fax.ext",
    "#business.contact-info.telecom.fax.comment",
    "#business.contact-info.online.email",
    "#business.contact-info.online.uri",
};

// Appended for OPTIONAL="YES"; readCategories also compares against it to drop a sentence that is
// nothing but this suffix.
const char kOptional[] = " (optional)";

const GString kOptionalAttribute("OPTIONAL");
const GString kRef("REF");
const GString kRequired("REQUIRED");
const GString kShortDescription("SHORT-DESCRIPTION");
const GString kVariableCategory("VARIABLE_CATEGORY");

// `value` upper-cased is `upper`, without making the upper-case copy.
bool equalsUpperCased(const GString& value, std::string_view upper)
{
    // Lengths must match first, and only a-z are mapped, so "opt-in" matches OPT-IN.
    std::string_view text = value.view();
    return text.size() == upper.size()
        && std::equal(text.begin(), text.end(), upper.begin(), [](char c, char u) { return (c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) == u; });
}

// The attributes the summary reads of a DATA element, in one pass: it has a
// few, and comparing their names costs less than hashing each looked for.
struct DataAttributes {
    // A later attribute with the same name replaces the earlier pointer; VARIABLE_CATEGORY counts
    // by its presence, whatever its value.
    explicit DataAttributes(const XmlNode& data)
    {
        for (const auto& attribute : data.attributes) {
            if (attribute.key == kRef)
                ref = &attribute.value;
            else if (attribute.key == kShortDescription)
                shortDescription = &attribute.value;
            else if (attribute.key == kOptionalAttribute)
                optional = &attribute.value;
            else if (attribute.key == kVariableCategory)
                variableCategory = true;
        }
    }

    // These point into `data`'s attributes, so they are valid only while that node lives.
    const GString* ref { nullptr };
    const GString* shortDescription { nullptr };
    const GString* optional { nullptr };
    bool variableCategory { false };
};

// The REQUIRED suffix shared by purposes and recipients.
const char* requiredSuffix(const XmlNode& element)
{
    GString value = element.attribute(kRequired);
    // Any word other than OPT-IN or OPT-OUT gives no suffix.
    if (equalsUpperCased(value, "OPT-IN"))
        return " --  only if you request this";
    if (equalsUpperCased(value, "OPT-OUT"))
        return " --  unless you #opt-out#";
    return "";
}

// Purposes and recipients alike; only purposes have the free-text entry.
void readPractices(const XmlNode& element, const Sentences& table, const char* otherName, GStringMap& into)
{
    // Numbers the free-text entries so that several OTHER-PURPOSE children each get their own key
    // instead of replacing one another.
    int counter = 1;
    for (const XmlNode::Pointer& child : element.children) {
        GString key = child->name;
        GString sentence;
        // otherName is null for recipients, so every recipient goes through the table.
        if (otherName && child->name == otherName) {
            sentence = "Other unknown uses: " + child->text;
            key += GString(counter++);
        } else if (const GString* text = lookUp(table, child->name)) {
            sentence = *text;
        }
        // Unknown names give no sentence and are skipped, and they use up no counter value.
        if (sentence.isEmpty())
            continue;
        sentence += requiredSuffix(*child);
        // A repeated known element replaces the earlier sentence under the same key.
        into[key] = sentence;
    }
}


}

bool readPolicySummary(const XmlNode::Pointer& policy, P3PMatchRecord& record)
{
    // For a null node or a root other than POLICY, returns false and leaves the record untouched.
    if (!policy || policy->name != "POLICY")
        return false;
    // Cleared first, so the test mark comes only from this policy's own TEST child.
    record.isTest = false;
    for (const XmlNode::Pointer& child : policy->children) {
        const GString& name = child->name;
        if (name == "ACCESS")
            readAccess(*child, record);
        else if (name == "ENTITY")
            readEntity(*child, record);
        else if (name == "STATEMENT")
            readStatement(*child, record);
        else if (name == "DISPUTES-GROUP")
            readDisputes(*child, record);
        else if (name == "EXPIRY")
            readExpiry(*child, record);
        else if (name == "TEST")
            record.isTest = true;
    }
    return true;
}

void readAccess(const XmlNode& access, P3PMatchRecord& record)
{
    // An ACCESS with no children, or whose first child has no sentence, leaves accessText as it
    // was.
    if (access.name != "ACCESS" || access.children.empty())
        return;
    if (const GString* text = lookUp(kAccess, access.children.front()->name))
        record.accessText = *text;
}

void readEntity(const XmlNode& entity, P3PMatchRecord& record)
{
    // Only the first child is read, and only when it is a DATA-GROUP.
    if (entity.name != "ENTITY" || entity.children.empty() || entity.children.front()->name != "DATA-GROUP")
        return;
    for (const XmlNode::Pointer& data : entity.children.front()->children) {
        if (data->name != "DATA" || !data->hasAttribute(kRef))
            continue;
        GString ref = data->attribute(kRef);
        // A DATA whose REF matches an entity reference sets that contact field to its text; a
        // later DATA with the same REF overwrites it.
        for (int field = 0; field < P3PMatchRecord::ContactFieldCount; ++field) {
            if (ref.view() == kEntityReferences[field])
                record.contactFields[field] = data->text;
        }
    }
}

void readStatement(const XmlNode& statement, P3PMatchRecord& record)
{
    if (statement.name != "STATEMENT")
        return;
    // Every STATEMENT adds one summary, even when none of its children is recognised.
    GSmartPointer<SummaryStatement> summary(new SummaryStatement);
    for (const XmlNode::Pointer& child : statement.children) {
        const GString& name = child->name;
        if (name == "EXTENSION") {
            for (const XmlNode::Pointer& info : child->children) {
                // Within one EXTENSION, only the first GROUP-INFO that has a NAME is used, but a
                // later EXTENSION can replace the name.
                if (info->name == "GROUP-INFO" && info->hasAttribute("NAME")) {
                    summary->name = info->attribute("NAME");
                    break;
                }
            }
        } else if (name == "PURPOSE") {
            readPurposes(*child, *summary);
        } else if (name == "RECIPIENT") {
            readRecipients(*child, *summary);
        } else if (name == "DATA-GROUP") {
            readDataGroup(*child, *summary);
        } else if (name == "CONSEQUENCE") {
            // A later CONSEQUENCE replaces an earlier one.
            summary->consequence = child->text;
        }
    }
    record.statements.append(summary);
}

void readPurposes(const XmlNode& purpose, SummaryStatement& statement)
{
    if (purpose.name == "PURPOSE")
        readPractices(purpose, kPurposes, "OTHER-PURPOSE", statement.purposes);
}

void readRecipients(const XmlNode& recipient, SummaryStatement& statement)
{
    if (recipient.name == "RECIPIENT")
        readPractices(recipient, kRecipients, nullptr, statement.recipients);
}

// Returns the category sentences keyed by element name; `optional` is the DATA element's
// upper-cased OPTIONAL value.
GStringMap readCategories(const XmlNode& categories, const GString& optional)
{
    GStringMap sentences;
    if (categories.name != "CATEGORIES")
        return sentences;
    int counter = 1;
    for (const XmlNode::Pointer& child : categories.children) {
        GString key = child->name;
        GString sentence;
        if (child->name == "OTHER-CATEGORY") {
            sentence = "Other unknown types of data: " + child->text;
            // Free-text categories get numbered keys, and the counter starts again at 1 on every
            // call.
            key += GString(counter++);
        } else if (const GString* text = lookUp(kCategories, child->name)) {
            sentence = *text;
        }
        // The suffix is added before the emptiness test, so an unknown name leaves only "
        // (optional)", which the next check drops; an unknown child with OPTIONAL="yes" therefore
        // adds nothing.
        if (optional == "YES")
            sentence += kOptional;
        if (!sentence.isEmpty() && sentence != kOptional)
            sentences[key] = sentence;
    }
    return sentences;
}

void readDataGroup(const XmlNode& dataGroup, SummaryStatement& statement)
{
    if (dataGroup.name != "DATA-GROUP")
        return;
    for (const XmlNode::Pointer& data : dataGroup.children) {
        if (data->name != "DATA")
            continue;
        DataAttributes attributes(*data);
        // Upper-cased so that "yes" or "Yes" counts as YES.
        GString optional = attributes.optional ? attributes.optional->upper() : GString();
        XmlNode::Pointer longDescription = data->firstChildNamed("LONG-DESCRIPTION");
        GString longText = longDescription ? longDescription->text : GString();
        // A DATA counts as described when it has a REF and either a non-empty LONG-DESCRIPTION or
        // a SHORT-DESCRIPTION attribute; the long text wins when both exist.
        bool described = (!longText.isEmpty() || attributes.shortDescription) && attributes.ref;
        if (described) {
            GString text = longText.isEmpty() ? *attributes.shortDescription : longText;
            if (optional == "YES")
                text += kOptional;
            GStringMap categories;
            // Categories are kept only for VARIABLE_CATEGORY data, and with several CATEGORIES
            // children, the last one's sentences are kept.
            if (!data->children.empty() && attributes.variableCategory) {
                for (const XmlNode::Pointer& child : data->children) {
                    if (child->name == "CATEGORIES")
                        categories = readCategories(*child, optional);
                }
            }
            // Keyed by the REF value, so a repeated REF replaces the earlier entry's text and
            // categories.
            InfoCollectedEntry& entry = statement.infoCollected[*attributes.ref];
            entry.text = std::move(text);
            entry.categories = std::move(categories);
            continue;
        }
        // Data that is not described adds its category sentences directly, each as its own entry
        // keyed by category name; PHYSICAL under two DATA elements therefore ends up as one entry.
        for (const XmlNode::Pointer& child : data->children) {
            if (child->name != "CATEGORIES")
                continue;
            for (const auto& category : readCategories(*child, optional)) {
                InfoCollectedEntry& entry = statement.infoCollected[category.key];
                entry.text = category.value;
                // Cleared so that an entry with the same key, filled earlier by described data,
                // keeps no stale categories.
                entry.categories.removeAll();
            }
        }
    }
}

void readDisputes(const XmlNode& disputesGroup, P3PMatchRecord& record)
{
    if (disputesGroup.name != "DISPUTES-GROUP")
        return;
    for (const XmlNode::Pointer& disputes : disputesGroup.children) {
        if (disputes->name != "DISPUTES")
            continue;
        // One entry per DISPUTES child, appended even when it has no attributes or children.
        GSmartPointer<DisputeEntry> entry(new DisputeEntry);
        entry->service = disputes->attribute("SERVICE");
        entry->shortDescription = disputes->attribute("SHORT-DESCRIPTION");
        for (const XmlNode::Pointer& child : disputes->children) {
            if (child->name == "LONG-DESCRIPTION") {
                // A later LONG-DESCRIPTION replaces an earlier one.
                entry->longDescription = child->text;
            } else if (child->name == "IMG") {
                // A later IMG without an attribute keeps the earlier one's.
                if (child->hasAttribute("SRC"))
                    entry->imageSrc = child->attribute("SRC");
                if (child->hasAttribute("ALT"))
                    entry->imageAlt = child->attribute("ALT");
            }
        }
        record.disputes.append(entry);
    }
}

void readExpiry(const XmlNode& expiry, P3PMatchRecord& record)
{
    if (expiry.name != "EXPIRY")
        return;
    // DATE is preferred over MAX-AGE, and with neither, expiryText keeps its earlier value. For
    // example, MAX-AGE="86400" gives "86400 seconds".
    if (expiry.hasAttribute("DATE"))
        record.expiryText = expiry.attribute("DATE");
    else if (expiry.hasAttribute("MAX-AGE"))
        record.expiryText = expiry.attribute("MAX-AGE") + " seconds";
}
