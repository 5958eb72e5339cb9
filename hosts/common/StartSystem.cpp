/*
 * Starts the system for a host. It sets the data, shipped and cache directories, loads the XML
 * parser, fills one process-wide Platform record of seams and hands those seams to Settings,
 * HttpFetch and Globals. It then reads the settings and whichever lists the start asks for. The
 * record and the objects behind it are function statics, so they live until the process ends, and
 * platform() returns the same record that startSystem filled.
 */
#include "hosts/common/StartSystem.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/XmlNode.h"
#include "globals/Globals.h"
#include "hosts/common/DataDirectory.h"
#include "hosts/common/LoadedHeaders.h"
#include "fetch/HttpFetch.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/SettingsFile.h"
#include "preferences/PrivacyLevels.h"
#include "settings/CookieRuleSet.h"
#include "settings/NoPromptSites.h"
#include "settings/Settings.h"

#include <memory>

namespace {

SettingsFile& settingsFile()
{
    // One settings file for the whole process, shared by the platform's settings store and by the
    // update lock.
    static SettingsFile file(SettingsFile::defaultPath());
    return file;
}

Platform& filled()
{
    static Platform value;
    return value;
}

void fillPlatform(const SystemStart& start)
{
    Platform& seams = filled();
    seams.settingsStore = &settingsFile();
    static LoadedHeaders loadedHeaders;
    // The host's own cache wins; otherwise the static LoadedHeaders stands in.
    seams.urlCache = start.urlCache ? start.urlCache : &loadedHeaders;
    // A host's client takes precedence over the network flag; with neither set, httpClient keeps
    // its earlier value, which is null on the first call.
    if (start.httpClient)
        seams.httpClient = start.httpClient;
    else if (start.network) {
        // The curl client is built once, by the first call that asks for the network, and keeps
        // that call's resolve entries; a layer, when given, wraps it, and every fetch then goes
        // through the layer.
        static std::unique_ptr<CurlHttpClient> client = std::make_unique<CurlHttpClient>(HttpFetch::kUserAgent, start.resolve);
        seams.httpClient = start.clientLayer ? start.clientLayer(*client) : client.get();
    }
    seams.broadcaster = start.broadcaster;
    // The screen seam is never filled here, so Settings receives null for it.
    Settings::setPlatform(seams.settingsStore, seams.screen);
    HttpFetch::setPlatform(seams.httpClient, seams.urlCache);
    Globals::setBroadcaster(seams.broadcaster);
}

}

const Platform& startSystem(const SystemStart& start)
{
    Globals::setModuleDirectory(prepareDataDirectory(start.dataDirectory.value_or("")));
    Globals::setShippedDirectory(shippedDataDirectory());
    if (start.userCache)
        Globals::setCacheDirectory(userCacheDirectory(start.dataDirectory.has_value()));
    // A missing parser throws before any seam is filled.
    if (!XmlNode::loadParser())
        GTHROW("cannot load the system's XML parser libexpat.so.1");
    fillPlatform(start);
    // Static, so a lock taken here is held until the process exits; it is taken before
    // readSettings so that concurrent processes take turns from the first read onward.
    static std::unique_ptr<SettingsFile::UpdateLock> updateLock;
    if (start.holdUpdateLock)
        updateLock = std::make_unique<SettingsFile::UpdateLock>(settingsFile());
    Settings::the().readSettings();
    if (start.privacyLevel)
        preferenceFilePath(true);
    if (start.noPromptSites)
        readNoPromptSites(Globals::dataFilePath("NoPromptSites.p3p"));
    if (start.cookies)
        readCookieRuleSet(Globals::dataFilePath("p3pcookiepreferences.xml"));
    return filled();
}

const Platform& platform()
{
    return filled();
}
