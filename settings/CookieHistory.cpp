#include "settings/CookieHistory.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace {

constexpr int kLine = XmlTag::Newline | XmlTag::Indent;
// What a line costs beside its name: indentation, tag, attribute, line end.
constexpr size_t kLineBytes = 40;

// The file in its own order, oldest first.
struct MainSite {
    GString name;
    std::vector<GString> others;
    uint64_t learnt { 0 }; // when it last learnt a site, as cookieHistory() counts
};
using HistoryFile = std::vector<MainSite>;

std::vector<GString>& warnings()
{
    static std::vector<GString> list;
    return list;
}

GString historyPath()
{
    return Globals::dataFilePath("CookieHistory.xml");
}

// '%' is escaped too: a name the writer would carry as "%FF" and a name
// that is "%FF" are then stored apart.
GString storedName(const GString& name)
{
    std::string escaped;
    for (char c : name.view()) {
        if (c == '%')
            escaped += "%25";
        else
            escaped += c;
    }
    return XmlFile::carriable(escaped);
}

// The bytes a name's line takes in the file, as the writer escapes it.
size_t lineBytes(const GString& name)
{
    size_t bytes = kLineBytes;
    GString stored = storedName(name);
    for (char c : stored.view())
        bytes += c == '&' ? 5 : c == '<' ? 4 : c == '"' ? 6 : 1;
    return bytes;
}

// A broken file is read as empty, with a warning, and replaced at the next
// save. REQUIRES the settings lock, which guards the warnings.
HistoryFile readHistoryFile()
{
    HistoryFile file;
    try {
        XmlNode::Pointer root = XmlNode::parseFile(historyPath());
        if (!root || root->name != "COOKIEHISTORY")
            return file;
        for (const XmlNode::Pointer& main : root->children) {
            GString name = main->attribute("NAME");
            if (main->name != "MAINSITE" || name.isEmpty())
                continue;
            MainSite site { GURL::percentDecoded(name.view()), {} };
            for (const XmlNode::Pointer& other : main->children) {
                if (other->name == "OTHERSITE" && !other->attribute("NAME").isEmpty())
                    site.others.push_back(GURL::percentDecoded(other->attribute("NAME").view()));
            }
            file.push_back(std::move(site));
        }
    } catch (const GException& exception) {
        GString warning = "the cookie history " + historyPath() + " cannot be read (" + exception.cause() + "): the next save starts it over";
        if (std::find(warnings().begin(), warnings().end(), warning) == warnings().end())
            warnings().push_back(warning);
    }
    return file;
}

bool learntAnything()
{
    for (const auto& main : cookieHistory()) {
        for (const auto& other : main.value) {
            if (other.value)
                return true;
        }
    }
    return false;
}

// What this process learnt joins the file in the order it was learnt: a
// main site that learnt anything moves to the end, its new sites after the
// ones it had.
HistoryFile merged(HistoryFile file)
{
    struct Learnt {
        uint64_t order;
        GString main;
        GString other;
    };
    std::vector<Learnt> learnt;
    for (const auto& main : cookieHistory()) {
        for (const auto& other : main.value) {
            if (other.value)
                learnt.push_back({ other.value, main.key, other.key });
        }
    }
    std::sort(learnt.begin(), learnt.end(), [](const Learnt& a, const Learnt& b) { return a.order < b.order; });
    GMap<GString, size_t> position;
    for (size_t i = 0; i < file.size(); ++i)
        position[file[i].name] = i;
    std::map<size_t, std::set<std::string>> known; // of the main sites that learnt
    for (const Learnt& entry : learnt) {
        if (!position.contains(entry.main)) {
            position[entry.main] = file.size();
            file.push_back({ entry.main, {} });
        }
        size_t index = position.valueOr(entry.main, 0);
        MainSite& site = file[index];
        if (!known.contains(index)) {
            for (const GString& other : site.others)
                known[index].insert(other.toStdString());
        }
        if (known[index].insert(entry.other.toStdString()).second) {
            site.others.push_back(entry.other);
            site.learnt = entry.order;
        }
    }
    std::stable_sort(file.begin(), file.end(), [](const MainSite& a, const MainSite& b) { return a.learnt < b.learnt; });
    return file;
}

// Keeps the file within its bounds, the oldest going first; gives how many
// entries went.
int trimmed(HistoryFile& file)
{
    int dropped = 0;
    size_t bytes = 0;
    for (MainSite& site : file) {
        if (site.others.size() > static_cast<size_t>(kMaxHistoryOtherSites)) {
            size_t excess = site.others.size() - kMaxHistoryOtherSites;
            site.others.erase(site.others.begin(), site.others.begin() + static_cast<std::ptrdiff_t>(excess));
            dropped += static_cast<int>(excess);
        }
        bytes += 2 * lineBytes(site.name);
        for (const GString& other : site.others)
            bytes += lineBytes(other);
    }
    size_t first = 0;
    while (bytes > kMaxHistoryBytes - kLineBytes && first < file.size()) {
        MainSite& site = file[first];
        if (site.others.empty()) {
            bytes -= 2 * lineBytes(site.name);
            ++first;
            continue;
        }
        bytes -= lineBytes(site.others.front());
        site.others.erase(site.others.begin());
        ++dropped;
    }
    file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(first));
    return dropped;
}

GList<GString> single(const GString& item)
{
    GList<GString> list;
    list.append(item);
    return list;
}

bool writeHistory(const GString& fileName, const HistoryFile& history)
{
    XmlFile file(fileName);
    {
        XmlTag root(file, kLine);
        root.open("COOKIEHISTORY");
        for (const MainSite& main : history) {
            XmlTag mainSite(file, kLine);
            mainSite.open("MAINSITE", single("NAME"), single(storedName(main.name)));
            for (const GString& other : main.others) {
                XmlTag otherSite(file, XmlTag::Empty | kLine);
                otherSite.open("OTHERSITE", single("NAME"), single(storedName(other)));
            }
        }
    }
    return file.close();
}

}

CookieHistoryMap& cookieHistory()
{
    static CookieHistoryMap history;
    return history;
}

void learnCookieSite(const GString& mainSite, const GString& otherSite)
{
    static uint64_t learnt = 0;
    GMonitorLock guard(Settings::lock());
    auto& others = cookieHistory()[mainSite];
    if (!others.contains(otherSite) && others.count() < 2 * kMaxHistoryOtherSites)
        others[otherSite] = ++learnt;
}

void readCookieHistory()
{
    GMonitorLock guard(Settings::lock());
    for (const MainSite& main : readHistoryFile()) {
        auto& others = cookieHistory()[main.name];
        for (const GString& other : main.others) {
            if (!others.contains(other))
                others[other] = 0;
        }
    }
}

void saveCookieHistory()
{
    GMonitorLock guard(Settings::lock());
    if (!learntAnything())
        return;
    // Another process's save between our read and our write would be lost.
    GOS::FileLock lock(Globals::dataFilePath("CookieHistory.lock"));
    HistoryFile file = merged(readHistoryFile());
    int dropped = trimmed(file);
    GOS::replaceFile(historyPath(), [&](const GString& temporary) { return writeHistory(temporary, file); });
    if (dropped > 0)
        warnings().push_back(GString::format("the cookie history %s was full: its %d oldest entries were dropped", historyPath().data(), dropped));
    CookieHistoryMap saved;
    for (const MainSite& main : file) {
        auto& others = saved[main.name];
        for (const GString& other : main.others)
            others[other] = 0;
    }
    cookieHistory() = std::move(saved);
}

std::vector<GString> takeCookieHistoryWarnings()
{
    GMonitorLock guard(Settings::lock());
    return std::exchange(warnings(), {});
}
