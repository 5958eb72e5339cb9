/*
 * Keeps the no-prompt site set in the settings record and mirrors it to a text file in the data
 * directory, one site per CRLF-terminated line. Reading replaces the set from a file. Each change
 * goes through Settings::update with saveNoPromptSites as its save step, so a failed save rolls
 * the set back.
 */
#include "settings/NoPromptSites.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "settings/Settings.h"

#include <sstream>

namespace {

// Longer words are cut to this many characters before being parsed as URLs.
constexpr size_t kMaxWord = 2047;

// Runs inside Settings::update, under the lock, and writes every key of the set.
void saveNoPromptSites()
{
    std::string content;
    for (const auto& site : Settings::the().noPromptSites)
        content.append(site.key.view()).append("\r\n");
    GOS::replaceFile(Globals::dataFilePath("NoPromptSites.p3p"), content);
}

}

bool readNoPromptSites(const GString& fileName)
{
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    // Cleared first, so an unreadable file leaves the set empty, not as it was.
    settings.noPromptSites.removeAll();
    std::string content;
    if (!GOS::readFile(fileName, XmlNode::kMaxDocumentSize, content))
        return false;
    std::istringstream stream(content);
    std::string word;
    while (stream >> word) {
        // Overlong words are cut, as a fixed buffer would cut them.
        if (word.size() > kMaxWord)
            word.resize(kMaxWord);
        // Keys use the URL's text form, which is the same form isNoPromptSite looks up.
        if (std::optional<GURL> url = GURL::tryParse(GString(word)))
            settings.noPromptSites[url->text()] = true;
    }
    return true;
}

bool isNoPromptSite(const GURL& url)
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().noPromptSites.contains(url.text());
}

void addNoPromptSite(const GURL& url)
{
    Settings::update([&](Settings& settings) { settings.noPromptSites[url.text()] = true; }, saveNoPromptSites);
}

std::vector<GURL> noPromptSites()
{
    GMonitorLock guard(Settings::lock());
    std::vector<GURL> sites;
    for (const auto& site : Settings::the().noPromptSites)
        sites.emplace_back(site.key);
    return sites;
}

void setNoPromptSites(const std::vector<GURL>& sites)
{
    Settings::update(
        [&](Settings& settings) {
            settings.noPromptSites.removeAll();
            for (const GURL& site : sites)
                settings.noPromptSites[site.text()] = true;
        },
        saveNoPromptSites);
}

int noPromptSiteCount()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().noPromptSites.count();
}
