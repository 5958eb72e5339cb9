/*
 * Stands in for the status window's presenter: each call becomes a text line in calls, and the
 * dialogs the window runs are answered by optional hooks and the ok flag without showing anything.
 * PrivacyFake serves as the privacy dialog's presenter and writes its messages into the same list.
 */
#pragma once

#include "dialogs/OtherSettingsDialog.h"
#include "browser/StatusWindow.h"
#include "preferences/PrivacySettingsDialog.h"
#include "dialogs/ListDialogs.h"

#include <functional>
#include <string>
#include <vector>

// Records what the status window opens, as one line per call; the dialogs
// run `answer` (when set) and close with `ok`.
class StatusPresenterFake : public StatusPresenter {
public:
    // One line per call in call order, such as "site list" or "open " followed by the URL text.
    std::vector<std::string> calls;
    // The result of runPrivacySettings, runSiteList and runOtherSettings; only runSiteList also
    // tells the dialog ok.
    bool ok { true };
    // Set by a test to change the dialog before it is closed.
    std::function<void(SiteListDialog&)> answerSiteList;
    std::function<void(OtherSettingsDialog&)> answerOtherSettings;

    void showMessage(const GString& text, const GString& caption, Icon) override { record("message " + caption.toStdString() + ": " + text.toStdString()); }
    void openInNewWindow(const GURL& url) override { record("open " + url.text().toStdString()); }
    void showHelp(const GString& path) override { record("help " + path.toStdString()); }
    void showAbout() override { record("about"); }
    PrivacySettingsPresenter& privacySettingsPresenter() override { return m_privacy; }
    bool runPrivacySettings(PrivacySettingsDialog&) override
    {
        record("privacy");
        return ok;
    }
    bool runSiteList(SiteListDialog& dialog) override
    {
        record("site list");
        if (answerSiteList)
            answerSiteList(dialog);
        // dialog.ok() runs only when ok is true, after answerSiteList; with ok false the dialog
        // stays as the hook left it.
        if (ok)
            dialog.ok();
        return ok;
    }
    bool runOtherSettings(OtherSettingsDialog& dialog) override
    {
        record("other settings");
        if (answerOtherSettings)
            answerOtherSettings(dialog);
        // Unlike the site list, the dialog itself is not told ok here.
        return ok;
    }
    // Records only the number of rows; the window is destroyed on return.
    void showEmbeddedContent(std::unique_ptr<EmbeddedContentWindow> window) override { record("embedded content " + std::to_string(window->rows().size())); }
    void runCookieSettings(CookieSettingsDialog&) override { record("cookie settings"); }
    void runCustomCookieSettings(CustomCookieSettingsDialog&) override { record("custom cookie settings"); }
    void runSiteCookieSettings(SiteCookieDialog&) override { record("site cookie settings"); }
    void runCookieOverrideList(CookieOverrideListDialog&) override { record("cookie override list"); }
    void runCookieHistory(CookieHistoryWindow&) override { record("cookie history"); }
    void assignHotKey(int modifiers, int key) override { record("hot key " + std::to_string(modifiers) + " " + std::to_string(key)); }
    void moveIndicator(int x, int y) override { record("move " + std::to_string(x) + "," + std::to_string(y)); }
    void dockIndicator() override { record("dock"); }
    void captureMouse(bool capture) override { record(capture ? "capture" : "release"); }
    // The parameter named record hides the member function, hence this->record.
    void showPolicySummary(const P3PMatchRecord& record) override { this->record("summary " + record.policyURL.text().toStdString()); }
    void showPolicySource(const GURL& policy, const GString&) override { record("source " + policy.text().toStdString()); }

private:
    // The privacy dialog's own boxes, recorded as the status window's are.
    class PrivacyFake : public PrivacySettingsPresenter {
    public:
        explicit PrivacyFake(StatusPresenterFake& owner) : m_owner(owner) { }
        void showMessage(const GString& text, const GString& caption, Icon) override { m_owner.record("message " + caption.toStdString() + ": " + text.toStdString()); }
        // Both file choosers return no file.
        std::optional<GString> chooseExportFile() override { return std::nullopt; }
        std::optional<GString> chooseImportFile() override { return std::nullopt; }

    private:
        StatusPresenterFake& m_owner;
    };

    void record(const std::string& call) { calls.push_back(call); }

    // Holds a reference to this fake so its messages land in calls.
    PrivacyFake m_privacy { *this };
};
