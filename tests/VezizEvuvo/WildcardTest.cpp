/*
 * Checks wildcardMatch, where '*' matches any run of bytes and '?' exactly one byte, in three
 * ways: a fixed table, agreement with a simple recursive matcher on many random inputs, and
 * running time on a pattern built to make backtracking slow. The recursive matcher serves only as
 * a reference and must give the table's answers too. Matching is byte-wise and case-sensitive, and
 * a null pattern or text gives false.
 */
#include "VezizEvuvo/Wildcard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

namespace {

// The matcher as first described: at a star, skip stars and one text byte per
// "?", then try every occurrence of the next literal byte recursively.
// Exponential on hostile patterns; only for comparing answers.
bool recursiveMatch(const char* pattern, const char* text)
{
    if (!pattern || !text)
        return false;
    while (*text) {
        if (*pattern == '*') {
            // A run of stars and question marks is consumed together; each '?' still needs a byte,
            // which is why "*?" fails on empty text.
            while (*pattern == '*' || *pattern == '?') {
                if (*pattern == '?') {
                    if (!*text)
                        return false;
                    ++text;
                }
                ++pattern;
            }
            // Pattern ends in stars here, so whatever text is left matches.
            if (!*pattern)
                return true;
            // Each text position holding the next literal is a candidate; the recursion restarts
            // with pattern still at that literal, so the byte is compared again by the call.
            for (const char* start = text; *start; ++start) {
                if (*start == *pattern && recursiveMatch(pattern, start))
                    return true;
            }
            return false;
        }
        // Text remains but the pattern is exhausted, or a literal differs.
        if (!*pattern || (*pattern != '?' && *pattern != *text))
            return false;
        ++pattern;
        ++text;
    }
    // Text is used up; only trailing stars can still match the empty rest, e.g. "abc*" on "abc".
    while (*pattern == '*')
        ++pattern;
    return !*pattern;
}

// Length is drawn from 0 to maxLength inclusive by modulo, so maxLength 8 gives 0..8 bytes;
// alphabet must be non-empty, or the modulo divides by zero.
std::string randomString(std::mt19937& random, const char* alphabet, int maxLength)
{
    std::string result;
    int length = static_cast<int>(random() % (maxLength + 1));
    size_t alphabetSize = std::char_traits<char>::length(alphabet);
    for (int i = 0; i < length; ++i)
        result += alphabet[random() % alphabetSize];
    return result;
}

}

TEST(Wildcard, Cases)
{
    struct Case {
        const char* pattern;
        const char* text;
        bool matches;
    } cases[] = {
        { "*.b", "a.b", true }, { "*.b", "a.bc", false }, { "a?c", "abc", true }, { "a?c", "ac", false },
        { "a*c", "ac", true }, { "a*c", "abbc", true }, { "", "", true }, { "", "a", false }, { "a", "", false },
        { "*", "", true }, { "*", "anything", true }, { "?", "", false }, { "abc*", "abc", true },
        { "ABC", "abc", false }, { "http://*.example.com/*", "http://www.example.com/a/b", true },
        { "*?", "", false }, { "**a**", "xay", true }, { "*?b", "ab", true }, { "*?b", "b", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wildcardMatch(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
        EXPECT_EQ(recursiveMatch(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
    }
    EXPECT_FALSE(wildcardMatch(nullptr, "a"));
    EXPECT_FALSE(wildcardMatch("*", nullptr));
}

TEST(Wildcard, AgreesWithTheRecursiveMatcherOnRandomInput)
{
    // A fixed seed makes every run draw the same inputs, so a reported pair can be replayed.
    std::mt19937 random(8316);
    for (int i = 0; i < 200000; ++i) {
        // Two-letter alphabets keep matches and near misses frequent; patterns up to 8 bytes and
        // texts up to 10 keep the recursive matcher fast.
        std::string pattern = randomString(random, "ab*?", 8);
        std::string text = randomString(random, "ab", 10);
        ASSERT_EQ(wildcardMatch(pattern.c_str(), text.c_str()), recursiveMatch(pattern.c_str(), text.c_str()))
            << "pattern '" << pattern << "' text '" << text << "'";
    }
}

TEST(Wildcard, HostilePatternTakesPolynomialTime)
{
    // 200 "*a" pairs then "*b" against 20000 'a's never matches, since no 'b' exists, but a
    // matcher that retries every 'a' at every star would run far past the 5-second limit.
    std::string pattern;
    for (int i = 0; i < 200; ++i)
        pattern += "*a";
    pattern += "*b";
    std::string text(20000, 'a');
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wildcardMatch(pattern.c_str(), text.c_str()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
