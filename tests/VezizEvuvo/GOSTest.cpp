#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

TEST(GOS, DirectoryOf)
{
    struct Case {
        const char* path;
        const char* directory;
    } cases[] = {
        { "/a/b/c.xml", "/a/b" }, { "/a/b/", "/a" }, { "a\\b\\c", "a\\b" }, { "file", "" }, { "/a//b", "/a/" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GOS::directoryOf(c.path), GString(c.directory)) << c.path;
}

TEST(GOS, FullPath)
{
    char directory[4096];
    ASSERT_TRUE(getcwd(directory, sizeof directory));
    EXPECT_EQ(GOS::fullPath("/a/./b/../c//d"), GString("/a/c/d"));
    EXPECT_EQ(GOS::fullPath("x.xml"), GString(std::string(directory) + "/x.xml"));
    EXPECT_EQ(GOS::fullPath("/.."), GString("/"));
    try {
        GOS::fullPath(GString(std::string(5000, 'n')));
        FAIL();
    } catch (const GException& exception) {
        EXPECT_STREQ(exception.cause(), "filename length exceeds system limits");
    }
}

TEST(GOS, FilesAndTrees)
{
    TemporaryDirectory temporary;
    std::string tree = temporary.file("tree");
    std::filesystem::create_directories(tree + "/x/y");
    writeWholeFile(tree + "/x/y/file", "data");
    writeWholeFile(tree + "/top", "data");
    std::filesystem::create_directory_symlink(temporary.path(), tree + "/x/link");

    EXPECT_TRUE(GOS::fileExists(GString(tree + "/top")));
    EXPECT_FALSE(GOS::fileExists(GString(tree)));
    EXPECT_TRUE(GOS::directoryExists(GString(tree)));
    EXPECT_FALSE(GOS::directoryExists(GString(tree + "/top")));
    EXPECT_FALSE(GOS::fileExists(GString()));

    EXPECT_TRUE(GOS::deleteTree(GString(tree)));
    EXPECT_FALSE(std::filesystem::exists(tree));
    EXPECT_TRUE(std::filesystem::exists(temporary.path())) << "a link inside the tree is not followed";
}

TEST(GOS, ErrorMessage)
{
    EXPECT_EQ(GOS::errorMessage(ENOENT), GString("No such file or directory (errno = 2)"));
}
