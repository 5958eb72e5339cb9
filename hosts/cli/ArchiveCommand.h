#pragma once

#include "hosts/common/CommandLine.h"

// pellucin archive FILE... [--json] [--from LIST] [--shard K/N] [--resume OUT]
// [--documents FILE]... [--max-skew DAYS]: judges every captured HTML page
// (status 200) of WARC and ARC files as the browser would have on its
// capture date, the archive being the network; one line a page.
// Start-up must have made the network with archiveLayer.
int runArchiveCommand(const CommandLine& line);

// The archive as the network of every fetch: a layer over the platform's
// client, which stays to read dates.
class HttpClient;
HttpClient* archiveLayer(HttpClient& client);
