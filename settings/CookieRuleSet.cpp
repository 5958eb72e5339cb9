/*
 * Converts the settings record's cookie choices to and from an XML rule file. readCookieRuleSet
 * parses the file under the settings lock: each COOKIERULE becomes a site override, and the
 * DEFAULTCOOKIERULE becomes either the general mode or the three custom choices.
 * writeCookieRuleSet holds the same lock while writeRules writes a temporary file, which
 * GOS::replaceFile then puts in place. The word helpers pair the enums with MATCHING, ALL and NONE
 * in both directions, so the default rule written here reads back to the same choices.
 */
#include "settings/CookieRuleSet.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "settings/Settings.h"

namespace {

// Given to every tag so that each one starts on its own indented line.
constexpr int kLine = XmlTag::Newline | XmlTag::Indent;

// Any word other than ALL or NONE, the empty word included, reads as OnlyIfPolicyMatches.
CookieChoice choiceOfWord(const GString& word)
{
    if (word == "ALL")
        return CookieChoice::Allow;
    if (word == "NONE")
        return CookieChoice::DoNotAllow;
    return CookieChoice::OnlyIfPolicyMatches;
}

// Uses the same fallback as choiceOfWord: an unknown or empty accept word gives
// MatchMyPreferences.
CookieMode modeOfWord(const GString& word)
{
    if (word == "ALL")
        return CookieMode::AlwaysAllow;
    if (word == "NONE")
        return CookieMode::NeverAllow;
    return CookieMode::MatchMyPreferences;
}

// Null for a value no word stands for: its attribute is left out.
const char* wordOf(CookieChoice choice)
{
    switch (choice) {
    case CookieChoice::OnlyIfPolicyMatches: return "MATCHING";
    case CookieChoice::Allow: return "ALL";
    case CookieChoice::DoNotAllow: return "NONE";
    }
    return nullptr;
}

const char* wordOf(CookieMode mode)
{
    switch (mode) {
    case CookieMode::MatchMyPreferences: return "MATCHING";
    case CookieMode::AlwaysAllow: return "ALL";
    case CookieMode::NeverAllow: return "NONE";
    // Custom has no single word; writeRules writes the three custom choices for it instead.
    case CookieMode::Custom: break;
    }
    return nullptr;
}

// Writes the whole rule set to `fileName` and returns what closing the file reports. It is called
// only from writeCookieRuleSet, with the settings lock held.
bool writeRules(const GString& fileName, const Settings& settings)
{
    XmlFile file(fileName);
    {
        // The tags live in this block, so they are destroyed before file.close() runs below.
        XmlTag root(file, kLine);
        root.open("COOKIERULESET");
        for (const auto& entry : settings.cookieSiteOverrides) {
            // SessionOnly overrides are not written, and readCookieRuleSet empties all overrides,
            // so they do not survive a reread.
            if (entry.value != CookieOverride::AlwaysAllow && entry.value != CookieOverride::NeverAllow)
                continue;
            XmlTag rule(file, XmlTag::Empty | kLine);
            GList<GString> names, values;
            names.append("domain");
            names.append("accept");
            values.append(entry.key);
            values.append(entry.value == CookieOverride::AlwaysAllow ? "ALL" : "NONE");
            rule.open("COOKIERULE", names, values);
        }
        XmlTag fallback(file, XmlTag::Empty | kLine);
        GList<GString> names, values;
        // Generic, so one lambda takes both a CookieChoice and a CookieMode through the matching
        // wordOf overload; a value with no word leaves its attribute out.
        auto add = [&](const char* name, auto value) {
            if (const char* word = wordOf(value)) {
                names.append(name);
                values.append(word);
            }
        };
        // The headers and cross-site attributes are what readCookieRuleSet takes as the sign of
        // custom mode. Example: Custom with Allow, OnlyIfPolicyMatches and DoNotAllow writes
        // accept ALL, headers MATCHING and cross-site NONE, which reads back as Custom with the
        // same three choices.
        if (settings.cookieMode == CookieMode::Custom) {
            add("accept", settings.customAccept);
            add("headers", settings.customHeaders);
            add("cross-site", settings.customCrossSite);
        } else {
            add("accept", settings.cookieMode);
        }
        fallback.open("DEFAULTCOOKIERULE", names, values);
    }
    return file.close();
}

}

void readCookieRuleSet(const GString& fileName)
{
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    // Cleared before parsing, so a missing file, a wrong root or a parse failure ends with no
    // overrides while the general mode keeps its value.
    settings.cookieSiteOverrides.removeAll();
    try {
        XmlNode::Pointer root = XmlNode::parseFile(fileName);
        if (!root || root->name != "COOKIERULESET")
            return;
        for (const XmlNode::Pointer& rule : root->children) {
            if (rule->name == "COOKIERULE") {
                GString domain = rule->attribute("DOMAIN");
                GString accept = rule->attribute("ACCEPT");
                // Rules with an empty domain or another accept word are skipped; for a repeated
                // domain, the last rule wins.
                if (!domain.isEmpty() && (accept == "ALL" || accept == "NONE"))
                    settings.cookieSiteOverrides[domain] = accept == "ALL" ? CookieOverride::AlwaysAllow : CookieOverride::NeverAllow;
            } else if (rule->name == "DEFAULTCOOKIERULE") {
                GString accept = rule->attribute("ACCEPT").upper();
                GString headers = rule->attribute("HEADERS").upper();
                GString crossSite = rule->attribute("CROSS-SITE").upper();
                // With neither headers nor cross-site present, the accept word picks one of the
                // three plain modes. If either is present, the mode becomes Custom and any missing
                // choice becomes OnlyIfPolicyMatches.
                if (headers.isEmpty() && crossSite.isEmpty()) {
                    settings.cookieMode = modeOfWord(accept);
                } else {
                    settings.cookieMode = CookieMode::Custom;
                    settings.customAccept = choiceOfWord(accept);
                    settings.customHeaders = choiceOfWord(headers);
                    settings.customCrossSite = choiceOfWord(crossSite);
                }
            }
        }
    } catch (const GException&) {
        // A broken file leaves the general choices as they were; the file
        // stays until the user's next cookie choice replaces it.
    }
}

bool writeCookieRuleSet(const GString& fileName)
{
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    // The lock is held across the replacement, so the file reflects one state of the record; the
    // lambda writes to the temporary path that replaceFile supplies.
    GOS::replaceFile(fileName, [&](const GString& temporary) { return writeRules(temporary, settings); });
    return true;
}
