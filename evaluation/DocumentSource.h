#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

#include <optional>

// Where the evaluator gets documents that a policy refers to (data schemas
// named by a DATA-GROUP base).
class DocumentSource {
public:
    virtual ~DocumentSource() = default;
    // The whole text of the document at `url`, or nothing when it cannot be
    // had. May block on the network; called on the evaluating thread. Raises
    // nothing.
    virtual std::optional<GString> fetchDocument(const GURL& url) = 0;
};
