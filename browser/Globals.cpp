/*
 * Keeps the module directory and the host's broadcaster in file-local state. It derives file paths
 * and a file URL from the directory, and forwards broadcasts only when a broadcaster is set.
 */
#include "browser/Globals.h"

#include "VezizEvuvo/GURL.h"
#include "platform/Broadcaster.h"

namespace {

GString& directory()
{
    static GString value;
    return value;
}

Broadcaster* broadcaster = nullptr;

}

void Globals::setModuleDirectory(const GString& value)
{
    directory() = value;
}

GString Globals::moduleDirectory()
{
    return directory();
}

GString Globals::dataFilePath(const char* name)
{
    return directory() + "/" + name;
}

GString Globals::moduleDirectoryURL()
{
    GString url = GURL::fileNameToURL(directory());
    // The slash is added only when fileNameToURL's result lacks one, so names appended to the
    // prefix land inside the directory.
    if (!url.view().ends_with("/"))
        url += '/';
    return url;
}

void Globals::setBroadcaster(Broadcaster* value)
{
    broadcaster = value;
}

void Globals::broadcastCommand(BroadcastCommand command, bool otherProcessesOnly)
{
    if (broadcaster)
        broadcaster->broadcastCommand(command, otherProcessesOnly);
}
