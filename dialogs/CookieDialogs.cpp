#include "dialogs/CookieDialogs.h"

#include "globals/Globals.h"
#include "settings/CookieRuleSet.h"
#include "settings/Settings.h"

#include <algorithm>
#include <optional>

namespace {

void saveCookieRules()
{
    writeCookieRuleSet(Globals::dataFilePath("p3pcookiepreferences.xml"));
}

const char* preferenceText(CookieOverride value)
{
    switch (value) {
    case CookieOverride::AlwaysAllow: return "Always allow";
    case CookieOverride::SessionOnly: return "Allow for this session only";
    case CookieOverride::NeverAllow: return "Never Allow";
    }
    return "";
}

}

void CookieSettingsDialog::open()
{
    GMonitorLock guard(Settings::lock());
    m_mode = Settings::the().cookieMode;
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
    if (Settings::the().cookieMode == m_mode)
        return;
    Settings::update([&](Settings& settings) { settings.cookieMode = m_mode; }, saveCookieRules);
    Globals::broadcastCommand(BroadcastCommand::CookieRuleSetChanged, true);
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
            settings.customAccept = m_accept;
            settings.customCrossSite = m_crossSite;
        },
        saveCookieRules);
}

void SiteCookieDialog::open()
{
    GMonitorLock guard(Settings::lock());
    auto position = Settings::the().cookieSiteOverrides.find(m_site);
    if (!position) {
        m_choice = UseDefault;
        return;
    }
    switch (Settings::the().cookieSiteOverrides.valueAt(position)) {
    case CookieOverride::AlwaysAllow: m_choice = AlwaysAllow; break;
    case CookieOverride::SessionOnly: m_choice = SessionOnly; break;
    case CookieOverride::NeverAllow: m_choice = NeverAllow; break;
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
    auto position = overrides.find(m_site);
    std::optional<CookieOverride> before;
    if (position)
        before = overrides.valueAt(position);
    if (m_choice == UseDefault) {
        if (before)
            Settings::update([&](Settings& settings) { settings.cookieSiteOverrides.remove(m_site); }, saveCookieRules);
        return;
    }
    CookieOverride value = m_choice == AlwaysAllow ? CookieOverride::AlwaysAllow : m_choice == SessionOnly ? CookieOverride::SessionOnly : CookieOverride::NeverAllow;
    Settings::update([&](Settings& settings) { settings.cookieSiteOverrides[m_site] = value; },
        [&] {
            if (value != before)
                saveCookieRules();
        });
}

void CookieOverrideListDialog::open()
{
    GMonitorLock guard(Settings::lock());
    m_rows.clear();
    for (const auto& entry : Settings::the().cookieSiteOverrides)
        m_rows.push_back({ entry.key, entry.value, preferenceText(entry.value) });
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) { return a.site < b.site; });
}

void CookieOverrideListDialog::deleteRow(size_t index)
{
    if (index < m_rows.size())
        m_rows.erase(m_rows.begin() + static_cast<long>(index));
}

void CookieOverrideListDialog::ok()
{
    GMonitorLock guard(Settings::lock());
    if (m_rows.size() >= static_cast<size_t>(Settings::the().cookieSiteOverrides.count()))
        return;
    Settings::update(
        [&](Settings& settings) {
            settings.cookieSiteOverrides.removeAll();
            for (const Row& row : m_rows)
                settings.cookieSiteOverrides[row.site.substring(0, 2048)] = row.value;
        },
        saveCookieRules);
    Globals::broadcastCommand(BroadcastCommand::CookieRuleSetChanged, true);
}

const char* CookieSettingsDialog::effect() const
{
    switch (m_mode) {
    case CookieMode::AlwaysAllow: return "This browser keeps every cookie.";
    case CookieMode::NeverAllow: return "This browser stores no cookie from now on.";
    case CookieMode::Custom: return "The visited site's and other sites' cookies are decided as your custom settings say.";
    case CookieMode::MatchMyPreferences: break;
    }
    return "Cookies whose policy does not match your preferences are deleted once the page is checked.";
}

GString CustomCookieSettingsDialog::effect() const
{
    auto fate = [](CookieChoice value) {
        return value == CookieChoice::Allow ? "kept" : value == CookieChoice::DoNotAllow ? "deleted at once" : "kept if their policy matches";
    };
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
