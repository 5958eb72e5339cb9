#pragma once

#include "evaluation/DocumentSource.h"

// Documents from the local file system, named by file URLs. Anything else
// cannot be had (the network comes with the policy cache).
class LocalDocumentSource : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL& url) override;

    // The content of a file, or nothing when it cannot be read or is larger
    // than a document may be.
    static std::optional<GString> readFile(const GString& path);
};
