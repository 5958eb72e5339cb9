/*
 * Maps each Discovery to the words checks write and back again, scanning one four-row table in
 * both directions.
 */
#include "pagecheck/Discovery.h"

#include <iterator>

namespace {

struct DiscoveryWords {
    Discovery discovery;
    const char* words;
};

const DiscoveryWords kWords[] = {
    { Discovery::None, "" },
    { Discovery::WellKnownLocation, "well-known location" },
    { Discovery::LinkElement, "link element" },
    { Discovery::P3PHeader, "P3P header" },
};

}

const char* discoveryWords(Discovery discovery)
{
    for (const DiscoveryWords& entry : kWords) {
        if (entry.discovery == discovery)
            return entry.words;
    }
    // A value outside the table's rows gives empty words.
    return "";
}

std::optional<Discovery> discoveryNamed(std::string_view words)
{
    for (const DiscoveryWords& entry : kWords) {
        // The words must match exactly, case included.
        if (words == entry.words)
            return entry.discovery;
    }
    return std::nullopt;
}
