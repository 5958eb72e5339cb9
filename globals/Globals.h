#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/XmlNode.h"

class Broadcaster;

// Module-wide values fixed at start.
namespace Globals {

// The directory every data file lives in (rule sets, the base data schema,
// templates, icons). Set once by the host before any other thread starts.
void setModuleDirectory(const GString& directory);
GString moduleDirectory();
// Where the installed copies of the shipped data files are. Set once by the
// host at start; without it nothing is seeded or restored.
void setShippedDirectory(const GString& directory);
// The directory followed by "/name". A shipped file that is missing there is
// first copied in from its installed copy, so the directory holds only the
// shipped files that something needed.
GString dataFilePath(const char* name);
// Puts the installed copy of a shipped file over a damaged one in the data
// directory. False when there is no installed copy or it could not be copied.
bool restoreDataFile(const char* name);
// Parses a data file; a damaged shipped file is restored and parsed again.
// Empty when the file cannot be read; raises "XML parse error in PATH" when
// it stays malformed.
XmlNode::Pointer parseDataFile(const char* name);
// Where downloaded documents are kept: set once by the host (the XDG cache
// directory, or "cache" inside a data directory given on the command line).
void setCacheDirectory(const GString& directory);
GString cacheDirectory();
// The directory as a URL prefix ending in "/", for pages that refer to the
// data files.
GString moduleDirectoryURL();

// Commands posted to the status windows: the system was switched on or off,
// shared settings changed, the indicator moved.
enum BroadcastCommand {
    SystemEnabled = 32792,
    SystemDisabled = 32793,
    PrivacyPreferencesChanged = 32802,
    CookieRuleSetChanged = 32803,
    SettingsChanged = 32804,
    NoPromptSitesChanged = 32805,
    IndicatorMoved = 32807,
};
// The host's broadcaster (none: a process with one window needs none). Set
// once at start.
void setBroadcaster(Broadcaster* broadcaster);
void broadcastCommand(BroadcastCommand command, bool otherProcessesOnly);

}
