#pragma once

#include "VezizEvuvo/GString.h"
#include "VezizEvuvo/GThreads.h"
#include "VezizEvuvo/GURL.h"
#include "pagecheck/PageCheck.h"
#include "platform/Broadcaster.h"
#include "platform/StatusView.h"
#include "dialogs/CookieDialogs.h"
#include "dialogs/EmbeddedContentWindow.h"

#include <memory>
#include <optional>
#include <vector>

class CookieHistoryWindow;
class OtherSettingsDialog;
class P3PObject;
class PrivacySettingsDialog;
class PrivacySettingsPresenter;
class SiteListDialog;

// One entry of the status window's menus; a separator has no text.
struct StatusMenuItem {
    StatusMenuItem() = default;
    StatusMenuItem(const char* text, int command, bool grayed = false) : text(text), command(command), grayed(grayed) { }
    StatusMenuItem(const char* text, bool grayed, std::vector<StatusMenuItem> submenu)
        : text(text), grayed(grayed), submenu(std::move(submenu)) { }

    GString text;
    int command { 0 };
    bool grayed { false };
    std::vector<StatusMenuItem> submenu;
};

// What the status window's commands ask of the host: its dialogs, message
// boxes, the help viewer, new windows and the window manager's services.
// The status window builds each dialog's logic and hands it over; the host
// only draws it. Called on the window's user-interface thread.
class StatusPresenter : public EmbeddedContentPresenter, public CookieDialogPresenter {
public:
    enum class Icon { Information, Exclamation, Error };
    virtual void showMessage(const GString& text, const GString& caption, Icon icon) = 0;
    // A new browser window showing `url`.
    virtual void openInNewWindow(const GURL& url) = 0;
    // A help page of the data directory, by file path.
    virtual void showHelp(const GString& path) = 0;
    virtual void showAbout() = 0;
    // What the privacy settings dialog asks of the host while it is open.
    virtual PrivacySettingsPresenter& privacySettingsPresenter() = 0;
    // The modal dialogs, drawn over their logic; true when closed with OK.
    virtual bool runPrivacySettings(PrivacySettingsDialog& dialog) = 0;
    virtual bool runSiteList(SiteListDialog& dialog) = 0;
    virtual bool runOtherSettings(OtherSettingsDialog& dialog) = 0;
    virtual void runCookieSettings(CookieSettingsDialog& dialog) = 0;
    virtual void runSiteCookieSettings(SiteCookieDialog& dialog) = 0;
    virtual void runCookieHistory(CookieHistoryWindow& window) = 0;
    // "Embedded Content", a window of its own: the host keeps `window` for
    // as long as it shows it, which may outlast the call.
    virtual void showEmbeddedContent(std::unique_ptr<EmbeddedContentWindow> window) = 0;
    // The shortcut that clicks the indicator (other modifiers: none;
    // another key: no shortcut).
    virtual void assignHotKey(HotKeyModifiers modifiers, HotKey key) = 0;
    // The indicator leaves the title bar for a screen point (its top-left
    // corner), or goes back to the title bar.
    virtual void moveIndicator(int x, int y) = 0;
    virtual void dockIndicator() = 0;
    // While the icon is moved, every pointer motion and the next click come
    // to the status window.
    virtual void captureMouse(bool capture) = 0;
};

// The status window of one browser window: the indicator's state, tooltip
// and busy flag, its two menus with their greyed items, the commands and
// the broadcasts that keep every window of every process in step. Toolkit
// free: a StatusView draws it and a StatusPresenter runs what it opens.
class StatusWindow : public CheckObserver {
public:
    enum Command {
        Disable = 32780, Cookies = 32782, Privacy = 32783, CookieSettings = 32784, Other = 32785,
        PolicySummary = 32787, FullPolicy = 32788, OverrideCookieSettings = 32789, OptInfo = 32790,
        Enable = 32791, Help = 32794, Tour = 32795,
        About = 32796, ViewSource = 32797, EmbeddedContent = 32798, NoPromptSites = 32799,
        CookieReport = 32800, ClearCache = 32801, Move = 32806, ReturnToTitleBar = 32808,
        CookieOverrideSites = 374,
    };
    static constexpr const char* kClickHere = "Click here to use Corvane Pellucin";
    static constexpr size_t kTooltipCapacity = 10000;
    static constexpr const char* kProductName = "Corvane Pellucin";
    static constexpr const char* kVersion = "Version 1.2.2  Beta";
    // The version the about box gives, as "1.2.2 Beta": what --version says.
    static GString versionNumber();
    static constexpr const char* kNoSourceText = "File Could not be downloaded";
    static constexpr const char* kNoSourceCaption = "File Download problem";

    StatusWindow(P3PObject& owner, StatusView& view, StatusPresenter& presenter);
    ~StatusWindow() override;
    StatusWindow(const StatusWindow&) = delete;
    StatusWindow& operator=(const StatusWindow&) = delete;

    // Creates the window on the first call (hidden while the system is
    // enabled, showing Disabled while it is not), then shows it.
    void ensure();
    void show();

    // Indicator requests, from any thread. Only Idle and Disabled take effect
    // while the system is disabled; Checking none while animation is off.
    void setIndicator(StatusIcon icon, bool cookieVariant, const GString& tooltip) override;
    void playSound(Sound sound) override;
    void checkEnded() override;
    IndicatorView indicator() const;
    // The state in words. `serverSilent`: a check ended without a policy
    // while a server of the page's own fetches did not answer.
    static GString headline(StatusIcon icon, bool cookieVariant, bool serverSilent);

    // A click on the icon (or its shortcut): the menu to show, or nothing
    // when the click ended a move or the window takes no clicks now.
    std::optional<std::vector<StatusMenuItem>> click(int x, int y);
    // The menu a click shows now (245 while enabled, 215 while not), or
    // nothing while the window is hidden or a dialog of it is open.
    std::optional<std::vector<StatusMenuItem>> menu();
    void mouseMove(int x, int y);
    bool dragging() const { return m_dragging; }
    // A menu command (Command).
    void command(int command);

    // Asks the presenter to put the icon where the settings say.
    void place();

    // The text of the cookie report for the window's last page.
    GString cookieReport();

    // Delivers a broadcast command to every status window of this process,
    // each on its own thread's turn: the hosts' broadcasters call it.
    static void deliverToProcess(BroadcastCommand command);
    // Reads again what another window or process changed and every window
    // of this process shares; deliverToProcess does it first.
    static void reloadShared(BroadcastCommand command);

private:
    std::vector<StatusMenuItem> enabledMenu();
    void openDialog(const std::function<void()>& run);
    // Opens the record's DISCURI or OPTURI, resolved against its policy.
    void openRecordURL(GString P3PMatchRecord::*attribute);
    void clearCache();
    void viewSource();
    void editNoPromptSites();
    void otherSettings();
    void setEnabled(bool enabled);
    void endMove(int x, int y);
    void returnToTitleBar();
    void receive(BroadcastCommand command);
    void refresh();
    // After a check: whether a fetch for the page's own policy got no answer.
    bool pageServerSilent();

    P3PObject& m_owner;
    StatusView& m_view;
    StatusPresenter& m_presenter;
    mutable GMonitor m_lock;
    StatusIcon m_icon { StatusIcon::Idle };   // guarded by m_lock
    bool m_cookieVariant { false };          // guarded by m_lock
    bool m_busy { false };                   // guarded by m_lock
    bool m_checkRequested { false };         // guarded by m_lock; Checking asked, drawn or not
    bool m_serverSilent { false };           // guarded by m_lock
    bool m_visible { false };                // guarded by m_lock
    GString m_tooltip;                       // guarded by m_lock
    bool m_created { false };
    bool m_dragging { false };
    bool m_dialogOpen { false };
};
