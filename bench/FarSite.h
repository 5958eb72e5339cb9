#pragma once

#include "bench/LatencyWeb.h"

#include <string>

// The sites of the far web, far0.example, far1.example and so on, all alike:
// a reference file at the well-known location naming one policy for every
// page, the policy, and small pages with a few embedded items of their own.

constexpr const char* kPage = "<html><head><title>A page</title></head><body><p>Some text.</p>"
                              "<img src=\"/a.png\"><img src=\"/b.png\"><script src=\"/s.js\"></script></body></html>";
constexpr const char* kReferenceFile = "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                                       "</POLICY-REF></POLICY-REFERENCES></META>";

std::string farHost(int index);
// The policy every far site names, one that matches the medium level.
const std::string& farPolicy();
// The answer of any far site: its documents, and kPage for "/page..." paths.
LatencyWeb::Answer farAnswer(const std::string& path);
