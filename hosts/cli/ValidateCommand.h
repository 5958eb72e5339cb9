#pragma once

#include "hosts/common/CommandLine.h"

// pellucin validate URL [--json]: the page check with every step shown, for
// a site's author: each document fetched (from an empty cache of its own)
// with its status, what each reference file said, how the page's policy was
// found, and each policy's validation with the system's message.
int runValidateCommand(const CommandLine& line);

// The layer over the platform's HTTP client that records each fetch for
// validate to show; startSystem puts it in place.
class HttpClient;
HttpClient* recordingLayer(HttpClient& client);
