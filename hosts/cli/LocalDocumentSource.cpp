#include "hosts/cli/LocalDocumentSource.h"

#include "VezizEvuvo/XmlNode.h"

#include <fstream>
#include <iterator>
#include <string>

std::optional<GString> LocalDocumentSource::fetchDocument(const GURL& url)
{
    if (url.protocol() != "file")
        return std::nullopt;
    GString path = GURL::urlToFileName(url.text());
    if (path.isEmpty())
        return std::nullopt;
    return readFile(path);
}

std::optional<GString> LocalDocumentSource::readFile(const GString& path)
{
    std::ifstream stream(path.data(), std::ios::binary | std::ios::ate);
    if (!stream)
        return std::nullopt;
    std::streamoff size = stream.tellg();
    if (size < 0 || static_cast<size_t>(size) > XmlNode::kMaxDocumentSize)
        return std::nullopt;
    stream.seekg(0);
    std::string content(static_cast<size_t>(size), '\0');
    if (!stream.read(content.data(), size))
        return std::nullopt;
    return GString(std::string_view(content));
}
