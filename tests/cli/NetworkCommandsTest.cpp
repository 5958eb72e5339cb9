// The commands that fetch, run as a person runs them, against the test web.
#include "tests/TestSupport.h"
#include "tests/TestWeb.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace {

struct CommandRun {
    int status;
    std::string output;
};

const char kReferenceFile[] = "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                              "</POLICY-REF></POLICY-REFERENCES></META>";

std::string quoted(const std::string& word)
{
    std::string result = "'";
    for (char c : word)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}

class NetworkCommandsTest : public testing::Test {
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

    CommandRun pellucin(const std::string& words)
    {
        std::string command = "XDG_CONFIG_HOME=" + quoted(directory.file("config")) + " " PELLUCIN_PROGRAM " " + words
            + " --data-dir " + quoted(directory.file("data"));
        for (const std::string& entry : web.resolveEntries())
            command += " --resolve " + entry;
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        std::string output;
        char buffer[4096];
        while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        int status = pclose(pipe);
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
    }

    TemporaryDirectory directory;
    TestWeb web;
    std::string shop;
};

TEST_F(NetworkCommandsTest, LookupNamesThePolicyAndItsReferenceFile)
{
    CommandRun run = pellucin("lookup " + shop + "/cart?id=1 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart?id=1\",\"method\":\"GET\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"reference\":\"" + shop + "/w3c/p3p.xml\"}\n");
    run = pellucin("lookup " + web.site("news.example") + "/ --json");
    EXPECT_EQ(run.status, 0) << "a site without a reference file has no policy";
    EXPECT_NE(run.output.find("\"policy\":\"\",\"reference\":\"\""), std::string::npos) << run.output;
    run = pellucin("lookup http://127.0.0.1:1/");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pellucin: cannot fetch http://127.0.0.1:1/w3c/p3p.xml: "), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, EvaluateFetchesOnceThroughTheCache)
{
    for (int i = 0; i < 2; ++i) {
        CommandRun run = pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
    }
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1) << "the second run reads the cache";
    CommandRun list = pellucin("cache list");
    EXPECT_NE(list.output.find(shop + "/w3c/policy.xml  "), std::string::npos) << list.output;
    pellucin("cache clear");
    EXPECT_EQ(pellucin("cache list").output, "");
    pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 2);
}

TEST_F(NetworkCommandsTest, LookupAndEvaluateOverHttps)
{
    std::string secure = web.site(TestWeb::kSecureSite);
    web.serve(secure + "/w3c/p3p.xml", kReferenceFile);
    web.serve(secure + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    CommandRun run = pellucin("lookup " + secure + "/basket");
    EXPECT_NE(run.output.find("Policy: " + secure + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    run = pellucin("evaluate " + secure + "/w3c/policy.xml#shop");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, FailedFetchesSaySo)
{
    CommandRun run = pellucin("evaluate " + shop + "/missing.xml --json");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("{\"error\":\"cannot fetch " + shop + "/missing.xml: HTTP status 404\"}"), std::string::npos) << run.output;
    run = pellucin("evaluate " + shop + "/missing.xml");
    EXPECT_NE(run.output.find("it was unavailable at the last try"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/missing.xml"), 1);
}

// A policy from the web names a local file as its schema: nothing local is
// read.
TEST_F(NetworkCommandsTest, AWebPolicyNeverReadsALocalFile)
{
    std::string secret = directory.file("schema.xml");
    writeWholeFile(secret, "<DATASCHEMA><DATA-DEF name=\"x\"><CATEGORIES><online/></CATEGORIES></DATA-DEF></DATASCHEMA>");
    web.serve(shop + "/local.xml",
        "<POLICY name=\"p\"><ENTITY><DATA-GROUP><DATA ref=\"#business.name\">E</DATA></DATA-GROUP></ENTITY><ACCESS><nonident/></ACCESS>"
        "<STATEMENT><PURPOSE><current/></PURPOSE><RECIPIENT><ours/></RECIPIENT><RETENTION><no-retention/></RETENTION>"
        "<DATA-GROUP base=\"file://localhost" + secret + "\"><DATA ref=\"#x\"/></DATA-GROUP></STATEMENT></POLICY>");
    CommandRun run = pellucin("evaluate " + shop + "/local.xml");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Can not download the the policy url : file://localhost" + secret), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, CheckAPageWithItsFramesAndImages)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/index.html", "<html><body><img src=\"/img/a.png\"><iframe src=\"" + ads + "/frame.html\"></iframe></body></html>");
    web.serve(ads + "/frame.html", "<html><body><img src=\"/banner.gif\"></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/index.html\",\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\","),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0,\"mismatches\":[],\"sound\":232"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + ads + "/banner.gif\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/img/a.png\",\"type\":\"Image\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0}"),
        std::string::npos) << run.output;

    run = pellucin("check " + shop + "/index.html");
    EXPECT_NE(run.output.find("Indicator: NoPolicy\nIndicator: Checking\nIndicator: EmbeddedMismatch\nVerdict: embedded-mismatch\n"), std::string::npos) << run.output;
}

// A frame that loads itself and a page of many images still end in a
// verdict, within the frame and item bounds.
TEST_F(NetworkCommandsTest, HostilePagesAreBounded)
{
    web.serve(shop + "/self.html", "<html><body><iframe src=\"/self.html\"></iframe><iframe src=\"/self.html\"></iframe></body></html>");
    std::string images = "<html><body>";
    for (int i = 0; i < 20000; ++i)
        images += "<img src=\"/i" + std::to_string(i) + ".png\">";
    web.serve(shop + "/images.html", images + "</body></html>");
    CommandRun run = pellucin("check " + shop + "/self.html --json");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
    EXPECT_LE(web.requests(shop + "/self.html"), 65) << "frames are bounded";
    run = pellucin("check " + shop + "/images.html --json");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << run.output.substr(0, 500);
}

TEST_F(NetworkCommandsTest, SubmitWarnsBeforeAFormGoesToAMismatchingSite)
{
    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/*</INCLUDE>"
                                    "<METHOD>POST</METHOD></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/tracker-mismatch.xml")));

    CommandRun run = pellucin("submit " + shop + "/order --json");
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/order\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"result\":0,\"warned\":false,\"cancelled\":false,\"mismatches\":[]}\n");

    run = pellucin("submit " + ads + "/signup --no --json");
    EXPECT_NE(run.output.find("Warning: The privacy policy of this form does not match your preferences."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true,\"mismatches\":[\""), std::string::npos) << run.output;

    run = pellucin("submit " + web.site("news.example") + "/form --yes --this-site");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Submission: sent after the warning"), std::string::npos) << run.output;
    run = pellucin("submit " + web.site("news.example") + "/other --json");
    EXPECT_NE(run.output.find("\"warned\":false"), std::string::npos) << "the site is now a no-prompt site: " << run.output;
}

TEST_F(NetworkCommandsTest, TheDemoWeb)
{
    CommandRun run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* row : { "www.shop.example           matched            Matched",
             "www.news.example           embedded-mismatch  EmbeddedMismatch",
             "ads.example                unmatched          UnMatched",
             "www.staging.example        unknown            NoPolicy",
             "www.plain.example          unknown            NoPolicy",
             "www.header.example         matched            Matched",
             "www.link.example           matched            Matched",
             "A form sent to ads.example: warned (The privacy policy of this form does not match your preferences.) and cancelled" })
        EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    EXPECT_TRUE(std::filesystem::exists(directory.file("demo/summaries/www.shop.example.html")));
}

TEST_F(NetworkCommandsTest, ABatchOfPagesComesOutInInputOrder)
{
    std::string list;
    for (int i = 0; i < 12; ++i) {
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        web.serve(page, "<html><body><img src=\"/i" + std::to_string(i) + ".png\"></body></html>");
        list += page + "\n";
    }
    list += web.site("news.example") + "/unreachable-page\n";
    writeWholeFile(directory.file("urls.txt"), list);
    CommandRun run = pellucin("check --from " + quoted(directory.file("urls.txt")) + " --jobs 4 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + shop + "/page" + std::to_string(i) + ".html\",\"verdict\":\"matched\"")) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "{\"url\":\"" + web.site("news.example") + "/unreachable-page\",\"error\":\"cannot load " + web.site("news.example")
            + "/unreachable-page: HTTP status 404\"}");
    // Windows that start together may each fetch it once; after that the
    // shared cache answers.
    EXPECT_LE(web.requests(shop + "/w3c/p3p.xml"), 4) << "the windows share one policy cache";
}

TEST_F(NetworkCommandsTest, ValidateShowsEveryStepAndEachPolicysMessage)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/pixel.gif\"></body></html>");
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/broken.xml#b\"><INCLUDE>/*</INCLUDE>"
                                    "</POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/broken.xml", "<POLICY name=\"b\"><ENTITY/></POLICY>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& text : { "  " + shop + "/w3c/p3p.xml\n      HTTP status 200",
             "Page policy: " + shop + "/w3c/policy.xml#shop, found through the well-known location",
             "          include " + shop + "/*",
             "  " + shop + "/w3c/policy.xml#shop\n      valid; matches the preferences",
             "  " + ads + "/w3c/broken.xml#b\n      Policy missing required fields",
             std::string("Verdict: embedded-mismatch") })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    run = pellucin("validate " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"discoveredBy\":\"well-known location\""), std::string::npos) << run.output;
    EXPECT_EQ(pellucin("cache list").output, "") << "validation keeps nothing in the cache";
}

TEST_F(NetworkCommandsTest, CheckAndSubmitWithARuleSetOfTheirOwn)
{
    writeWholeFile(directory.file("strict.xml"),
        "<appel:RULESET xmlns:appel=\"http://www.w3.org/2001/02/APPELv1\" xmlns:p3p=\"http://www.w3.org/2000/12/P3Pv1\">"
        "<appel:RULE behavior=\"block\" description=\"every policy\"><p3p:POLICY/></appel:RULE></appel:RULESET>");
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"verdict\":\"unmatched\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"mismatches\":[\"every policy\"]"), std::string::npos) << run.output;
    run = pellucin("submit " + shop + "/order --no --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;
    run = pellucin("check " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << "for that run only: " << run.output;

    writeWholeFile(directory.file("policy.xml"), "<POLICY/>");
    run = pellucin("check " + shop + "/index.html --prefs " + quoted(directory.file("policy.xml")));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find(directory.file("policy.xml") + " is not an APPEL rule set"), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, TheIndicatorsMenuAndCommands)
{
    std::string bare = web.site("news.example");
    web.serve(bare + "/", "<html><body>no policy</body></html>");
    web.serve(shop + "/", "<html><body>a shop</body></html>");
    CommandRun run = pellucin("check " + bare + "/ --menu");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("    Policy &Summary...  (greyed)\n    Full &Policy...  (greyed)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Return Pellucin to Title Bar  (greyed)\n  &Disable Pellucin\n"), std::string::npos) << run.output;

    run = pellucin("check " + bare + "/ --command 'Full Policy'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pellucin: 'Full Policy' is greyed in the indicator's menu now\n"), std::string::npos) << run.output;
    EXPECT_EQ(pellucin("check " + bare + "/ --command 'Fly Away'").status, 2);
    // A command that could not do its work fails in one line.
    run = pellucin("check " + shop + "/ --command 'Clear Cache' --command 'View P3P Source'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("pellucin: File Download problem" + shop + "/w3c/policy.xml#shop: File Could not be downloaded\n"), std::string::npos)
        << run.output;

    run = pellucin("check " + shop + "/ --command 'Policy Summary' --command 'Disable Pellucin'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Command: Disable Pellucin\nIndicator: Disabled\n"), std::string::npos) << run.output;
    size_t at = run.output.find("Policy summary: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    std::string summary = run.output.substr(at + 16, run.output.find('\n', at) - at - 16);
    EXPECT_NE(readWholeFile(summary).find("Example Shop"), std::string::npos);
    std::filesystem::remove(summary);

    run = pellucin("check " + shop + "/ --menu");
    EXPECT_NE(run.output.find("Indicator: Disabled\n"), std::string::npos) << "disabling was stored: " << run.output;
    EXPECT_NE(run.output.find("  &Enable Pellucin\n"), std::string::npos) << run.output;
    run = pellucin("check " + shop + "/ --command 'Enable Pellucin'");
    EXPECT_NE(run.output.find("Command: Enable Pellucin\nIndicator: NoPolicy\nIndicator: Checking\nIndicator: Matched\n"), std::string::npos)
        << run.output;
}

// Four processes share one cache: three batches of overlapping pages, and
// clears in between. Every page is judged by its own site's policy, every
// index entry names a file holding its own URL's document, a round after the
// clears loses no entry, and one save later no orphan file is left.
TEST_F(NetworkCommandsTest, BatchesAndClearsShareOneCache)
{
    std::map<std::string, std::string> documents; // every document each names its own URL
    std::vector<std::string> pages;
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    for (const char* name : { "shop.example", "www.shop.example", "news.example", "ads.example" }) {
        std::string site = web.site(name);
        std::string references = "<META><POLICY-REFERENCES>";
        for (int k = 0; k < 2; ++k) {
            std::string file = "/w3c/policy" + std::to_string(k) + ".xml";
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
        for (size_t i = 0; i < 8; ++i)
            list += pages[(static_cast<size_t>(batch) * 4 + i) % pages.size()] + "\n";
        writeWholeFile(directory.file("batch" + std::to_string(batch)), list);
    }
    std::string cache = directory.file("data/cache");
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
    std::filesystem::remove_all(cache);
    runBatches(false);
    EXPECT_EQ(expectOwnDocuments().size(), documents.size()) << "every document some run fetched is still there";

    // Whatever is not named now is an orphan: once old, the next save
    // deletes it.
    for (const auto& file : std::filesystem::directory_iterator(cache))
        std::filesystem::last_write_time(file.path(), std::filesystem::file_time_type::clock::now() - std::chrono::minutes(11));
    EXPECT_EQ(pellucin("lookup " + pages[0]).status, 0);
    std::map<std::string, std::string> entries = expectOwnDocuments();
    EXPECT_EQ(entries.size(), documents.size());
    std::set<std::string> named;
    for (const auto& [url, fileName] : entries)
        named.insert(fileName);
    for (const auto& file : std::filesystem::directory_iterator(cache)) {
        std::string name = file.path().filename();
        EXPECT_TRUE(!name.starts_with("temp") || named.count(name)) << name << " is an orphan";
    }
}

// A header naming a file with bytes XML cannot carry leaves an index that
// every later command reads, with that URL percent-encoded.
TEST_F(NetworkCommandsTest, UnusualBytesInAUrlKeepTheIndexReadable)
{
    web.serve(shop + "/w3c/p3p.xml", kReferenceFile, 200, "policyref=\"/w3c/\xff\xfe\x1brefs.xml\"");
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    CommandRun run = pellucin("lookup " + shop + "/cart");
    EXPECT_EQ(run.status, 0) << run.output;
    for (int i = 0; i < 2; ++i) {
        run = pellucin("cache list");
        EXPECT_EQ(run.status, 0) << run.output;
        for (const std::string& url : { shop + "/w3c/p3p.xml  ", shop + "/w3c/policy.xml  ", shop + "/w3c/%FF%FE%1Brefs.xml  " })
            EXPECT_NE(run.output.find(url), std::string::npos) << url << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    run = pellucin("lookup " + shop + "/cart");
    EXPECT_NE(run.output.find("Policy: " + shop + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), 1) << "later runs read the cache";
}

// A damaged index is kept aside with a warning, not emptied by the next
// command.
TEST_F(NetworkCommandsTest, ADamagedIndexIsKeptAsideWithAWarning)
{
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    std::string index = directory.file("data/cache/cacheindex.xml");
    std::string damaged = readWholeFile(index) + "\x1b";
    writeWholeFile(index, damaged);
    CommandRun run = pellucin("cache list");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "pellucin: warning: the policy cache index " + index + " was damaged; it is kept as " + index
            + ".damaged and the cache starts over\n");
    EXPECT_EQ(readWholeFile(index + ".damaged"), damaged);
}

// A cache that cannot be written: clear says why and exits 1, the entries
// stay listed; a download that cannot be kept serves its run and says so.
TEST_F(NetworkCommandsTest, AReadOnlyCacheSaysWhatItCouldNotDo)
{
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    std::string cache = directory.file("data/cache");
    WriteProtected readOnly(cache);
    if (!readOnly.holds())
        GTEST_SKIP() << "this file system cannot protect " << cache;
    CommandRun run = pellucin("cache clear");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.output.starts_with("pellucin: cannot clear the policy cache " + cache + ": cannot remove " + cache + "/")) << run.output;
    EXPECT_EQ(run.output.find("empty"), std::string::npos) << run.output;
    run = pellucin("cache list");
    EXPECT_NE(run.output.find(shop + "/w3c/policy.xml  "), std::string::npos) << run.output;

    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml", kReferenceFile);
    run = pellucin("lookup " + ads + "/page");
    EXPECT_NE(run.output.find("Policy: " + ads + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pellucin: warning: cannot keep " + ads + "/w3c/p3p.xml in the policy cache: cannot write " + cache + "/temp"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; it is used for this run only\n"), std::string::npos) << run.output;
}
