#pragma once

#include "VezizEvuvo/GOS.h"
#include "platform/SettingsStore.h"

// The settings as a small text file of "name=value" lines, replaced whole on
// every save.
class SettingsFile : public SettingsStore {
public:
    explicit SettingsFile(std::string path) : m_path(std::move(path)) { }

    std::map<std::string, int32_t> load() override;
    void save(const std::map<std::string, int32_t>& values) override;

    const std::string& path() const { return m_path; }

    // $XDG_CONFIG_HOME/corvane-pellucin/settings (~/.config/...). Raises
    // GException when neither variable names a directory.
    static std::string defaultPath();

    // Holds an exclusive advisory lock on a file beside the settings while it
    // lives, so that load-change-save sequences of several processes take
    // turns instead of losing each other's updates.
    class UpdateLock {
    public:
        explicit UpdateLock(const SettingsFile& file);

    private:
        GOS::FileLock m_lock;
    };

private:
    std::string m_path;
};
