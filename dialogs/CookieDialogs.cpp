/*
 * Each dialog copies its values from the settings record in open(), holding Settings::lock(), and
 * keeps its own copy while the user edits it. ok() then writes the copy back through
 * Settings::update, with saveCookieRules as the step that persists the rule set. The general and
 * site dialogs open the custom and override-list dialogs through a CookieDialogPresenter. Those
 * child dialogs are separate objects with their own open() and ok(). The general dialog and the
 * list dialog broadcast CookieRuleSetChanged after a save; the other two dialogs do not.
 */
#include "dialogs/CookieDialogs.h"

#include "globals/Globals.h"
#include "settings/CookieRuleSet.h"
#include "settings/Settings.h"

#include <algorithm>

namespace {

// Passed to Settings::update as its save step, so the rule set file in the data directory is
// written only as part of an update.
void saveCookieRules()
{
    writeCookieRuleSet(Globals::dataFilePath("p3pcookiepreferences.xml"));
}

// Turns a stored override value into its list label: 0, 1 and 2 give the three texts, and any
// other value gives an empty string.
const char* preferenceText(int32_t value)
{
    switch (value) {
    case 0: return "Always allow";
    case 1: return "Allow for this session only";
    case 2: return "Never Allow";
    default: return "";
    }
}

}

void CookieSettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    m_mode = Settings::the().cookieMode;
}

void CookieSettingsDialog::chooseMode(int mode)
{
    // A value outside 0 to 3 leaves the previous mode in place.
    if (mode >= 0 && mode <= 3)
        m_mode = mode;
}

void CookieSettingsDialog::selectCustom(CookieDialogPresenter& presenter)
{
    CustomCookieSettingsDialog custom;
    custom.open();
    presenter.runCustomCookieSettings(custom);
}

void CookieSettingsDialog::ok()
{
    GMonitorLock guard(Settings::lock());
    // The comparison is made under the lock. An unchanged mode returns without saving the file or
    // broadcasting.
    if (Settings::the().cookieMode == m_mode)
        return;
    Settings::update([&](Settings& settings) { settings.cookieMode = m_mode; }, saveCookieRules);
    Globals::broadcastCommand(Globals::CookieRuleSetChanged, true);
}

void CustomCookieSettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    m_accept = Settings::the().customAccept;
    m_crossSite = Settings::the().customCrossSite;
}

void CustomCookieSettingsDialog::ok()
{
    Settings::update(
        [&](Settings& settings) {
            // An out-of-range value leaves that stored field untouched, but the update and the
            // file save still run.
            if (m_accept >= 0 && m_accept <= 2)
                settings.customAccept = m_accept;
            if (m_crossSite >= 0 && m_crossSite <= 2)
                settings.customCrossSite = m_crossSite;
        },
        saveCookieRules);
}

void SiteCookieDialog::open()
{
    GMonitorLock guard(Settings::lock());
    // The position tests false when the site has no override, and the dialog then shows the
    // default choice.
    auto position = Settings::the().cookieSiteOverrides.find(m_site);
    if (!position) {
        m_choice = UseDefault;
        return;
    }
    // The Choice enumerators are not 0 to 2, so each stored value is mapped explicitly. Any other
    // stored value shows as UseDefault.
    switch (Settings::the().cookieSiteOverrides.valueAt(position)) {
    case 0: m_choice = AlwaysAllow; break;
    case 1: m_choice = SessionOnly; break;
    case 2: m_choice = NeverAllow; break;
    default: m_choice = UseDefault;
    }
}

void SiteCookieDialog::openOverrideList(CookieDialogPresenter& presenter)
{
    CookieOverrideListDialog list;
    list.open();
    presenter.runCookieOverrideList(list);
}

void SiteCookieDialog::ok()
{
    GMonitorLock guard(Settings::lock());
    const auto& overrides = Settings::the().cookieSiteOverrides;
    bool present = overrides.contains(m_site);
    // Captured before the update. An absent site reads as -1, which can never equal a stored 0 to
    // 2, so a new override is always saved. For example, a stored 1 with SessionOnly chosen gives
    // value 1 equal to before, so the record is written but the file is not.
    int32_t before = overrides.valueOr(m_site, -1);
    if (m_choice == UseDefault) {
        if (present)
            Settings::update([&](Settings& settings) { settings.cookieSiteOverrides.remove(m_site); }, saveCookieRules);
        return;
    }
    // AlwaysAllow stores 0 and SessionOnly stores 1. Every other choice reaching here is
    // NeverAllow and stores 2.
    int32_t value = m_choice == AlwaysAllow ? 0 : m_choice == SessionOnly ? 1 : 2;
    Settings::update([&](Settings& settings) { settings.cookieSiteOverrides[m_site] = value; },
        [&] {
            if (value != before)
                saveCookieRules();
        });
}

void CookieOverrideListDialog::open()
{
    GMonitorLock guard(Settings::lock());
    // Cleared first so that reopening the dialog does not duplicate rows.
    m_rows.clear();
    for (const auto& entry : Settings::the().cookieSiteOverrides)
        m_rows.push_back({ entry.key, entry.value, preferenceText(entry.value) });
    // Stable, so rows with equal sites keep the order the override map gave them.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.site < b.site; });
}

void CookieOverrideListDialog::deleteRow(size_t index)
{
    // An index past the last row is ignored.
    if (index < m_rows.size())
        m_rows.erase(m_rows.begin() + static_cast<long>(index));
}

void CookieOverrideListDialog::ok()
{
    GMonitorLock guard(Settings::lock());
    // Rows can only be deleted here, so a row count that is not below the stored count means
    // nothing changed. For example, 5 stored overrides and 5 rows return at once.
    if (m_rows.size() >= static_cast<size_t>(Settings::the().cookieSiteOverrides.count()))
        return;
    Settings::update(
        [&](Settings& settings) {
            // The map is rebuilt from the remaining rows, with each site key cut to its first 2048
            // characters.
            settings.cookieSiteOverrides.removeAll();
            for (const Row& row : m_rows)
                settings.cookieSiteOverrides[row.site.substring(0, 2048)] = row.value;
        },
        saveCookieRules);
    Globals::broadcastCommand(Globals::CookieRuleSetChanged, true);
}

const char* CookieSettingsDialog::effect() const
{
    switch (m_mode) {
    case 1: return "This browser keeps every cookie.";
    case 2: return "This browser stores no cookie from now on.";
    case 3: return "The visited site's and other sites' cookies are decided as your custom settings say.";
    default: return "Cookies whose policy does not match your preferences are deleted once the page is checked.";
    }
}

GString CustomCookieSettingsDialog::effect() const
{
    // A value of 1 reads "kept" and 2 reads "deleted at once"; any other value reads as
    // policy-matched. For example, accept 0 and crossSite 2 give "...are kept if their policy
    // matches; other sites' cookies are deleted at once."
    auto fate = [](int value) { return value == 1 ? "kept" : value == 2 ? "deleted at once" : "kept if their policy matches"; };
    return GString("The visited site's cookies are ") + fate(m_accept) + "; other sites' cookies are " + fate(m_crossSite) + ".";
}

const char* SiteCookieDialog::effect() const
{
    switch (m_choice) {
    case NeverAllow: return "This browser deletes this site's cookies as soon as it sees them.";
    case SessionOnly: return "This browser keeps this site's cookies until it quits.";
    case AlwaysAllow: return "This browser keeps this site's cookies, whatever your general settings say.";
    default: return "This site's cookies are kept or deleted as your general cookie settings say.";
    }
}
