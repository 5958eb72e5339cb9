#pragma once

#include "evaluation/DocumentSource.h"

// Documents from the local file system, named by file URLs: regular files of
// at most a document's size. Anything else cannot be had (the network comes
// with the policy cache).
class LocalDocumentSource : public DocumentSource {
public:
    std::optional<GString> fetchDocument(const GURL& url) override;
};
