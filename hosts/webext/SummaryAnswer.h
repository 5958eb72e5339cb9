#pragma once

#include <string>

struct P3PMatchRecord;

// The summary page of a record's policy, as the desktop's summary window
// shows it, and the policy's text as the cache keeps it ("View source"),
// its start when it is longer than an answer takes. Raises GException when
// the record names no policy.
std::string summaryAnswer(const P3PMatchRecord& record);
