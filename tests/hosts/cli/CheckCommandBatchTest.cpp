// pellucin check of a batch of pages.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

// Adds nothing to CommandTest, so these tests share its fixture (web, directory, shop, pellucin)
// under a suite name of their own.
class CheckCommandBatchTest : public CommandTest { };

// Twelve served pages and one URL nobody serves go through four jobs; the JSON lines must follow
// the list's order whatever order the jobs finish in.
TEST_F(CheckCommandBatchTest, ABatchOfPagesComesOutInInputOrder)
{
    // Newline-separated URLs, the form --from reads.
    std::string list;
    for (int i = 0; i < 12; ++i) {
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        // Each page embeds one image from its own site, and the loop below expects each of them to
        // be judged matched.
        web.serve(page, "<html><body><img src=\"/i" + std::to_string(i) + ".png\"></body></html>");
        list += page + "\n";
    }
    // No page is served at this URL; the expected line below shows it fails with HTTP status 404
    // and takes the last place, as it did in the list.
    list += web.site("news.example") + "/unreachable-page\n";
    writeWholeFile(directory.file("urls.txt"), list);
    CommandRun run = pellucin("check --from " + quoted(directory.file("urls.txt")) + " --jobs 4 --json");
    // One failed URL makes the whole batch exit 1 even though the other twelve were checked.
    EXPECT_EQ(run.status, 1) << "one URL could not be checked: " << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        // Only the line's start is compared, so fields after verdict may change without breaking
        // the order check.
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + page + "\",\"location\":\"" + page + "\",\"verdict\":\"matched\"")) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "{\"url\":\"" + web.site("news.example") + "/unreachable-page\",\"error\":\"cannot load " + web.site("news.example")
            + "/unreachable-page: HTTP status 404\"}");
    // The summary comes after all thirteen URL lines, in the same output, so a reader of the lines
    // meets it last.
    ASSERT_TRUE(std::getline(lines, line)) << "after every line";
    EXPECT_EQ(line, "pellucin: 1 of 13 URLs could not be checked; their lines say why");
    // With no failure the status is 0; this run also reuses the data directory, so it adds to the
    // request count checked next.
    EXPECT_EQ(pellucin("check " + shop + "/page0.html " + shop + "/page1.html").status, 0) << "every URL was checked";
    // Windows that start together may each fetch it once; after that the
    // shared cache answers.
    EXPECT_LE(web.requests(shop + "/w3c/p3p.xml"), 4) << "the windows share one policy cache";
}

// Far more jobs than pages check each page once.
TEST_F(CheckCommandBatchTest, AThousandJobsCheckAFewPagesOnce)
{
    // Three pages against 1024 jobs: most jobs find no work, and none may take a page another
    // already has.
    std::string list;
    for (int i = 0; i < 3; ++i) {
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        web.serve(page, "<html><body>page</body></html>");
        list += page + "\n";
    }
    writeWholeFile(directory.file("urls.txt"), list);
    CommandRun run = pellucin("check --from " + quoted(directory.file("urls.txt")) + " --json --jobs 1024");
    EXPECT_EQ(run.status, 0) << run.output;
    // Exactly three lines: one per page, no page twice, and no summary line, which the first test
    // shows only when a URL failed.
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 3) << run.output;
}

// A batch ended by SIGTERM while a site keeps it waiting keeps what it
// learnt from the pages before: the cookie history and the cache index.
TEST_F(CheckCommandBatchTest, AnInterruptedBatchKeepsWhatItLearnt)
{
    // The cookie page comes first in the list, so what the run learns from it is what the
    // interrupted batch must have saved.
    std::string page = web.serveCookieSites();
    std::string slow = web.site("slow.example");
    // This handler stops at web.hold(), so the batch's second URL stays unanswered until the child
    // is killed.
    web.serve(slow + "/", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    writeWholeFile(directory.file("list"), page + "\n" + slow + "/\n");
    const std::string out = directory.file("out.jsonl");
    // exec makes pellucin replace the shell, so SIGTERM sent to the child's pid reaches pellucin
    // and the exit status is its own. --jobs 1 reaches the slow site only after the cookie page is
    // done, and --resume writes each finished line to out.jsonl. stderr goes to a file because
    // this child's output is not captured.
    std::string command = "XDG_CONFIG_HOME=" + quoted(directory.file("config")) + " exec " PELLUCIN_PROGRAM " check --from "
        + quoted(directory.file("list")) + " --jobs 1 --json --resume " + quoted(out) + " --data-dir " + quoted(directory.file("data"))
        + " 2>" + quoted(directory.file("stderr"));
    for (const std::string& entry : web.resolveEntries())
        command += " --resolve " + entry;
    // The child runs the command through sh; if execl returns, _exit(127) ends it at once, so the
    // child never goes back into the test.
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Polls every 100 ms for up to 600 rounds, about 60 s, until the slow site has its request.
    for (int waited = 0; waited < 600 && web.requests(slow + "/") == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(web.requests(slow + "/"), 1) << "the batch reached the slow site";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // 128 + SIGTERM is the shell's code for death by that signal; WIFEXITED means pellucin caught
    // the signal and exited by itself, which gave it the chance to save.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status << readWholeFile(directory.file("stderr"));
    EXPECT_NE(readWholeFile(directory.file("stderr")).find("pellucin: stopped by SIGTERM after 1 of 2 URLs\n"), std::string::npos)
        << readWholeFile(directory.file("stderr"));
    std::string lines = readWholeFile(out);
    // One line in the resume file, the cookie page's; the slow site never finished.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    std::string history = readWholeFile(directory.file("data/CookieHistory.xml"));
    EXPECT_NE(history.find("<OTHERSITE NAME=\"ads.example\" />"), std::string::npos) << history;
    // cacheIndexEntries maps each indexed URL to its file name, so the ads.example policy it
    // fetched for the cookie page must be a key.
    std::map<std::string, std::string> entries = cacheIndexEntries(directory.file("data/cache/cacheindex.xml"));
    EXPECT_EQ(entries.count(web.site("ads.example") + "/w3c/policy.xml"), 1u) << entries.size();
}

// Four processes share one cache: three batches of overlapping pages, and
// clears in between. Every page is judged by its own site's policy, every
// index entry names a file holding its own URL's document, a round after the
// clears loses no entry, and one save later no orphan file is left.
TEST_F(CheckCommandBatchTest, BatchesAndClearsShareOneCache)
{
    // Each body ends in an HTML comment naming its URL, so no two documents are equal and a file
    // that holds another URL's document shows up.
    std::map<std::string, std::string> documents; // every document each names its own URL
    std::vector<std::string> pages;
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    // Four sites, each with two policy files that cover two pages apiece: 16 pages and 12
    // documents, two policies and one reference file per site.
    for (const char* name : { "shop.example", "www.shop.example", "news.example", "ads.example" }) {
        std::string site = web.site(name);
        std::string references = "<META><POLICY-REFERENCES>";
        for (int k = 0; k < 2; ++k) {
            std::string file = "/w3c/policy" + std::to_string(k) + ".xml";
            // Policy k covers the pages under /dk/, so a page judged by the wrong policy file of
            // its site would not match.
            references += "<POLICY-REF about=\"" + file + "#shop\"><INCLUDE>/d" + std::to_string(k) + "/*</INCLUDE></POLICY-REF>";
            documents[site + file] = policy + "<!-- " + site + file + " -->";
            for (int j = 0; j < 2; ++j) {
                pages.push_back(site + "/d" + std::to_string(k) + "/" + std::to_string(j) + ".html");
                web.serve(pages.back(), "<html><body></body></html>");
            }
        }
        documents[site + "/w3c/p3p.xml"] = references + "</POLICY-REFERENCES></META><!-- " + site + "/w3c/p3p.xml -->";
    }
    for (const auto& [url, body] : documents)
        web.serve(url, body);
    for (int batch = 0; batch < 3; ++batch) {
        std::string list;
        // Batch b takes the eight pages that start at 4b, wrapping at 16: pages 0–7, 4–11 and
        // 8–15. Each half of a batch is shared with another batch, so two processes fetch the same
        // sites at once.
        for (size_t i = 0; i < 8; ++i)
            list += pages[(static_cast<size_t>(batch) * 4 + i) % pages.size()] + "\n";
        writeWholeFile(directory.file("batch" + std::to_string(batch)), list);
    }
    std::string cache = directory.file("data/cache");
    // Each batch runs in a thread of its own as a separate pellucin process; with clearing, a
    // fourth thread runs cache clear at about 200 ms and again at about 400 ms while the batches
    // work.
    auto runBatches = [&](bool clearing) {
        std::vector<std::thread> processes;
        for (int batch = 0; batch < 3; ++batch) {
            processes.emplace_back([&, batch] {
                CommandRun run = pellucin("check --from " + quoted(directory.file("batch" + std::to_string(batch))) + " --jobs 3 --json");
                EXPECT_EQ(run.status, 0) << run.output;
                std::istringstream lines(run.output);
                int matched = 0;
                for (std::string line; std::getline(lines, line);)
                    matched += line.find("\"verdict\":\"matched\"") != std::string::npos;
                // All eight pages must match even when a clear removes entries in the middle of a
                // batch.
                EXPECT_EQ(matched, 8) << run.output;
            });
        }
        if (clearing) {
            processes.emplace_back([&] {
                for (int i = 0; i < 2; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    CommandRun run = pellucin("cache clear");
                    EXPECT_EQ(run.status, 0) << run.output;
                }
            });
        }
        for (std::thread& process : processes)
            process.join();
    };
    // Every index entry must be one of the served URLs, and the file it names must hold that URL's
    // document byte for byte; the entries are returned for the counts below.
    auto expectOwnDocuments = [&] {
        std::map<std::string, std::string> entries = cacheIndexEntries(cache + "/cacheindex.xml");
        for (const auto& [url, fileName] : entries) {
            EXPECT_TRUE(documents.count(url)) << url;
            EXPECT_TRUE(readWholeFile(cache + "/" + fileName) == documents[url]) << url << " in " << fileName << " is another document";
        }
        return entries;
    };

    runBatches(true);
    expectOwnDocuments();
    // The second round starts from no cache, so after it every one of the 12 documents must have
    // an entry.
    std::filesystem::remove_all(cache);
    runBatches(false);
    EXPECT_EQ(expectOwnDocuments().size(), documents.size()) << "every document some run fetched is still there";

    // Whatever is not named now is an orphan: once old, the next save
    // deletes it.
    for (const auto& file : std::filesystem::directory_iterator(cache))
        std::filesystem::last_write_time(file.path(), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(11));
    // The files were dated 11 minutes back, so this lookup is the save that must delete every file
    // the index does not name.
    EXPECT_EQ(pellucin("lookup " + pages[0]).status, 0);
    std::map<std::string, std::string> entries = expectOwnDocuments();
    EXPECT_EQ(entries.size(), documents.size());
    std::set<std::string> named;
    for (const auto& [url, fileName] : entries)
        named.insert(fileName);
    for (const auto& file : std::filesystem::directory_iterator(cache)) {
        std::string name = file.path().filename();
        // Only files whose names start with temp are judged; any other file in the cache directory
        // is left alone.
        EXPECT_TRUE(!name.starts_with("temp") || named.count(name)) << name << " is an orphan";
    }
}
