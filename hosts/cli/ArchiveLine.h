#pragma once

#include "archive/CaptureIndex.h"

#include <cstdint>
#include <string>
#include <vector>

class GURL;
struct PageCheckOutcome;

// A time as ISO 8601 in UTC, to the second: "2006-03-01T12:00:00Z".
std::string isoDate(int64_t seconds);

// The line of a judged capture: check's JSON and `captured` (the page's
// date), `source` ({file, offset}) and `documents` (each capture the check
// was answered with, by URL then date, without the page itself).
std::string archiveLine(const GURL& url, const PageCheckOutcome& outcome, const ArchiveRecord& page, const std::string& file,
    const std::vector<CaptureIndex::Capture>& used);
