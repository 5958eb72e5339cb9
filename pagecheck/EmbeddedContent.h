#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

#include <vector>

class BrowserFrame;
class P3PMatchInfo;

// Content of a page that comes from other URLs: frames, images, plug-ins,
// applets, objects and style sheets, each judged by its own policy.
struct EmbeddedItemFound {
    GURL url;
    GString type;
};

namespace EmbeddedContent {

// Bounds on what one page may make the check look at.
constexpr size_t kMaxItems = 10000;
constexpr int kMaxFrameDepth = 8;
// Sites whose reference files are fetched at once.
constexpr size_t kConcurrentSites = 8;

// Appends the items of the browser's document and, recursively, of its
// frames, in document order, duplicates included. User-interface thread.
void collect(BrowserFrame& browser, std::vector<EmbeddedItemFound>& items, int depth = 0);
// The href of the document's first link element with relation P3Pv1 and a
// non-empty href, resolved against the document's URL; empty when none.
GURL findLinkPolicyRef(BrowserFrame& browser);
// Finds the policy of every item in the store's item table and evaluates
// each distinct policy once; the sites' reference files are fetched
// several at once. Check thread; raises "STOP" at a checkpoint.
void check(P3PMatchInfo& store);

}
