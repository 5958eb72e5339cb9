#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GString.h"

// One kind of data a statement collects: its sentence and, for data whose
// categories the policy itself names, the category sentences.
struct InfoCollectedEntry {
    GString text;
    GStringMap categories; // category key -> sentence
};

// A policy statement as summary texts. The maps list their entries in the
// order the summary page shows them.
struct SummaryStatement : GPEnabled {
    GString name;
    GMap<GString, InfoCollectedEntry> infoCollected;
    GStringMap purposes;   // purpose key -> sentence
    GStringMap recipients; // recipient key -> sentence
    GString consequence;
};

// One dispute resolution service of a policy.
struct DisputeEntry : GPEnabled {
    GString imageSrc;
    GString service;
    GString shortDescription;
    GString longDescription;
    GString imageAlt;
};
