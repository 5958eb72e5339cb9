#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

// One element of a document, as the browser's document object model gives
// it: the tag name as the document reports it and the attributes as written
// (names in lower case).
struct DocumentElement {
    std::string tagName;
    std::map<std::string, std::string> attributes;
};

class BrowserFrame;

// The bound that kept part of a page from the check: distinct items, frames
// loaded, nesting (of frames, or of elements beyond what the parser is given
// time and memory for), the bytes of a page read.
enum class DocumentCut { None, Items, Frames, Depth, Bytes };

// "items", "frames", "depth", "bytes"; null for None.
inline const char* documentCutName(DocumentCut cut)
{
    switch (cut) {
    case DocumentCut::Items: return "items";
    case DocumentCut::Frames: return "frames";
    case DocumentCut::Depth: return "depth";
    case DocumentCut::Bytes: return "bytes";
    case DocumentCut::None: break;
    }
    return nullptr;
}

// The document a browser (a window or one of its frames) shows.
class BrowserDocument {
public:
    virtual ~BrowserDocument() = default;
    // The document's own URL, the base of its relative references.
    virtual std::string url() = 0;
    virtual bool isHtml() = 0;
    // Every element in document order.
    virtual const std::vector<DocumentElement>& elements() = 0;
    // The frames and inline frames embedded in it, in document order.
    virtual std::vector<BrowserFrame*> frames() = 0;
    // Which bound kept some of its own elements or frames out; its frames'
    // documents say their own.
    virtual DocumentCut cut() { return DocumentCut::None; }
};

// A browser: the window's top-level one or a frame's.
class BrowserFrame {
public:
    virtual ~BrowserFrame() = default;
    // The current location; empty when it cannot tell.
    virtual std::string locationURL() = 0;
    // Null when it shows no document.
    virtual BrowserDocument* document() = 0;
    // This frame and its documents as they are now, which a check thread
    // reads while the frame goes on to other pages; null when the frame
    // can be read only on its own thread, while it stays.
    virtual std::shared_ptr<BrowserFrame> stillCopy() { return nullptr; }
};
