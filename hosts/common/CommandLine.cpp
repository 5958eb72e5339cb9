/*
 * Splits a command's words into positional words, flags and options that carry values, then offers
 * checked readers over what was stored. The constructor classifies each word once. option, values,
 * hasOption, numberOption and positionalWithoutOutput only read the stored results afterwards.
 * requireKnownFlags has to be called by the command itself, because the constructor accepts any
 * flag name. The short form "-o FILE" is left among the positional words, and
 * positionalWithoutOutput takes it out.
 */
#include "hosts/common/CommandLine.h"

#include <charconv>

CommandLine::CommandLine(int argc, char** argv, int first, const std::set<std::string>& valueOptions)
{
    for (int i = first; i < argc; ++i) {
        std::string word = argv[i];
        // A bare "--" is kept as a positional word rather than ending option parsing, so words
        // after it are still read as options; "-o" also lands here.
        if (!word.starts_with("--") || word == "--") {
            m_positional.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        // A name missing from valueOptions becomes a flag, so its would-be value ends up as a
        // positional word.
        if (!valueOptions.count(name)) {
            m_flags.insert(name);
            continue;
        }
        if (i + 1 == argc)
            throw UsageError { "option --" + name + " needs a value" };
        // The next word is taken whatever it is: "--output --json" gives output the value
        // "--json".
        m_options[name].push_back(argv[++i]);
    }
}

std::string CommandLine::option(const std::string& name) const
{
    auto found = m_options.find(name);
    // Gives an empty string when the option is absent; callers tell absence apart through
    // hasOption.
    return found == m_options.end() ? std::string() : found->second.back();
}

std::vector<std::string> CommandLine::values(const std::string& name) const
{
    auto found = m_options.find(name);
    return found == m_options.end() ? std::vector<std::string>() : found->second;
}

void CommandLine::requireKnownFlags(const std::set<std::string>& known) const
{
    for (const std::string& flag : m_flags) {
        if (!known.count(flag))
            throw UsageError { "unknown option --" + flag };
    }
}

// A day is more than any page needs, and keeps the sum with now in range.
constexpr int kMaxTimeoutSeconds = 86400;

int timeoutSeconds(const CommandLine& line)
{
    return numberOption(line, "timeout", 1, kMaxTimeoutSeconds, "seconds");
}

int numberOption(const CommandLine& line, const std::string& name, int lowest, int highest, const std::string& unit)
{
    std::string text = line.option(name);
    int number = 0;
    // from_chars stops at the first non-digit, so "30s" fails the end check; "0" passes parsing
    // but fails a lowest of 1.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < lowest || number > highest)
        throw UsageError { "--" + name + " takes a number " + (unit.empty() ? "" : "of " + unit + " ") + "from " + std::to_string(lowest) + " to "
            + std::to_string(highest) };
    return number;
}

std::vector<std::string> positionalWithoutOutput(const CommandLine& line, std::string& output)
{
    // --output only sets a starting value: each "-o" found below overwrites it, so the last "-o"
    // wins.
    if (line.hasOption("output"))
        output = line.option("output");
    std::vector<std::string> words;
    const std::vector<std::string>& given = line.positional();
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i] != "-o")
            words.push_back(given[i]);
        else if (i + 1 < given.size())
            output = given[++i];
        else
            throw UsageError { "option -o needs a value" };
    }
    return words;
}
