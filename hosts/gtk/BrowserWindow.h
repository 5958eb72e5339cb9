#pragma once

#include "hosts/common/LoadedHeaders.h"
#include "hosts/gtk/CookieObserver.h"
#include "hosts/gtk/PageSnapshot.h"
#include "hosts/gtk/StatusIndicator.h"
#include "platform/BrowserDocument.h"
#include "pagecheck/FormCheck.h"
#include "preferences/FormWarningDialog.h"

#include "hosts/gtk/Gtk.h"

#include <memory>
#include <string>
#include <vector>

class BrowserWindow;
class P3PObject;

// What every window of the process shares.
struct BrowserHost {
    WebKitWebContext* context { nullptr };
    LoadedHeaders headers;
    // Print each indicator change as a JSON line; quit when the first
    // window's first check has ended.
    bool reporting { false };
    bool exitWhenDone { false };
    int exitStatus { 0 };
    // With exitWhenDone: the window opened at start, whose first page's
    // verdict ends the process; cleared once that check has been awaited.
    BrowserWindow* awaited { nullptr };

    // With --report, prints one finished JSON line.
    void report(const std::string& json) const;
    // Quits once the main loop has drawn what is queued, with `status`.
    void quit(int status);
    // With exitWhenDone: ends the process by the check's deadline, `seconds`
    // from now, with whatever state the first window's check reached.
    void awaitUntil(int seconds);
    // With --report: measures how long the main loop goes without a turn,
    // reported at the end of each check as longestStallMs since its page
    // loaded.
    void watchMainLoop();
    gint64 lastTurn { 0 };
    gint64 longestStall { 0 };
};
BrowserHost& browserHost();

// A browser window: address entry, back, forward, reload, stop, the web
// view, and the status indicator of its own P3PObject.
class BrowserWindow : public BrowserFrame, public FormWarningPresenter {
public:
    // Opens a window; `related` is the view of the page that opened it.
    static BrowserWindow* open(const std::string& url, WebKitWebView* related = nullptr);
    ~BrowserWindow() override;

    GtkWindow* gtkWindow() const { return GTK_WINDOW(m_window); }
    WebKitWebView* view() const { return m_view; }
    P3PObject& object() { return *m_object; }

    // BrowserFrame: the top-level browser.
    std::string locationURL() override;
    BrowserDocument* document() override;
    std::shared_ptr<BrowserFrame> stillCopy() override { return m_page; }
    int showFormWarning(FormWarningDialog& dialog) override;

    void loadAddress(const std::string& text);
    // The deadline of the awaited check passed: a page still loading is
    // stopped, so that its check runs with what has arrived.
    void deadlinePassed();
    // A check of the window has ended; on the main loop.
    void countCheckEnd();

private:
    explicit BrowserWindow(WebKitWebView* related);
    void connectView();
    void buildHeaderBar();
    void addShortcuts();
    // A window key; true when it was one.
    bool shortcut(guint key, guint modifiers);
    static void closeAll();
    GtkWidget* cookieMenu();
    void loadChanged(WebKitLoadEvent event);
    // The address of the load that has just started.
    std::string startedURL();
    bool loadFailed(const char* url, GError* error);
    // Back and Forward greyed without history; Reload or Stop.
    void updateButtons();
    // The load's progress in the address entry.
    void updateProgress();
    void updateTitle();
    // The page's address in the entry, in place of what was typed.
    void showAddress();
    bool typing() const;
    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    GtkWidget* createWindow(WebKitNavigationAction* action);
    void documentArrived(GVariant* frames);
    void storeResponseHeaders();
    // Awaits the end of every check the window has started, then calls
    // checkEnded once.
    void watchCheck();
    void endWatchIfDone();
    void checkEnded();

    GtkWidget* m_window;
    WebKitWebView* m_view;
    GtkWidget* m_entry { nullptr };
    // The address last put in the entry.
    std::string m_shownAddress;
    GtkWidget* m_back { nullptr };
    GtkWidget* m_forward { nullptr };
    GtkWidget* m_reloadStop { nullptr };
    StatusIndicator m_indicator;
    std::unique_ptr<P3PObject> m_object;
    std::unique_ptr<CookieObserver> m_cookies;
    // The page as it was when its document was complete.
    std::shared_ptr<PageSnapshot> m_page;
    // The form POST that the form check let through; its load is not
    // checked a second time.
    std::string m_postedURL;
    int m_checksEnded { 0 };
    bool m_watchingCheck { false };
    // Ends a watch that has no check to await; removed with the window.
    guint m_idleWatch { 0 };
    // The address of the page last committed, and of the navigation last
    // decided since the last load started.
    std::string m_committedURL;
    std::string m_decidedURL;
    // The address whose error page is loading: it has nothing to check.
    std::string m_errorPageURL;
};
