#pragma once

#include "hosts/common/LoadedHeaders.h"
#include "hosts/gtk/StatusIndicator.h"
#include "platform/BrowserDocument.h"
#include "pagecheck/FormCheck.h"
#include "preferences/FormWarningDialog.h"

#include "hosts/gtk/Gtk.h"

#include <memory>
#include <string>
#include <vector>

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

    // With --report, prints one finished JSON line.
    void report(const std::string& json) const;
};
BrowserHost& browserHost();

// One frame's document as the web process extension described it.
class DocumentSnapshot : public BrowserFrame, public BrowserDocument {
public:
    explicit DocumentSnapshot(std::string url) : m_url(std::move(url)) { }
    std::string locationURL() override { return m_url; }
    BrowserDocument* document() override { return this; }
    std::string url() override { return m_url; }
    bool isHtml() override { return true; }
    const std::vector<DocumentElement>& elements() override { return m_elements; }
    std::vector<BrowserFrame*> frames() override { return m_frames; }

    std::vector<DocumentElement> m_elements;
    std::vector<BrowserFrame*> m_frames;

private:
    std::string m_url;
};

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
    int showFormWarning(FormWarningDialog& dialog) override;

    void loadAddress(const std::string& text);
    // The check of the current page ended (its indicator is drawn).
    void checkEnded();

private:
    explicit BrowserWindow(WebKitWebView* related);
    void buildHeaderBar();
    GtkWidget* cookieMenu();
    void loadChanged(WebKitLoadEvent event);
    bool decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
    void documentArrived(GVariant* frames);
    void storeResponseHeaders();

    GtkWidget* m_window;
    WebKitWebView* m_view;
    GtkWidget* m_entry { nullptr };
    StatusIndicator m_indicator;
    std::unique_ptr<P3PObject> m_object;
    std::vector<std::unique_ptr<DocumentSnapshot>> m_snapshot;
    // The form POST that the form check let through; its load is not
    // checked a second time.
    std::string m_postedURL;
    bool m_checkStarted { false };
};
