#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A policy-like document of about `bytes` bytes: statements with data
// references, purposes, recipients and attributes, as real policies have.
std::string syntheticPolicy(size_t bytes);

// Prints "label: a / b = ratio" for two benchmarks' bytes per second (after
// the run). Register comparisons before main runs the benchmarks.
void compareThroughput(const std::string& label, const std::string& numerator, const std::string& denominator);

// What a run of a program cost: its peak memory, and its processor time
// (user and system, all threads), which a shared machine's load disturbs
// least.
struct ProgramRun {
    bool succeeded { false };
    long peakKilobytes { 0 };
    double cpuSeconds { 0 };
    double wallSeconds { 0 };
};
// Runs `program` with `words`, its output discarded, its configuration in
// `directory`, its standard input `input` unless -1.
ProgramRun runProgram(const std::string& program, std::vector<std::string> words, const std::filesystem::path& directory, int input = -1);
