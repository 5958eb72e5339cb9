#pragma once

#include <optional>
#include <string>
#include <vector>

class Broadcaster;
class HttpClient;
class LoadedHeaders;
class Screen;
class SettingsStore;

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
    // Makes the HTTP client, with curl's HOST:PORT:ADDRESS entries.
    bool network = false;
    std::vector<std::string> resolve;
    // The host's own client, when its browser fetches for it; it opens no
    // connection of its own and lives as long as the process.
    HttpClient* httpClient = nullptr;
    // A layer over the client, through which every fetch then goes; it lives
    // as long as the process.
    HttpClient* (*clientLayer)(HttpClient& client) = nullptr;
    // The host's own URL cache, when its browser keeps one; else the
    // system's. The host's broadcaster of settings changes, when it has one.
    LoadedHeaders* urlCache = nullptr;
    Broadcaster* broadcaster = nullptr;
};

// The seams between the system and the machine it runs on, as startSystem
// filled them. The objects live until the process ends.
struct Platform {
    HttpClient* httpClient = nullptr; // null unless the start asked for the network
    LoadedHeaders* urlCache = nullptr; // the headers of the pages the host's browser loaded
    SettingsStore* settingsStore = nullptr;
    Screen* screen = nullptr; // none: neither host places windows by the work area
    Broadcaster* broadcaster = nullptr;
};

// Points the system at its data, loads the XML parser, fills the platform's
// seams once and gives them to the system (settings, fetches, broadcasts),
// and reads what `start` asks for. Call once, on the main thread, before
// other threads run. Raises GException when any of it fails.
const Platform& startSystem(const SystemStart& start);
// What startSystem filled.
const Platform& platform();
