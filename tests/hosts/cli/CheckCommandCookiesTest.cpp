// The cookies a checked page sets, and what the check makes of them.
#include "tests/hosts/cli/CommandFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Adds nothing to CommandTest; it gives the cookie tests their own suite name.
class CheckCommandCookiesTest : public CommandTest { };

// Every cookie the page and its frame set is observed, judged by the policy
// that covers it, and counted; the cookies of other sites enter the history.
TEST_F(CheckCommandCookiesTest, CheckObservesAndJudgesTheCookiesOfThePageAndItsFrames)
{
    // serveCookieSites returns the URL of the page whose frames and resources set the cookies
    // listed below.
    std::string page = web.serveCookieSites();
    std::string www = web.site("www.shop.example");
    std::string news = web.site("news.example");
    std::string ads = web.site("ads.example");
    CommandRun run = pellucin("check " + page + " --json");
    EXPECT_EQ(run.status, 0) << run.output;
    // Builds one cookie's JSON object exactly, fields in the order the output prints them, so a
    // comparison fails if a field is missing or moved.
    auto cookie = [](const std::string& name, const std::string& domain, const std::string& path, bool thisSite, const std::string& policy,
                      bool blocked, bool pending, const std::string& action) {
        auto flag = [](bool value) { return value ? std::string("true") : std::string("false"); };
        return "{\"name\":\"" + name + "\",\"domain\":\"" + domain + "\",\"path\":\"" + path + "\",\"fromThisSite\":" + flag(thisSite)
            + ",\"policy\":\"" + policy + "\",\"blocked\":" + flag(blocked) + ",\"pending\":" + flag(pending) + ",\"action\":\"" + action + "\"}";
    };
    // The cookies come in the order the check reports them. secret and _ga have no covering
    // policy, so they are pending and deleted; tracker's #ads policy blocks it, which sets
    // cookieBlocked.
    std::string expected = "\"cookies\":[" + cookie("visit", "news.example", "/", false, news + "/w3c/policy.xml#shop", false, false, "keep") + ","
        + cookie("session", "www.shop.example", "/shop", true, www + "/w3c/policy.xml#shop", false, false, "keep") + ","
        + cookie("pref", "shop.example", "/", true, www + "/w3c/policy.xml#shop", false, false, "keep") + ","
        + cookie("secret", "shop.example", "/shop", true, "", false, true, "delete") + ","
        + cookie("tracker", "ads.example", "/", false, ads + "/w3c/policy.xml#ads", true, false, "delete") + ","
        + cookie("_ga", "ads.example", "/", false, "", false, true, "delete") + "],\"cookieBlocked\":true";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
    // Alongside the blocked third-party cookie, the page's indicator is EmbeddedMismatchCookie.
    EXPECT_NE(run.output.find("\"indicator\":\"EmbeddedMismatchCookie\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("s1"), std::string::npos) << "values are never printed: " << run.output;
    // news.example's reference file is loaded once, because a cookie it set needs a policy.
    EXPECT_EQ(web.requests(news + "/w3c/p3p.xml"), 1) << "the reference file of the site that set a cookie is loaded for it";

    run = pellucin("check " + page + " --command 'Cookie Report'");
    // The text report gives one line per cookie (name, domain and path, and whose site), with an
    // indented line for its policy, blocking and action.
    EXPECT_NE(run.output.find("Cookies:\n  visit  news.example/  other site\n              policy " + news
                  + "/w3c/policy.xml#shop: not blocked, keep\n  session  www.shop.example/shop  this site\n"),
        std::string::npos) << run.output;
    EXPECT_NE(run.output.find("  _ga  ads.example/  other site\n              policy none: pending, delete\n"), std::string::npos) << run.output;
    // By the JSON above: session, pref and secret are this site's, none blocked; visit, tracker
    // and _ga are other sites', and tracker is the one blocked.
    EXPECT_NE(run.output.find("detected: 3\n  Cookies from \"" + page + "\" blocked: 0\n  Cookies from other sites detected: 3\n"
                                  "  Cookies from other sites blocked: 1\n"),
        std::string::npos) << run.output;

    std::string history = readWholeFile(directory.file("data/CookieHistory.xml"));
    size_t mainSite = history.find("<MAINSITE NAME=\"www.shop.example\" >");
    EXPECT_NE(mainSite, std::string::npos) << history;
    for (const char* other : { "news.example", "ads.example" })
        EXPECT_LT(mainSite, history.find("<OTHERSITE NAME=\"" + std::string(other) + "\" />")) << history;
    // pref and secret have domain shop.example, yet the page's own site gets no entry.
    EXPECT_EQ(history.find("NAME=\"shop.example\""), std::string::npos) << "cookies of the page's own site are no history: " << history;
    run = pellucin("cookies history");
    EXPECT_NE(run.output.find("third-party cookies from ads.example"), std::string::npos) << run.output;
    run = pellucin("cookies history --json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.rfind(R"({"sites":[{"site":"www.shop.example","thirdParty":[")", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(R"("ads.example")"), std::string::npos) << run.output;
}

// A frame's cookies for another site, for any site or for a public suffix
// are stored by no browser, so they are listed nowhere; the one it may set
// has a policy that cannot be evaluated, which blocks it.
TEST_F(CheckCommandCookiesTest, CookiesABrowserIgnoresAreIgnoredAndAnInvalidPolicyBlocks)
{
    std::string ads = web.site("ads.example");
    web.serve(shop + "/p.html", "<html><body><iframe src=\"" + ads + "/f.html\"></iframe></body></html>");
    // The frame sends four cookies: a for another site, b for the wildcard domain, c for the
    // public suffix example, and d with no Domain, which is the only one the expected output
    // lists.
    web.serveSettingCookies(ads + "/f.html", "", { "a=1; Domain=shop.example", "b=1; Domain=*", "c=1; Domain=example", "d=1" });
    // The one COOKIE-INCLUDE points every ads.example cookie at broken.xml#b, so d's policy is the
    // broken one and no other.
    web.serve(ads + "/w3c/p3p.xml", "<META><POLICY-REFERENCES><POLICY-REF about=\"/w3c/broken.xml#b\">"
                                    "<COOKIE-INCLUDE name=\"*\" domain=\"ads.example\"/></POLICY-REF></POLICY-REFERENCES></META>");
    // An empty ENTITY element; by the expected output, this policy cannot be evaluated, and that
    // leaves d blocked and deleted.
    web.serve(ads + "/w3c/broken.xml", "<POLICY name=\"b\"><ENTITY/></POLICY>");
    CommandRun run = pellucin("check " + shop + "/p.html --json");
    EXPECT_NE(run.output.find("\"cookies\":[{\"name\":\"d\",\"domain\":\"ads.example\",\"path\":\"/\",\"fromThisSite\":false,\"policy\":\"" + ads
                  + "/w3c/broken.xml#b\",\"blocked\":true,\"pending\":false,\"action\":\"delete\"}],\"cookieBlocked\":true"),
        std::string::npos) << run.output;
    std::string history = readWholeFile(directory.file("data/CookieHistory.xml"));
    EXPECT_NE(history.find("<OTHERSITE NAME=\"ads.example\" />"), std::string::npos) << history;
    // Matching first and last positions allow at most one OTHERSITE entry, and the check above
    // proves there is one.
    EXPECT_EQ(history.find("<OTHERSITE"), history.rfind("<OTHERSITE")) << "only the cookie a browser stores: " << history;
}

// What the browser does with each cookie, by the user's choice: a table of
// choices against a first-party cookie whose policy matches (session), one
// with no covering policy (secret), a third-party cookie whose policy does
// not match (tracker) and one whose policy matches (visit).
TEST_F(CheckCommandCookiesTest, CookieActionsFollowTheUsersChoice)
{
    std::string page = web.serveCookieSites();
    // setup lists the commands run before the check; the four strings give the expected action for
    // session, secret, tracker and visit. By these columns, custom's first word decides the
    // first-party cookies and its second the third-party ones, and a site rule overrides the mode
    // for the cookies it covers.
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
    for (const Case& c : cases) {
        // Each case starts from default preferences, so no setting from an earlier case carries
        // over into it.
        std::filesystem::remove(directory.file("data/p3pcookiepreferences.xml"));
        std::string words;
        for (const std::string& setup : c.setup) {
            EXPECT_EQ(pellucin(setup).status, 0) << setup;
            words += setup + "; ";
        }
        std::string output = pellucin("check " + page + " --json").output;
        // Looks for the cookie's object, then the first "action":" after it; 10 is the length of
        // that key, so substr returns the value up to its closing quote. If either search fails,
        // the result is missing.
        auto action = [&](const std::string& name) {
            size_t at = output.find("{\"name\":\"" + name + "\"");
            size_t key = output.find("\"action\":\"", at);
            return at == std::string::npos || key == std::string::npos ? std::string("missing") : output.substr(key + 10, output.find('"', key + 10) - key - 10);
        };
        EXPECT_EQ(action("session"), c.session) << words;
        EXPECT_EQ(action("secret"), c.secret) << words;
        EXPECT_EQ(action("tracker"), c.tracker) << words;
        EXPECT_EQ(action("visit"), c.visit) << words;
        // cookieBlocked comes from the policy judgement, so it stays true in every case, even when
        // tracker is kept.
        EXPECT_NE(output.find("\"cookieBlocked\":true"), std::string::npos) << "the judgement does not depend on the choice: " << words;
    }
}

// A history that cannot be written is a warning, as the cache index is;
// the check's output and status stand.
TEST_F(CheckCommandCookiesTest, ACookieHistoryThatCannotBeSavedIsAWarning)
{
    std::string page = web.serveCookieSites();
    // A directory at the history file's path makes writing the history fail.
    std::filesystem::create_directories(directory.file("data/CookieHistory.xml"));
    std::string errors;
    CommandRun run = pellucin("check " + page + " --json", &errors);
    // The check itself still succeeds and its verdict is printed; only the warning goes to errors.
    EXPECT_EQ(run.status, 0) << run.output << errors;
    EXPECT_NE(run.output.find("\"cookieBlocked\":true"), std::string::npos) << run.output;
    EXPECT_NE(errors.find("pellucin: warning: cannot write " + directory.file("data/CookieHistory.xml") + ": "), std::string::npos) << errors;
    EXPECT_NE(errors.find("; the cookie sites it saw are not kept for the next run\n"), std::string::npos) << errors;
}
