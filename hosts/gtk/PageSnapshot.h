#pragma once

#include "VezizEvuvo/GThreads.h"
#include "hosts/common/DocumentSnapshot.h"
#include "platform/BrowserDocument.h"

#include "hosts/gtk/Gtk.h"

#include <memory>
#include <string>
#include <vector>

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
