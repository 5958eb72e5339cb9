#pragma once

#include "VezizEvuvo/GException.h"
#include "globals/Globals.h"
#include "platform/Screen.h"
#include "platform/SettingsStore.h"
#include "settings/Settings.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

// Stored values in memory, counting the saves; `failing` makes a save fail
// as a full disk would.
class MemorySettingsStore : public SettingsStore {
public:
    std::map<std::string, int32_t> load() override { return values; }
    void save(const std::map<std::string, int32_t>& saved) override
    {
        if (failing)
            GTHROW("cannot write settings: No space left on device");
        values = saved;
        ++saves;
    }

    std::map<std::string, int32_t> values;
    int saves { 0 };
    bool failing { false };
};

class FixedScreen : public Screen {
public:
    std::optional<WorkArea> workArea() override { return area; }
    std::optional<WorkArea> area;
};

// A fresh settings record over a module directory of the test's own that
// holds the shipped rule sets.
class SettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : { "appel-low.xml", "appel-medium.xml", "appel-high.xml" })
            std::filesystem::copy_file(sourcePath(std::string("data/") + name), directory.file(name));
        Globals::setModuleDirectory(GString(directory.path()));
        Settings::setPlatform(&store, &screen);
        Settings::the() = Settings();
    }
    void TearDown() override
    {
        Settings::setPlatform(nullptr, nullptr);
        Settings::the() = Settings();
    }

    GString path(const char* name) const { return GString(directory.file(name)); }

    TemporaryDirectory directory;
    MemorySettingsStore store;
    FixedScreen screen;
};
