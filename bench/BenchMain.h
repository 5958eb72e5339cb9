#pragma once

#include <string>

// A policy-like document of about `bytes` bytes: statements with data
// references, purposes, recipients and attributes, as real policies have.
std::string syntheticPolicy(size_t bytes);

// Prints "label: a / b = ratio" for two benchmarks' bytes per second (after
// the run). Register comparisons before main runs the benchmarks.
void compareThroughput(const std::string& label, const std::string& numerator, const std::string& denominator);
