#pragma once

#include "platform/BrowserDocument.h"

#include <string>
#include <vector>

// One frame's document as a browser's own walk of it described it: its
// elements and its frames, which it does not own.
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
