/*
 * Reads documents named by file URLs from disk, capped at XmlNode::kMaxDocumentSize; gives nothing
 * for other protocols or when the read fails.
 */
#include "hosts/cli/LocalDocumentSource.h"

#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"

#include <string>

std::optional<GString> LocalDocumentSource::fetchDocument(const GURL& url)
{
    if (url.protocol() != "file")
        return std::nullopt;
    std::string content;
    if (!GOS::readFile(GURL::urlToFileName(url.text()), XmlNode::kMaxDocumentSize, content))
        return std::nullopt;
    return GString(std::string_view(content));
}
