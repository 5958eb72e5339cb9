#include "settings/NoPromptSites.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "browser/Globals.h"
#include "settings/Settings.h"

#include <fstream>

namespace {

constexpr size_t kMaxWord = 2047;

void saveNoPromptSites()
{
    const Settings& settings = Settings::the();
    GOS::replaceFile(Globals::dataFilePath("NoPromptSites.p3p"), [&](const GString& temporary) {
        std::ofstream stream(temporary.data(), std::ios::binary | std::ios::trunc);
        for (const auto& site : settings.noPromptSites)
            stream << site.key.view() << "\r\n";
        return static_cast<bool>(stream.flush());
    });
}

}

bool readNoPromptSites(const GString& fileName)
{
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    settings.noPromptSites.removeAll();
    std::ifstream stream(fileName.data(), std::ios::binary);
    if (!stream)
        return false;
    std::string word;
    while (stream >> word) {
        // Overlong words are cut, as a fixed buffer would cut them.
        if (word.size() > kMaxWord)
            word.resize(kMaxWord);
        try {
            GURL url { GString(word) };
            settings.noPromptSites[url.text()] = true;
        } catch (const GException&) {
        }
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
    GMonitorLock guard(Settings::lock());
    Settings::the().noPromptSites[url.text()] = true;
    saveNoPromptSites();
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
    GMonitorLock guard(Settings::lock());
    Settings& settings = Settings::the();
    settings.noPromptSites.removeAll();
    for (const GURL& site : sites)
        settings.noPromptSites[site.text()] = true;
    saveNoPromptSites();
}

int noPromptSiteCount()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().noPromptSites.count();
}
