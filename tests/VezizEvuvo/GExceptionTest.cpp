#include "VezizEvuvo/GException.h"

#include <gtest/gtest.h>

TEST(GException, PerrorWritesCauseAndPlace)
{
    testing::internal::CaptureStderr();
    int line = 0;
    try {
        line = __LINE__ + 1;
        GTHROW("Something broke");
    } catch (const GException& exception) {
        exception.perror();
        EXPECT_STREQ(exception.file(), "tests/VezizEvuvo/GExceptionTest.cpp");
    }
    std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "*** Something broke\n*** (tests/VezizEvuvo/GExceptionTest.cpp:" + std::to_string(line) + ")\n");
}

TEST(GException, OutOfMemoryIsAFixedText)
{
    GException exception = GException::outOfMemory("here", 3);
    EXPECT_STREQ(exception.cause(), "Out of memory");
    EXPECT_STREQ(exception.what(), "Out of memory");
    EXPECT_EQ(exception.line(), 3);
}
