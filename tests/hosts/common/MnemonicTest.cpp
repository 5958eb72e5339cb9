/*
 * Checks mnemonic(), which turns an & marker into an underscore and doubles each literal
 * underscore so it is not read as a marker.
 */
#include "hosts/common/Mnemonic.h"

#include <gtest/gtest.h>

TEST(Mnemonic, MarksTheAccessKeyAndKeepsUnderscores)
{
    struct Case {
        const char* text;
        const char* label;
    } cases[] = {
        { "&More Info", "_More Info" },
        { "Policy &Summary...", "Policy _Summary..." },
        { "snake_case &file", "snake__case _file" },
        { "plain", "plain" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mnemonic(c.text), c.label) << c.text;
}
