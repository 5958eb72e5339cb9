#include "settings/CookieHistory.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlFile.h"
#include "VezizEvuvo/XmlNode.h"
#include "browser/globals/Globals.h"
#include "settings/Settings.h"

namespace {

constexpr int kLine = XmlTag::Newline | XmlTag::Indent;

GString historyPath()
{
    return Globals::dataFilePath("CookieHistory.xml");
}

GList<GString> single(const char* item)
{
    GList<GString> list;
    list.append(item);
    return list;
}

bool writeHistory(const GString& fileName, const CookieHistoryMap& history)
{
    XmlFile file(fileName);
    {
        XmlTag root(file, kLine);
        root.open("COOKIEHISTORY");
        for (const auto& main : history) {
            XmlTag mainSite(file, kLine);
            GList<GString> value;
            value.append(main.key);
            mainSite.open("MAINSITE", single("NAME"), value);
            for (const auto& other : main.value) {
                XmlTag otherSite(file, XmlTag::Empty | kLine);
                GList<GString> otherValue;
                otherValue.append(other.key);
                otherSite.open("OTHERSITE", single("NAME"), otherValue);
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

void readCookieHistory()
{
    GMonitorLock guard(Settings::lock());
    // A broken file is ignored here and replaced at the next save.
    try {
        XmlNode::Pointer root = XmlNode::parseFile(historyPath());
        if (!root || root->name != "COOKIEHISTORY")
            return;
        for (const XmlNode::Pointer& main : root->children) {
            GString name = main->attribute("NAME");
            if (main->name != "MAINSITE" || name.isEmpty())
                continue;
            auto& others = cookieHistory()[name];
            for (const XmlNode::Pointer& other : main->children) {
                if (other->name == "OTHERSITE" && !other->attribute("NAME").isEmpty())
                    others[other->attribute("NAME")] = 0;
            }
        }
    } catch (const GException&) {
    }
}

void saveCookieHistory()
{
    GMonitorLock guard(Settings::lock());
    // Another process's save between our read and our write would be lost.
    GOS::FileLock lock(Globals::dataFilePath("CookieHistory.lock"));
    readCookieHistory();
    GOS::replaceFile(historyPath(), [](const GString& temporary) { return writeHistory(temporary, cookieHistory()); });
}
