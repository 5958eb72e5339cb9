#include "hosts/cli/ArchiveLine.h"

#include "archive/ArchiveWriter.h"
#include "hosts/cli/CheckCommand.h"
#include "json/Json.h"

#include <algorithm>
#include <set>
#include <utility>

std::string archiveLine(const GURL& url, const PageCheckOutcome& outcome, const ArchiveRecord& page, const std::string& file,
    const std::vector<CaptureIndex::Capture>& used)
{
    // The check's helper threads fetch in any order; the line must not.
    std::set<std::pair<std::string, int64_t>> documents;
    for (const CaptureIndex::Capture& capture : used) {
        if (capture->uri != page.uri || capture->date != page.date)
            documents.emplace(capture->uri, capture->date);
    }
    JsonWriter json;
    json.beginObject();
    json.key("captured").value(ArchiveWriter::isoDate(page.date));
    json.key("source").beginObject().key("file").value(file).key("offset").value(static_cast<long>(page.offset)).endObject();
    json.key("documents").beginArray();
    for (const auto& [uri, date] : documents)
        json.beginObject().key("url").value(uri).key("captured").value(ArchiveWriter::isoDate(date)).endObject();
    json.endArray();
    json.endObject();
    // Check's line as every host writes it, these keys after its own.
    std::string line = checkLine(url, outcome).json();
    line.pop_back();
    return line + "," + json.text().substr(1);
}
