#pragma once

// Whole-text glob match: "*" matches any run of bytes including none, "?"
// exactly one byte, every other byte only itself (case-sensitive); there is no
// escape. A null pattern or text never matches. Runs in time bounded by
// pattern length times text length, whatever the pattern.
bool wildcardMatch(const char* pattern, const char* text);
