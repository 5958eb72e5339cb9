/*
 * Tests for the Settings record and its files, run on the SettingsTest fixture with an in-memory
 * store, a fixed screen and a temporary module directory. They cover readSettings with its
 * defaults and corrections, parsing by SettingsFile, saving through the store, and reading and
 * writing the cookie rule set. They also cover the no-prompt site list and the cookie history,
 * with its merge on save, size bounds, warnings and escaping of names. The cookie history lives
 * outside the fixture and is guarded by Settings::lock(). Each history test therefore empties it
 * under that lock before ending.
 */
#include "tests/settings/SettingsFixture.h"

#include "platform/linux/SettingsFile.h"

#include "settings/CookieHistory.h"
#include "settings/CookieRuleSet.h"
#include "settings/NoPromptSites.h"

#include <atomic>
#include <thread>

TEST_F(SettingsTest, DefaultsWithNothingStored)
{
    Settings& settings = Settings::the();
    // This value is not the default, so the check below shows that readSettings overwrote it when
    // nothing was stored.
    settings.privacyLevel = 4;
    settings.readSettings();
    EXPECT_EQ(settings.privacyLevel, Settings::Medium);
    EXPECT_EQ(settings.soundOptions, 6);
    EXPECT_FALSE(settings.noFormWarnings);
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.hotKeyModifiers, HotKeyModifiers::Ctrl) << "CTRL+F12: CTRL+ALT+F12 switches consoles";
    EXPECT_EQ(settings.hotKeyKey, HotKey::F12);
    // The Ctrl default applies only when no hotkey_mod is stored. A stored 3 is read back as
    // CtrlAlt.
    store.values = { { "hotkey_mod", 3 } };
    settings.readSettings();
    EXPECT_EQ(settings.hotKeyModifiers, HotKeyModifiers::CtrlAlt) << "a stored CTRL+ALT stays";
    EXPECT_EQ(settings.userPreferences, 0);
    EXPECT_TRUE(settings.onTitleBar);
    EXPECT_EQ(settings.xPosition, 0);
    EXPECT_EQ(settings.yPosition, 0);
}

TEST_F(SettingsTest, Corrections)
{
    Settings& settings = Settings::the();
    // Out-of-range stored values are corrected on reading. A user_prefs of -1 becomes 0 and an
    // enabled of 7 reads as true. With the work area given as 0, 30, 1920, 1050, an x of 5000
    // comes back as 1870 and a y of -20 comes back as 30.
    store.values = { { "privacy_level", 5 }, { "user_prefs", -1 }, { "x_position", 5000 }, { "y_position", -20 }, { "enabled", 7 } };
    screen.area = WorkArea { 0, 30, 1920, 1050 };
    settings.readSettings();
    EXPECT_EQ(settings.privacyLevel, Settings::Medium) << "imported without its file";
    EXPECT_EQ(settings.userPreferences, 0);
    EXPECT_EQ(settings.xPosition, 1870);
    EXPECT_EQ(settings.yPosition, 30);
    EXPECT_TRUE(settings.enabled);

    // The same stored privacy level of 5 falls back to Medium while appel-imported.xml is missing.
    // Once the file exists, it reads as Imported.
    writeWholeFile(directory.file("appel-imported.xml"), "<appel:RULESET/>");
    settings.readSettings();
    EXPECT_EQ(settings.privacyLevel, Settings::Imported);
}

TEST_F(SettingsTest, SettingsFileIgnoresMalformedValues)
{
    std::string path = directory.file("config/settings");
    SettingsFile file(path);
    // INT32_MIN is saved and read back intact. It is spelled -2147483647 - 1 in the expected map
    // because 2147483648 does not fit an int.
    file.save({ { "privacy_level", 3 }, { "enable_sounds", -2147483648 } });
    EXPECT_EQ(file.load(), (std::map<std::string, int32_t> { { "enable_sounds", -2147483647 - 1 }, { "privacy_level", 3 } }));
    // Lines whose value is not a number, has trailing characters, or does not fit in 32 bits are
    // dropped. Only hotkey_key survives.
    writeWholeFile(path, "privacy_level=high\nenable_sounds=4x\nhotkey_key=122\nuser_prefs=99999999999\n");
    EXPECT_EQ(file.load(), (std::map<std::string, int32_t> { { "hotkey_key", 122 } }));
}

TEST_F(SettingsTest, ChangingFormWarningsWritesAllTenValues)
{
    // One setter call saves once and writes all ten stored values, not just the one that changed.
    Settings::the().setNoFormWarnings(true);
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(store.values.size(), 10u);
    EXPECT_EQ(store.values["dontwarn_forms"], 1);
    EXPECT_TRUE(Settings::the().getNoFormWarnings());
}

TEST_F(SettingsTest, CookieRuleSetRoundTrips)
{
    Settings& settings = Settings::the();
    using Mode = CookieMode;
    using Choice = CookieChoice;
    // Each case parses a rule-set file into a fresh Settings and compares the mode, the three
    // custom choices and the number of site overrides. The outcomes show several rules. A default
    // accept of NONE gives NeverAllow. Lower-case "all" is taken as ALL. A rule without a domain
    // adds no override. Two rules for b.com count as one override.
    struct Case {
        const char* file;
        Mode mode;
        Choice accept, headers, crossSite;
        size_t overrides;
    } cases[] = {
        { "<COOKIERULESET><DEFAULTCOOKIERULE accept=\"NONE\"/></COOKIERULESET>", Mode::NeverAllow, Choice::OnlyIfPolicyMatches,
            Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, 0 },
        { "<COOKIERULESET><COOKIERULE domain=\"a.com\" accept=\"all\"/><DEFAULTCOOKIERULE accept=\"all\"/></COOKIERULESET>", Mode::AlwaysAllow,
            Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, 0 },
        { "<COOKIERULESET><DEFAULTCOOKIERULE accept=\"ALL\" cross-site=\"NONE\"/></COOKIERULESET>", Mode::Custom, Choice::Allow,
            Choice::OnlyIfPolicyMatches, Choice::DoNotAllow, 0 },
        { "<COOKIERULESET><COOKIERULE accept=\"ALL\"/><COOKIERULE domain=\"b.com\" accept=\"NONE\"/>"
          "<COOKIERULE domain=\"b.com\" accept=\"ALL\"/><DEFAULTCOOKIERULE/></COOKIERULESET>",
            Mode::MatchMyPreferences, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, Choice::OnlyIfPolicyMatches, 1 },
    };
    for (const Case& c : cases) {
        // Settings are reset for each case so that no mode or override from the previous file
        // remains.
        settings = Settings();
        writeWholeFile(directory.file("cookies.xml"), c.file);
        readCookieRuleSet(path("cookies.xml"));
        EXPECT_EQ(settings.cookieMode, c.mode) << c.file;
        EXPECT_EQ(settings.customAccept, c.accept) << c.file;
        EXPECT_EQ(settings.customHeaders, c.headers) << c.file;
        EXPECT_EQ(settings.customCrossSite, c.crossSite) << c.file;
        EXPECT_EQ(settings.cookieSiteOverrides.count(), static_cast<int>(c.overrides)) << c.file;
    }

    settings = Settings();
    settings.cookieMode = CookieMode::Custom;
    settings.customHeaders = CookieChoice::Allow;
    settings.cookieSiteOverrides["never.example.com"] = CookieOverride::NeverAllow;
    settings.cookieSiteOverrides["session.example.com"] = CookieOverride::SessionOnly;
    // The file is written with CRLF line ends. The Custom choices appear on the default rule, and
    // the session-only override is left out.
    writeCookieRuleSet(path("cookies.xml"));
    EXPECT_EQ(readWholeFile(directory.file("cookies.xml")),
        "<?xml version=\"1.0\"?>\r\n"
        "  <COOKIERULESET >\r\n"
        "    <COOKIERULE domain=\"never.example.com\" accept=\"NONE\" />\r\n"
        "    <DEFAULTCOOKIERULE accept=\"MATCHING\" headers=\"ALL\" cross-site=\"MATCHING\" />\r\n"
        "  </COOKIERULESET>\r\n");
    // Reading back restores Custom mode and the headers choice from the file just written.
    settings = Settings();
    readCookieRuleSet(path("cookies.xml"));
    EXPECT_EQ(settings.cookieMode, CookieMode::Custom);
    EXPECT_EQ(settings.customHeaders, CookieChoice::Allow);
    EXPECT_EQ(settings.cookieSiteOverrides.valueOr("never.example.com", CookieOverride::AlwaysAllow), CookieOverride::NeverAllow);
    EXPECT_FALSE(settings.cookieSiteOverrides.contains("session.example.com")) << "a session override is not saved";
}

TEST_F(SettingsTest, NoPromptSites)
{
    // The file holds two URLs on one line, a repeated URL, a line that is not a URL, a
    // 3000-character line and one more URL. Three sites result, and matching is case-sensitive.
    writeWholeFile(directory.file("NoPromptSites.p3p"), "http://a.example.com http://b.example.com\r\nhttp://a.example.com\r\nnot-a-url\r\n"
        + std::string(3000, 'x') + "\r\nhttp://c.example.com\r\n");
    ASSERT_TRUE(readNoPromptSites(path("NoPromptSites.p3p")));
    EXPECT_EQ(noPromptSiteCount(), 3);
    EXPECT_TRUE(isNoPromptSite(GURL("http://c.example.com")));
    EXPECT_FALSE(isNoPromptSite(GURL("http://C.example.com")));

    addNoPromptSite(GURL("http://a.example.com"));
    std::string rewritten = readWholeFile(directory.file("NoPromptSites.p3p"));
    EXPECT_EQ(noPromptSiteCount(), 3);
    EXPECT_EQ(rewritten.size(), 3 * std::string("http://a.example.com\r\n").size()) << rewritten;
    // A second add of the same site leaves the file byte for byte the same.
    addNoPromptSite(GURL("http://a.example.com"));
    EXPECT_EQ(readWholeFile(directory.file("NoPromptSites.p3p")), rewritten);
    setNoPromptSites({ GURL("http://z.example.com") });
    EXPECT_EQ(readWholeFile(directory.file("NoPromptSites.p3p")), "http://z.example.com\r\n");
    // A missing file returns false and empties the list.
    EXPECT_FALSE(readNoPromptSites(path("missing.p3p")));
    EXPECT_EQ(noPromptSiteCount(), 0);
}

// Saving merges memory with the file already on disk. other.example.org, which exists only in the
// file, is kept with no sending sites. mine.example.com gains cdn.example.net from the file beside
// ads.example.net from memory. The empty-named main site is dropped along with its child "lost",
// and so is the empty-named child. The merge also reaches the in-memory history, which ends with
// two main sites.
TEST_F(SettingsTest, CookieHistoryMergesOnSave)
{
    {
        GMonitorLock guard(Settings::lock());
        cookieHistory().removeAll();
        cookieHistory()["mine.example.com"]["ads.example.net"] = 1;
    }
    writeWholeFile(directory.file("CookieHistory.xml"),
        "<COOKIEHISTORY><MAINSITE NAME=\"other.example.org\"/><MAINSITE NAME=\"\"><OTHERSITE NAME=\"lost\"/></MAINSITE>"
        "<MAINSITE NAME=\"mine.example.com\"><OTHERSITE NAME=\"\"/><OTHERSITE NAME=\"cdn.example.net\"/></MAINSITE></COOKIEHISTORY>");
    saveCookieHistory();
    std::string saved = readWholeFile(directory.file("CookieHistory.xml"));
    EXPECT_NE(saved.find("<MAINSITE NAME=\"other.example.org\" >\r\n    </MAINSITE>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<OTHERSITE NAME=\"ads.example.net\" />"), std::string::npos);
    EXPECT_NE(saved.find("<OTHERSITE NAME=\"cdn.example.net\" />"), std::string::npos);
    EXPECT_EQ(saved.find("lost"), std::string::npos);
    GMonitorLock guard(Settings::lock());
    EXPECT_EQ(cookieHistory().count(), 2);
    cookieHistory().removeAll();
}

namespace {

// Counts occurrences of part in text. The search restarts one character past each hit, so
// overlapping occurrences are counted too.
int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}

// Three hostile pages each set 300 cookies of long unique domains: a main
// site keeps its newest sites, the file stays far below what the reader
// takes, the oldest entries go first with a warning that counts them, and
// every entry written reads back.
TEST_F(SettingsTest, CookieHistoryStaysWithinItsBoundsOldestFirst)
{
    // The file starts with one entry. The three pages then learn 300 entries each, so 901 entries
    // exist in all, which is why the warning reports 901 minus the number written.
    writeWholeFile(directory.file("CookieHistory.xml"),
        "<COOKIEHISTORY><MAINSITE NAME=\"old.example\"><OTHERSITE NAME=\"ads.example\"/></MAINSITE></COOKIEHISTORY>");
    // Each learned site name is its index followed by 2900 'x' characters, so every name is unique
    // and long.
    std::string longName(2900, 'x');
    for (int page = 0; page < 3; ++page) {
        for (int i = 0; i < 300; ++i)
            learnCookieSite(GString("page" + std::to_string(page) + ".example"), GString(std::to_string(i) + longName));
    }
    saveCookieHistory();
    std::string saved = readWholeFile(directory.file("CookieHistory.xml"));
    EXPECT_LE(saved.size(), kMaxHistoryBytes);
    EXPECT_EQ(saved.find("old.example"), std::string::npos) << "the oldest goes first";
    EXPECT_NE(saved.find("\"299" + longName + "\""), std::string::npos) << "the newest stays";
    EXPECT_EQ(saved.find("\"0" + longName + "\""), std::string::npos) << "a main site keeps its newest";
    int written = countOf(saved, "<OTHERSITE");
    std::vector<GString> warnings = takeCookieHistoryWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], GString("the cookie history " + directory.file("CookieHistory.xml") + " was full: its "
                               + std::to_string(901 - written) + " oldest entries were dropped"));

    GMonitorLock guard(Settings::lock());
    cookieHistory().removeAll();
    // Reading the saved file back yields exactly as many sending sites as were written. The newest
    // page keeps kMaxHistoryOtherSites of them.
    readCookieHistory();
    int read = 0;
    for (const auto& main : cookieHistory())
        read += main.value.count();
    EXPECT_EQ(read, written);
    EXPECT_EQ(cookieHistory()[GString("page2.example")].count(), kMaxHistoryOtherSites);
    cookieHistory().removeAll();
}

// A history that cannot be read is started over, and the user is told so
// once, naming the file, however often it was read.
TEST_F(SettingsTest, CookieHistoryThatCannotBeReadIsToldOf)
{
    // The file is cut off inside MAINSITE, so it cannot be parsed. The warning names the file, and
    // the next save replaces its content with the new history.
    writeWholeFile(directory.file("CookieHistory.xml"), "<COOKIEHISTORY><MAINSITE NAME=\"old.example\">");
    readCookieHistory();
    learnCookieSite(GString("new.example"), GString("ads.example"));
    saveCookieHistory();
    std::vector<GString> warnings = takeCookieHistoryWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].view().starts_with("the cookie history " + directory.file("CookieHistory.xml") + " cannot be read ("))
        << warnings[0].data();
    EXPECT_TRUE(warnings[0].view().ends_with("): the next save starts it over")) << warnings[0].data();
    EXPECT_NE(readWholeFile(directory.file("CookieHistory.xml")).find("<OTHERSITE NAME=\"ads.example\" />"), std::string::npos);
    GMonitorLock guard(Settings::lock());
    cookieHistory().removeAll();
}

// '%' and the bytes the file cannot carry are escaped alike, so no two
// sites are stored as one, and each reads back as it was.
TEST_F(SettingsTest, CookieHistoryKeepsNamesApart)
{
    // The raw 0xff byte and the literal text "%FF" must not be saved as the same name. Neither may
    // "%25" and a literal '%'. The main-site name contains '%' as well.
    const GString names[] = { GString("a\xff.example"), GString("a%FF.example"), GString("a%25.example"), GString("plain.example") };
    for (const GString& name : names)
        learnCookieSite(GString("m%.example"), name);
    saveCookieHistory();
    EXPECT_NE(readWholeFile(directory.file("CookieHistory.xml")).find("<OTHERSITE NAME=\"plain.example\" />"), std::string::npos);
    GMonitorLock guard(Settings::lock());
    cookieHistory().removeAll();
    readCookieHistory();
    ASSERT_EQ(cookieHistory().count(), 1);
    const auto& others = cookieHistory()[GString("m%.example")];
    EXPECT_EQ(others.count(), 4);
    for (const GString& name : names)
        EXPECT_TRUE(others.contains(name)) << name.data();
    cookieHistory().removeAll();
}
