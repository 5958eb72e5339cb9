#pragma once

#include "VezizEvuvo/GContainer.h"
#include "VezizEvuvo/GSmartPointer.h"
#include "VezizEvuvo/GString.h"

#include <cstddef>
#include <vector>

// One element of a parsed XML document. Element and attribute names are
// upper-cased at parse time ("p3p:policy" is found as "P3P:POLICY"); values
// and text keep their bytes (UTF-8). `text` is all character data delivered
// directly inside the element, whitespace included.
//
// A tree is owned from its root downward; `parent` does not own. A tree has
// no lock: it is built by one thread and then only read, or guarded by its
// owner's lock.
class XmlNode : public GPEnabled {
public:
    using Pointer = GSmartPointer<XmlNode>;
    using Position = size_t;

    // Documents nested deeper than this, or larger than kMaxDocumentSize
    // bytes, are refused as not well formed.
    static constexpr int kMaxDepth = 256;
    static constexpr size_t kMaxDocumentSize = 16 * 1024 * 1024;

    explicit XmlNode(XmlNode* parent) : parent(parent) { }
    // The nodes of one parsed document share a few blocks of memory, each
    // freed with its last node on whatever thread drops it; other nodes come
    // from the heap.
    static void* operator new(size_t size);
    static void operator delete(void* node);
    // Destroys the subtree without recursion, whatever its depth.
    ~XmlNode() override;

    // Loads the system's expat library (libexpat.so.1, by the dynamic
    // loader's search of the system's library path, never a copy beside the
    // data files) and looks up its functions. True when a
    // parser is (or already was) loaded. Call before any thread parses.
    static bool loadParser();
    static bool parserLoaded();

    // Parses a whole document and returns its root. Raises "Error: Xml Parser
    // Module not loaded" or "XML parse error" (also for an empty, too large or
    // too deeply nested document). Safe on any thread.
    static Pointer parse(const char* buffer, size_t length);
    // Reads a file whole and parses it. Returns empty, without raising, for an
    // empty name or a file that cannot be read (anything but a regular file
    // included); raises like parse() otherwise.
    static Pointer parseFile(const GString& fileName);

    // Appends without touching the child's parent link.
    void addChild(const Pointer& node) { children.push_back(node); }
    void appendChildren(const std::vector<Pointer>& nodes);
    void appendChildrenOf(const XmlNode& node) { appendChildren(node.children); }
    // Removes the children named exactly `name` (so upper case); returns how many.
    int removeChildren(const GString& name);
    // Deep copy whose parent is `newParent`.
    Pointer clone(XmlNode* newParent) const;

    // Child iteration: firstChild sets `position` and returns the first child,
    // nextChild returns the child at `position`; both advance it and return
    // empty at the end.
    Pointer firstChild(Position& position) const;
    Pointer nextChild(Position& position) const;

    // The first child named exactly `name`, or empty.
    Pointer firstChildNamed(const char* name) const;
    bool hasChildNamed(const char* name) const { return static_cast<bool>(firstChildNamed(name)); }

    // The attribute's value, or empty when it is missing; never inserts.
    GString attribute(const GString& name) const { return attributes.valueOr(name, GString()); }
    bool hasAttribute(const GString& name) const { return attributes.contains(name); }

    XmlNode* parent;
    std::vector<Pointer> children;
    GString name;
    GString text;
    GStringMap attributes;
};
