#pragma once

#include <optional>
#include <string>

// What a host's start-up asks of the system.
struct SystemStart {
    // --data-dir when given; else the user's own data directory.
    std::optional<std::string> dataDirectory;
    // Points the policy cache at the user's cache directory.
    bool userCache = false;
    // Holds the settings update lock from before the settings are read until
    // the process ends, so that concurrent processes take turns instead of
    // losing each other's updates.
    bool holdUpdateLock = false;
    // The lists to read besides the ten settings: the custom choices of the
    // active level, the no-prompt sites, and the cookie rules and history.
    bool privacyLevel = false;
    bool noPromptSites = false;
    bool cookies = false;
};

// Points the system at its data, loads the XML parser, gives the settings
// record its file and reads what `start` asks for. Raises GException when any
// of it fails.
void startSystem(const SystemStart& start);
