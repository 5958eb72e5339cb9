#pragma once

#include <cstdint>
#include <map>
#include <string>

// Where the user's scalar settings are kept between runs.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Every stored value by name. A value that is missing or not a
    // well-formed signed 32-bit integer is absent, and so is a store that
    // does not exist yet. Raises GException when the store exists but cannot
    // be read.
    virtual std::map<std::string, int32_t> load() = 0;
    // Replaces all stored values with `values`, whole or not at all. Raises
    // GException, naming the store and the cause, when they could not be
    // written.
    virtual void save(const std::map<std::string, int32_t>& values) = 0;
};
