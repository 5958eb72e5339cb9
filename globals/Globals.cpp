/*
 * Process-wide settings held in function-local statics that the host sets at start and the rest of
 * the module reads. Data files are located under the module directory; when a shipped directory is
 * set, a missing file is copied in from there before use, and a file that fails to parse is copied
 * over once and parsed again. Broadcasts go to the registered broadcaster, or nowhere when none is
 * set.
 */
#include "globals/Globals.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "platform/Broadcaster.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// A function-local static is built on its first call, so it exists whenever another translation
// unit's start-up code reaches it; the setters overwrite it without locking.
GString& directory()
{
    static GString value;
    return value;
}

GString& cacheDirectoryValue()
{
    static GString value;
    return value;
}

GString& shippedDirectory()
{
    static GString value;
    return value;
}

Broadcaster* broadcaster = nullptr;

// False when no shipped directory is set, the installed copy cannot be read within
// XmlNode::kMaxDocumentSize, or replacing the target raises.
bool copyShippedFile(const char* name, const GString& target)
{
    if (shippedDirectory().isEmpty())
        return false;
    std::string content;
    if (!GOS::readFile(shippedDirectory() + "/" + name, XmlNode::kMaxDocumentSize, content))
        return false;
    try {
        GOS::replaceFile(target, content);
    } catch (const GException&) {
        return false;
    }
    return true;
}

}

void Globals::setModuleDirectory(const GString& value)
{
    directory() = value;
}

GString Globals::moduleDirectory()
{
    return directory();
}

void Globals::setCacheDirectory(const GString& value)
{
    cacheDirectoryValue() = value;
}

GString Globals::cacheDirectory()
{
    return cacheDirectoryValue();
}

void Globals::setShippedDirectory(const GString& value)
{
    shippedDirectory() = value;
}

GString Globals::dataFilePath(const char* name)
{
    GString path = directory() + "/" + name;
    struct stat status;
    // Only an absent path (ENOENT) is seeded. lstat does not follow links, so a dangling symlink
    // counts as present, and any other stat error leaves the path alone. The copy's result is
    // ignored: the path is returned either way.
    if (!shippedDirectory().isEmpty() && lstat(path.data(), &status) != 0 && errno == ENOENT)
        copyShippedFile(name, path);
    return path;
}

bool Globals::restoreDataFile(const char* name)
{
    return copyShippedFile(name, directory() + "/" + name);
}

XmlNode::Pointer Globals::parseDataFile(const char* name)
{
    GString path = dataFilePath(name);
    // At most two parses. A non-parse error is rethrown at once. A parse error on the first try
    // restores the file and loops with restored true. A second parse error, or a failed restore,
    // raises the path-naming error.
    for (bool restored = false;; restored = true) {
        try {
            return XmlNode::parseFile(path);
        } catch (const GException& exception) {
            if (exception.kind() != GException::Kind::Parse)
                throw;
            if (restored || !restoreDataFile(name))
                GTHROW_KIND(Parse, "XML parse error in " + path.toStdString());
        }
    }
}

GString Globals::moduleDirectoryURL()
{
    GString url = GURL::fileNameToURL(directory());
    // Appends '/' only when missing, so a URL that already ends in '/' is not doubled.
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
