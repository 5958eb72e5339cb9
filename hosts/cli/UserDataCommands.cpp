/*
 * Implements the settings, sites and cookies commands by driving dialog objects through the same
 * steps each time: open, change controls or choices, then ok. Afterwards, the matching show
 * function prints the resulting state. Word tables turn command-line words into the numbers the
 * dialogs take, and back again for printing, through pick and nameOf. Site URLs are cut to their
 * site root before they are stored or compared for the no-prompt list. A malformed command throws
 * UsageError, while naming a site or override that is not present throws through GTHROW instead.
 */
#include "hosts/cli/UserDataCommands.h"

#include "VezizEvuvo/GException.h"
#include "dialogs/OtherSettingsDialog.h"
#include "hosts/cli/Printable.h"
#include "json/Json.h"
#include "settings/NoPromptSites.h"
#include "settings/Settings.h"
#include "dialogs/CookieDialogs.h"
#include "dialogs/ListDialogs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Exact, case-sensitive match, so "On", "1" or "yes" is a usage error naming the setting.
bool onOff(const std::string& name, const std::string& value)
{
    if (value == "on")
        return true;
    if (value == "off")
        return false;
    throw UsageError { name + " takes on or off" };
}

// Looks value up in choices. On a miss, the message lists every word in the map's sorted string
// order, so a bad key for kKeys reads "hotkey takes f10, f11, f12, f9".
int pick(const std::string& name, const std::string& value, const std::map<std::string, int>& choices)
{
    auto found = choices.find(value);
    if (found == choices.end()) {
        std::string known;
        for (const auto& [word, number] : choices)
            known += (known.empty() ? "" : ", ") + word;
        throw UsageError { name + " takes " + known };
    }
    return found->second;
}

// The numbers are what the dialogs take and the settings hold. The same table serves pick for
// input and nameOf for output, so a word added to a table is both accepted and printed.
const std::map<std::string, int> kModifiers = { { "ctrl", 1 }, { "ctrl+alt", 3 }, { "ctrl+shift", 5 }, { "ctrl+alt+shift", 7 } };
const std::map<std::string, int> kKeys = { { "f9", 120 }, { "f10", 121 }, { "f11", 122 }, { "f12", 123 } };
const std::map<std::string, int> kCookieModes = { { "match", 0 }, { "always", 1 }, { "never", 2 }, { "custom", 3 } };
const std::map<std::string, int> kCookieChoices = { { "match", 0 }, { "allow", 1 }, { "deny", 2 } };
// Holds session so that pick knows the word, though runCookiesCommand refuses session before pick
// is reached.
const std::map<std::string, int> kSiteChoices = { { "default", SiteCookieDialog::UseDefault }, { "always", SiteCookieDialog::AlwaysAllow },
    { "session", SiteCookieDialog::SessionOnly }, { "never", SiteCookieDialog::NeverAllow } };

// The site root of a URL the user typed, as the no-prompt list keeps it.
GURL siteOf(const std::string& text)
{
    // tryParse gives no URL for text it cannot parse. That case becomes a usage error that quotes
    // the text through printable.
    std::optional<GURL> url = GURL::tryParse(GString(text));
    if (!url)
        throw UsageError { "'" + printable(text) + "' is not a URL" };
    return url->siteRoot();
}

// The list is a file of white-space separated words that the reader cuts at
// 2047 bytes: only what reads back the same can be stored.
GURL storableSite(const std::string& text)
{
    GURL site = siteOf(text);
    GString rootText = site.text();
    std::string_view root = rootText.view();
    // Any byte up to 0x20 (space and the controls), or DEL, would split or alter the word when the
    // list is read back.
    bool plain = std::none_of(root.begin(), root.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
    // The checks apply to the site root, not to the typed URL, so a long path is accepted as long
    // as its root fits.
    if (!site.isWeb() || site.hostname().isEmpty() || !plain || root.size() > 2047)
        throw UsageError { "sites add takes an http or https URL with a host name, without spaces, of at most 2047 bytes" };
    return site;
}

// Reverse lookup by a linear scan. The first word in map order with that number wins, and a number
// that no word has prints as "?".
const char* nameOf(const std::map<std::string, int>& choices, int value)
{
    for (const auto& [word, number] : choices) {
        if (number == value)
            return word.c_str();
    }
    return "?";
}

void showOtherSettings()
{
    // A dialog of its own, opened only to read its controls. The words in parentheses below are
    // the names runSettingsCommand takes.
    OtherSettingsDialog dialog;
    dialog.open();
    const OtherSettingsDialog::Controls& c = dialog.controls();
    auto yes = [](bool flag) { return flag ? "yes" : "no"; };
    std::printf("Disable all sounds (all-sounds off):          %s\n", yes(c.disableAllSounds));
    std::printf("Disable sound for unknown policy (unknown-sound):     %s\n", yes(c.disableUnknownSound));
    std::printf("Disable sound for unmatched policy (unmatched-sound): %s\n", yes(c.disableUnmatchedSound));
    std::printf("Disable sound for matched policy (matched-sound):     %s\n", yes(c.disableMatchedSound));
    std::printf("Disable sound if policy is already cached (cached-sound): %s\n", yes(c.disableCachedSound));
    std::printf("Disable animation (animation):                %s\n", yes(c.disableAnimation));
    std::printf("Block pop-up windows (block-popups):          %s\n", yes(c.blockPopUps));
    std::printf("Shortcut key (hotkey):                        %s %s\n", nameOf(kModifiers, c.hotKeyModifiers), nameOf(kKeys, c.hotKeyKey));
}

void showNoPromptSites()
{
    std::printf("Do not warn me about forms on any site: %s\n", Settings::the().getNoFormWarnings() ? "yes" : "no");
    std::printf("%s:\n", SiteListDialog::kNoPromptCaption);
    for (const GURL& site : noPromptSites())
        std::printf("  %s\n", printable(site.text()).c_str());
}

void showCookies()
{
    // The guard lasts to the end of the function, so the cookie fields and the whole override
    // listing are read under the settings lock.
    GMonitorLock guard(Settings::lock());
    const Settings& settings = Settings::the();
    std::printf("Cookie mode: %s\n", nameOf(kCookieModes, settings.cookieMode));
    std::printf("Custom: cookies %s, cross-site cookies %s\n", nameOf(kCookieChoices, settings.customAccept),
        nameOf(kCookieChoices, settings.customCrossSite));
    CookieOverrideListDialog list;
    list.open();
    std::printf("Site overrides:\n");
    for (const CookieOverrideListDialog::Row& row : list.rows())
        std::printf("  %-40s %s\n", printable(row.site).c_str(), row.preference);
}

// {"sites":[{"site":S,"thirdParty":[SENDER...]}...]}
void printCookieHistoryJson(CookieHistoryWindow& window)
{
    JsonWriter json;
    json.beginObject().key("sites").beginArray();
    for (const GString& site : window.sites()) {
        // sendingSites answers for the selected site, so each site has to be selected before its
        // senders are read.
        window.selectSite(site);
        json.beginObject().key("site").value(site).key("thirdParty").beginArray();
        for (const GString& sender : window.sendingSites())
            json.value(sender);
        json.endArray().endObject();
    }
    json.endArray().endObject();
    std::puts(json.text().c_str());
}

void showCookieHistory(bool json)
{
    CookieHistoryWindow window;
    window.open();
    if (json) {
        printCookieHistoryJson(window);
        return;
    }
    std::printf("Cookies were detected at the following sites:\n");
    for (const GString& site : window.sites()) {
        window.selectSite(site);
        std::printf("  %s\n", printable(site).c_str());
        for (const GString& sender : window.sendingSites())
            std::printf("      third-party cookies from %s\n", printable(sender).c_str());
    }
}

}

// Words come in NAME VALUE pairs applied in order to one dialog, so a later pair overrides an
// earlier one. Every check throws before ok() is reached, so a bad word anywhere ends the command
// before ok() is called.
int runSettingsCommand(const CommandLine& line)
{
    line.requireKnownFlags({});
    const std::vector<std::string>& words = line.positional();
    if (words.empty()) {
        showOtherSettings();
        return 0;
    }
    OtherSettingsDialog dialog;
    dialog.open();
    OtherSettingsDialog::Controls& c = dialog.controls();
    for (size_t i = 0; i < words.size(); i += 2) {
        const std::string& name = words[i];
        if (i + 1 >= words.size())
            throw UsageError { name + " needs a value" };
        const std::string& value = words[i + 1];
        if (name == "all-sounds") {
            // The dialog holds disable flags, so on stores false here. block-popups alone stores
            // the value as given.
            c.disableAllSounds = !onOff(name, value);
            // "on" means every sound, not the empty set that "off" left.
            if (!c.disableAllSounds)
                c.disableUnknownSound = c.disableUnmatchedSound = c.disableMatchedSound = c.disableCachedSound = false;
        }
        else if (name == "unknown-sound")
            c.disableUnknownSound = !onOff(name, value);
        else if (name == "unmatched-sound")
            c.disableUnmatchedSound = !onOff(name, value);
        else if (name == "matched-sound")
            c.disableMatchedSound = !onOff(name, value);
        else if (name == "cached-sound")
            c.disableCachedSound = !onOff(name, value);
        else if (name == "animation")
            c.disableAnimation = !onOff(name, value);
        else if (name == "block-popups")
            c.blockPopUps = onOff(name, value);
        else if (name == "hotkey") {
            // hotkey takes three words. For "hotkey ctrl+shift f11 animation off", i is 0 and the
            // key is words[2]; then ++i and the loop's += 2 bring i to 3, the next name.
            if (i + 2 >= words.size())
                throw UsageError { "hotkey needs a modifier and a key, for example: hotkey ctrl+shift f11" };
            c.hotKeyModifiers = pick("hotkey", value, kModifiers);
            c.hotKeyKey = pick("hotkey", words[i + 2], kKeys);
            ++i;
        } else
            throw UsageError { "unknown setting '" + name + "'" };
    }
    // The result of ok() tells whether the hot key changed; only then is the restart note printed.
    if (dialog.ok() == OtherSettingsDialog::Result::HotKeyChanged)
        std::printf("Note: %s\n", OtherSettingsDialog::kHotKeyRestartNote);
    showOtherSettings();
    return 0;
}

// No words, or list alone, only shows the list. add takes exactly one URL, remove one or more, and
// warn-forms exactly one on or off. Any other shape is a usage error.
int runSitesCommand(const CommandLine& line)
{
    line.requireKnownFlags({});
    const std::vector<std::string>& words = line.positional();
    if (words.empty() || (words[0] == "list" && words.size() == 1)) {
        showNoPromptSites();
        return 0;
    }
    const std::string& action = words[0];
    if (action == "add" && words.size() == 2) {
        // add stores the site directly, without the dialog, once storableSite has checked its
        // root.
        addNoPromptSite(storableSite(words[1]));
    } else if ((action == "remove" && words.size() > 1) || (action == "warn-forms" && words.size() == 2)) {
        std::vector<GURL> sites = noPromptSites();
        SiteListDialog dialog(sites);
        dialog.open();
        if (action == "warn-forms") {
            // onOff gives true for warn, while the box means no warnings, so equal values mean the
            // box must flip. warn-forms on with the box ticked clicks it off; warn-forms off with
            // it ticked leaves it.
            if (onOff("warn-forms", words[1]) == dialog.noWarningsChecked())
                dialog.clickNoWarningsBox();
        }
        for (size_t i = 1; action == "remove" && i < words.size(); ++i) {
            // Each URL is cut to its root before matching. items is read again each time because
            // deleteItem shifts the indices, and naming a site twice fails the second time because
            // it is already gone.
            GString wanted = siteOf(words[i]).text();
            const std::vector<GURL>& items = dialog.items();
            auto found = std::find_if(items.begin(), items.end(), [&](const GURL& item) { return item.text() == wanted; });
            if (found == items.end())
                GTHROW(printable(wanted) + " is not a no-prompt site");
            dialog.deleteItem(static_cast<size_t>(found - items.begin()));
        }
        // The list is written back only when its count changed after ok(), so warn-forms alone
        // does not rewrite it.
        size_t before = sites.size();
        dialog.ok();
        if (sites.size() != before)
            setNoPromptSites(sites);
    } else {
        throw UsageError { "sites takes list, add URL, remove URL... or warn-forms on|off" };
    }
    showNoPromptSites();
    return 0;
}

int runCookiesCommand(const CommandLine& line)
{
    line.requireKnownFlags({ "json" });
    const std::vector<std::string>& words = line.positional();
    // No words means show. --json is refused before anything is opened unless the action is
    // history.
    std::string action = words.empty() ? "show" : words[0];
    if (line.flag("json") && action != "history")
        throw UsageError { "cookies prints JSON for its history only" };
    if (action == "show" && words.size() <= 1) {
        showCookies();
        return 0;
    }
    if (action == "history" && words.size() == 1) {
        showCookieHistory(line.flag("json"));
        return 0;
    }
    if (action == "mode" && words.size() == 2) {
        CookieSettingsDialog dialog;
        dialog.open();
        dialog.chooseMode(pick("mode", words[1], kCookieModes));
        dialog.ok();
    } else if (action == "custom" && words.size() == 3) {
        // The custom choices go with mode 3, the custom entry of kCookieModes. The inner custom
        // dialog's ok() comes before the outer general dialog's ok().
        CookieSettingsDialog general;
        general.open();
        general.chooseMode(3);
        CustomCookieSettingsDialog custom;
        custom.open();
        custom.chooseAccept(pick("custom", words[1], kCookieChoices));
        custom.chooseCrossSite(pick("custom", words[2], kCookieChoices));
        custom.ok();
        general.ok();
    } else if (action == "site" && words.size() == 3) {
        if (words[2] == "session")
            throw UsageError { "a session-only choice lasts while the browser runs, and this command ends at once: use always, never or default" };
        SiteCookieDialog dialog { GURL(GString(words[1])) };
        dialog.open();
        dialog.choose(static_cast<SiteCookieDialog::Choice>(pick("site", words[2], kSiteChoices)));
        dialog.ok();
        std::printf("%s\n", dialog.caption().data());
    } else if (action == "remove" && words.size() > 1) {
        CookieOverrideListDialog dialog;
        dialog.open();
        for (size_t i = 1; i < words.size(); ++i) {
            const auto& rows = dialog.rows();
            // Matched against the typed text as given, not cut to a site root as sites remove
            // does. rows is read again after each deletion because the indices shift.
            auto found = std::find_if(rows.begin(), rows.end(), [&](const CookieOverrideListDialog::Row& row) { return row.site == words[i].c_str(); });
            if (found == rows.end())
                GTHROW(printable(words[i]) + " has no cookie override");
            dialog.deleteRow(static_cast<size_t>(found - rows.begin()));
        }
        dialog.ok();
    } else {
        throw UsageError { "cookies takes mode M, custom ACCEPT CROSS-SITE, site URL CHOICE, remove SITE... or history" };
    }
    showCookies();
    return 0;
}
