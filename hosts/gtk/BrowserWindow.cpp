#include "hosts/gtk/BrowserWindow.h"

#include "browser/P3PObject.h"
#include "hosts/common/Json.h"
#include "hosts/gtk/Dialogs.h"
#include "settings/Settings.h"

#include "hosts/gtk/Gtk.h"

BrowserHost& browserHost()
{
    static BrowserHost host;
    return host;
}

void BrowserHost::report(const std::string& json) const
{
    if (!reporting)
        return;
    std::printf("%s\n", json.c_str());
    std::fflush(stdout);
}

namespace {

int openWindows = 0;

GtkWidget* toolButton(const char* icon, const char* tooltip)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    return button;
}

}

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
    ++openWindows;
    g_object_set_data(G_OBJECT(m_view), "pellucin-window", this);
    m_object = std::make_unique<P3PObject>(*this, m_indicator, m_indicator, *this);
    gtk_window_set_default_size(GTK_WINDOW(m_window), 1024, 720);
    gtk_window_set_title(GTK_WINDOW(m_window), "Corvane Pellucin");
    buildHeaderBar();
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));

    g_signal_connect(m_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, BrowserWindow* self) { self->loadChanged(event); }), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, BrowserWindow* self) {
        return gboolean(self->decidePolicy(decision, type));
    }), this);
    g_signal_connect(m_view, "create", G_CALLBACK(+[](WebKitWebView* view, WebKitNavigationAction* action, BrowserWindow*) -> GtkWidget* {
        bool blocking;
        {
            GMonitorLock guard(Settings::lock());
            blocking = Settings::the().userPreferences & Settings::BlockPopUps;
        }
        // A window the page opens on its own, not at the user's click, is a
        // pop-up.
        if (blocking && !webkit_navigation_action_is_user_gesture(action))
            return nullptr;
        BrowserWindow* opened = open("", view);
        return GTK_WIDGET(opened->m_view);
    }), this);
    g_signal_connect(m_view, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, BrowserWindow* self) {
        const char* title = webkit_web_view_get_title(view);
        std::string text = title && *title ? title : self->locationURL();
        gtk_window_set_title(self->gtkWindow(), (text + " - Corvane Pellucin").c_str());
    }), this);
    g_signal_connect(m_view, "ready-to-show", G_CALLBACK(+[](WebKitWebView*, BrowserWindow* self) { gtk_widget_show_all(self->m_window); }), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, BrowserWindow* self) { delete self; }), this);
    if (!related)
        gtk_widget_show_all(m_window);
}

BrowserWindow::~BrowserWindow()
{
    g_object_set_data(G_OBJECT(m_view), "pellucin-window", nullptr);
    m_object->onQuit();
    m_object.reset();
    if (--openWindows == 0)
        gtk_main_quit();
}

void BrowserWindow::buildHeaderBar()
{
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), "Corvane Pellucin");
    GtkWidget* back = toolButton("go-previous-symbolic", "Back");
    GtkWidget* forward = toolButton("go-next-symbolic", "Forward");
    GtkWidget* reload = toolButton("view-refresh-symbolic", "Reload");
    GtkWidget* stop = toolButton("process-stop-symbolic", "Stop");
    GtkWidget* newWindow = toolButton("window-new-symbolic", "New Window");
    g_signal_connect_swapped(back, "clicked", G_CALLBACK(webkit_web_view_go_back), m_view);
    g_signal_connect_swapped(forward, "clicked", G_CALLBACK(webkit_web_view_go_forward), m_view);
    g_signal_connect_swapped(reload, "clicked", G_CALLBACK(webkit_web_view_reload), m_view);
    g_signal_connect_swapped(stop, "clicked", G_CALLBACK(webkit_web_view_stop_loading), m_view);
    g_signal_connect(newWindow, "clicked", G_CALLBACK(+[](GtkButton*, gpointer) { open("about:blank"); }), nullptr);
    for (GtkWidget* button : { back, forward, reload, stop })
        gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), button);
    m_entry = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 60);
    g_signal_connect(m_entry, "activate", G_CALLBACK(+[](GtkEntry* entry, BrowserWindow* self) { self->loadAddress(gtk_entry_get_text(entry)); }), this);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), m_entry);
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), m_indicator.widget());
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), cookieMenu());
    gtk_header_bar_pack_end(GTK_HEADER_BAR(bar), newWindow);
    gtk_window_set_titlebar(GTK_WINDOW(m_window), bar);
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
    gtk_window_add_accel_group(GTK_WINDOW(m_window), accelerators);
    gtk_widget_add_accelerator(button, "clicked", accelerators, GDK_KEY_F10, GdkModifierType(0), GtkAccelFlags(0));
    g_object_unref(accelerators);
    return button;
}

void BrowserWindow::loadAddress(const std::string& text)
{
    std::string url = text.find("://") == std::string::npos && !text.starts_with("about:") ? "http://" + text : text;
    webkit_web_view_load_uri(m_view, url.c_str());
}

std::string BrowserWindow::locationURL()
{
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri ? uri : "";
}

BrowserDocument* BrowserWindow::document()
{
    return m_snapshot.empty() ? nullptr : m_snapshot.front().get();
}

int BrowserWindow::showFormWarning(FormWarningDialog& dialog)
{
    return Dialogs::formWarning(gtkWindow(), dialog);
}

// Form submissions are checked before they leave; a No cancels them.
bool BrowserWindow::decidePolicy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
        return false;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (g_strcmp0(webkit_uri_request_get_http_method(request), "POST") != 0)
        return false;
    std::string url = webkit_uri_request_get_uri(request);
    bool cancelled = m_object->beforeNavigate2(*this, GString(url), "form data");
    JsonWriter json;
    browserHost().report(json.beginObject().key("form").value(url).key("cancelled").value(cancelled).endObject().text());
    if (cancelled) {
        webkit_policy_decision_ignore(decision);
        return true;
    }
    m_postedURL = url;
    return false;
}

void BrowserWindow::loadChanged(WebKitLoadEvent event)
{
    std::string url = locationURL();
    switch (event) {
    case WEBKIT_LOAD_STARTED:
        gtk_entry_set_text(GTK_ENTRY(m_entry), url.c_str());
        m_snapshot.clear();
        if (url == m_postedURL)
            m_postedURL.clear();
        else
            m_object->beforeNavigate2(*this, GString(url), GString());
        break;
    case WEBKIT_LOAD_COMMITTED:
        gtk_entry_set_text(GTK_ENTRY(m_entry), url.c_str());
        storeResponseHeaders();
        break;
    case WEBKIT_LOAD_FINISHED: {
        webkit_web_view_send_message_to_page(m_view, webkit_user_message_new("document", nullptr), nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer) {
                WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                // The window may have closed meanwhile.
                if (auto* self = static_cast<BrowserWindow*>(g_object_get_data(source, "pellucin-window")))
                    self->documentArrived(reply ? webkit_user_message_get_parameters(reply) : nullptr);
                if (reply)
                    g_object_unref(reply);
                g_object_unref(source);
            },
            nullptr);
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
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
    if (!headers)
        return;
    std::string text;
    soup_message_headers_foreach(headers, +[](const char* name, const char* value, gpointer data) {
        *static_cast<std::string*>(data) += std::string(name) + ": " + value + "\r\n";
    }, &text);
    browserHost().headers.store(locationURL(), text);
}

void BrowserWindow::documentArrived(GVariant* frames)
{
    m_snapshot.clear();
    if (frames && g_variant_is_of_type(frames, G_VARIANT_TYPE("a(sia(sa{ss}))"))) {
        GVariantIter frameIter;
        g_variant_iter_init(&frameIter, frames);
        const char* url;
        gint32 parent;
        GVariantIter* elements;
        while (g_variant_iter_next(&frameIter, "(&sia(sa{ss}))", &url, &parent, &elements)) {
            auto snapshot = std::make_unique<DocumentSnapshot>(url);
            const char* tag;
            GVariantIter* attributes;
            while (g_variant_iter_next(elements, "(&sa{ss})", &tag, &attributes)) {
                DocumentElement element { tag, {} };
                const char* name;
                const char* value;
                while (g_variant_iter_next(attributes, "{&s&s}", &name, &value))
                    element.attributes[name] = value;
                g_variant_iter_free(attributes);
                snapshot->m_elements.push_back(std::move(element));
            }
            g_variant_iter_free(elements);
            if (parent >= 0 && static_cast<size_t>(parent) < m_snapshot.size())
                m_snapshot[static_cast<size_t>(parent)]->m_frames.push_back(snapshot.get());
            m_snapshot.push_back(std::move(snapshot));
        }
    }
    m_object->documentComplete(*this, GString(locationURL()));
    if (!m_checkStarted && browserHost().exitWhenDone) {
        m_checkStarted = true;
        g_timeout_add(20, +[](gpointer data) -> gboolean {
            auto* self = static_cast<BrowserWindow*>(data);
            if (self->m_object->isChecking(0))
                return G_SOURCE_CONTINUE;
            self->checkEnded();
            return G_SOURCE_REMOVE;
        }, this);
    }
}

void BrowserWindow::checkEnded()
{
    // Quits after the indicator changes the check queued have been drawn.
    g_idle_add(+[](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }, nullptr);
}
