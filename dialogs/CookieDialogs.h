#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GURL.h"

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

// "Cookie Settings": the general mode, 0 match my preferences, 1 always
// allow, 2 never allow, 3 custom ("Select" opens the custom dialog).
class CookieSettingsDialog {
public:
    void open();
    void chooseMode(int mode);
    // "Select": the custom dialog, opened over this one.
    void selectCustom(CookieDialogPresenter& presenter);
    // Saves and broadcasts only when the mode changed.
    void ok();

    int selectedMode() const { return m_mode; }
    bool selectEnabled() const { return m_mode == 3; }
    // What the selected mode does in the desktop browser, in one line.
    const char* effect() const;

private:
    int m_mode { 0 };
};

// "Select Custom Cookie Settings": cookies at all sites and cross-site
// cookies, each 0 only where the policy matches, 1 allow, 2 do not allow.
class CustomCookieSettingsDialog {
public:
    void open();
    void chooseAccept(int value) { m_accept = value; }
    void chooseCrossSite(int value) { m_crossSite = value; }
    // Always saves; no broadcast.
    void ok();

    int accept() const { return m_accept; }
    int crossSite() const { return m_crossSite; }
    // What the two chosen values do in the desktop browser, in one line.
    GString effect() const;

private:
    int m_accept { 0 };
    int m_crossSite { 0 };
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
        int32_t value;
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
