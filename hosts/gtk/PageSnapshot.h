#pragma once

#include "VezizEvuvo/GThreads.h"
#include "platform/BrowserDocument.h"

#include "hosts/gtk/Gtk.h"

#include <memory>
#include <string>
#include <vector>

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

// A window's page as the extension's answer gave it: its frames are read
// from the answer when first asked for, on whichever thread asks, so that
// the window's thread never reads a large page.
class PageSnapshot : public BrowserFrame {
public:
    // `frames` is the extension's answer, or null.
    PageSnapshot(std::string url, GVariant* frames);
    ~PageSnapshot() override;
    PageSnapshot(const PageSnapshot&) = delete;
    PageSnapshot& operator=(const PageSnapshot&) = delete;

    std::string locationURL() override { return m_url; }
    BrowserDocument* document() override;

private:
    void read();

    std::string m_url;
    GMonitor m_lock;
    GVariant* m_answer;                                 // guarded by m_lock; null once read
    std::vector<std::unique_ptr<DocumentSnapshot>> m_frames; // guarded by m_lock
};
