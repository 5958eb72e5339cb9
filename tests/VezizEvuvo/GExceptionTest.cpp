#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "VezizEvuvo/XmlNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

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

TEST(GException, KindTellsWhatWentWrongWithoutReadingTheText)
{
    auto raised = [](const std::function<void()>& action) {
        try {
            action();
        } catch (const GException& exception) {
            return std::pair(exception.kind(), std::string(exception.cause()));
        }
        return std::pair(GException::Kind::Other, std::string("(no exception)"));
    };
    auto parse = raised([] { XmlNode::parse("<a>", 3); });
    EXPECT_EQ(parse.first, GException::Kind::Parse);
    EXPECT_EQ(parse.second, "XML parse error");
    auto io = raised([] { GOS::readFile("/nonexistent/p3p.xml", 100); });
    EXPECT_EQ(io.first, GException::Kind::IO);
    EXPECT_EQ(io.second.rfind("cannot ", 0), 0u) << io.second;
    auto plain = raised([] { GTHROW("Something broke"); });
    EXPECT_EQ(plain.first, GException::Kind::Other);
    EXPECT_EQ(GException::outOfMemory("here", 3).kind(), GException::Kind::Other);
}
