/*
 * Fixture that keeps settings in memory and installs a broadcaster recording every command a
 * dialog sends, so tests can assert the exact command list.
 */
#pragma once

#include "globals/Globals.h"
#include "platform/Broadcaster.h"
#include "tests/settings/SettingsFixture.h"

#include <vector>

class RecordingBroadcaster : public Broadcaster {
public:
    // Stores only the command's integer value and ignores the bool argument.
    void broadcastCommand(BroadcastCommand command, bool) override { commands.push_back(static_cast<int>(command)); }
    std::vector<int> commands;
};

// The settings in memory, and the commands a dialog broadcasts recorded.
class DialogTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        Globals::setBroadcaster(&broadcaster);
    }
    void TearDown() override
    {
        // Cleared before the member broadcaster is destroyed, so the global pointer never outlives
        // it.
        Globals::setBroadcaster(nullptr);
        SettingsTest::TearDown();
    }

    RecordingBroadcaster broadcaster;
};
