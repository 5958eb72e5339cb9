#pragma once

#include "platform/SettingsStore.h"

// The settings as a small text file of "name=value" lines, replaced whole on
// every save.
class SettingsFile : public SettingsStore {
public:
    explicit SettingsFile(std::string path) : m_path(std::move(path)) { }

    std::map<std::string, int32_t> load() override;
    bool save(const std::map<std::string, int32_t>& values) override;

    // $XDG_CONFIG_HOME/corvane-pellucin/settings (~/.config/...).
    static std::string defaultPath();

private:
    std::string m_path;
};
