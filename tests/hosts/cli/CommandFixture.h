/*
 * Runs the pellucin program as a shell command against the local test web, and provides small
 * helpers for building pages and shell words. SetUp serves the shop site's reference file and its
 * policy before any test body runs, so every test starts with a site whose every path is covered
 * by /w3c/policy.xml#shop. pellucin() points the configuration, temporary and data directories
 * into the test's TemporaryDirectory and appends the test web's --resolve entries. As a result,
 * runs within one test share a cache, while separate tests never do.
 */
#pragma once

// The commands run as a person runs them, against the test web.
#include "tests/TestSupport.h"
#include "tests/TestWeb.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>

// status is the exit code, or -1 when the process did not exit normally. output holds standard
// output, and also standard error unless that was sent to a file.
struct CommandRun {
    int status;
    std::string output;
};

inline constexpr char kReferenceFile[] = "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                                         "</POLICY-REF></POLICY-REFERENCES></META>";

// Wraps a word in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'.
inline std::string quoted(const std::string& word)
{
    std::string result = "'";
    for (char c : word)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// The handler captures the body by value, so it stays valid after the caller's string is gone.
inline void serveHtml(TestWeb& web, const std::string& url, const std::string& html)
{
    web.serve(url, [html](const httplib::Request&, httplib::Response& response) { response.set_content(html, "text/html"); });
}

// Concatenates piece(0) through piece(count - 1); a count of zero or less gives an empty string.
inline std::string repeated(int count, const std::function<std::string(int)>& piece)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece(i);
    return text;
}

// The program with a data directory of its own, and the test web's shop
// with its reference file and policy.
class CommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream stream(sourcePath("examples/shop-medium.xml"));
        std::stringstream policy;
        policy << stream.rdbuf();
        shop = web.site("shop.example");
        web.serve(shop + "/w3c/p3p.xml", kReferenceFile);
        web.serve(shop + "/w3c/policy.xml", policy.str());
    }

    // Standard error goes with the output, or into `errors` when given.
    CommandRun pellucin(const std::string& words, std::string* errors = nullptr)
    {
        // TMPDIR points here, so the directory must exist before the program starts.
        std::filesystem::create_directories(directory.file("tmp"));
        std::string command = "XDG_CONFIG_HOME=" + quoted(directory.file("config")) + " TMPDIR=" + quoted(directory.file("tmp"))
            + " " PELLUCIN_PROGRAM " " + words + " --data-dir " + quoted(directory.file("data"));
        for (const std::string& entry : web.resolveEntries())
            command += " --resolve " + entry;
        // With errors given, standard error goes to a file that is read only after pclose, when
        // the process has finished writing it.
        command += errors ? " 2>" + quoted(directory.file("stderr")) : " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        int status = pclose(pipe);
        if (errors)
            *errors = readWholeFile(directory.file("stderr"));
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
    }

    TemporaryDirectory directory;
    TestWeb web;
    std::string shop;
};
