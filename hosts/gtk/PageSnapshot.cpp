/*
 * Keeps a page's frames as a GVariant answer until document() is first called. It then reads them
 * once, under m_lock, into DocumentSnapshot objects and drops the answer.
 */
#include "hosts/gtk/PageSnapshot.h"

PageSnapshot::PageSnapshot(std::string url, GVariant* frames)
    : m_url(std::move(url))
    , m_answer(frames && g_variant_is_of_type(frames, G_VARIANT_TYPE("a(sia(sa{ss}))")) ? g_variant_ref(frames) : nullptr)
{
}

PageSnapshot::~PageSnapshot()
{
    if (m_answer)
        g_variant_unref(m_answer);
}

BrowserDocument* PageSnapshot::document()
{
    GMonitorLock guard(m_lock);
    if (m_answer) {
        read();
        g_variant_unref(m_answer);
        m_answer = nullptr;
    }
    // The first frame read is returned, or null when the answer was missing or held no frames.
    return m_frames.empty() ? nullptr : m_frames.front().get();
}

// REQUIRES m_lock.
void PageSnapshot::read()
{
    GVariantIter frameIter;
    g_variant_iter_init(&frameIter, m_answer);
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
        // A parent index refers to a frame read earlier. m_frames owns every snapshot while
        // parents hold pointers, and a negative or unread index leaves the frame unlinked.
        if (parent >= 0 && static_cast<size_t>(parent) < m_frames.size())
            m_frames[static_cast<size_t>(parent)]->m_frames.push_back(snapshot.get());
        m_frames.push_back(std::move(snapshot));
    }
}
