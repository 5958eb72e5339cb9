#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"
#include "settings/Settings.h"

#include <cstdint>
#include <vector>

// The logic of the four cookie dialogs. Each edits the cookie choices of the
// settings record under the settings lock and, when the user confirms a
// change, saves the cookie rule set to "p3pcookiepreferences.xml" in the
// module directory. Cancel changes nothing, so it has no method here. An ok()
// that cannot save raises GException and leaves the record as it was.

class CustomCookieSettingsDialog;
class CookieOverrideListDialog;

// What a cookie dialog asks of its host when one of its buttons opens
// another cookie dialog. Called on the dialog's thread; returns when that
// dialog closed.
class CookieDialogPresenter {
public:
    virtual ~CookieDialogPresenter() = default;
    virtual void runCustomCookieSettings(CustomCookieSettingsDialog& dialog) = 0;
    virtual void runCookieOverrideList(CookieOverrideListDialog& dialog) = 0;
};

// "Cookie Settings": the general mode ("Select" opens the custom dialog).
class CookieSettingsDialog {
public:
    void open();
    void chooseMode(CookieMode mode) { m_mode = mode; }
    // "Select": the custom dialog, opened over this one.
    void selectCustom(CookieDialogPresenter& presenter);
    // Saves and broadcasts only when the mode changed.
    void ok();

    CookieMode selectedMode() const { return m_mode; }
    bool selectEnabled() const { return m_mode == CookieMode::Custom; }
    // What the selected mode does in the desktop browser, in one line.
    const char* effect() const;

private:
    CookieMode m_mode { CookieMode::MatchMyPreferences };
};

// "Select Custom Cookie Settings": cookies at all sites and cross-site
// cookies.
class CustomCookieSettingsDialog {
public:
    void open();
    void chooseAccept(CookieChoice value) { m_accept = value; }
    void chooseCrossSite(CookieChoice value) { m_crossSite = value; }
    // Always saves; no broadcast.
    void ok();

    CookieChoice accept() const { return m_accept; }
    CookieChoice crossSite() const { return m_crossSite; }
    // What the two chosen values do in the desktop browser, in one line.
    GString effect() const;

private:
    CookieChoice m_accept { CookieChoice::OnlyIfPolicyMatches };
    CookieChoice m_crossSite { CookieChoice::OnlyIfPolicyMatches };
};

// "Change My Settings for This Site", for the site domain of a page.
class SiteCookieDialog {
public:
    enum Choice { UseDefault = 308, AlwaysAllow = 309, NeverAllow = 310, SessionOnly = 311 };

    explicit SiteCookieDialog(const GURL& page) : m_site(page.siteDomain()) { }
    void open();
    void choose(Choice choice) { m_choice = choice; }
    // "Override Site List": the list of every site's override; the host has
    // closed this dialog without storing its choice.
    void openOverrideList(CookieDialogPresenter& presenter);
    // Saves when the site's override was removed or changed.
    void ok();

    const GString& site() const { return m_site; }
    GString caption() const { return "Cookie Settings for : " + m_site; }
    Choice selected() const { return m_choice; }
    // What the chosen override does in the desktop browser, in one line.
    const char* effect() const;

private:
    GString m_site;
    Choice m_choice { UseDefault };
};

// "Cookie Override Site List": the overrides, sorted by site; rows deleted
// here leave the rule set only on OK.
class CookieOverrideListDialog {
public:
    struct Row {
        GString site;
        CookieOverride value;
        const char* preference; // "Always allow", "Allow for this session only", "Never Allow"
    };

    void open();
    void deleteRow(size_t index);
    // Saves and broadcasts when rows were deleted.
    void ok();

    const std::vector<Row>& rows() const { return m_rows; }

private:
    std::vector<Row> m_rows;
};
