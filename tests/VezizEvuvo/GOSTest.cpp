#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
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

TEST(GOS, ReadFileTakesRegularFilesAndRefusesTheRest)
{
    TemporaryDirectory temporary;
    writeWholeFile(temporary.file("small"), "12345");
    mkfifo(temporary.file("fifo").c_str(), 0600);
    struct Case {
        std::string path;
        size_t maxSize;
        const char* failure; // empty: read
    } cases[] = {
        { temporary.file("small"), 5, "" },
        { temporary.file("small"), 4, ": larger than 4 bytes" },
        { temporary.file("missing"), 100, ": No such file or directory" },
        { temporary.file("fifo"), 100, ": not a regular file" },
        { temporary.path(), 100, ": Is a directory" },
    };
    for (const Case& c : cases) {
        std::string content, failure;
        bool read = GOS::readFile(GString(c.path), c.maxSize, content, &failure);
        EXPECT_EQ(read, !*c.failure) << c.path;
        if (read)
            EXPECT_EQ(content, "12345");
        else
            EXPECT_EQ(failure, "cannot read " + c.path + c.failure);
    }
}

TEST(GOS, ReplaceFileKeepsTheOldFileWhenTheDiskIsFull)
{
    TemporaryDirectory temporary;
    std::string path = temporary.file("settings");
    GOS::replaceFile(GString(path), "old");
    try {
        FileSizeLimit limit(4);
        GOS::replaceFile(GString(path), "much more than four bytes");
        FAIL() << "a short write was reported as success";
    } catch (const GException& exception) {
        EXPECT_EQ(std::string(exception.cause()), "cannot write " + path + ": File too large");
    }
    EXPECT_EQ(readWholeFile(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.path()), {}), 1) << "no temporary file is left";
    EXPECT_THROW(GOS::replaceFile(GString(temporary.file("missing/file")), "x"), GException);
}

TEST(GOS, WriteNewFileNeverTouchesAnExistingFileAndLeavesNoShortOne)
{
    TemporaryDirectory temporary;
    std::string path = temporary.file("temp1");
    EXPECT_TRUE(GOS::writeNewFile(GString(path), "document"));
    EXPECT_EQ(readWholeFile(path), "document");
    EXPECT_FALSE(GOS::writeNewFile(GString(path), "other")) << "a taken name";
    EXPECT_EQ(readWholeFile(path), "document");
    std::filesystem::create_symlink(path, temporary.file("link"));
    std::filesystem::create_symlink(temporary.file("nowhere"), temporary.file("dangling"));
    EXPECT_FALSE(GOS::writeNewFile(GString(temporary.file("link")), "x"));
    EXPECT_FALSE(GOS::writeNewFile(GString(temporary.file("dangling")), "x"));
    EXPECT_EQ(readWholeFile(path), "document");
    EXPECT_FALSE(std::filesystem::exists(temporary.file("nowhere"))) << "never created through a link";
    EXPECT_THROW(GOS::writeNewFile(GString(temporary.file("missing/temp3")), "x"), GException);

    FileSizeLimit limit(4);
    EXPECT_THROW(GOS::writeNewFile(GString(temporary.file("temp2")), "much more than four bytes"), GException);
    EXPECT_FALSE(std::filesystem::exists(temporary.file("temp2")));
}

TEST(GOS, SyncAndReadRegularFilesOnly)
{
    TemporaryDirectory temporary;
    std::string path = temporary.file("temp1");
    writeWholeFile(path, "document");
    std::filesystem::create_symlink(path, temporary.file("link"));
    mkfifo(temporary.file("fifo").c_str(), 0600);
    EXPECT_TRUE(GOS::syncFile(GString(path)));
    EXPECT_TRUE(GOS::syncDirectory(GString(temporary.path())));
    std::string content;
    EXPECT_TRUE(GOS::readRegularFile(GString(path), 100, content));
    EXPECT_EQ(content, "document");
    for (const char* name : { "link", "fifo", "missing", "." }) {
        EXPECT_FALSE(GOS::syncFile(GString(temporary.file(name)))) << name;
        EXPECT_FALSE(GOS::readRegularFile(GString(temporary.file(name)), 100, content)) << name;
    }
    EXPECT_FALSE(GOS::readRegularFile(GString(path), 4, content)) << "too large";
    EXPECT_FALSE(GOS::syncDirectory(GString(path)));
}

TEST(GOS, AFileLockIsHeldByOneHolderAtATime)
{
    TemporaryDirectory temporary;
    GString path(temporary.file("lock"));
    std::atomic<bool> taken { false };
    std::thread other;
    {
        GOS::FileLock lock(path);
        other = std::thread([&] {
            GOS::FileLock second(path);
            taken = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(taken) << "the second holder waits";
    }
    other.join();
    EXPECT_TRUE(taken);
    std::filesystem::create_symlink(path.data(), temporary.file("link"));
    EXPECT_THROW(GOS::FileLock(GString(temporary.file("link"))), GException) << "never through a link";
}

TEST(GOS, ReplaceFileRemovesTemporariesThatAKilledWriterLeft)
{
    TemporaryDirectory temporary;
    std::string path = temporary.file("rules.xml");
    for (const char* name : { "rules.xml.AbC123", "rules.xml.XyZ789", "rules.xml.fresh1", "other.xml.AbC123", "rules.xml.notours" })
        writeWholeFile(temporary.file(name), "partial");
    auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* name : { "rules.xml.AbC123", "rules.xml.XyZ789", "other.xml.AbC123", "rules.xml.notours" })
        std::filesystem::last_write_time(temporary.file(name), old);
    GOS::replaceFile(GString(path), "new");
    EXPECT_FALSE(std::filesystem::exists(temporary.file("rules.xml.AbC123")));
    EXPECT_FALSE(std::filesystem::exists(temporary.file("rules.xml.XyZ789")));
    EXPECT_TRUE(std::filesystem::exists(temporary.file("rules.xml.fresh1"))) << "a writer may still be at work";
    EXPECT_TRUE(std::filesystem::exists(temporary.file("other.xml.AbC123"))) << "another file's";
    EXPECT_TRUE(std::filesystem::exists(temporary.file("rules.xml.notours")));
}

TEST(GOS, WriteUserFileWritesThroughWhatTheUserNamed)
{
    TemporaryDirectory temporary;
    mode_t mask = umask(022);
    GOS::writeUserFile(GString(temporary.file("new.html")), "page");
    EXPECT_EQ(std::filesystem::status(temporary.file("new.html")).permissions(), std::filesystem::perms(0644));

    writeWholeFile(temporary.file("kept.html"), "old");
    chmod(temporary.file("kept.html").c_str(), 0640);
    GOS::writeUserFile(GString(temporary.file("kept.html")), "new");
    EXPECT_EQ(std::filesystem::status(temporary.file("kept.html")).permissions(), std::filesystem::perms(0640));
    umask(mask);

    std::filesystem::create_directory(temporary.file("pages"));
    writeWholeFile(temporary.file("pages/target.html"), "old");
    std::filesystem::create_symlink("pages/target.html", temporary.file("link.html"));
    std::filesystem::create_symlink("link.html", temporary.file("link-to-link.html"));
    GOS::writeUserFile(GString(temporary.file("link-to-link.html")), "through the links");
    EXPECT_TRUE(std::filesystem::is_symlink(temporary.file("link.html")));
    EXPECT_TRUE(std::filesystem::is_symlink(temporary.file("link-to-link.html")));
    EXPECT_EQ(readWholeFile(temporary.file("pages/target.html")), "through the links");

    std::string fifo = temporary.file("fifo");
    mkfifo(fifo.c_str(), 0600);
    std::string received;
    std::thread reader([&] { received = readWholeFile(fifo); });
    GOS::writeUserFile(GString(fifo), "into the pipe");
    reader.join();
    EXPECT_EQ(received, "into the pipe");
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);

    EXPECT_THROW(GOS::writeUserFile(GString(temporary.path()), "x"), GException) << "a directory";
}
