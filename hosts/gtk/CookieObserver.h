#pragma once

#include "hosts/gtk/Gtk.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class P3PMatchInfo;

// One window's cookies: what WebKit stores while a page loads becomes the
// page's cookie observations, and the user's cookie choice is carried out
// in WebKit's cookie store.
//
// The network process strips Set-Cookie from the responses it hands on
// (WebKitGTK 2.50 does), so the cookie store is asked instead: for the page
// and each resource it loaded, once the document is complete and whenever
// the store changes (scripts' cookies too). Each cookie found there is
// observed once a page, including one an earlier page had set and this
// one's requests carry.
class CookieObserver {
public:
    CookieObserver(WebKitWebView* view, P3PMatchInfo& store);
    ~CookieObserver();
    CookieObserver(const CookieObserver&) = delete;
    CookieObserver& operator=(const CookieObserver&) = delete;

    // A page starts loading: what the last one set is forgotten, and the
    // user's "never" holds from this page on. After the check's store was
    // cleared for it.
    void pageStarted(const std::string& page);
    // Observes what the store holds for the page and its resources, then
    // calls `done`, unless another page started meanwhile.
    void collect(std::function<void()> done);
    // The page's check ended: deletes each cookie the user's choice does
    // not keep, then calls `done` with the names the store still holds for
    // the page and its resources.
    void checkEnded(std::function<void(const std::set<std::string>& names)> done);

private:
    struct Batch;
    void storeChanged();
    void addResource(WebKitWebResource* resource);
    // Asks the store for the cookies of every URL of the page; `found` is
    // called with each answer, `done` once all have answered.
    void query(std::function<void(GLibList*, const std::string&)> found, std::function<void()> done);
    void observe(SoupCookie* cookie, const std::string& setBy);
    void remove(const std::vector<SoupCookie*>& cookies, std::function<void()> done);

    WebKitWebView* m_view;
    P3PMatchInfo& m_store;
    WebKitCookieManager* m_manager;
    GCancellable* m_cancellable { nullptr };
    std::string m_page;
    std::vector<std::string> m_urls;
    // The page's cookies by name, domain and path, as the store has them.
    std::map<std::string, SoupCookie*> m_seen;
    bool m_checkEnded { false };
    guint m_requery { 0 };
};
