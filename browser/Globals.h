#pragma once

#include "VezizEvuvo/GString.h"

class Broadcaster;

// Module-wide values fixed at start.
namespace Globals {

// The directory every data file lives in (rule sets, the base data schema,
// templates, icons). Set once by the host before any other thread starts.
void setModuleDirectory(const GString& directory);
GString moduleDirectory();
// The directory followed by "/name".
GString dataFilePath(const char* name);
// The directory as a URL prefix ending in "/", for pages that refer to the
// data files.
GString moduleDirectoryURL();

// Commands posted to the status windows when shared settings change.
enum BroadcastCommand { PrivacyPreferencesChanged = 32802, CookieRuleSetChanged = 32803, SettingsChanged = 32804 };
// The host's broadcaster (none: a process with one window needs none). Set
// once at start.
void setBroadcaster(Broadcaster* broadcaster);
void broadcastCommand(BroadcastCommand command, bool otherProcessesOnly);

}
