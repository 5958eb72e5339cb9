#pragma once

#include "archive/CaptureIndex.h"

#include <cstdint>
#include <string>
#include <vector>

class GURL;
struct PageCheckOutcome;

// The line of a judged capture: check's JSON and `captured` (the page's
// date), `source` ({file, offset}) and `documents` (each capture the check
// was answered with, by URL then date, without the page itself).
std::string archiveLine(const GURL& url, const PageCheckOutcome& outcome, const ArchiveRecord& page, const std::string& file,
    const std::vector<CaptureIndex::Capture>& used);
