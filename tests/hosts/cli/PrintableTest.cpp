/*
 * Checks printable(), which trims whitespace around the text and shows control characters, invalid
 * bytes and the bidirectional embedding, override and isolate characters as backslash escapes,
 * while other UTF-8 passes through unchanged.
 */
#include "hosts/cli/Printable.h"

#include <gtest/gtest.h>

TEST(Printable, ControlsAreShownAsEscapes)
{
    // Each case pairs an input with the exact output; the first shows that leading spaces and the
    // final newline are trimmed, not escaped.
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        { "  plain text \n", "plain text" },
        { "a\x1b[31mb", "a\\x1b[31mb" },
        { "one\ntwo\tthree", "one\\ntwo\\tthree" },
        { "\xc2\x85next", "\\u0085next" },
        { "bad \xff byte", "bad \\xff byte" },
        { "caf\xc3\xa9 \xe2\x80\x94 \xe2\x80\xa9", "caf\xc3\xa9 \xe2\x80\x94 \xe2\x80\xa9" },
        // Embeddings, overrides and isolates turn round what follows them.
        { "\xe2\x80\xaa" "a\xe2\x80\xab" "b\xe2\x80\xac" "c\xe2\x80\xad" "d\xe2\x80\xae" "e",
            "\\u202aa\\u202bb\\u202cc\\u202dd\\u202ee" },
        { "\xe2\x81\xa6" "a\xe2\x81\xa7" "b\xe2\x81\xa8" "c\xe2\x81\xa9", "\\u2066a\\u2067b\\u2068c\\u2069" },
        { "\xe2\x80\xa9\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x81\xa5\xe2\x81\xaa" },
    };
    // The raw input is streamed on failure, so a failing escape case may itself affect the
    // terminal showing the test log.
    for (const Case& c : cases)
        EXPECT_EQ(printable(std::string_view(c.text)), c.shown) << c.text;
}
