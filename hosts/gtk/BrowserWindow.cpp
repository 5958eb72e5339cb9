/*
 * Runs a GTK browser window around a WebKit view, wired to a P3PObject that checks each page and
 * to a cookie observer, together with the process-wide BrowserHost that writes JSON lines to
 * stdout, times deadlines and quits the main loop. A navigation passes through decidePolicy, which
 * notes the URL and checks form posts, then load-started, which checks other loads, then
 * load-committed, which stores the response headers. Load-finished asks the web process for the
 * document, and its reply builds a PageSnapshot. Once cookies are collected, documentComplete
 * runs, and watchCheck waits until every started check has ended before cookies and the stall are
 * reported. Open windows sit in one set, and closing the last one ends the main loop.
 */
#include "hosts/gtk/BrowserWindow.h"

#include "browser/P3PObject.h"
#include "json/Json.h"
#include "hosts/gtk/Dialogs.h"
#include "hosts/gtk/ErrorPage.h"
#include "settings/Settings.h"

#include "hosts/gtk/Gtk.h"

#include <algorithm>
#include <set>

// A single host shared by every window and by the captureless callbacks, which cannot carry a
// pointer of their own.
BrowserHost& browserHost()
{
    static BrowserHost host;
    return host;
}

// Each report is one line, flushed at once, so that a process reading the pipe sees it as soon as
// it is written.
void BrowserHost::report(const std::string& json) const
{
    if (!reporting)
        return;
    std::printf("%s\n", json.c_str());
    std::fflush(stdout);
}

// Clearing `awaited` keeps a later deadline or window close from treating the check as still
// pending; the main loop quits from an idle callback, once the current handler has returned.
void BrowserHost::quit(int status)
{
    exitStatus = status;
    awaited = nullptr;
    g_idle_add(+[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
}

void BrowserHost::awaitUntil(int seconds)
{
    // A one-shot timer that acts only if a window is still awaited when it fires.
    g_timeout_add_seconds(static_cast<guint>(seconds), +[](gpointer) -> gboolean {
        if (BrowserWindow* window = browserHost().awaited)
            window->deadlinePassed();
        return G_SOURCE_REMOVE;
    }, nullptr);
}

// A 10 ms tick measures how long the main loop went without running, in microseconds. Ticks at 0
// and 250000 µs record a stall of 250000, which checkEnded reports as 250 ms.
void BrowserHost::watchMainLoop()
{
    lastTurn = g_get_monotonic_time();
    g_timeout_add(10, +[](gpointer) -> gboolean {
        BrowserHost& host = browserHost();
        gint64 now = g_get_monotonic_time();
        host.longestStall = std::max(host.longestStall, now - host.lastTurn);
        host.lastTurn = now;
        return G_SOURCE_CONTINUE;
    }, nullptr);
}

namespace {

// A check whose fetches are already past their deadline ends at once; this
// is only for a page that cannot even be stopped.
constexpr guint kGraceSeconds = 5;
// The view's data that leads back to its window while the window lives.
constexpr const char* kWindowKey = "pellucin-window";

std::set<BrowserWindow*>& openWindows()
{
    // Every live window, registered by the constructor and removed by the destructor.
    static std::set<BrowserWindow*> windows;
    return windows;
}

GtkWidget* toolButton(const char* icon, const char* tooltip)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    return button;
}

bool blockingPopUps()
{
    // The preference is read under the settings lock each time, so a change takes effect at the
    // next pop-up or load.
    GMonitorLock guard(Settings::lock());
    return Settings::the().userPreferences & Settings::BlockPopUps;
}

// A window the page opened without a toolbar (it gave window features and
// left the toolbar out): the engine now lets every window be resized and
// always shows the address, so neither a missing maximise box nor a
// missing address bar tells.
bool looksLikePopUp(WebKitWebView* view)
{
    return !webkit_window_properties_get_toolbar_visible(webkit_web_view_get_window_properties(view));
}

}

// The window owns itself and is deleted by its own destroy handler. An empty URL is used for a
// view the engine asked for, which the engine loads itself.
BrowserWindow* BrowserWindow::open(const std::string& url, WebKitWebView* related)
{
    auto* window = new BrowserWindow(related);
    if (!url.empty())
        window->loadAddress(url);
    return window;
}

BrowserWindow::BrowserWindow(WebKitWebView* related)
    : m_window(gtk_window_new(GTK_WINDOW_TOPLEVEL))
    , m_view(WEBKIT_WEB_VIEW(related ? webkit_web_view_new_with_related_view(related) : webkit_web_view_new_with_context(browserHost().context)))
    , m_indicator(*this)
{
    openWindows().insert(this);
    // The key lets a reply that arrives late find its window, or find that the window is gone.
    g_object_set_data(G_OBJECT(m_view), kWindowKey, this);
    m_object = std::make_unique<P3PObject>(*this, m_indicator, m_indicator, *this);
    // The observer is built after the P3PObject because it takes that object's match info.
    m_cookies = std::make_unique<CookieObserver>(m_view, m_object->matchInfo());
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1024, 720);
    gtk_window_set_title(GTK_WINDOW(m_window), "Corvane Pellucin");
    buildHeaderBar();
    addShortcuts();
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    connectView();
    // Destroying the widget deletes the C++ window; any code that closes a window destroys the
    // widget rather than deleting the object.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, BrowserWindow* self) { delete self; }), this);
    // A window the engine created is shown only at ready-to-show, once its features are known and
    // it can still be blocked.
    if (!related)
        gtk_widget_show_all(m_window);
}

void BrowserWindow::connectView()
{
    // Every handler is connected with `this` as its data, so the destructor can disconnect all of
    // them at once by that data.
    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, BrowserWindow* self) { self->loadChanged(event); }), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char* url, GError* error, BrowserWindow* self) {
        return gboolean(self->loadFailed(url, error));
    }), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, BrowserWindow* self) {
        return gboolean(self->decidePolicy(decision, type));
    }), this);
    g_signal_connect(m_view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, BrowserWindow* self) {
        return self->createWindow(action);
    }), this);
    g_signal_connect(m_view, "ready-to-show", G_CALLBACK(+[](WebKitWebView* view, BrowserWindow* self) {
        // A blocked pop-up is reported and destroyed, and its destructor takes it out of the open
        // windows.
        if (blockingPopUps() && looksLikePopUp(view)) {
            browserHost().report(JsonWriter().beginObject().key("popup").value("blocked").endObject().text());
            gtk_widget_destroy(self->m_window);
            return;
        }
        gtk_widget_show_all(self->m_window);
    }), this);
    g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, BrowserWindow* self) { gtk_widget_destroy(self->m_window); }), this);
    g_signal_connect_swapped(m_view, "notify::title", G_CALLBACK(+[](BrowserWindow* self) { self->updateTitle(); }), this);
    g_signal_connect_swapped(m_view, "notify::is-loading", G_CALLBACK(+[](BrowserWindow* self) { self->updateButtons(); }), this);
    g_signal_connect_swapped(m_view, "notify::estimated-load-progress", G_CALLBACK(+[](BrowserWindow* self) { self->updateProgress(); }), this);
    g_signal_connect_swapped(webkit_web_view_get_back_forward_list(m_view), "changed", G_CALLBACK(+[](BrowserWindow* self) { self->updateButtons(); }), this);
}

BrowserWindow::~BrowserWindow()
{
    // A pending idle watch would otherwise run on a freed window.
    if (m_idleWatch)
        g_source_remove(m_idleWatch);
    // Closing the awaited window before its check ends makes the process exit with status 1.
    if (browserHost().awaited == this) {
        std::fprintf(stderr, "pellucin-browser: the first window closed before its page's check ended\n");
        browserHost().quit(1);
    }
    // A reply still owed to the view keeps it alive after its window.
    g_object_set_data(G_OBJECT(m_view), kWindowKey, nullptr);
    // Handlers are disconnected before the members go, so no late signal reaches a half-destroyed
    // window. The cookie observer is released before the P3PObject whose match info it uses.
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(m_view), this);
    m_cookies.reset();
    m_object->onQuit();
    m_object.reset();
    openWindows().erase(this);
    // The last window to close ends the main loop.
    if (openWindows().empty())
        gtk_main_quit();
}

// Pop-ups a page opens on its own are refused by the engine itself while
// blocking is on; those opened at a click are judged by their look once
// their features are known (ready-to-show).
GtkWidget* BrowserWindow::createWindow(WebKitNavigationAction* action)
{
    // Returning null refuses the new window; returning a new window's view hands that view to the
    // engine to load.
    if (blockingPopUps() && !webkit_navigation_action_is_user_gesture(action)) {
        browserHost().report(JsonWriter().beginObject().key("popup").value("blocked").endObject().text());
        return nullptr;
    }
    return GTK_WIDGET(open("", m_view)->m_view);
}

// In GNOME Web's manner: back, forward and one reload-or-stop button at the
// start, the address entry with the indicator beside it in the middle.
void BrowserWindow::buildHeaderBar()
{
    // Builds the title bar; the widget pointers it stores are what updateButtons and the key
    // handlers later use.
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    m_back = toolButton("go-previous-symbolic", "Back");
    m_forward = toolButton("go-next-symbolic", "Forward");
    m_reloadStop = toolButton("view-refresh-symbolic", "Reload");
    GtkWidget* newWindow = toolButton("window-new-symbolic", "New Window");
    g_signal_connect_swapped(m_back, "clicked", G_CALLBACK(webkit_web_view_go_back), m_view);
    g_signal_connect_swapped(m_forward, "clicked", G_CALLBACK(webkit_web_view_go_forward), m_view);
    // One button both stops and reloads, depending on whether the view is loading; updateButtons
    // keeps its icon and tooltip in step with that state.
    g_signal_connect_swapped(m_reloadStop, "clicked", G_CALLBACK(+[](WebKitWebView* view) {
        if (webkit_web_view_is_loading(view))
            webkit_web_view_stop_loading(view);
        else
            webkit_web_view_reload(view);
    }), m_view);
    g_signal_connect(newWindow, "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { open("about:blank"); }), nullptr);
    GtkWidget* navigation = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(navigation), GTK_STYLE_CLASS_LINKED);
    gtk_container_add(GTK_CONTAINER(navigation), m_back);
    gtk_container_add(GTK_CONTAINER(navigation), m_forward);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), navigation);
    gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), m_reloadStop);
    m_entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 60);
    gtk_entry_set_input_purpose(GTK_ENTRY(m_entry), GTK_INPUT_PURPOSE_URL);
    g_signal_connect(m_entry, "activate", G_CALLBACK(+[](GtkEntry* entry, BrowserWindow* self) { self->loadAddress(gtk_entry_get_text(entry)); }), this);
    // As GNOME Web: Escape gives up what was typed.
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, BrowserWindow* self) -> gboolean {
        // Any other key goes on to the entry.
        if (event->keyval != GDK_KEY_Escape)
            return FALSE;
        self->showAddress();
        return TRUE;
    }), this);
    GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(title), m_indicator.widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(title), m_entry, TRUE, TRUE, 0);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), title);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), cookieMenu());
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), newWindow);
    gtk_window_set_titlebar(GTK_WINDOW(m_window), bar);
    // Sets the initial state: nothing to go back or forward to, and the reload icon.
    updateButtons();
}

// GNOME Web's keys; they come before the page and the entry see the key.
void BrowserWindow::addShortcuts()
{
    g_signal_connect(m_window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, BrowserWindow* self) {
        // Lowering the key lets Caps Lock letters match, and masking to the default modifiers
        // drops locks such as Num Lock from the comparison.
        return gboolean(self->shortcut(gdk_keyval_to_lower(event->keyval), event->state & gtk_accelerator_get_default_mod_mask()));
    }), this);
}

// Needs an exact match of key and modifiers, so Ctrl+Shift+W matches nothing; the first hit runs
// and consumes the key, and false lets the page or the entry have it.
bool BrowserWindow::shortcut(guint key, guint modifiers)
{
    struct Shortcut {
        guint key;
        guint modifiers;
        void (*run)(BrowserWindow&);
    };
    auto reload = [](BrowserWindow& window) { webkit_web_view_reload(window.m_view); };
    const Shortcut shortcuts[] = {
        { GDK_KEY_l, GDK_CONTROL_MASK, [](BrowserWindow& window) { gtk_widget_grab_focus(window.m_entry); } },
        { GDK_KEY_r, GDK_CONTROL_MASK, reload },
        { GDK_KEY_F5, 0, reload },
        { GDK_KEY_n, GDK_CONTROL_MASK, [](BrowserWindow&) { open("about:blank"); } },
        { GDK_KEY_w, GDK_CONTROL_MASK, [](BrowserWindow& window) { gtk_widget_destroy(window.m_window); } },
        { GDK_KEY_q, GDK_CONTROL_MASK, [](BrowserWindow&) { closeAll(); } },
        { GDK_KEY_Left, GDK_MOD1_MASK, [](BrowserWindow& window) { webkit_web_view_go_back(window.m_view); } },
        { GDK_KEY_Right, GDK_MOD1_MASK, [](BrowserWindow& window) { webkit_web_view_go_forward(window.m_view); } },
    };
    for (const Shortcut& candidate : shortcuts) {
        if (candidate.key == key && candidate.modifiers == modifiers) {
            candidate.run(*this);
            return true;
        }
    }
    return false;
}

void BrowserWindow::closeAll()
{
    // The widgets are gathered first because each destroy deletes its window, which erases it from
    // the set being walked.
    std::vector<GtkWidget*> windows;
    for (BrowserWindow* window : openWindows())
        windows.push_back(window->m_window);
    for (GtkWidget* window : windows)
        gtk_widget_destroy(window);
}

void BrowserWindow::updateButtons()
{
    gtk_widget_set_sensitive(m_back, webkit_web_view_can_go_back(m_view));
    gtk_widget_set_sensitive(m_forward, webkit_web_view_can_go_forward(m_view));
    bool loading = webkit_web_view_is_loading(m_view);
    gtk_button_set_image(GTK_BUTTON(m_reloadStop),
        gtk_image_new_from_icon_name(loading ? "process-stop-symbolic" : "view-refresh-symbolic", GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_tooltip_text(m_reloadStop, loading ? "Stop" : "Reload");
    updateProgress();
}

void BrowserWindow::updateProgress()
{
    bool loading = webkit_web_view_is_loading(m_view);
    // Outside a load the fraction is zero, which clears the entry's progress bar.
    gtk_entry_set_progress_fraction(GTK_ENTRY(m_entry), loading ? webkit_web_view_get_estimated_load_progress(m_view) : 0.0);
}

void BrowserWindow::updateTitle()
{
    const char* title = webkit_web_view_get_title(m_view);
    // Falls back to the URL when the page has no title, and to the bare name when both are empty.
    std::string text = title && *title ? title : locationURL();
    gtk_window_set_title(gtkWindow(), text.empty() ? "Corvane Pellucin" : (text + " - Corvane Pellucin").c_str());
}

// The cookie commands, which the indicator's two menus do not offer; F10
// opens it.
GtkWidget* BrowserWindow::cookieMenu()
{
    GtkWidget* menu = gtk_menu_new();
    const std::pair<const char*, int> items[] = {
        { "_Cookies...", StatusWindow::CookieSettings },
        { "Override Cookie _Settings...", StatusWindow::OverrideCookieSettings },
        { "Cookie _Override Sites...", StatusWindow::CookieOverrideSites },
        { "Cookie _History...", StatusWindow::Cookies },
        { "Cookie _Report...", StatusWindow::CookieReport },
    };
    for (const auto& [label, command] : items) {
        GtkWidget* item = gtk_menu_item_new_with_mnemonic(label);
        // The command number rides on the item, so one handler serves all five items.
        g_object_set_data(G_OBJECT(item), "command", GINT_TO_POINTER(command));
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, BrowserWindow* self) {
            self->object().statusWindow().command(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(chosen), "command")));
        }), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    gtk_widget_show_all(menu);
    GtkWidget* button = gtk_menu_button_new();
    gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_tooltip_text(button, "Cookies");
    gtk_menu_button_set_popup(GTK_MENU_BUTTON(button), menu);
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    // The window holds the accelerator group once it is added, so the local reference can be
    // dropped.
    gtk_window_add_accel_group(GTK_WINDOW(m_window), accelerators);
    gtk_widget_add_accelerator(button, "clicked", accelerators, GDK_KEY_F10, GdkModifierType(0), GtkAccelFlags(0));
    g_object_unref(accelerators);
    return button;
}

void BrowserWindow::loadAddress(const std::string& text)
{
    std::string url = text.find("://") == std::string::npos && !text.starts_with("about:") ? "http://" + text : text;
    // As GNOME Web: the keys go to the page, or to the address of an empty
    // window.
    gtk_widget_grab_focus(url == "about:blank" ? m_entry : GTK_WIDGET(m_view));
    webkit_web_view_load_uri(m_view, url.c_str());
}

// A blank page leaves the entry empty, ready for an address.
void BrowserWindow::showAddress()
{
    std::string url = locationURL();
    m_shownAddress = url == "about:blank" ? "" : url;
    gtk_entry_set_text(GTK_ENTRY(m_entry), m_shownAddress.c_str());
    // Position -1 puts the cursor at the end of the text.
    gtk_editable_set_position(GTK_EDITABLE(m_entry), -1);
}

// A load does not overwrite an address the user is typing.
bool BrowserWindow::typing() const
{
    // True only while the entry has focus and holds something other than what was last shown in
    // it.
    return gtk_widget_has_focus(m_entry) && m_shownAddress != gtk_entry_get_text(GTK_ENTRY(m_entry));
}

std::string BrowserWindow::locationURL()
{
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
}

BrowserDocument* BrowserWindow::document()
{
    // Null from the start of a load until the page's document reply has arrived.
    return m_page ? m_page->document() : nullptr;
}

int BrowserWindow::showFormWarning(FormWarningDialog& dialog)
{
    return Dialogs::formWarning(gtkWindow(), dialog);
}

// Form submissions are checked before they leave; a No cancels them.
bool BrowserWindow::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    // Only navigation actions are looked at; returning false leaves the engine's default decision
    // in place.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string url = webkit_uri_request_get_uri(request);
    // Remembered for startedURL, which names a load the page began.
    m_decidedURL = url;
    if (g_strcmp0(webkit_uri_request_get_http_method(request), "POST") != 0)
        return false;
    // beforeNavigate2 returning true cancels the post; either way the outcome is reported.
    bool cancelled = m_object->beforeNavigate2(*this, GString(url), RequestMethod::Post);
    JsonWriter json;
    browserHost().report(json.beginObject().key("form").value(url).key("cancelled").value(cancelled).endObject().text());
    if (cancelled) {
        m_decidedURL.clear();
        webkit_policy_decision_ignore(decision);
        return true;
    }
    // Noted so that load-started does not check the same navigation a second time as a GET.
    m_postedURL = url;
    return false;
}

// Until a load commits, the view names the page the load leaves unless the
// program asked for the load itself (an address, Reload, Back): a load the
// page began (a link, a script) is named by the navigation last decided,
// which may, rarely, be a frame's that came between.
std::string BrowserWindow::startedURL()
{
    std::string url = locationURL();
    // With page A committed, clicking a link to B still shows A at load-started, so B is taken
    // from the decided URL. That URL is cleared so a stale one is never reused.
    if (url == m_committedURL && !m_decidedURL.empty())
        url = m_decidedURL;
    m_decidedURL.clear();
    return url;
}

void BrowserWindow::loadChanged(WebKitLoadEvent event)
{
    std::string url = event == WEBKIT_LOAD_STARTED ? startedURL() : locationURL();
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        if (!typing())
            showAddress();
        // A changed setting holds from the next page on.
        g_object_set(webkit_web_view_get_settings(m_view), "javascript-can-open-windows-automatically", gboolean(!blockingPopUps()), nullptr);
        // Drops the previous page's snapshot, so document() gives null during the load.
        m_page.reset();
        // A post was already checked in decidePolicy, so only its marker is cleared here.
        if (url == m_postedURL)
            m_postedURL.clear();
        else
            m_object->beforeNavigate2(*this, GString(url), RequestMethod::Get);
        m_cookies->pageStarted(url);
        break;
    case WEBKIT_LOAD_COMMITTED:
        m_committedURL = url;
        if (!typing())
            showAddress();
        // Stored at commit, when the response is known, so the check finds the headers before the
        // document arrives.
        storeResponseHeaders();
        break;
    case WEBKIT_LOAD_FINISHED: {
        browserHost().report(JsonWriter().beginObject().key("loaded").value(url)
            .key("back").value(bool(gtk_widget_get_sensitive(m_back))).key("forward").value(bool(gtk_widget_get_sensitive(m_forward)))
            .endObject().text());
        // The error page loadFailed put up gets no check of its own; watchCheck still runs so that
        // an awaited window's wait can end.
        if (url == m_errorPageURL) {
            m_errorPageURL.clear();
            m_object->statusWindow().setIndicator(StatusIcon::Idle, false, GString());
            watchCheck();
            break;
        }
        m_object->documentLoaded();
        // Resets the stall measure, so the reported figure covers only the time from here until
        // the check ends.
        browserHost().longestStall = 0;
        webkit_web_view_send_message_to_page(m_view, webkit_user_message_new("document", nullptr), nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer) {
                WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                // The window may have closed meanwhile.
                if (auto* self = static_cast<BrowserWindow*>(g_object_get_data(source, kWindowKey)))
                    self->documentArrived(reply ? webkit_user_message_get_parameters(reply) : nullptr);
                if (reply)
                    g_object_unref(reply);
                g_object_unref(source);
            },
            nullptr);
        // The extra reference keeps the view alive until the reply callback releases it, even
        // after its window has closed.
        g_object_ref(m_view);
        break;
    }
    default: break;
    }
}

// The page's response headers are the URL cache the page check consults
// for the P3P header, so the page is not requested again for it.
void BrowserWindow::storeResponseHeaders()
{
    // Each link of the chain may be missing; with no headers, nothing is stored.
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (!headers)
        return;
    std::string text;
    // Serialises the headers as "Name: value\r\n" lines, stored under the committed URL.
    soup_message_headers_foreach(headers, +[](const char* name, const char* value, gpointer data) {
        *static_cast<std::string*>(data) += std::string(name) + ": " + value + "\r\n";
    }, &text);
    browserHost().headers.store(locationURL(), text);
}

// The page is read on the check's thread: a large one would stop the window.
void BrowserWindow::documentArrived(GVariant* frames)
{
    // The snapshot is shared, so the check can keep reading it even after the next load resets
    // m_page.
    m_page = std::make_shared<PageSnapshot>(locationURL(), frames);
    // The check judges the cookies the page has set by now.
    m_cookies->collect([this] {
        m_object->documentComplete(*this, GString(locationURL()));
        watchCheck();
    });
}

void BrowserWindow::watchCheck()
{
    // The flag is set first; a single idle callback then tests once, so a check that has already
    // ended is noticed without waiting for another end to be counted.
    m_watchingCheck = true;
    if (m_idleWatch)
        return;
    m_idleWatch = g_idle_add(+[](gpointer data) -> gboolean {
        auto* self = static_cast<BrowserWindow*>(data);
        self->m_idleWatch = 0;
        self->endWatchIfDone();
        return G_SOURCE_REMOVE;
    }, this);
}

void BrowserWindow::countCheckEnd()
{
    // Each call counts one more ended check.
    ++m_checksEnded;
    endWatchIfDone();
}

void BrowserWindow::endWatchIfDone()
{
    // Ends only while watching and when ended equals started: with two checks started and one
    // ended, it keeps waiting.
    if (!m_watchingCheck || m_checksEnded != m_object->checksStarted())
        return;
    m_watchingCheck = false;
    checkEnded();
}

// The user's cookie choice is carried out once the check has judged the
// cookies; the awaited window's process ends after that.
void BrowserWindow::checkEnded()
{
    // Once the observer reports, the cookie names and the stall in milliseconds are written, and
    // an awaited window exits with status 0.
    m_cookies->checkEnded([this](const std::set<std::string>& names) {
        JsonWriter json;
        json.beginObject().key("cookies").beginArray();
        for (const std::string& name : names)
            json.value(name);
        browserHost().report(json.endArray().endObject().text());
        browserHost().report(JsonWriter().beginObject().key("longestStallMs").value(long(browserHost().longestStall / 1000)).endObject().text());
        browserHost().longestStall = 0;
        if (browserHost().awaited == this)
            browserHost().quit(0);
    });
}

void BrowserWindow::deadlinePassed()
{
    // Stopping lets the check go ahead with what has arrived.
    if (webkit_web_view_is_loading(m_view)) {
        std::fprintf(stderr, "pellucin-browser: %s had not finished loading by the deadline; its check takes what has arrived\n",
            locationURL().c_str());
        webkit_web_view_stop_loading(m_view);
    }
    // If the awaited check has still not ended kGraceSeconds later, the process exits with status
    // 1.
    g_timeout_add_seconds(kGraceSeconds, +[](gpointer) -> gboolean {
        if (browserHost().awaited) {
            std::fprintf(stderr, "pellucin-browser: the first page's check did not end by its deadline\n");
            browserHost().quit(1);
        }
        return G_SOURCE_REMOVE;
    }, nullptr);
}

// Failed loads show a page that says what failed, in place of the address,
// as GNOME Web does; a stop or a replaced load is no failure.
bool BrowserWindow::loadFailed(const char* url, GError* error)
{
    // Returning false for these lets the engine carry on as usual and puts up no error page.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)
        || g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        || g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))
        return false;
    // Noted so that this page's load-finished skips the check; the failed URL is given as the
    // page's URI, so the address bar keeps it.
    m_errorPageURL = url;
    webkit_web_view_load_alternate_html(m_view, errorPage(url, error->message).c_str(), url, nullptr);
    return true;
}
