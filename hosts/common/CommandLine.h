#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

// The words of one command: positional arguments, options with a value
// ("--level high") and flags ("--json").
class CommandLine {
public:
    // `valueOptions` take the next word as their value; every other word
    // starting with "--" is a flag. Raises UsageError for an option without
    // its value.
    CommandLine(int argc, char** argv, int first, const std::set<std::string>& valueOptions);

    const std::vector<std::string>& positional() const { return m_positional; }
    bool flag(const std::string& name) const { return m_flags.count(name) > 0; }
    // The option's value (the last one when given several times).
    std::string option(const std::string& name) const;
    // Every value of an option that may be repeated, in order.
    std::vector<std::string> values(const std::string& name) const;
    bool hasOption(const std::string& name) const { return m_options.count(name) > 0; }
    // Raises UsageError when a flag outside `known` was given.
    void requireKnownFlags(const std::set<std::string>& known) const;

private:
    std::vector<std::string> m_positional;
    std::set<std::string> m_flags;
    std::map<std::string, std::vector<std::string>> m_options;
};

// A mistake in the command's words; the program exits with status 2.
struct UsageError {
    std::string message;
};

// The value of --timeout: whole seconds from 1 to a day. Raises UsageError
// for anything else.
int timeoutSeconds(const CommandLine& line);
// The value of the option `name`: a whole number from `lowest` to
// `highest`, in digits only. Raises UsageError for anything else, naming
// the option, the bounds and `unit` ("seconds"; may be empty).
int numberOption(const CommandLine& line, const std::string& name, int lowest, int highest, const std::string& unit = "");
// The positional words without "-o FILE", taken as other writers of files
// take it; `output` gets FILE (or --output's value, which "-o" overrides).
// Raises UsageError for a "-o" without its value.
std::vector<std::string> positionalWithoutOutput(const CommandLine& line, std::string& output);
