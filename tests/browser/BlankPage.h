/*
 * A frame that is its own document, with no elements and no child frames, for tests that need only
 * a location.
 */
#pragma once

#include "platform/BrowserDocument.h"

#include <string>
#include <vector>

// A browser showing a document without elements at `location`.
class BlankPage : public BrowserFrame, public BrowserDocument {
public:
    // Set by tests; reported both as the frame's locationURL and as the document's url.
    std::string location;
    std::string locationURL() override { return location; }
    BrowserDocument* document() override { return this; }
    std::string url() override { return location; }
    bool isHtml() override { return true; }
    const std::vector<DocumentElement>& elements() override { return m_elements; }
    std::vector<BrowserFrame*> frames() override { return {}; }

private:
    std::vector<DocumentElement> m_elements;
};
