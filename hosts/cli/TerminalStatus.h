#pragma once

#include "VezizEvuvo/GThreads.h"
#include "browser/CheckEndCounter.h"
#include "browser/P3PObject.h"
#include "browser/StatusWindow.h"
#include "platform/StatusView.h"
#include "preferences/PrivacySettingsDialog.h"

#include <optional>
#include <string>
#include <vector>

// The status window of a headless window: indicator changes as lines on the
// terminal, the last state kept for the verdict, and what the menu commands
// open described in words. Dialogs that have their own `pellucin` command
// point to it.
class TerminalStatus : public StatusView, public StatusPresenter {
public:
    explicit TerminalStatus(bool quiet) : m_quiet(quiet) { }

    void showIndicator(const IndicatorView& indicator) override;
    void playSound(Sound sound) override;
    void checkEnded() override { m_checkEnds.add(); }
    // Waits on the calling thread until the window's checks have ended.
    void waitForChecks(const P3PObject& object) { m_checkEnds.waitFor(object.checksStarted()); }
    IndicatorView last() const;
    // The resource number of the last sound played, if any.
    std::optional<int> sound() const;
    // The last error box since the previous call, as one line; empty when
    // none was shown.
    std::string takeFailure();

    // An error box is the command's failure: kept for failure(), not printed.
    void showMessage(const GString& text, const GString& caption, Icon icon) override;
    void openInNewWindow(const GURL& url) override;
    void showHelp(const GString& path) override;
    void showAbout() override;
    PrivacySettingsPresenter& privacySettingsPresenter() override { return m_privacy; }
    bool runPrivacySettings(PrivacySettingsDialog& dialog) override;
    bool runSiteList(SiteListDialog& dialog) override;
    bool runOtherSettings(OtherSettingsDialog& dialog) override;
    void showEmbeddedContent(std::unique_ptr<EmbeddedContentWindow> window) override;
    void runCookieSettings(CookieSettingsDialog& dialog) override;
    void runCustomCookieSettings(CustomCookieSettingsDialog& dialog) override;
    void runSiteCookieSettings(SiteCookieDialog& dialog) override;
    void runCookieOverrideList(CookieOverrideListDialog& dialog) override;
    void runCookieHistory(CookieHistoryWindow& window) override;
    void assignHotKey(HotKeyModifiers, HotKey) override { }
    void moveIndicator(int x, int y) override;
    void dockIndicator() override { }
    void captureMouse(bool capture) override;
    void showPolicySummary(const P3PMatchRecord& record) override;
    void showPolicySource(const GURL& policy, const GString& fileName) override;

private:
    // The privacy dialog never runs here ('pellucin prefs' is its command),
    // so it chooses no file and has no box to show.
    class NoPrivacyPresenter : public PrivacySettingsPresenter {
    public:
        void showMessage(const GString&, const GString&, Icon) override { }
        std::optional<GString> chooseExportFile() override { return std::nullopt; }
        std::optional<GString> chooseImportFile() override { return std::nullopt; }
    };

    NoPrivacyPresenter m_privacy;
    bool m_quiet;
    CheckEndCounter m_checkEnds;
    mutable GMonitor m_lock;
    IndicatorView m_last { StatusIcon::Idle, "Idle", false, IndicatorFrame::Checking, false, false, false, GString(), GString() }; // guarded by m_lock
    std::optional<int> m_sound;                                              // guarded by m_lock
    std::string m_failure;
};

// Runs a status window command named by its number or its menu text
// ("Policy Summary", "Disable Pellucin"); raises UsageError for an unknown
// one, and GException for a greyed one or one that showed an error box.
void runStatusCommand(StatusWindow& window, TerminalStatus& status, const std::string& name);
// Prints the menu a click on the indicator shows, greyed items marked.
void printStatusMenu(StatusWindow& window);
