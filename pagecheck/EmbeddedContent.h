#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "platform/BrowserDocument.h"

#include <vector>

class P3PMatchInfo;

// Content of a page that comes from other URLs: frames, images, plug-ins,
// applets, objects and style sheets, each judged by its own policy.
struct EmbeddedItemFound {
    GURL url;
    GString type;
};

namespace EmbeddedContent {

// Bounds on what one page may make the check look at: distinct items, and
// the nesting of frames walked.
constexpr size_t kMaxItems = 10000;
constexpr int kMaxFrameDepth = 8;
// Sites whose reference files, then policies, are fetched at once.
constexpr size_t kConcurrentSites = 8;

// Appends the distinct items of the browser's document and, recursively, of
// its frames, in document order, each with the type it is first seen with.
// Returns the first bound that kept part of the page out, the documents' own
// or these. User-interface thread.
DocumentCut collect(BrowserFrame& browser, std::vector<EmbeddedItemFound>& items);
// The href of the document's first link element with relation P3Pv1 and a
// non-empty href, resolved against the document's URL; empty when none.
GURL findLinkPolicyRef(BrowserFrame& browser);
// Finds the policy of every item in the store's item table and evaluates
// each distinct policy once; the sites' reference files, then the
// policies, are fetched several at once. Check thread; raises "STOP" at a
// checkpoint.
void check(P3PMatchInfo& store);

}
