#pragma once

#include <optional>
#include <string>

// The extension's fixed identities: Chromium's id follows from the public
// key in its manifest; Firefox's is the manifest's gecko id.
constexpr const char* kChromiumExtensionId = "hifpkbjchoockobjmdmfcaiimiaoclkc";
constexpr const char* kFirefoxExtensionId = "pellucin@corvane.invalid";
// The name the extension connects to, and its manifest's file name.
constexpr const char* kNativeHostName = "com.corvane.pellucin";

// Whether the browser that started the host (its arguments: Chromium's
// origin, or Firefox's manifest path and extension id) is our extension.
bool isOurExtension(int argc, char** argv);

// Writes (or, with `remove`, deletes) the host manifest where `browser`
// ("chromium", "chrome" or "firefox") reads it: in `userDataDirectory` when
// given, else in the user's own profile. Gives the one line that says where,
// and how to load the extension. Raises GException when it cannot.
std::string installHostManifest(const std::string& browser, const std::optional<std::string>& userDataDirectory, bool remove);
