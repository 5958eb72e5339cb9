// The commands that fetch, run as a person runs them, against the test web.
#include "tests/TestSupport.h"
#include "tests/TestWeb.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// The exit status of a run, or -1 when it did not exit normally, together with the text it
// printed.
struct CommandRun {
    int status;
    std::string output;
};

// A reference file with one POLICY-REF mapping every path of whichever site serves it to that
// site's /w3c/policy.xml#shop.
const char kReferenceFile[] = "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\"><INCLUDE>/*</INCLUDE>"
                              "</POLICY-REF></POLICY-REFERENCES></META>";

// Wraps a word in single quotes for sh. Each embedded quote becomes '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& word)
{
    std::string result = "'";
    for (char c : word)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}

// Every test gets a fresh temporary directory and test web. Each command run uses that directory
// for its config, temporary files and data, so runs within one test share a cache and a cookie
// history, and tests never share them.
class NetworkCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The medium shop policy is read here once and served as the shop's policy.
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
        // TMPDIR points at this directory, so it must exist before the program starts; one test
        // checks that it is left empty.
        std::filesystem::create_directories(directory.file("tmp"));
        // The environment variables keep configuration and temporary files inside the test
        // directory. --data-dir comes after words, so words is the subcommand with its own
        // options, and each --resolve entry maps a test host name to the local server.
        std::string command = "XDG_CONFIG_HOME=" + quoted(directory.file("config")) + " TMPDIR=" + quoted(directory.file("tmp"))
            + " " PELLUCIN_PROGRAM " " + words + " --data-dir " + quoted(directory.file("data"));
        for (const std::string& entry : web.resolveEntries())
            command += " --resolve " + entry;
        // Without an errors target, standard error is merged into the output; with one it goes to
        // a file that is read back after the run ends.
        command += errors ? " 2>" + quoted(directory.file("stderr")) : " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        // fread returns 0 at end of file, which ends the loop once the program closes its output.
        while (size_t count = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, count);
        // pclose returns a wait status; the return statement below keeps the exit code only for a
        // normal exit, so a run killed by a signal reads as -1.
        int status = pclose(pipe);
        if (errors)
            *errors = readWholeFile(directory.file("stderr"));
        return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
    }

    TemporaryDirectory directory;
    TestWeb web;
    std::string shop;
};

TEST_F(NetworkCommandsTest, LookupNamesThePolicyAndItsReferenceFile)
{
    // The query string is kept in the reported URL, and the policy is named with its fragment.
    CommandRun run = pellucin("lookup " + shop + "/cart?id=1 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart?id=1\",\"method\":\"GET\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"reference\":\"" + shop + "/w3c/p3p.xml\"}\n");
    // The next run, which finds the first one's failure in the cache, gives
    // the same answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = pellucin("lookup " + web.site("news.example") + "/ --json");
        EXPECT_EQ(run.status, 0) << "a site without a reference file has no policy: " << run.output;
        EXPECT_NE(run.output.find("\"policy\":\"\",\"reference\":\"\""), std::string::npos) << run.output;
        // Port 1 on the loopback address refuses connections, so the reference file cannot be
        // fetched and the lookup exits with 1.
        run = pellucin("lookup http://127.0.0.1:1/");
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("pellucin: cannot fetch http://127.0.0.1:1/w3c/p3p.xml: Failed to connect"), std::string::npos) << run.output;
    }
}

// The files that a HINT or a P3P header named and that could not be had are
// named with their causes.
TEST_F(NetworkCommandsTest, LookupAndValidateNameTheFilesThatFailed)
{
    std::string ads = web.site("ads.example");
    web.serve(ads + "/w3c/p3p.xml",
        "<META><POLICY-REFERENCES><HINT scope=\"" + ads + "\" path=\"/w3c/hinted.xml\"/>"
        "<POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/covered/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>",
        200, "policyref=\"/w3c/named.xml\"");
    web.serve(ads + "/w3c/named.xml", "<html><body>not here<br></body></html>");
    std::string errors;
    CommandRun run = pellucin("lookup " + ads + "/other --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_NE(run.output.find("\"policy\":\"\""), std::string::npos) << run.output;
    // The two unusable documents are warnings on standard error, and the lookup still succeeds.
    EXPECT_NE(errors.find("pellucin: warning: cannot fetch " + ads + "/w3c/hinted.xml: HTTP status 404\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find("pellucin: warning: cannot use " + ads + "/w3c/named.xml: it is not an XML document\n"), std::string::npos) << errors;

    // The shop page embeds the same ads URL, so validate meets the same two failures and lists
    // them under its own heading.
    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/other\"></body></html>");
    run = pellucin("validate " + shop + "/index.html");
    EXPECT_NE(run.output.find("Documents that could not be had:\n  cannot fetch " + ads + "/w3c/hinted.xml: HTTP status 404\n"
                  "  cannot use " + ads + "/w3c/named.xml: it is not an XML document\n"),
        std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, EvaluateFetchesOnceThroughTheCache)
{
    // Two separate processes evaluate the same policy; the request count below proves that the
    // second read it from the on-disk cache.
    for (int i = 0; i < 2; ++i) {
        CommandRun run = pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
    }
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1) << "the second run reads the cache";
    CommandRun list = pellucin("cache list");
    EXPECT_NE(list.output.find(shop + "/w3c/policy.xml  "), std::string::npos) << list.output;
    // After clear, the list is empty and the next evaluate has to fetch again, which makes two
    // requests in all.
    pellucin("cache clear");
    EXPECT_EQ(pellucin("cache list").output, "");
    pellucin("evaluate " + shop + "/w3c/policy.xml#shop");
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 2);
}

TEST_F(NetworkCommandsTest, LookupAndEvaluateOverHttps)
{
    // The same reference file and policy served over TLS by the test web's secure site.
    std::string secure = web.site(TestWeb::kSecureSite);
    web.serve(secure + "/w3c/p3p.xml", kReferenceFile);
    web.serve(secure + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    CommandRun run = pellucin("lookup " + secure + "/basket");
    EXPECT_NE(run.output.find("Policy: " + secure + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    run = pellucin("evaluate " + secure + "/w3c/policy.xml#shop");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Result: Matched"), std::string::npos) << run.output;
}

// Every cookie the page and its frame set is observed, judged by the policy
// that covers it, and counted; the cookies of other sites enter the history.
TEST_F(NetworkCommandsTest, CheckObservesAndJudgesTheCookiesOfThePageAndItsFrames)
{
    // serveCookieSites serves a page, and frames on other sites, that set the cookies expected
    // below, and returns the page's URL.
    std::string page = web.serveCookieSites();
    std::string www = web.site("www.shop.example");
    std::string news = web.site("news.example");
    std::string ads = web.site("ads.example");
    CommandRun run = pellucin("check " + page + " --json");
    EXPECT_EQ(run.status, 0) << run.output;
    // Builds one cookie's JSON object with its fields in the order the output prints them; the
    // whole list is matched as one string, so order matters.
    auto cookie = [](const std::string& name, const std::string& domain, const std::string& path, bool thisSite, const std::string& policy,
                      bool blocked, bool pending, const std::string& action) {
        auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
        return "{\"name\":\"" + name + "\",\"domain\":\"" + domain + "\",\"path\":\"" + path + "\",\"fromThisSite\":" + flag(thisSite)
            + ",\"policy\":\"" + policy + "\",\"blocked\":" + flag(blocked) + ",\"pending\":" + flag(pending) + ",\"action\":\"" + action + "\"}";
    };
    // The list follows the order in which the cookies were observed. A cookie with no covering
    // policy is pending and deleted; the ads tracker's policy does not match, so it is blocked.
    std::string expected = "\"cookies\":[" + cookie("visit", "news.example", "/", false, news + "/w3c/policy.xml#shop", false, false, "keep") + ","
        + cookie("session", "www.shop.example", "/shop", true, www + "/w3c/policy.xml#shop", false, false, "keep") + ","
        + cookie("pref", "shop.example", "/", true, www + "/w3c/policy.xml#shop", false, false, "keep") + ","
        + cookie("secret", "shop.example", "/shop", true, "", false, true, "delete") + ","
        + cookie("tracker", "ads.example", "/", false, ads + "/w3c/policy.xml#ads", true, false, "delete") + ","
        + cookie("_ga", "ads.example", "/", false, "", false, true, "delete") + "],\"cookieBlocked\":true";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"indicator\":\"EmbeddedMismatchCookie\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("s1"), std::string::npos) << "values are never printed: " << run.output;
    // news.example sets a cookie, so its reference file is fetched once to find the cookie's
    // policy.
    EXPECT_EQ(web.requests(news + "/w3c/p3p.xml"), 1) << "the reference file of the site that set a cookie is loaded for it";

    // The same check in text form, running the Cookie Report command from the indicator's menu.
    run = pellucin("check " + page + " --command 'Cookie Report'");
    EXPECT_NE(run.output.find("Cookies:\n  visit  news.example/  other site\n              policy " + news
                  + "/w3c/policy.xml#shop: not blocked, keep\n  session  www.shop.example/shop  this site\n"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  _ga  ads.example/  other site\n              policy none: pending, delete\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("detected: 3\n  Cookies from \"" + page + "\" blocked: 0\n  Cookies from other sites detected: 3\n"
                                  "  Cookies from other sites blocked: 1\n"),
        std::string::npos) << run.output;

    // The history file names the page's site as MAINSITE, and the other sites that set cookies
    // come after it.
    std::string history = readWholeFile(directory.file("data/CookieHistory.xml"));
    size_t mainSite = history.find("<MAINSITE NAME=\"www.shop.example\" >");
    EXPECT_NE(mainSite, std::string::npos) << history;
    for (const char* other : { "news.example", "ads.example" })
        EXPECT_LT(mainSite, history.find("<OTHERSITE NAME=\"" + std::string(other) + "\" />")) << history;
    EXPECT_EQ(history.find("NAME=\"shop.example\""), std::string::npos) << "cookies of the page's own site are no history: " << history;
    run = pellucin("cookies history");
    EXPECT_NE(run.output.find("third-party cookies from ads.example"), std::string::npos) << run.output;
    run = pellucin("cookies history --json");
    EXPECT_EQ(run.status, 0) << run.output;
    // rfind with position 0 returns 0 only when the output starts with the given text.
    EXPECT_EQ(run.output.rfind(R"({"sites":[{"site":"www.shop.example","thirdParty":[")", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(R"("ads.example")"), std::string::npos) << run.output;
}

// A frame's cookies for another site, for any site or for a public suffix
// are stored by no browser, so they are listed nowhere; the one it may set
// has a policy that cannot be evaluated, which blocks it.
TEST_F(NetworkCommandsTest, CookiesABrowserIgnoresAreIgnoredAndAnInvalidPolicyBlocks)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/p.html", "<html><body><iframe src=\"" + ads + "/f.html\"></iframe></body></html>");
    // Of the four Set-Cookie lines, only d, which has no Domain attribute, belongs to the frame's
    // own host.
    web.serveSettingCookies(ads + "/f.html", "", { "a=1; Domain=shop.example", "b=1; Domain=*", "c=1; Domain=example", "d=1" });
    // COOKIE-INCLUDE covers every cookie of ads.example with a policy that lacks required fields,
    // so d is blocked.
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/broken.xml#b\">"
                                    "<COOKIE-INCLUDE name=\"*\" domain=\"ads.example\"/></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/broken.xml", "<POLICY name=\"b\"><ENTITY/></POLICY>");
    CommandRun run = pellucin("check " + shop + "/p.html --json");
    EXPECT_NE(run.output.find("\"cookies\":[{\"name\":\"d\",\"domain\":\"ads.example\",\"path\":\"/\",\"fromThisSite\":false,\"policy\":\"" + ads
                  + "/w3c/broken.xml#b\",\"blocked\":true,\"pending\":false,\"action\":\"delete\"}],\"cookieBlocked\":true"),
        std::string::npos) << run.output;
    std::string history = readWholeFile(directory.file("data/CookieHistory.xml"));
    EXPECT_NE(history.find("<OTHERSITE NAME=\"ads.example\" />"), std::string::npos) << history;
    // The first and the last OTHERSITE are the same one, so together with the check above there is
    // exactly one.
    EXPECT_EQ(history.find("<OTHERSITE"), history.rfind("<OTHERSITE")) << "only the cookie a browser stores: " << history;
}

// An item's empty path is "/" before its query, as its request line says, so
// its site's INCLUDE of "/*" covers it.
TEST_F(NetworkCommandsTest, AnItemWithAnEmptyPathIsCoveredByItsSitesPolicy)
{
    std::string ads = web.site("ads.example");
    std::string item = ads + "/?@" + shop.substr(7) + "/x.png";
    web.serve(shop + "/i.html", "<html><body><img src=\"" + ads + "?@" + shop.substr(7) + "/x.png\"></body></html>");
    web.serve(ads + "/w3c/p3p.xml", kReferenceFile);
    web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    CommandRun run = pellucin("check " + shop + "/i.html --json");
    EXPECT_NE(run.output.find("{\"url\":\"" + item + "\",\"type\":\"Image\",\"policy\":\"" + ads + "/w3c/policy.xml#shop\",\"match\":0}"),
        std::string::npos) << run.output;
}

// What the browser does with each cookie, by the user's choice: a table of
// choices against a first-party cookie whose policy matches (session), one
// with no covering policy (secret), a third-party cookie whose policy does
// not match (tracker) and one whose policy matches (visit).
TEST_F(NetworkCommandsTest, CookieActionsFollowTheUsersChoice)
{
    // Each case stores cookie preferences through the command line, then reads the action chosen
    // for four cookies of the same page.
    std::string page = web.serveCookieSites();
    struct Case {
        std::vector<std::string> setup;
        const char* session;
        const char* secret;
        const char* tracker;
        const char* visit;
    } cases[] = {
        { { "cookies mode match" }, "keep", "delete", "delete", "keep" },
        { { "cookies mode always" }, "keep", "keep", "keep", "keep" },
        { { "cookies mode never" }, "delete", "delete", "delete", "delete" },
        { { "cookies custom allow match" }, "keep", "keep", "delete", "keep" },
        { { "cookies custom deny allow" }, "delete", "delete", "keep", "keep" },
        { { "cookies custom match deny" }, "keep", "delete", "delete", "delete" },
        { { "cookies mode match", "cookies site " + web.site("ads.example") + "/ always", "cookies site " + web.site("shop.example") + "/ never" },
            "delete", "delete", "keep", "keep" },
        { { "cookies mode never", "cookies site " + web.site("www.shop.example") + "/x always" }, "keep", "delete", "delete", "delete" },
    };
    // The preference file is removed before each case so that one case's choices do not carry into
    // the next.
    for (const Case& c : cases) {
        std::filesystem::remove(directory.file("data/p3pcookiepreferences.xml"));
        std::string words;
        for (const std::string& setup : c.setup) {
            EXPECT_EQ(pellucin(setup).status, 0) << setup;
            words += setup + "; ";
        }
        std::string output = pellucin("check " + page + " --json").output;
        // Finds the cookie's object by name, then the first action key after it. The offset 10 is
        // the length of the "action":" prefix, and "missing" comes back when either is absent.
        auto action = [&](const std::string& name) {
            size_t at = output.find("{\"name\":\"" + name + "\"");
            size_t key = output.find("\"action\":\"", at);
            return at == std::string::npos || key == std::string::npos ? std::string("missing") : output.substr(key + 10, output.find('"', key + 10) - key - 10);
        };
        EXPECT_EQ(action("session"), c.session) << words;
        EXPECT_EQ(action("secret"), c.secret) << words;
        EXPECT_EQ(action("tracker"), c.tracker) << words;
        EXPECT_EQ(action("visit"), c.visit) << words;
        // cookieBlocked reflects the policy judgement, so it stays true whatever the user chose to
        // do with the cookies.
        EXPECT_NE(output.find("\"cookieBlocked\":true"), std::string::npos) << "the judgement does not depend on the choice: " << words;
    }
}

TEST_F(NetworkCommandsTest, FailedFetchesSaySo)
{
    // A 404 fails the evaluate with exit 1 and a JSON error object.
    CommandRun run = pellucin("evaluate " + shop + "/missing.xml --json");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("{\"error\":\"cannot fetch " + shop + "/missing.xml: HTTP status 404\"}"), std::string::npos) << run.output;
    // The second run finds the failure in the cache and says so without a new request, so the
    // count stays at one.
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
    // The evaluate fails with exit 1 and names the local URL it refused; the expected message is
    // kept word for word.
    EXPECT_NE(run.output.find("Can not download the the policy url : file://localhost" + secret), std::string::npos) << run.output;
}

TEST_F(NetworkCommandsTest, CheckAPageWithItsFramesAndImages)
{
    std::string ads = web.site("ads.example");
    // The page embeds one image of its own site and an iframe on ads.example, which has no
    // reference file.
    web.serve(shop + "/index.html", "<html><body><img src=\"/img/a.png\"><iframe src=\"" + ads + "/frame.html\"></iframe></body></html>");
    web.serve(ads + "/frame.html", "<html><body><img src=\"/banner.gif\"></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/index.html\",\"location\":\"" + shop + "/index.html\",\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\","),
        std::string::npos) << run.output;
    // The page's own policy matches, with no mismatches listed; the sound field is compared as
    // printed.
    EXPECT_NE(run.output.find("\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0,\"mismatches\":[],\"sound\":232"),
        std::string::npos) << run.output;
    // A match of -1 marks an item with no policy; the ads frame's image resolves against the
    // frame's URL.
    EXPECT_NE(run.output.find("{\"url\":\"" + ads + "/banner.gif\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("{\"url\":\"" + shop + "/img/a.png\",\"type\":\"Image\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0}"),
        std::string::npos) << run.output;

    run = pellucin("check " + shop + "/index.html");
    // The text form prints every indicator state in order before the verdict.
    EXPECT_NE(run.output.find("Indicator: NoPolicy\nIndicator: Checking\nIndicator: EmbeddedMismatch\nVerdict: embedded-mismatch\n"), std::string::npos) << run.output;
}

// Frames that load themselves end in a verdict within the frame bounds; the
// frames past the depth bound are listed, and the page is not judged to match.
TEST_F(NetworkCommandsTest, HostilePagesAreBounded)
{
    // Each copy of the page frames itself twice, so without bounds the tree of frames would never
    // end.
    web.serve(shop + "/self.html", "<html><body><iframe src=\"/self.html\"></iframe><iframe src=\"/self.html\"></iframe></body></html>");
    CommandRun run = pellucin("check " + shop + "/self.html --json");
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 500);
    EXPECT_LE(web.requests(shop + "/self.html"), 65) << "frames are bounded";
    EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\""), std::string::npos) << run.output.substr(0, 500);
    EXPECT_NE(run.output.find("\"truncated\":\"depth\""), std::string::npos) << run.output.substr(0, 500);
}

namespace {

// The content type is set explicitly to text/html. The handler captures html by value because it
// outlives this call.
void serveHtml(TestWeb& web, const std::string& url, const std::string& html)
{
    web.serve(url, [html](const httplib::Request&, httplib::Response& response) { response.set_content(html, "text/html"); });
}

// Concatenates piece(i) for i from 0 to count - 1; a count of 0 gives an empty string.
std::string repeated(int count, const std::function<std::string(int)>& piece)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece(i);
    return text;
}

}

// A bound that cuts a page (distinct items, frames loaded, bytes read) makes
// the verdict embedded-mismatch and says which bound it was; copies of one
// item count once, and a frame past the bound is still judged by its site.
// ads.example has no policy, so any item of it that is seen mismatches.
TEST_F(NetworkCommandsTest, BoundsNeverHideContent)
{
    // The cases in turn: 10,000 copies of one image count as a single item, so the ads image after
    // them is still reached. 10,001 distinct images exceed the item bound, yet i9999 is listed. 64
    // frames fill the frame bound, and the 65th, on ads.example, is listed unloaded. 17 << 20
    // bytes of text follow the ads image, which is read first.
    std::string ads = web.site("ads.example");
    serveHtml(web, shop + "/frame.html", "<html><body>a frame</body></html>");
    struct Case {
        const char* name;
        std::string html;
        const char* truncated;
        std::string listed;
    } cases[] = {
        { "copies", repeated(10000, [](int) { return "<img src=\"/a.png\">"; }) + "<img src=\"" + ads + "/x.png\">", "null",
            "{\"url\":\"" + ads + "/x.png\",\"type\":\"Image\"" },
        { "items", repeated(10001, [](int i) { return "<img src=\"/i" + std::to_string(i) + ".png\">"; }), "\"items\"",
            "{\"url\":\"" + shop + "/i9999.png\",\"type\":\"Image\"" },
        { "frames", repeated(64, [](int i) { return "<iframe src=\"/frame.html?" + std::to_string(i) + "\"></iframe>"; })
                + "<iframe src=\"" + ads + "/frame.html\"></iframe>",
            "\"frames\"", "{\"url\":\"" + ads + "/frame.html\",\"type\":\"Frame/IFrame\"" },
        { "bytes", "<img src=\"" + ads + "/x.png\"><p>" + std::string(17 << 20, 'a'), "\"bytes\"",
            "{\"url\":\"" + ads + "/x.png\",\"type\":\"Image\"" },
    };
    for (const Case& c : cases) {
        // The pages are left unclosed so that only the bounds, not the end of the markup, stop the
        // reading.
        serveHtml(web, shop + "/" + c.name + ".html", "<html><body>" + c.html);
        CommandRun run = pellucin("check " + shop + "/" + c.name + ".html --json");
        EXPECT_EQ(run.status, 0) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\""), std::string::npos) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find(std::string("\"truncated\":") + c.truncated + ","), std::string::npos) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find(c.listed), std::string::npos) << c.name;
    }
    // Only the frames case loads frame.html, 64 times. The ads frame past the bound is judged by
    // its site without being fetched.
    EXPECT_EQ(web.requests(shop + "/frame.html"), 64);
    EXPECT_EQ(web.requests(ads + "/frame.html"), 0);
    // In text form, the frames case names its bound on a Truncated line.
    CommandRun run = pellucin("check " + shop + "/frames.html");
    EXPECT_NE(run.output.find("\nTruncated: frames "), std::string::npos) << run.output;
}

// Thousands of unclosed elements, which make an HTML parser's work grow
// faster than the page, are checked in bounded time: either the page is
// read to its end or the check says it was cut.
TEST_F(NetworkCommandsTest, DeeplyNestedPagesAreCheckedInBoundedTime)
{
    // One case is 20,000 nested divs; the other misnests each b inside a p that closes first,
    // 5,000 times. Each ends with an ads image that can only be found by reading to the end.
    std::string ads = web.site("ads.example");
    struct Case {
        const char* name;
        std::string html;
    } cases[] = {
        { "divs", repeated(20000, [](int) { return "<div>"; }) },
        { "formatting", repeated(5000, [](int i) { return "<p><b id=" + std::to_string(i) + "></p>"; }) },
    };
    for (const Case& c : cases) {
        serveHtml(web, shop + "/" + c.name + ".html", "<html><body>" + c.html + "<img src=\"" + ads + "/x.png\">");
        auto start = std::chrono::steady_clock::now();
        CommandRun run = pellucin("check " + shop + "/" + c.name + ".html --json");
        // The whole run, process start included, must finish within 20 seconds.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0) << c.name;
        EXPECT_EQ(run.status, 0) << c.name << run.output.substr(0, 500);
        EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\""), std::string::npos) << c.name << run.output.substr(0, 500);
        // The page was read to its end when the trailing image is listed and nothing was
        // truncated; otherwise the check must report that it hit the depth bound.
        bool read = run.output.find("{\"url\":\"" + ads + "/x.png\"") != std::string::npos && run.output.find("\"truncated\":null,") != std::string::npos;
        EXPECT_TRUE(read || run.output.find("\"truncated\":\"depth\",") != std::string::npos) << c.name << run.output.substr(0, 500);
    }
}

// A reference file with more patterns than the bound is refused, by name.
TEST_F(NetworkCommandsTest, LookupRefusesAPatternBomb)
{
    std::string evil = web.site("evil.example");
    // 10,001 INCLUDE patterns, one more than the bound.
    std::string refs = "<META><POLICY-REFERENCES><POLICY-REF about=\"#p\">"
        + repeated(10001, [](int i) { return "<INCLUDE>/*x" + std::to_string(i) + "*</INCLUDE>"; }) + "</POLICY-REF></POLICY-REFERENCES></META>";
    web.serve(evil + "/w3c/p3p.xml", refs);
    CommandRun run = pellucin("lookup " + evil + "/a.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cannot use " + evil + "/w3c/p3p.xml: it has more than 10000 INCLUDE"), std::string::npos) << run.output;
}

// A page of 10,000 images against a reference file of 10,000 patterns that
// each item must try: minutes when every item tried every glob; seconds in a
// sanitizer build now (the benchmark measures the optimised one).
TEST_F(NetworkCommandsTest, CheckAgainstTheLargestReferenceFile)
{
    std::string evil = web.site("evil.example");
    web.serve(evil + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#shop\">"
            + repeated(9999, [](int i) { return "<INCLUDE>/*x" + std::to_string(i) + "*</INCLUDE>"; })
            + "<INCLUDE>/*</INCLUDE></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(evil + "/w3c/policy.xml", readWholeFile(sourcePath("examples/shop-medium.xml")));
    serveHtml(web, evil + "/index.html", repeated(10000, [](int i) { return "<img src=\"/img/" + std::to_string(i) + ".png\">"; }));
    auto start = std::chrono::steady_clock::now();
    CommandRun run = pellucin("check " + evil + "/index.html --json");
    // The whole check, with its 10,000 images, must finish within 30 seconds.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << run.output.substr(0, 500);
}

// A page whose policy matches, with images on hosts that never answer and
// on a closed port: the check ends at its deadline with the page's verdict
// and policy, the images without a policy, and what did not answer.
TEST_F(NetworkCommandsTest, ACheckEndsAtItsDeadlineWithWhatItHas)
{
    // The port of the shop URL. The stalled hosts below resolve to the same local server through
    // the extra --resolve entries.
    std::string port = shop.substr(shop.rfind(':') + 1);
    std::string page = "<html><body><img src=\"/logo.png\">";
    std::string resolve;
    // In the order they failed: the closed port at once, the others together.
    std::vector<std::string> unanswered { "{\"url\":\"http://127.0.0.1:1/w3c/p3p.xml\",\"cause\":\"Failed to connect" };
    for (const char* name : { "stall1.example", "stall2.example", "stall3.example" }) {
        std::string site = "http://" + std::string(name) + ":" + port;
        // The handler holds each stalled reference file, so the only thing that ends those fetches
        // is the deadline.
        web.serve(site + "/w3c/p3p.xml", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
        page += "<img src=\"" + site + "/pixel.gif\">";
        resolve += " --resolve " + std::string(name) + ":" + port + ":127.0.0.1";
        unanswered.push_back("{\"url\":\"" + site + "/w3c/p3p.xml\",\"cause\":\"no answer before the deadline of 2 s\"}");
    }
    web.serve(shop + "/index.html", page + "<img src=\"http://127.0.0.1:1/closed.gif\"></body></html>");

    auto start = std::chrono::steady_clock::now();
    // A two-second deadline. The extra resolve entries are appended after the ones that pellucin
    // adds for the test web.
    CommandRun run = pellucin("check " + shop + "/index.html --json --timeout 2" + resolve);
    // The run must end soon after its deadline and not wait for the held requests.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\"verdict\":\"embedded-mismatch\",\"indicator\":\"EmbeddedMismatch\",\"tooltip\":\"Example Shop"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0,"), std::string::npos) << run.output;
    // Each unanswered entry is looked for after the start of the list, so entries elsewhere in the
    // output do not count.
    size_t list = run.output.find("\"unanswered\":[");
    ASSERT_NE(list, std::string::npos) << run.output;
    for (const std::string& entry : unanswered)
        EXPECT_NE(run.output.find(entry, list), std::string::npos) << entry << "\n" << run.output;

    // The second run meets the same stalls, which shows that a deadline was not cached as a
    // failure of the site.
    run = pellucin("check " + shop + "/index.html --timeout 2" + resolve);
    EXPECT_NE(run.output.find("Verdict: embedded-mismatch\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n  http://stall1.example:" + port + "/w3c/p3p.xml\n              no answer before the deadline of 2 s\n",
                  run.output.find("Unanswered:\n")),
        std::string::npos) << "not remembered as a failure of the site: " << run.output;

    // A page whose own reference file does not answer has no policy, and says why.
    std::string own = "http://stall1.example:" + port;
    web.serve(own + "/index.html", "<html><body></body></html>");
    run = pellucin("check " + own + "/index.html --json --timeout 2" + resolve);
    EXPECT_NE(run.output.find("\"verdict\":\"unknown\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"unanswered\":[{\"url\":\"" + own + "/w3c/p3p.xml\",\"cause\":\"no answer before the deadline of 2 s\"}"),
        std::string::npos) << run.output;

    // Zero, a negative number, trailing characters, an empty value and a value above the upper
    // limit are each rejected as a usage error with exit 2.
    for (const char* wrong : { "0", "-1", "2x", "", "86401" })
        EXPECT_EQ(pellucin("lookup " + shop + "/ --timeout '" + wrong + "'").status, 2) << wrong;
}

TEST_F(NetworkCommandsTest, SubmitWarnsBeforeAFormGoesToAMismatchingSite)
{
    std::string ads = web.site("ads.example");
    // The ads reference file covers POST requests only, and its policy does not match the
    // preferences.
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/policy.xml#ads\"><INCLUDE>/*</INCLUDE>"
                                    "<METHOD>POST</METHOD></POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/policy.xml", readWholeFile(sourcePath("examples/tracker-mismatch.xml")));

    // The shop's form goes to a matching policy, so nothing is warned and the JSON line is exact.
    CommandRun run = pellucin("submit " + shop + "/order --json");
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/order\",\"policy\":\"" + shop
            + "/w3c/policy.xml#shop\",\"result\":0,\"warned\":false,\"cancelled\":false,\"mismatches\":[]}\n");

    // --no answers the warning by cancelling.
    run = pellucin("submit " + ads + "/signup --no --json");
    EXPECT_NE(run.output.find("Warning: The privacy policy of this form does not match your preferences.\nThis form is sent to ads.example.\n"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true,\"mismatches\":[\""), std::string::npos) << run.output;

    // --yes sends the form anyway, and --this-site adds the site to the no-prompt list, so the
    // next form to the same site is not warned.
    run = pellucin("submit " + web.site("news.example") + "/form --yes --this-site");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Submission: allowed after the warning"), std::string::npos) << run.output;
    run = pellucin("submit " + web.site("news.example") + "/other --json");
    EXPECT_NE(run.output.find("\"warned\":false"), std::string::npos) << "the site is now a no-prompt site: " << run.output;
}

TEST_F(NetworkCommandsTest, TheDemoWeb)
{
    // The demo sets up its own sites and prints one row for each page it checks.
    CommandRun run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* row : { "www.shop.example           matched            Matched",
             "www.news.example           embedded-mismatch  EmbeddedMismatch ",
             "ads.example                unmatched          UnMatchedCookie   a cookie whose policy does not match",
             "ads.example                unmatched          UnMatched",
             "www.staging.example        unknown            NoPolicy",
             "www.plain.example          unknown            NoPolicy",
             "www.header.example         matched            Matched",
             "www.link.example           matched            Matched",
             "A form sent to ads.example: warned (The privacy policy of this form does not match your preferences.) and cancelled" })
        EXPECT_NE(run.output.find(row), std::string::npos) << row << "\n" << run.output;
    EXPECT_TRUE(std::filesystem::exists(directory.file("demo/summaries/www.shop.example.html")));
    // A second run in the same output directory succeeds because the demo made that cache and may
    // empty it.
    run = pellucin("demo --output " + quoted(directory.file("demo")));
    EXPECT_EQ(run.status, 0) << "the cache the demo made is emptied and used again: " << run.output;
}

TEST_F(NetworkCommandsTest, ABatchOfPagesComesOutInInputOrder)
{
    // Twelve pages plus one that gives 404, checked four at a time.
    std::string list;
    for (int i = 0; i < 12; ++i) {
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        web.serve(page, "<html><body><img src=\"/i" + std::to_string(i) + ".png\"></body></html>");
        list += page + "\n";
    }
    list += web.site("news.example") + "/unreachable-page\n";
    writeWholeFile(directory.file("urls.txt"), list);
    CommandRun run = pellucin("check --from " + quoted(directory.file("urls.txt")) + " --jobs 4 --json");
    // One URL failing makes the whole batch exit 1 after all the others were checked.
    EXPECT_EQ(run.status, 1) << "one URL could not be checked: " << run.output;
    std::istringstream lines(run.output);
    std::string line;
    // The lines come out in input order even though four jobs run at once.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        std::string page = shop + "/page" + std::to_string(i) + ".html";
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + page + "\",\"location\":\"" + page + "\",\"verdict\":\"matched\"")) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "{\"url\":\"" + web.site("news.example") + "/unreachable-page\",\"error\":\"cannot load " + web.site("news.example")
            + "/unreachable-page: HTTP status 404\"}");
    // The summary comes after every result line.
    ASSERT_TRUE(std::getline(lines, line)) << "after every line";
    EXPECT_EQ(line, "pellucin: 1 of 13 URLs could not be checked; their lines say why");
    // With no failing URL among those given on the command line, the status is 0.
    EXPECT_EQ(pellucin("check " + shop + "/page0.html " + shop + "/page1.html").status, 0) << "every URL was checked";
    // Windows that start together may each fetch it once; after that the
    // shared cache answers.
    EXPECT_LE(web.requests(shop + "/w3c/p3p.xml"), 4) << "the windows share one policy cache";
}

TEST_F(NetworkCommandsTest, ValidateShowsEveryStepAndEachPolicysMessage)
{
    // The ads reference file covers every path with a policy that lacks required fields.
    std::string ads = web.site("ads.example");
    web.serve(shop + "/index.html", "<html><body><img src=\"" + ads + "/pixel.gif\"></body></html>");
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/broken.xml#b\"><INCLUDE>/*</INCLUDE>"
                                    "</POLICY-REF></POLICY-REFERENCES></META>");
    web.serve(ads + "/w3c/broken.xml", "<POLICY name=\"b\"><ENTITY/></POLICY>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_EQ(run.status, 0) << run.output;
    // Each text is one step of validate's report: the fetch, the discovery, the include pattern,
    // each policy's message and the verdict.
    for (const std::string& text : { "  " + shop + "/w3c/p3p.xml\n      HTTP status 200",
             "Page policy: " + shop + "/w3c/policy.xml#shop, found through the well-known location",
             "          include " + shop + "/*",
             "  " + shop + "/w3c/policy.xml#shop\n      valid; matches the preferences",
             "  " + ads + "/w3c/broken.xml#b\n      Policy missing required fields",
             std::string("Verdict: embedded-mismatch") })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    run = pellucin("validate " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"discoveredBy\":\"well-known location\""), std::string::npos) << run.output;
    // Validation uses a cache of its own, so the shared cache stays empty.
    EXPECT_EQ(pellucin("cache list").output, "") << "validation keeps nothing in the cache";
}

// A survey's lines say how each page's policy was found, as validate words
// it, and how long each check took.
TEST_F(NetworkCommandsTest, CheckLinesTellHowThePolicyWasFoundAndTheTime)
{
    // Four sites that reach their policy in different ways: the well-known location, a link
    // element, a P3P header and none at all.
    std::string linked = web.site("news.example");
    std::string headed = web.site("ads.example");
    std::string plain = web.site("slow.example");
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    web.serve(shop + "/page.html", "<html><body>shop</body></html>");
    web.serve(linked + "/", "<html><head><link rel=\"P3Pv1\" href=\"/refs/p3p.xml\"></head><body>linked</body></html>");
    web.serve(linked + "/refs/p3p.xml", kReferenceFile);
    web.serve(linked + "/w3c/policy.xml", policy);
    web.serve(headed + "/", "<html><body>headed</body></html>", 200, "policyref=\"/refs/p3p.xml\"");
    web.serve(headed + "/refs/p3p.xml", kReferenceFile);
    web.serve(headed + "/w3c/policy.xml", policy);
    // The plain site answers after 400 ms, so its elapsed time must be at least that.
    web.serve(plain + "/", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        response.set_content("<html><body>slow</body></html>", "text/html");
    });
    struct Case {
        std::string url;
        const char* discoveredBy;
        long atLeastMs;
    } cases[] = {
        { shop + "/page.html", "well-known location", 0 },
        { linked + "/", "link element", 0 },
        { headed + "/", "P3P header", 0 },
        { plain + "/", "", 400 },
    };
    // Two jobs at once, with the lines expected in the order the URLs were given.
    CommandRun run = pellucin("check " + cases[0].url + " " + cases[1].url + " " + cases[2].url + " " + cases[3].url + " --jobs 2 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    for (const Case& c : cases) {
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        EXPECT_NE(line.find(std::string("\"discoveredBy\":\"") + c.discoveredBy + "\",\"elapsedMs\":"), std::string::npos) << line;
        size_t at = line.find("\"elapsedMs\":");
        ASSERT_NE(at, std::string::npos) << line;
        // 12 is the length of the elapsedMs key with its quotes and colon; stol reads the digits
        // up to the next comma.
        long elapsed = std::stol(line.substr(at + 12));
        EXPECT_GE(elapsed, c.atLeastMs) << line;
        EXPECT_LT(elapsed, 60000) << line;
    }
}

// The compact policy of a page's P3P header, checked and compared with the
// full policy that the check found for the page.
TEST_F(NetworkCommandsTest, CheckShowsTheCompactPolicy)
{
    const std::string html = "<html><body>page</body></html>";
    std::string news = web.site("news.example");
    // The compact policy's tokens agree with the shop's full policy.
    web.serve(shop + "/agrees.html", html, 200,
        "policyref=\"/w3c/p3p.xml\", CP=\"CAO DSP COR CUR ADMa DEV CONi OUR DEL STP IND PHY ONL COM NAV DEM\"");
    // The lowercase cur is not a valid token, CUR, CONi and DEL are absent, and CON and TST are
    // extra; the double space in the header is only a separator.
    web.serve(shop + "/claims.html", html, 200, "policyref=\"/w3c/p3p.xml\", CP=\"CAO DSP COR cur ADM DEV CON OUR  STP IND PHY ONL COM NAV DEM TST\"");
    web.serve(shop + "/none.html", html);
    // The header carries a compact policy but no policyref, and news.example has no policy, so the
    // tokens can only be checked.
    web.serve(news + "/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("p3p", "CP=\"NOI NID\"");
        response.set_content(html, "text/html");
    });
    // An empty CP misses every required group.
    web.serve(news + "/empty.html", html, 200, "CP=\"\"");
    std::string pages[] = { shop + "/agrees.html", shop + "/claims.html", shop + "/none.html", news + "/", news + "/empty.html" };
    const std::string expected[] = {
        "\"cp\":{\"tokens\":[\"CAO\",\"DSP\",\"COR\",\"CUR\",\"ADMa\",\"DEV\",\"CONi\",\"OUR\",\"DEL\",\"STP\",\"IND\",\"PHY\",\"ONL\",\"COM\","
        "\"NAV\",\"DEM\"],\"errors\":[],\"agrees\":true,\"missing\":[],\"extra\":[]}}",
        "\"cp\":{\"tokens\":[\"CAO\",\"DSP\",\"COR\",\"cur\",\"ADM\",\"DEV\",\"CON\",\"OUR\",\"STP\",\"IND\",\"PHY\",\"ONL\",\"COM\",\"NAV\","
        "\"DEM\",\"TST\"],\"errors\":[{\"class\":\"invalid-token\",\"token\":\"cur\"}],\"agrees\":false,\"missing\":[\"CUR\",\"CONi\",\"DEL\"],"
        "\"extra\":[\"CON\",\"TST\"]}}",
        "\"cp\":null}",
        // Without a full policy the header is only checked.
        "\"cp\":{\"tokens\":[\"NOI\",\"NID\"],\"errors\":[],\"agrees\":null,\"missing\":[],\"extra\":[]}}",
        "\"cp\":{\"tokens\":[],\"errors\":[{\"class\":\"missing-required\",\"token\":\"access\"},{\"class\":\"missing-required\",\"token\":"
        "\"purpose\"},{\"class\":\"missing-required\",\"token\":\"recipient\"},{\"class\":\"missing-required\",\"token\":\"retention\"},"
        "{\"class\":\"missing-required\",\"token\":\"categories\"}],\"agrees\":null,\"missing\":[],\"extra\":[]}}",
    };
    CommandRun run = pellucin("check " + pages[0] + " " + pages[1] + " " + pages[2] + " " + pages[3] + " " + pages[4] + " --jobs 2 --json");
    EXPECT_EQ(run.status, 0) << run.output;
    std::istringstream lines(run.output);
    std::string line;
    // Each line must start with its page's URL and end with its compact-policy object.
    for (size_t i = 0; i < std::size(pages); ++i) {
        ASSERT_TRUE(std::getline(lines, line)) << run.output;
        EXPECT_TRUE(line.starts_with("{\"url\":\"" + pages[i] + "\"")) << line;
        EXPECT_TRUE(line.ends_with(expected[i])) << line;
    }

    // The text form prints the header with the double space collapsed, then the errors and the
    // comparison.
    run = pellucin("check " + pages[1]);
    EXPECT_NE(run.output.find("Compact policy: CP=\"CAO DSP COR cur ADM DEV CON OUR STP IND PHY ONL COM NAV DEM TST\"\n  invalid-token: cur\n"
                              "  Full policy: does not agree\n    missing: CUR CONi DEL\n    extra: CON TST\n"),
        std::string::npos) << run.output;
    run = pellucin("validate " + news + "/empty.html");
    EXPECT_NE(run.output.find("\nCompact policy: CP=\"\"\n  missing-required: access\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  missing-required: categories\n  Full policy: none to compare with\n"), std::string::npos) << run.output;
    run = pellucin("validate " + pages[0] + " --json");
    EXPECT_NE(run.output.find("\"errors\":[],\"agrees\":true,"), std::string::npos) << run.output;
    EXPECT_NE(pellucin("validate " + pages[2]).output.find("\nCompact policy: none\n"), std::string::npos);
}

TEST_F(NetworkCommandsTest, CheckAndSubmitWithARuleSetOfTheirOwn)
{
    // An APPEL rule set whose one rule blocks any policy at all.
    writeWholeFile(directory.file("strict.xml"),
        "<appel:RULESET xmlns:appel=\"http://www.w3.org/2001/02/APPELv1\" xmlns:p3p=\"http://www.w3.org/2000/12/P3Pv1\">"
        "<appel:RULE behavior=\"block\" description=\"every policy\"><p3p:POLICY/></appel:RULE></appel:RULESET>");
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"verdict\":\"unmatched\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"mismatches\":[\"every policy\"]"), std::string::npos) << run.output;
    run = pellucin("submit " + shop + "/order --no --json --prefs " + quoted(directory.file("strict.xml")));
    EXPECT_NE(run.output.find("\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;
    // Without --prefs the default preferences apply again, so the stricter rules did not persist.
    run = pellucin("check " + shop + "/index.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"matched\""), std::string::npos) << "for that run only: " << run.output;

    // A policy file is not a rule set, so --prefs refuses it and the check exits 1.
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
    // --menu prints the indicator's menu. Indented lines are submenu items, and ---- is a
    // separator.
    CommandRun run = pellucin("check " + bare + "/ --menu");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("    Policy &Summary...  (greyed)\n    Full &Policy...  (greyed)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  Return Pellucin to Title Bar  (greyed)\n  ----\n  &Disable Pellucin\n"), std::string::npos) << run.output;

    run = pellucin("check " + bare + "/ --command 'Full Policy'");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pellucin: 'Full Policy' is greyed in the indicator's menu now\n"), std::string::npos) << run.output;
    // A command that the menu does not have is a usage error with exit 2, unlike a greyed one,
    // which exits 1.
    EXPECT_EQ(pellucin("check " + bare + "/ --command 'Fly Away'").status, 2);
    // A command that could not do its work fails in one line.
    run = pellucin("check " + shop + "/ --command 'Clear Cache' --command 'View P3P Source'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("pellucin: File Download problem" + shop + "/w3c/policy.xml#shop: File Could not be downloaded\n"), std::string::npos)
        << run.output;

    // The summary command writes a file and prints its path; disabling afterwards changes the
    // indicator.
    run = pellucin("check " + shop + "/ --command 'Policy Summary' --command 'Disable Pellucin'");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Command: Disable Pellucin\nIndicator: Disabled\n"), std::string::npos) << run.output;
    size_t at = run.output.find("Policy summary: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // 16 is the length of "Policy summary: "; the path runs to the end of that line.
    std::string summary = run.output.substr(at + 16, run.output.find('\n', at) - at - 16);
    EXPECT_NE(readWholeFile(summary).find("Example Shop"), std::string::npos);
    // The summary file is removed once it has been read.
    std::filesystem::remove(summary);

    // A new run starts disabled, which proves that the setting was stored, and the menu offers
    // Enable instead.
    run = pellucin("check " + shop + "/ --menu");
    EXPECT_NE(run.output.find("Indicator: Disabled\n"), std::string::npos) << "disabling was stored: " << run.output;
    EXPECT_NE(run.output.find("  &Enable Pellucin\n"), std::string::npos) << run.output;
    // Enabling goes through NoPolicy and Checking to the shop's Matched verdict.
    run = pellucin("check " + shop + "/ --command 'Enable Pellucin'");
    EXPECT_NE(run.output.find("Command: Enable Pellucin\nIndicator: NoPolicy\nIndicator: Checking\nIndicator: Matched\n"), std::string::npos)
        << run.output;
}

// A byte that is not UTF-8 in a URL a site names comes out of the JSON as
// U+FFFD, so that every JSON parser takes the line.
TEST_F(NetworkCommandsTest, JsonIsValidUtf8)
{
    // The P3P header names a reference file whose name contains a byte that is not UTF-8.
    web.serve(shop + "/odd.html", "<html><body>odd</body></html>", 200, "policyref=\"/w3c/\xff.xml\"");
    web.serve(shop + "/w3c/\xff.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"#odd\"><INCLUDE>/*</INCLUDE></POLICY-REF>"
                                      "</POLICY-REFERENCES></META>");
    // The well-known reference file has no POLICY-REF, so only the one named by the header
    // supplies the policy.
    web.serve(shop + "/w3c/p3p.xml", "<META><POLICY-REFERENCES></POLICY-REFERENCES></META>");
    for (const char* command : { "check", "validate" }) {
        CommandRun run = pellucin(std::string(command) + " " + shop + "/odd.html --json");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find('\xff'), std::string::npos) << command << ": " << run.output;
        EXPECT_NE(run.output.find("\"" + shop + "/w3c/\xef\xbf\xbd.xml#odd\""), std::string::npos) << command << ": " << run.output;
    }
}

// A command that did its work keeps its output and status when the cache
// cannot be kept; one that failed prints only its failure.
TEST_F(NetworkCommandsTest, ACacheThatCannotBeSavedIsAWarning)
{
    // A plain file sits where the cache directory belongs, so the cache cannot be opened.
    std::filesystem::create_directories(directory.file("data"));
    writeWholeFile(directory.file("data/cache"), "a file where the cache directory belongs");
    std::string errors;
    CommandRun run = pellucin("lookup " + shop + "/cart --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_EQ(run.output, "{\"url\":\"" + shop + "/cart\",\"method\":\"GET\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"reference\":\"" + shop
            + "/w3c/p3p.xml\"}\n");
    EXPECT_NE(errors.find("pellucin: warning: cannot open the lock file " + directory.file("data/cache/cacheindex.lock") + ": Not a directory"),
        std::string::npos) << errors;

    // A failed lookup prints only its JSON error line; the cache warning goes to standard error.
    run = pellucin("lookup http://127.0.0.1:1/ --json", &errors);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("{\"error\":\"cannot fetch http://127.0.0.1:1/w3c/p3p.xml: ")) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

// A history that cannot be written is a warning, as the cache index is;
// the check's output and status stand.
TEST_F(NetworkCommandsTest, ACookieHistoryThatCannotBeSavedIsAWarning)
{
    std::string page = web.serveCookieSites();
    // A directory sits where the history file belongs, so writing it fails.
    std::filesystem::create_directories(directory.file("data/CookieHistory.xml"));
    std::string errors;
    CommandRun run = pellucin("check " + page + " --json", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_NE(run.output.find("\"cookieBlocked\":true"), std::string::npos) << run.output;
    EXPECT_NE(errors.find("pellucin: warning: cannot write " + directory.file("data/CookieHistory.xml") + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find("; the cookie sites it saw are not kept for the next run\n"), std::string::npos) << errors;
}

// A batch ended by SIGTERM while a site keeps it waiting keeps what it
// learnt from the pages before: the cookie history and the cache index.
TEST_F(NetworkCommandsTest, AnInterruptedBatchKeepsWhatItLearnt)
{
    // The batch checks the cookie page, then a site that never answers.
    std::string page = web.serveCookieSites();
    std::string slow = web.site("slow.example");
    web.serve(slow + "/", [&](const httplib::Request&, httplib::Response&) { web.hold(); });
    writeWholeFile(directory.file("list"), page + "\n" + slow + "/\n");
    const std::string out = directory.file("out.jsonl");
    // exec makes the shell replace itself with the program, so the forked child's pid is the
    // program's and SIGTERM reaches it directly.
    std::string command = "XDG_CONFIG_HOME=" + quoted(directory.file("config")) + " exec " PELLUCIN_PROGRAM " check --from "
        + quoted(directory.file("list")) + " --jobs 1 --json --resume " + quoted(out) + " --data-dir " + quoted(directory.file("data"))
        + " 2>" + quoted(directory.file("stderr"));
    for (const std::string& entry : web.resolveEntries())
        command += " --resolve " + entry;
    // The child runs the command through sh. If execl fails, _exit(127) ends it without running
    // the test process's destructors.
    pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    // Polls every 100 ms for up to 600 tries, until the batch has asked the slow site for its
    // page.
    for (int waited = 0; waited < 600 && web.requests(slow + "/") == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(web.requests(slow + "/"), 1) << "the batch reached the slow site";
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A process ending on a signal it handles exits with 128 plus that signal's number, following
    // the shell convention.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status << readWholeFile(directory.file("stderr"));
    EXPECT_NE(readWholeFile(directory.file("stderr")).find("pellucin: stopped by SIGTERM after 1 of 2 URLs\n"), std::string::npos)
        << readWholeFile(directory.file("stderr"));
    std::string lines = readWholeFile(out);
    // Only the first URL finished, so the resume file holds one line.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    std::string history = readWholeFile(directory.file("data/CookieHistory.xml"));
    EXPECT_NE(history.find("<OTHERSITE NAME=\"ads.example\" />"), std::string::npos) << history;
    // cacheIndexEntries maps each indexed URL to its file name; the ads policy fetched for the
    // cookie page must be in it.
    std::map<std::string, std::string> entries = cacheIndexEntries(directory.file("data/cache/cacheindex.xml"));
    EXPECT_EQ(entries.count(web.site("ads.example") + "/w3c/policy.xml"), 1u) << entries.size();
}

// A policy that cannot be evaluated is no reason to let a form go without a
// warning; the command says the form may be sent, as it sends nothing.
TEST_F(NetworkCommandsTest, SubmitWarnsAboutAnInvalidPolicy)
{
    std::string news = web.site("news.example");
    std::string policy = readWholeFile(sourcePath("examples/shop-medium.xml"));
    // Removes the whole ACCESS element: 9 is the length of "</ACCESS>", so the erase ends right
    // after the closing tag.
    size_t access = policy.find("<ACCESS>");
    ASSERT_NE(access, std::string::npos);
    policy.erase(access, policy.find("</ACCESS>") + 9 - access);
    web.serve(news + "/w3c/p3p.xml", kReferenceFile);
    web.serve(news + "/w3c/policy.xml", policy);
    CommandRun run = pellucin("submit " + news + "/form --no --json");
    EXPECT_NE(run.output.find("Warning: No privacy policy can be found for this form."), std::string::npos) << run.output;
    // A result of -1 means the policy could not be evaluated, and the form is still warned and
    // cancelled.
    EXPECT_NE(run.output.find("\"result\":-1,\"warned\":true,\"cancelled\":true"), std::string::npos) << run.output;

    // Without a warning, the text form reports the submission as allowed.
    run = pellucin("submit " + shop + "/order");
    EXPECT_NE(run.output.find("Submission: allowed\n"), std::string::npos) << run.output;
}

// Validation fetches each document once and leaves no directory behind.
TEST_F(NetworkCommandsTest, ValidateFetchesOnceAndCleansUp)
{
    // The validate run must fetch the policy only once and leave the tmp directory empty.
    web.serve(shop + "/index.html", "<html><body></body></html>");
    CommandRun run = pellucin("validate " + shop + "/index.html");
    EXPECT_NE(run.output.find("valid; matches the preferences"), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(shop + "/w3c/policy.xml"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(directory.file("tmp"))) << "no temporary cache is left";
}

// The demo empties a cache directory only when it made it.
TEST_F(NetworkCommandsTest, TheDemoKeepsACacheItDidNotMake)
{
    // A cache directory holding a file of its own, not made by the demo, must not be emptied.
    std::filesystem::create_directories(directory.file("mine/cache"));
    writeWholeFile(directory.file("mine/cache/notes.txt"), "kept");
    CommandRun run = pellucin("demo --output " + quoted(directory.file("mine")));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "pellucin: " + directory.file("mine/cache") + " was not made by pellucin demo, which empties its cache on "
                          "every run: give --output a new directory\n");
    EXPECT_EQ(readWholeFile(directory.file("mine/cache/notes.txt")), "kept");
}

// One entry of the cache index that is no URL, or an expiry past any
// calendar, does not spoil the listing.
TEST_F(NetworkCommandsTest, CacheListSurvivesOddEntries)
{
    std::filesystem::create_directories(directory.file("data/cache"));
    // Three entries with empty file names: one expiring at the largest 64-bit value, one whose URL
    // has no scheme, and one expiring at an ordinary time.
    writeWholeFile(directory.file("data/cache/cacheindex.xml"),
        "<POLICY-CACHE>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"9223372036854775807\" URL=\"http://far.example/p3p.xml\"/>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"9223372036854775807\" URL=\"no-scheme\"/>"
        "<CACHE-ENTRY FILENAME=\"\" EXPIRY=\"4102488000\" URL=\"http://near.example/p3p.xml\"/>"
        "</POLICY-CACHE>");
    std::string errors;
    CommandRun run = pellucin("cache list", &errors);
    EXPECT_EQ(run.status, 0) << run.output << errors;
    // An expiry past any calendar is listed as after 9999, and the entry's document as
    // unavailable.
    EXPECT_NE(run.output.find("http://far.example/p3p.xml  after 9999  unavailable\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("http://near.example/p3p.xml  2100-01-0"), std::string::npos) << run.output;
    // Only the entry with no scheme is warned about and skipped; the others are listed.
    EXPECT_EQ(errors, "pellucin: warning: the cache index holds an entry for 'no-scheme', which is no URL; skipped\n");
}

// A page that redirects is judged where it landed: its site's policy, its
// references resolved against the final URL; a frame likewise.
TEST_F(NetworkCommandsTest, ARedirectedPageIsJudgedWhereItLanded)
{
    std::string news = web.site("news.example");
    std::string ads = web.site("ads.example");
    // Returns a handler that answers every request with a redirect to target.
    auto redirect = [](const std::string& target) {
        return [target](const httplib::Request&, httplib::Response& response) { response.set_redirect(target); };
    };
    web.serve(news + "/", redirect(shop + "/dir/page.html"));
    // The relative references resolve against the final URL: img.png becomes /dir/img.png, and the
    // frame's pixel.gif resolves against the ads frame's own final URL.
    web.serve(shop + "/dir/page.html", "<html><body><img src=\"img.png\"><iframe src=\"/moved\"></iframe></body></html>");
    web.serve(shop + "/moved", redirect(ads + "/frames/inner.html"));
    web.serve(ads + "/frames/inner.html", "<html><body><img src=\"pixel.gif\"></body></html>");
    CommandRun run = pellucin("check " + news + "/ --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.output.starts_with("{\"url\":\"" + news + "/\",\"location\":\"" + shop + "/dir/page.html\",\"verdict\":\"embedded-mismatch\""))
        << run.output;
    for (const std::string& text : { "\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0",
             "{\"url\":\"" + shop + "/dir/img.png\",\"type\":\"Image\",\"policy\":\"" + shop + "/w3c/policy.xml#shop\",\"match\":0}",
             "{\"url\":\"" + ads + "/frames/inner.html\",\"type\":\"Frame/IFrame\",\"policy\":\"\",\"match\":-1}",
             "{\"url\":\"" + ads + "/frames/pixel.gif\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}" })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    // The site that was asked for is never the one whose reference file is fetched.
    EXPECT_EQ(web.requests(news + "/w3c/p3p.xml"), 0) << "the site asked for is not the site judged";

    run = pellucin("check " + shop + "/dir/page.html --json");
    EXPECT_TRUE(run.output.starts_with("{\"url\":\"" + shop + "/dir/page.html\",\"location\":\"" + shop + "/dir/page.html\","))
        << "without a redirect the location is the URL: " << run.output;
}

// The host a reference names is the host the fetcher contacts, however the
// reference is written.
TEST_F(NetworkCommandsTest, ReferencesNameTheHostTheyReach)
{
    std::string evil = web.site("evil.example");
    std::string authority = evil.substr(7);
    // The image URL puts "?@" and the shop's authority after the evil host, so its host is still
    // evil.example. The iframe is written with backslashes, which the expected items show read as
    // //authority/share/frame.html.
    web.serve(shop + "/index.html", "<html><body><img src=\"" + evil + "?@" + shop.substr(7) + "/x.png\">"
                                    "<iframe src=\"\\\\" + authority + "\\share\\frame.html\"></iframe></body></html>");
    CommandRun run = pellucin("check " + shop + "/index.html --json");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& text : { std::string("\"verdict\":\"embedded-mismatch\""),
             "{\"url\":\"" + evil + "/?@" + shop.substr(7) + "/x.png\",\"type\":\"Image\",\"policy\":\"\",\"match\":-1}",
             "{\"url\":\"" + evil + "/share/frame.html\",\"type\":\"Frame/IFrame\",\"policy\":\"\",\"match\":-1}" })
        EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << run.output;
    // The frame is fetched from evil.example under the normalised path.
    EXPECT_EQ(web.requests(evil + "/share/frame.html"), 1);
}

// Only HTML is scanned for embedded content: by its type, or sniffed as a
// browser sniffs a response without one.
TEST_F(NetworkCommandsTest, OnlyHtmlIsScannedAsHtml)
{
    // The same image tag, served under different content types and bodies.
    std::string image = "<img src=\"" + web.site("ads.example") + "/pixel.gif\">";
    auto typed = [&](const std::string& type, const std::string& body) {
        // The server names a type whatever it is told; an empty one names none.
        return [=](const httplib::Request&, httplib::Response& response) { response.set_content(body, type.c_str()); };
    };
    struct Case {
        const char* type;
        std::string body;
        bool scanned;
    } cases[] = {
        { "text/plain", image, false },
        { "image/png", image, false },
        { "application/json", "<html><body>" + image, false },
        { "Text/HTML ; charset=utf-8", image, true },
        { "application/xhtml+xml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>" + image + "</body></html>", true },
        { "", " \n<!DOCTYPE html><body>" + image, true },
        { "", "<p>" + image, true },
        { "", "text then " + image, false },
    };
    for (const Case& c : cases) {
        web.serve(shop + "/typed", typed(c.type, c.body));
        CommandRun run = pellucin("check " + shop + "/typed --json");
        EXPECT_EQ(run.status, 0) << run.output;
        // An empty embedded list means the body was not scanned as HTML.
        EXPECT_EQ(run.output.find("\"embedded\":[]") == std::string::npos, c.scanned) << c.type << " " << c.body << "\n" << run.output;
    }
}

// The URL cache's answer is final: a page served without a P3P header is
// not requested again for its headers.
TEST_F(NetworkCommandsTest, APageWithoutAHeaderIsRequestedOnce)
{
    // The page has no P3P header and news.example has no reference file, so the verdict is unknown
    // after a single request.
    std::string news = web.site("news.example");
    web.serve(news + "/plain.html", "<html><body>no policy</body></html>");
    CommandRun run = pellucin("check " + news + "/plain.html --json");
    EXPECT_NE(run.output.find("\"verdict\":\"unknown\""), std::string::npos) << run.output;
    EXPECT_EQ(web.requests(news + "/plain.html"), 1);
}

// An international host name is converted as browsers convert it.
TEST_F(NetworkCommandsTest, AnInternationalHostName)
{
    // The server is registered under the ASCII form of the name; the command is given the UTF-8
    // form with the same port.
    std::string ascii = web.site("xn--bcher-kva.test");
    std::string unicode = "http://b\xc3\xbc" "cher.test" + ascii.substr(ascii.rfind(':'));
    web.serve(ascii + "/", "<html><body>B\xc3\xbc" "cher</body></html>");
    CommandRun run = pellucin("check " + unicode + "/ --json");
    EXPECT_EQ(run.status, 0) << run.output;
    // The output keeps the URL as it was given, while the request went to the ASCII host.
    EXPECT_TRUE(run.output.starts_with("{\"url\":\"" + unicode + "/\",\"location\":\"" + unicode + "/\",\"verdict\":\"unknown\"")) << run.output;
    EXPECT_EQ(web.requests(ascii + "/"), 1);
    // A name that international domain name rules reject fails with exit 1 before anything is
    // fetched.
    run = pellucin("check 'http://a\xe2\x80\x8d\xc3\xbc.test:1/'");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(": the host name is not a valid international domain name"), std::string::npos) << run.output;
}

// Four processes share one cache: three batches of overlapping pages, and
// clears in between. Every page is judged by its own site's policy, every
// index entry names a file holding its own URL's document, a round after the
// clears loses no entry, and one save later no orphan file is left.
TEST_F(NetworkCommandsTest, BatchesAndClearsShareOneCache)
{
    // Every document ends with a comment naming its own URL, so a file holding another URL's
    // document cannot pass as its own.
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
    // Three batches of eight pages starting at 0, 4 and 8, taken modulo 16, so each batch overlaps
    // the next by four pages.
    for (int batch = 0; batch < 3; ++batch) {
        std::string list;
        for (size_t i = 0; i < 8; ++i)
            list += pages[(static_cast<size_t>(batch) * 4 + i) % pages.size()] + "\n";
        writeWholeFile(directory.file("batch" + std::to_string(batch)), list);
    }
    std::string cache = directory.file("data/cache");
    // Three threads each run one batch process, and with clearing a fourth clears the cache twice,
    // 200 ms apart, while the batches run.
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
    // Every indexed URL must be a known document whose file holds exactly that document; the
    // entries are returned for counting.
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
    // Starting from an empty cache, a round without clears must leave an entry for each of the 12
    // documents.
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
        // Only files whose names start with temp are checked; any of them that the index does not
        // name is an orphan.
        EXPECT_TRUE(!name.starts_with("temp") || named.count(name)) << name << " is an orphan";
    }
}

// A header naming a file with bytes XML cannot carry leaves an index that
// every later command reads, with that URL percent-encoded.
TEST_F(NetworkCommandsTest, UnusualBytesInAUrlKeepTheIndexReadable)
{
    // The header names a file whose name holds two non-UTF-8 bytes and an escape character, which
    // XML cannot carry as they are.
    web.serve(shop + "/w3c/p3p.xml", kReferenceFile, 200, "policyref=\"/w3c/\xff\xfe\x1brefs.xml\"");
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    CommandRun run = pellucin("lookup " + shop + "/cart");
    EXPECT_EQ(run.status, 0) << run.output;
    // Listing twice shows that the index stays readable after a command has loaded and saved it
    // again.
    for (int i = 0; i < 2; ++i) {
        run = pellucin("cache list");
        EXPECT_EQ(run.status, 0) << run.output;
        for (const std::string& url : { shop + "/w3c/p3p.xml  ", shop + "/w3c/policy.xml  ", shop + "/w3c/%FF%FE%1Brefs.xml  " })
            EXPECT_NE(run.output.find(url), std::string::npos) << url << "\n" << run.output;
    }
    EXPECT_EQ(run.output.find("warning"), std::string::npos) << run.output;
    run = pellucin("lookup " + shop + "/cart");
    EXPECT_NE(run.output.find("Policy: " + shop + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    // The later lookup reads the reference file from the cache, so it was requested only once.
    EXPECT_EQ(web.requests(shop + "/w3c/p3p.xml"), 1) << "later runs read the cache";
}

// A damaged index is kept aside with a warning, not emptied by the next
// command.
TEST_F(NetworkCommandsTest, ADamagedIndexIsKeptAsideWithAWarning)
{
    EXPECT_EQ(pellucin("evaluate " + shop + "/w3c/policy.xml#shop").status, 0);
    std::string index = directory.file("data/cache/cacheindex.xml");
    // An escape byte appended to the index makes it unreadable as XML.
    std::string damaged = readWholeFile(index) + "\x1b";
    writeWholeFile(index, damaged);
    CommandRun run = pellucin("cache list");
    EXPECT_EQ(run.status, 0) << run.output;
    // The listing prints only the warning, since the cache starts over empty.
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
    // WriteProtected makes the cache directory unwritable for the rest of the test; holds() says
    // whether that took effect.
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
    // The ads reference file is fetched and used for this lookup even though it cannot be stored
    // in the cache.
    run = pellucin("lookup " + ads + "/page");
    EXPECT_NE(run.output.find("Policy: " + ads + "/w3c/policy.xml#shop"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("pellucin: warning: cannot keep " + ads + "/w3c/p3p.xml in the policy cache: cannot write " + cache + "/temp"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("; it is used for this run only\n"), std::string::npos) << run.output;
}
