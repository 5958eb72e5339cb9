/*
 * SiteListDialog edits a copy of the caller's site list. Its ok() writes the copy back only when
 * sites were removed, and stores the no-warnings box only when it changed. CookieHistoryWindow
 * reads the history file, lists its sites sorted, and selects the first site. Selecting a site
 * lists, sorted, the sites that sent cookies on its pages.
 */
#include "dialogs/ListDialogs.h"

#include "settings/CookieHistory.h"
#include "settings/Settings.h"

#include <algorithm>

void SiteListDialog::open()
{
    m_noWarnings = Settings::the().getNoFormWarnings();
    // Deletions act on this copy, and the caller's list is untouched until ok().
    m_items = m_sites;
}

void SiteListDialog::deleteItem(size_t index)
{
    if (index < m_items.size())
        m_items.erase(m_items.begin() + static_cast<long>(index));
}

void SiteListDialog::clickNoWarningsBox()
{
    m_noWarnings = !m_noWarnings;
}

void SiteListDialog::ok()
{
    if (m_noWarnings != Settings::the().getNoFormWarnings())
        Settings::the().setNoFormWarnings(m_noWarnings);
    // Items can only be deleted, so a shorter copy means some sites were removed.
    if (m_items.size() < m_sites.size())
        m_sites = m_items;
}

void CookieHistoryWindow::open()
{
    // The file is read before the lock is taken, and the history is then walked under the lock.
    readCookieHistory();
    GMonitorLock guard(Settings::lock());
    m_sites.clear();
    for (const auto& entry : cookieHistory())
        m_sites.push_back(entry.key);
    std::sort(m_sites.begin(), m_sites.end());
    if (!m_sites.empty())
        selectSite(m_sites.front());
}

void CookieHistoryWindow::selectSite(const GString& site)
{
    GMonitorLock guard(Settings::lock());
    // An empty site, or the site already selected, returns at once without rebuilding the list of
    // sending sites.
    if (site.isEmpty() || site == m_selected)
        return;
    m_selected = site;
    auto position = cookieHistory().find(site);
    if (!position)
        return;
    m_sendingSites.clear();
    for (const auto& other : cookieHistory().valueAt(position))
        m_sendingSites.push_back(other.key);
    std::sort(m_sendingSites.begin(), m_sendingSites.end());
}
