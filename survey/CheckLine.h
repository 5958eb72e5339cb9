#pragma once

#include "VezizEvuvo/GURL.h"
#include "pagecheck/CompactPolicyCheck.h"
#include "pagecheck/Discovery.h"
#include "platform/StatusView.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class JsonWriter;
class P3PMatchInfo;
struct CookieObservation;

// What a host has of one page once its check ended.
struct CheckedPage {
    GURL url;                 // as asked
    std::string location;     // where the browser landed, as it says it
    GURL landed;              // the same as a URL: the URL cache keeps the page's response there
    IndicatorView indicator;  // where the indicator ended
    std::optional<int> sound; // the sound played, if any
    P3PMatchInfo& store;
    Discovery discovery;
    std::chrono::milliseconds elapsed; // from the navigation to the end of the check
};

// One line of `check --json`: the check of one page as every host writes it
// and surveys and resumed runs read it back. The keys and their order stay
// as they are: lines of many runs, machines and versions are read together.
struct CheckLine {
    struct EmbeddedItem {
        std::string url;
        std::string type;
        std::string policy;
        long match;
    };
    struct Unanswered {
        std::string url;
        std::string cause;
    };
    // Never its value: cookie values are often identifiers.
    struct Cookie {
        std::string name;
        std::string domain;
        std::string path;
        bool fromThisSite;
        std::string policy;
        bool blocked;
        bool pending;
        std::string action;

        // Asks the policy cache for the policy that covers it.
        static Cookie of(const CookieObservation& cookie);
    };
    struct CompactPolicyError {
        std::string errorClass;
        std::string token;
    };
    // The "cp" value of a page that sent a compact policy.
    struct CompactPolicyResult {
        std::vector<std::string> tokens;
        std::vector<CompactPolicyError> errors;
        // Nothing when there was no full policy to compare with; the lists
        // are empty then.
        std::optional<bool> agrees;
        std::vector<std::string> missing;
        std::vector<std::string> extra;

        // Nothing for a page without a compact policy.
        static std::optional<CompactPolicyResult> of(const std::optional<CompactPolicyCheck>& check);
        // The value, or null for nothing (validate writes it too).
        static void write(JsonWriter& json, const std::optional<CompactPolicyResult>& compactPolicy);
    };

    std::string url;
    // Why the URL could not be checked; such a line has no other key.
    std::optional<std::string> error;
    std::string location;
    std::string verdict;
    std::string indicator;
    std::string tooltip;
    std::string policy;
    // Nothing in a line without it.
    std::optional<long> match;
    std::vector<std::string> mismatches;
    std::optional<long> sound;
    std::vector<EmbeddedItem> embedded;
    std::optional<std::string> truncated; // the bound that cut the page
    // Lines of earlier versions may lack these two.
    std::optional<Discovery> discovery;
    std::optional<long> elapsedMs;
    std::vector<Unanswered> unanswered;
    std::vector<Cookie> cookies;
    bool cookieBlocked { false };
    std::optional<CompactPolicyResult> compactPolicy;
    // False for a line of an earlier version, which had no "cp" key.
    bool compactPolicyRecorded { true };

    // The line of a checked page: reads its store (under its locks) and
    // asks the policy cache for the cookies' policies and the compact policy.
    static CheckLine of(const CheckedPage& page);
    // The line of a URL that could not be checked.
    static CheckLine failed(std::string_view url, std::string_view cause);

    // One line of JSON, without its line feed.
    std::string json() const;
    // Reads a line back. Nothing when it is not JSON or has no "url" text;
    // `why` then says so. A value of another type than the line writes
    // reads as absent (an "error" of any type still marks a failed URL).
    static std::optional<CheckLine> read(std::string_view text, std::string& why);
};
