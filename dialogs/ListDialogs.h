#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

#include <vector>

// The "List" window over a list of sites the caller owns (the no-prompt
// sites), with the box "Do not &warn me about forms on any site".
class SiteListDialog {
public:
    static constexpr const char* kNoPromptCaption = "No-prompt web sites";
    static constexpr const char* kNoPromptText =
        "You have asked not to be prompted when submitting forms to the following web sites regardless of whether the "
        "site's privacy policy matches your preferences. To remove a site from this no-prompt list, select the site and "
        "click the Delete button.";

    explicit SiteListDialog(std::vector<GURL>& sites) : m_sites(sites) { }
    void open();
    void deleteItem(size_t index);
    void clickNoWarningsBox();
    // Stores the box's setting when it changed, and leaves in the caller's
    // list the sites that remain. Raises GException when the setting could
    // not be stored.
    void ok();

    const std::vector<GURL>& items() const { return m_items; }
    bool noWarningsChecked() const { return m_noWarnings; }
    bool listEnabled() const { return !m_noWarnings; }

private:
    std::vector<GURL>& m_sites;
    std::vector<GURL> m_items;
    bool m_noWarnings { false };
};

// The "Cookie History" window: the sites where cookies were seen, sorted,
// and for the selected one the sites that sent cookies on its pages.
class CookieHistoryWindow {
public:
    // Reads the history file first: it is read only where it is shown.
    void open();
    void selectSite(const GString& site);

    const std::vector<GString>& sites() const { return m_sites; }
    const std::vector<GString>& sendingSites() const { return m_sendingSites; }
    const GString& selectedSite() const { return m_selected; }

private:
    std::vector<GString> m_sites;
    std::vector<GString> m_sendingSites;
    GString m_selected;
};
