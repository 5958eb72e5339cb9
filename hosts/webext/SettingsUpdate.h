#pragma once

#include "VezizEvuvo/GThreads.h"
#include "platform/linux/SettingsFile.h"

// A change of the settings made for a page: other processes' changes are
// waited for and read first, so that storing the record loses none of
// them, and no check reads the record half changed.
class SettingsUpdate {
public:
    SettingsUpdate();

private:
    SettingsFile::UpdateLock m_fileLock;
    GMonitorLock m_guard;
};
