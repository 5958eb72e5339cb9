#include "settings/CookieRuleSet.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "settings/Settings.h"

namespace {

constexpr int kLine = XmlTag::Newline | XmlTag::Indent;

int32_t valueOfWord(const GString& word)
{
    if (word == "ALL")
        return 1;
    if (word == "NONE")
        return 2;
    return 0;
}

const char* wordOf(int32_t value)
{
    switch (value) {
    case 0: return "MATCHING";
    case 1: return "ALL";
    case 2: return "NONE";
    default: return nullptr;
    }
}

bool writeRules(const GString& fileName, const Settings& settings)
{
    XmlFile file(fileName);
    {
        XmlTag root(file, kLine);
        root.open("COOKIERULESET");
        for (const auto& entry : settings.cookieSiteOverrides) {
            if (entry.value != 0 && entry.value != 2)
                continue;
            XmlTag rule(file, XmlTag::Empty | kLine);
            GList<GString> names, values;
            names.append("domain");
            names.append("accept");
            values.append(entry.key);
            values.append(entry.value == 0 ? "ALL" : "NONE");
            rule.open("COOKIERULE", names, values);
        }
        XmlTag fallback(file, XmlTag::Empty | kLine);
        GList<GString> names, values;
        auto add = [&](const char* name, int32_t value) {
            if (const char* word = wordOf(value)) {
                names.append(name);
                values.append(word);
            }
        };
        if (settings.cookieMode == 3) {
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
    settings.cookieSiteOverrides.removeAll();
    try {
        XmlNode::Pointer root = XmlNode::parseFile(fileName);
        if (!root || root->name != "COOKIERULESET")
            return;
        for (const XmlNode::Pointer& rule : root->children) {
            if (rule->name == "COOKIERULE") {
                GString domain = rule->attribute("DOMAIN");
                GString accept = rule->attribute("ACCEPT");
                if (!domain.isEmpty() && (accept == "ALL" || accept == "NONE"))
                    settings.cookieSiteOverrides[domain] = accept == "ALL" ? 0 : 2;
            } else if (rule->name == "DEFAULTCOOKIERULE") {
                GString accept = rule->attribute("ACCEPT").upper();
                GString headers = rule->attribute("HEADERS").upper();
                GString crossSite = rule->attribute("CROSS-SITE").upper();
                if (headers.isEmpty() && crossSite.isEmpty()) {
                    settings.cookieMode = valueOfWord(accept);
                } else {
                    settings.cookieMode = 3;
                    settings.customAccept = valueOfWord(accept);
                    settings.customHeaders = valueOfWord(headers);
                    settings.customCrossSite = valueOfWord(crossSite);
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
    GOS::replaceFile(fileName, [&](const GString& temporary) { return writeRules(temporary, settings); });
    return true;
}
