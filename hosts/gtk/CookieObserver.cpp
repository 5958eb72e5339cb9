#include "hosts/gtk/CookieObserver.h"

#include "VezizEvuvo/GURL.h"
#include "pagecheck/PageCookies.h"
#include "record/P3PMatchInfo.h"
#include "settings/Settings.h"

#include <algorithm>

namespace {

// A page that loads more resources than this is asked about its first ones.
constexpr size_t kMaxURLs = 500;
// Changes of the store come in bursts; they are looked at once per burst.
constexpr guint kRequeryMilliseconds = 50;

// As the observation names the cookie: the domain without its leading dot.
std::string keyOf(SoupCookie* cookie)
{
    std::string domain = GString(soup_cookie_get_domain(cookie)).lower().toStdString();
    if (domain.starts_with('.'))
        domain.erase(0, 1);
    return std::string(soup_cookie_get_name(cookie)) + '\t' + domain + '\t' + soup_cookie_get_path(cookie);
}

std::string keyOf(const CookieObservation& cookie)
{
    return cookie.name.toStdString() + '\t' + cookie.domain.toStdString() + '\t' + cookie.path.toStdString();
}

CookieObserver* observerOf(WebKitWebView* view)
{
    return static_cast<CookieObserver*>(g_object_get_data(G_OBJECT(view), "pellucin-cookies"));
}

bool systemEnabled()
{
    GMonitorLock guard(Settings::lock());
    return Settings::the().enabled;
}

// The engine refuses every cookie itself under "never"; otherwise it takes
// them all, and those the user's choice does not keep are deleted here.
void applyAcceptPolicy(WebKitCookieManager* manager)
{
    bool never = false;
    {
        GMonitorLock guard(Settings::lock());
        never = Settings::the().cookieMode == 2;
    }
    webkit_cookie_manager_set_accept_policy(manager, never ? WEBKIT_COOKIE_POLICY_ACCEPT_NEVER : WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
}

}

// Answers that are counted down to `done`; none is passed on once the
// cancellable they were asked with is cancelled (the page changed or the
// window closed).
struct CookieObserver::Batch {
    GCancellable* cancellable;
    int pending { 1 };
    std::function<void()> done;

    Batch(GCancellable* given, std::function<void()> then) : cancellable(G_CANCELLABLE(g_object_ref(given))), done(std::move(then)) { }
    ~Batch() { g_object_unref(cancellable); }
    bool live() const { return !g_cancellable_is_cancelled(cancellable); }
    // The one held while the requests are made is let go last.
    void answered()
    {
        if (--pending > 0)
            return;
        if (live() && done)
            done();
        delete this;
    }
};

CookieObserver::CookieObserver(WebKitWebView* view, P3PMatchInfo& store)
    : m_view(view)
    , m_store(store)
    , m_manager(webkit_website_data_manager_get_cookie_manager(webkit_web_view_get_website_data_manager(view)))
    , m_cancellable(g_cancellable_new())
{
    applyAcceptPolicy(m_manager);
    g_object_set_data(G_OBJECT(view), "pellucin-cookies", this);
    g_signal_connect_swapped(m_manager, "changed", G_CALLBACK(+[](CookieObserver* self) { self->storeChanged(); }), this);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(+[](WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest*, CookieObserver* self) {
        self->addResource(resource);
        // The view may outlive its window, and this observer with it.
        g_signal_connect_object(resource, "finished", G_CALLBACK(+[](WebKitWebResource* finished, WebKitWebView* owner) {
            if (CookieObserver* observer = observerOf(owner))
                observer->addResource(finished);
        }), view, GConnectFlags(0));
    }), this);
}

CookieObserver::~CookieObserver()
{
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    if (m_requery)
        g_source_remove(m_requery);
    g_signal_handlers_disconnect_by_data(m_manager, this);
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_object_set_data(G_OBJECT(m_view), "pellucin-cookies", nullptr);
    for (auto& [key, cookie] : m_seen)
        soup_cookie_free(cookie);
}

void CookieObserver::pageStarted(const std::string& page)
{
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
    m_cancellable = g_cancellable_new();
    for (auto& [key, cookie] : m_seen)
        soup_cookie_free(cookie);
    m_seen.clear();
    m_page = page;
    m_urls = { page };
    m_checkEnded = false;
    applyAcceptPolicy(m_manager);
}

void CookieObserver::collect(std::function<void()> done)
{
    if (const char* uri = webkit_web_view_get_uri(m_view)) {
        m_page = uri;
        if (std::find(m_urls.begin(), m_urls.end(), m_page) == m_urls.end())
            m_urls.push_back(m_page);
    }
    query([this](GLibList* cookies, const std::string& url) {
        for (GLibList* item = cookies; item; item = item->next)
            observe(static_cast<SoupCookie*>(item->data), url);
    }, std::move(done));
}

void CookieObserver::checkEnded(std::function<void(const std::set<std::string>&)> done)
{
    m_checkEnded = true;
    std::vector<SoupCookie*> refused;
    // A disabled system judged nothing; only outright refusals, gone
    // already, hold then.
    for (const CookieObservation& cookie : systemEnabled() ? m_store.cookieObservations() : std::vector<CookieObservation>()) {
        auto found = m_seen.find(keyOf(cookie));
        if (found != m_seen.end() && PageCookies::action(cookie) == PageCookies::Action::Delete)
            refused.push_back(found->second);
    }
    remove(refused, [this, done = std::move(done)] {
        auto names = std::make_shared<std::set<std::string>>();
        query([names](GLibList* cookies, const std::string&) {
            for (GLibList* item = cookies; item; item = item->next)
                names->insert(soup_cookie_get_name(static_cast<SoupCookie*>(item->data)));
        }, [names, done] { done(*names); });
    });
}

void CookieObserver::storeChanged()
{
    if (m_page.empty() || m_requery)
        return;
    m_requery = g_timeout_add(kRequeryMilliseconds, +[](gpointer data) -> gboolean {
        auto* self = static_cast<CookieObserver*>(data);
        self->m_requery = 0;
        self->collect(nullptr);
        return G_SOURCE_REMOVE;
    }, this);
}

// As it is asked for, and by its final URL once redirects are done.
void CookieObserver::addResource(WebKitWebResource* resource)
{
    std::string url = webkit_web_resource_get_uri(resource);
    if (m_urls.size() < kMaxURLs && std::find(m_urls.begin(), m_urls.end(), url) == m_urls.end())
        m_urls.push_back(url);
}

void CookieObserver::query(std::function<void(GLibList*, const std::string&)> found, std::function<void()> done)
{
    struct Ask {
        Batch* batch;
        std::string url;
        std::function<void(GLibList*, const std::string&)> found;
    };
    auto* batch = new Batch(m_cancellable, std::move(done));
    for (const std::string& url : m_urls) {
        ++batch->pending;
        webkit_cookie_manager_get_cookies(m_manager, url.c_str(), m_cancellable, +[](GObject* manager, GAsyncResult* result, gpointer data) {
            auto* ask = static_cast<Ask*>(data);
            GLibList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
            if (ask->batch->live())
                ask->found(cookies, ask->url);
            g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            ask->batch->answered();
            delete ask;
        }, new Ask { batch, url, found });
    }
    batch->answered();
}

// Each cookie once a page; one the user refuses outright goes at once, and
// after the check each new one is decided as it comes.
void CookieObserver::observe(SoupCookie* cookie, const std::string& setBy)
{
    std::string key = keyOf(cookie);
    auto seen = m_seen.find(key);
    if (seen != m_seen.end()) {
        soup_cookie_free(seen->second);
        seen->second = soup_cookie_copy(cookie);
        return;
    }
    std::optional<GURL> from = GURL::tryParse(GString(setBy));
    std::optional<GURL> page = GURL::tryParse(GString(m_page));
    char* header = soup_cookie_to_set_cookie_header(cookie);
    bool observed = from && page && PageCookies::observe(m_store, header, *from, *page);
    g_free(header);
    if (!observed)
        return;
    m_seen[key] = soup_cookie_copy(cookie);
    std::vector<CookieObservation> cookies = m_store.cookieObservations();
    const CookieObservation& added = cookies.back();
    if (PageCookies::refused(added) || (m_checkEnded && systemEnabled() && PageCookies::action(added) == PageCookies::Action::Delete))
        remove({ m_seen[key] }, nullptr);
}

void CookieObserver::remove(const std::vector<SoupCookie*>& cookies, std::function<void()> done)
{
    auto* batch = new Batch(m_cancellable, std::move(done));
    for (SoupCookie* cookie : cookies) {
        ++batch->pending;
        webkit_cookie_manager_delete_cookie(m_manager, cookie, m_cancellable, +[](GObject* manager, GAsyncResult* result, gpointer data) {
            webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
            static_cast<Batch*>(data)->answered();
        }, batch);
    }
    batch->answered();
}
