/*
 * Implements the evaluate command: it picks an APPEL rule set, reads a P3P policy from a file,
 * standard input or the web, and evaluates it into a P3PMatchRecord. The record is printed as text
 * or JSON, and an HTML summary page can be written first. Every rule set is checked for an
 * APPEL:RULESET root before use, so a wrong file is an error rather than an "Unknown" verdict. The
 * evaluator fetches further documents through PolicyCache for a web policy and through
 * LocalDocumentSource otherwise.
 */
#include "hosts/cli/EvaluateCommand.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "globals/Globals.h"
#include "evaluation/P3PEvaluator.h"
#include "json/Json.h"
#include "hosts/cli/LocalDocumentSource.h"
#include "hosts/cli/Printable.h"
#include "policyref/PolicyCache.h"
#include "preferences/PrivacyLevels.h"
#include "settings/Settings.h"
#include "summary/SummaryPage.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace {

// A rule set that is no APPEL rule set would evaluate to "Unknown" and
// look like a verdict.
XmlNode::Pointer checkedRuleSet(const XmlNode::Pointer& root, const GString& path)
{
    // A null tree is reported as unreadable, and the root element must be exactly APPEL:RULESET.
    if (!root)
        GTHROW("cannot read the rule set " + path.toStdString());
    if (root->name != "APPEL:RULESET")
        GTHROW(path.toStdString() + " is not an APPEL rule set");
    return root;
}

}

XmlNode::Pointer readRuleSetFile(const std::string& name, std::string& text)
{
    // "-" reads standard input through GOS::kStandardInput; the read is bounded by
    // XmlNode::kMaxDocumentSize.
    GString path(name == "-" ? GOS::kStandardInput : name);
    text = GOS::readFile(path, XmlNode::kMaxDocumentSize);
    try {
        return checkedRuleSet(XmlNode::parse(text.data(), text.size()), path);
    } catch (const GException& exception) {
        // A parse error is replaced by one of the same kind that names the file; other errors pass
        // through unchanged.
        if (exception.kind() == GException::Kind::Parse)
            GTHROW_KIND(Parse, "XML parse error in " + path.toStdString());
        throw;
    }
}

namespace {

// The rule set of --prefs or --level, else the active level's file.
XmlNode::Pointer ruleSet(const CommandLine& line)
{
    // --level wins over --prefs here, and runEvaluateCommand refuses both together. Example:
    // --level high reads the data file appel-high.xml.
    if (line.hasOption("level")) {
        std::string level = line.option("level");
        if (level != "low" && level != "medium" && level != "high")
            throw UsageError { "--level takes low, medium or high" };
        std::string name = "appel-" + level + ".xml";
        return checkedRuleSet(Globals::parseDataFile(name.c_str()), Globals::dataFilePath(name.c_str()));
    }
    if (line.hasOption("prefs")) {
        std::string text;
        return readRuleSetFile(line.option("prefs"), text);
    }
    // Settings stay locked while the active level is read and its file is parsed.
    GMonitorLock guard(Settings::lock());
    GString name = preferenceFileName(Settings::the().privacyLevel);
    GString path = preferenceFilePath(false);
    // A level with no file name gives a null tree, and so the error below.
    XmlNode::Pointer root = name.isEmpty() ? XmlNode::Pointer() : Globals::parseDataFile(name.data());
    if (!root)
        GTHROW("cannot read the active preference file " + path.toStdString());
    return checkedRuleSet(root, path);
}

// The policy argument as a URL without fragment, and the fragment.
void policyLocation(const std::string& argument, GURL& url, GString& name)
{
    GString location;
    // Example: "policy.xml#main" gives location "policy.xml" and name "main"; a plain path is then
    // made a file URL, while file: and web URLs are kept.
    GURL::splitFragment(GString(argument == "-" ? GOS::kStandardInput : argument), location, name);
    if (!location.view().starts_with("file:") && !GURL::isWebText(location.view()))
        location = GURL::fileNameToURL(location);
    url = GURL(location);
}

// The policy document's text: from the web through the policy cache, or
// from a local file. `where` names it in messages.
std::string policyText(const GURL& url, const std::string& argument, std::string& where)
{
    // Web URLs go through the policy cache, whose failure text becomes the error.
    if (GURL::isWebText(url.text().view())) {
        where = url.text().toStdString();
        GString failure;
        std::optional<GString> text = PolicyCache::the().getDocument(url, &failure);
        if (!text)
            GTHROW(failure.toStdString());
        return text->toStdString();
    }
    where = GURL::urlToFileName(url.text()).toStdString();
    if (where.empty())
        GTHROW("cannot read the policy " + argument + ": not a file name, file URL or web URL");
    return GOS::readFile(GString(where), XmlNode::kMaxDocumentSize);
}

// A summary sentence as a person reads it: the page's opt-out link
// placeholder becomes its plain word.
std::string sentence(const GString& text)
{
    std::string result = printable(text);
    static const std::string_view kPlaceholder = "#opt-out#";
    // Searching resumes at the replacement, which holds no placeholder, so the loop ends. Example:
    // "see #opt-out# page" becomes "see opt-out page".
    for (size_t at = result.find(kPlaceholder); at != std::string::npos; at = result.find(kPlaceholder, at))
        result.replace(at, kPlaceholder.size(), "opt-out");
    return result;
}

void printStatement(int number, const SummaryStatement& statement)
{
    std::printf("Statement %d%s%s\n", number, statement.name.isEmpty() ? "" : ": ", printable(statement.name).c_str());
    // A whitespace-stripped copy decides whether there is a consequence; the original text is what
    // gets printed.
    GString consequence = statement.consequence;
    consequence.removeWhitespace();
    if (!consequence.isEmpty())
        std::printf("  Consequence: %s\n", sentence(statement.consequence).c_str());
    // Each heading is printed only when its list has entries, and each data item lists its
    // categories beneath it.
    if (statement.infoCollected.count() > 0)
        std::puts("  Data:");
    for (const auto& entry : statement.infoCollected) {
        std::printf("    - %s\n", sentence(entry.value.text).c_str());
        for (const auto& category : entry.value.categories)
            std::printf("        %s\n", sentence(category.value).c_str());
    }
    if (statement.purposes.count() > 0)
        std::puts("  Purposes:");
    for (const auto& purpose : statement.purposes)
        std::printf("    - %s\n", sentence(purpose.value).c_str());
    if (statement.recipients.count() > 0)
        std::puts("  Recipients:");
    for (const auto& recipient : statement.recipients)
        std::printf("    - %s\n", sentence(recipient.value).c_str());
}

void printText(const P3PMatchRecord& record)
{
    std::printf("Policy: %s\n", printable(record.policyURL.text()).c_str());
    // The phrase's first letter is raised to upper case for the line.
    std::string result = P3PMatchRecord::matchPhrase(record.match);
    result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    std::printf("Result: %s\n", result.c_str());
    for (const GString& mismatch : record.mismatches)
        std::printf("  - %s\n", printable(mismatch).c_str());
    if (!record.discUri.isEmpty())
        std::printf("DISCURI: %s\n", printable(record.discUri).c_str());
    if (!record.optUri.isEmpty())
        std::printf("OPTURI: %s\n", printable(record.optUri).c_str());
    // Walks every contact field by its enum index, from 0 to ContactFieldCount minus one, and
    // prints only those with text.
    for (int field = 0; field < P3PMatchRecord::ContactFieldCount; ++field) {
        auto contactField = static_cast<P3PMatchRecord::ContactField>(field);
        if (!record.contact(contactField).isEmpty())
            std::printf("%s: %s\n", P3PMatchRecord::contactKey(contactField), printable(record.contact(contactField)).c_str());
    }
    if (!record.accessText.isEmpty())
        std::printf("Access: %s\n", printable(record.accessText).c_str());
    if (!record.expiryText.isEmpty())
        std::printf("Expiry: %s\n", printable(record.expiryText).c_str());
    if (record.isTest)
        std::puts("Test: this policy is for testing only");
    for (const GSmartPointer<DisputeEntry>& dispute : record.disputes)
        std::printf("Dispute: %s %s\n", printable(dispute->shortDescription).c_str(), printable(dispute->service).c_str());
    int number = 0;
    for (const GSmartPointer<SummaryStatement>& statement : record.statements)
        printStatement(++number, *statement);
    // The status line is the same text that the JSON output gives as "tooltip".
    std::printf("Status: %s\n", printable(buildStatusText(record)).c_str());
}

// Writes the map's values as a JSON array of strings, in the map's order.
void writeSentences(JsonWriter& json, const GStringMap& map)
{
    json.beginArray();
    for (const auto& entry : map)
        json.value(entry.value);
    json.endArray();
}

void printJson(const P3PMatchRecord& record)
{
    JsonWriter json;
    json.beginObject();
    json.key("policy").value(record.policyURL.text());
    // The verdict is given both as its number and as its word.
    json.key("match").value(static_cast<long>(record.match));
    json.key("verdict").value(P3PMatchRecord::matchWord(record.match));
    json.key("mismatches").beginArray();
    for (const GString& mismatch : record.mismatches)
        json.value(mismatch);
    json.endArray();
    json.key("discuri").value(record.discUri);
    json.key("opturi").value(record.optUri);
    json.key("tooltip").value(buildStatusText(record));
    // The "summary" object holds the contact fields through to the statements; it is closed by the
    // first of the two final endObject calls.
    json.key("summary").beginObject();
    for (int field = 0; field < P3PMatchRecord::ContactFieldCount; ++field) {
        auto contactField = static_cast<P3PMatchRecord::ContactField>(field);
        json.key(P3PMatchRecord::contactKey(contactField)).value(record.contact(contactField));
    }
    json.key("access").value(record.accessText);
    json.key("expiry").value(record.expiryText);
    json.key("test").value(record.isTest);
    json.key("disputes").beginArray();
    for (const GSmartPointer<DisputeEntry>& dispute : record.disputes) {
        json.beginObject();
        json.key("service").value(dispute->service);
        json.key("shortDescription").value(dispute->shortDescription);
        json.key("longDescription").value(dispute->longDescription);
        json.key("imageSrc").value(dispute->imageSrc);
        json.key("imageAlt").value(dispute->imageAlt);
        json.endObject();
    }
    json.endArray();
    json.key("statements").beginArray();
    for (const GSmartPointer<SummaryStatement>& statement : record.statements) {
        json.beginObject();
        json.key("name").value(statement->name);
        json.key("consequence").value(statement->consequence);
        json.key("data").beginArray();
        for (const auto& entry : statement->infoCollected) {
            json.beginObject();
            json.key("text").value(entry.value.text);
            json.key("categories");
            writeSentences(json, entry.value.categories);
            json.endObject();
        }
        json.endArray();
        json.key("purposes");
        writeSentences(json, statement->purposes);
        json.key("recipients");
        writeSentences(json, statement->recipients);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    json.endObject();
    std::puts(json.text().c_str());
}

void writeSummary(const std::string& path, const P3PMatchRecord& record)
{
    GOS::writeUserFile(GString(path), buildSummaryPage(record).view());
}

}

int runEvaluateCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    if (line.positional().size() != 1)
        throw UsageError { "evaluate takes one policy file" };
    // The two options exclude each other; ruleSet would otherwise prefer --level without saying
    // so.
    if (line.hasOption("prefs") && line.hasOption("level"))
        throw UsageError { "give --prefs or --level, not both" };

    // The rule set is read first, so a bad one fails before the policy is fetched.
    XmlNode::Pointer rules = ruleSet(line);

    GURL policyURL;
    GString policyName;
    policyLocation(line.positional()[0], policyURL, policyName);
    std::string where;
    std::string policy = policyText(policyURL, line.positional()[0], where);
    XmlNode::Pointer document;
    try {
        document = XmlNode::parse(policy.data(), policy.size());
    } catch (const GException& exception) {
        // A parse error is raised again with its cause and the place the policy came from.
        GTHROW(exception.cause() + (" in " + where));
    }

    P3PMatchRecord record(policyURL);
    // The record keeps the URL with its "#name" again, so the output names the policy that was
    // evaluated.
    record.policyURL = policyName.isEmpty() ? policyURL : GURL(policyURL.text() + "#" + policyName);
    // A document from the web reaches schemas on the web only.
    LocalDocumentSource localDocuments;
    DocumentSource& documents = GURL::isWebText(policyURL.text().view()) ? static_cast<DocumentSource&>(PolicyCache::the()) : localDocuments;
    P3PEvaluator evaluator(documents);
    // A document that parsed to no tree counts as no policy, and any result other than Evaluated
    // raises the same error.
    int result = document ? evaluator.evaluateTrees(rules, document, policyURL, policyName, record) : P3PEvaluator::NoPolicy;
    if (result != P3PEvaluator::Evaluated)
        GTHROW("Valid policy not found");

    // The page first: a failure to write it must not follow a printed verdict.
    if (line.hasOption("summary"))
        writeSummary(line.option("summary"), record);
    // --json selects the JSON object, and otherwise the text report is printed; both go to
    // standard output.
    if (line.flag("json"))
        printJson(record);
    else
        printText(record);
    return 0;
}
