#pragma once

#include "browser/StatusWindow.h"
#include "hosts/gtk/Dialogs.h"
#include "platform/StatusView.h"

#include "hosts/gtk/Gtk.h"

#include <memory>
#include <string>

class BrowserWindow;

// A browser window's status indicator in its header bar: the state's icon
// (animated while Checking), its tooltip, the menu on a click or the
// shortcut, the sounds, and the dialogs its commands open. State changes
// may come from the check thread; they are drawn on the main loop.
class StatusIndicator : public StatusView, public StatusPresenter {
public:
    explicit StatusIndicator(BrowserWindow& window);
    ~StatusIndicator() override;

    // The header bar's place for the indicator: it stays there, empty, while
    // the indicator is moved off it.
    GtkWidget* widget() const { return m_dock; }
    // The last state drawn.
    const IndicatorView& shown() const { return m_shown; }

    void showIndicator(const IndicatorView& indicator) override;
    void playSound(Sound sound) override;
    void checkEnded() override;

    void showMessage(const GString& text, const GString& caption, Icon icon) override;
    void openInNewWindow(const GURL& url) override;
    void showHelp(const GString& path) override;
    void showAbout() override;
    PrivacySettingsPresenter& privacySettingsPresenter() override;
    bool runPrivacySettings(PrivacySettingsDialog& dialog) override;
    bool runSiteList(SiteListDialog& dialog) override;
    bool runOtherSettings(OtherSettingsDialog& dialog) override;
    void showEmbeddedContent(std::unique_ptr<EmbeddedContentWindow> window) override;
    void runCookieSettings(CookieSettingsDialog& dialog) override;
    void runCustomCookieSettings(CustomCookieSettingsDialog& dialog) override;
    void runSiteCookieSettings(SiteCookieDialog& dialog) override;
    void runCookieOverrideList(CookieOverrideListDialog& dialog) override;
    void runCookieHistory(CookieHistoryWindow& window) override;
    void assignHotKey(HotKeyModifiers modifiers, HotKey key) override;
    void moveIndicator(int x, int y) override;
    void dockIndicator() override;
    void captureMouse(bool capture) override;
    void showPolicySummary(const P3PMatchRecord& record) override;
    void showPolicySource(const GURL& policy, const GString& fileName) override;

    // A click on the icon, or its shortcut: the menu.
    void click();

private:
    void draw(const IndicatorView& indicator);
    void drawIcon(const IndicatorView& indicator);
    void setFrame(int frame);
    // The accessible name (the state) and description (the tooltip).
    void describe(const IndicatorView& indicator);
    // Where the pointer is, from the browser window's top-left corner.
    void pointerInWindow(int& x, int& y) const;
    void placeFloating();
    void followWindow();
    void report(const IndicatorView& indicator);
    GtkWindow* parent() const;
    // The dialog in front of the browser window, or the window itself: a
    // dialog opened from another is placed over it.
    GtkWindow* activeDialog() const;

    BrowserWindow& m_window;
    GtkPrivacyPresenter m_privacy;
    GtkWidget* m_button;
    GtkWidget* m_image;
    GtkWidget* m_dock;
    GtkWidget* m_floating { nullptr }; // the window of a moved icon
    std::pair<int, int> m_place;       // its place from the browser window's corner
    GtkAccelGroup* m_accelerators;
    GClosure* m_hotKey { nullptr };
    bool m_pointerWatched { false };
    guint m_animation { 0 };
    int m_frame { 0 };
    IndicatorView m_shown { StatusIcon::Idle, "Idle", false, IndicatorFrame::Checking, false, false, false, GString(), GString() };
    // Cleared when the indicator goes, so that state changes still queued
    // on the main loop are dropped.
    std::shared_ptr<bool> m_alive;
};
