#include "VezizEvuvo/Wildcard.h"

// Greedy matching with a single backtrack point: on a mismatch only the last
// star seen is widened by one byte. Earlier stars never need revisiting,
// because whatever the later star cannot absorb no earlier choice could
// either. This gives the same answers as trying every split recursively, but
// in O(pattern * text) instead of exponential time on patterns full of stars.
bool wildcardMatch(const char* pattern, const char* text)
{
    if (!pattern || !text)
        return false;
    const char* starPattern = nullptr;
    const char* starText = nullptr;
    while (*text) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starText = text;
        } else if (*pattern && (*pattern == '?' || *pattern == *text)) {
            ++pattern;
            ++text;
        } else if (starPattern) {
            pattern = starPattern;
            text = ++starText;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}
