#include "VezizEvuvo/XmlNode.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <expat.h>
#include <memory>
#include <new>
#include <sanitizer/asan_interface.h>
#include <string>
#include <string_view>
#include <sys/random.h>
#include <utility>
#include <vector>

namespace {

// The expat functions the parser uses, looked up once when the library is
// loaded and never cleared.
struct ParserBinding {
    void* library { nullptr };
    decltype(&XML_ParserCreate) parserCreate { nullptr };
    decltype(&XML_SetElementHandler) setElementHandler { nullptr };
    decltype(&XML_SetCharacterDataHandler) setCharacterDataHandler { nullptr };
    decltype(&XML_SetUserData) setUserData { nullptr };
    decltype(&XML_Parse) parse { nullptr };
    decltype(&XML_ParserFree) parserFree { nullptr };
    decltype(&XML_ParserReset) parserReset { nullptr };
    decltype(&XML_SetHashSalt) setHashSalt { nullptr };
};

ParserBinding binding;

// One parser per thread, reset for each document: making a parser costs
// about as much as reading a small policy, and each new one draws its hash
// salt from the kernel. The thread's salt is drawn once. A parser that read
// a large document goes, so that its buffer does not stay.
class KeptParser {
public:
    static constexpr size_t kMaxKeptDocument = 64 * 1024;

    ~KeptParser()
    {
        if (m_parser)
            binding.parserFree(m_parser);
    }

    // The thread's parser, reset, or a new one; null when memory ran out.
    // Taken while in use, so a parse started inside another gets its own.
    XML_Parser take()
    {
        XML_Parser parser = std::exchange(m_parser, nullptr);
        if (parser && !binding.parserReset(parser, nullptr)) {
            binding.parserFree(parser);
            parser = nullptr;
        }
        if (!parser)
            parser = binding.parserCreate(nullptr);
        if (parser && salt())
            binding.setHashSalt(parser, m_salt);
        return parser;
    }

    void giveBack(XML_Parser parser, size_t documentLength)
    {
        if (m_parser || documentLength > kMaxKeptDocument)
            binding.parserFree(parser);
        else
            m_parser = parser;
    }

private:
    // Zero when none could be drawn: expat then draws its own.
    unsigned long salt()
    {
        if (!m_salt && getrandom(&m_salt, sizeof m_salt, 0) != static_cast<ssize_t>(sizeof m_salt))
            m_salt = 0;
        return m_salt;
    }

    XML_Parser m_parser { nullptr };
    unsigned long m_salt { 0 };
};

thread_local KeptParser keptParser;

template<class Function>
void lookUp(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(binding.library, name));
}

// Node memory, each node preceded by its block (null for a node of the heap).
// A block counts its live nodes, plus one while a parse still fills it; the
// parse counts what it adds on its own and hands the count over when it
// leaves the block, as no node can go before then.
class alignas(16) NodeBlock {
public:
    static constexpr size_t kHeader = 16;

    static NodeBlock* create(size_t capacity)
    {
        void* memory = ::operator new(sizeof(NodeBlock) + capacity);
        return new (memory) NodeBlock(capacity);
    }

    // Null when the block is full.
    void* allocate(size_t size)
    {
        size_t slot = kHeader + (size + kHeader - 1) / kHeader * kHeader;
        if (m_capacity - m_used < slot)
            return nullptr;
        char* header = storage() + m_used;
        m_used += slot;
        ++m_filled;
        *reinterpret_cast<NodeBlock**>(header) = this;
        return header + kHeader;
    }

    void leave()
    {
        m_live.fetch_add(m_filled, std::memory_order_relaxed);
        release(1);
    }

    void release(size_t count)
    {
        if (m_live.fetch_sub(count, std::memory_order_acq_rel) != count)
            return;
        ASAN_UNPOISON_MEMORY_REGION(storage(), m_capacity);
        this->~NodeBlock();
        ::operator delete(this);
    }

    // The block of a node, null for a node of the heap.
    static NodeBlock* of(void* node) { return *reinterpret_cast<NodeBlock**>(static_cast<char*>(node) - kHeader); }

    static void* heapNode(size_t size)
    {
        auto* header = static_cast<char*>(::operator new(kHeader + size));
        *reinterpret_cast<NodeBlock**>(header) = nullptr;
        return header + kHeader;
    }

    static void freeHeapNode(void* node) { ::operator delete(static_cast<char*>(node) - kHeader); }

private:
    explicit NodeBlock(size_t capacity) : m_capacity(capacity) { }
    char* storage() { return reinterpret_cast<char*>(this + 1); }

    std::atomic<size_t> m_live { 1 };
    size_t m_capacity;
    size_t m_used { 0 };
    size_t m_filled { 0 };
};
static_assert(sizeof(NodeBlock) % NodeBlock::kHeader == 0);

// Nodes that go while a tree is being destroyed on this thread are counted
// here and handed to their block together when the tree is gone, so a block's
// shared count changes once per run of nodes, not once per node.
class NodeReleases {
public:
    static void enterTree() { ++depth; }
    static void leaveTree()
    {
        if (--depth == 0)
            flush();
    }

    static void free(void* node)
    {
        NodeBlock* block = NodeBlock::of(node);
        if (!block) {
            NodeBlock::freeHeapNode(node);
            return;
        }
        ASAN_POISON_MEMORY_REGION(node, sizeof(XmlNode));
        if (depth == 0) {
            block->release(1);
            return;
        }
        if (block != pendingBlock)
            flush();
        pendingBlock = block;
        ++pendingCount;
    }

private:
    static void flush()
    {
        if (pendingBlock)
            std::exchange(pendingBlock, nullptr)->release(std::exchange(pendingCount, 0));
    }

    static thread_local int depth;
    static thread_local NodeBlock* pendingBlock;
    static thread_local size_t pendingCount;
};

thread_local int NodeReleases::depth = 0;
thread_local NodeBlock* NodeReleases::pendingBlock = nullptr;
thread_local size_t NodeReleases::pendingCount = 0;

// The blocks of the document being parsed on this thread, growing from a
// size that suits a small reference file to one that suits a long policy.
// It is made after the parse's own state and so ends first: its blocks are
// handed over before any node can be dropped.
class NodeArena {
public:
    NodeArena() : m_previous(std::exchange(current, this)) { }
    ~NodeArena()
    {
        current = m_previous;
        if (m_block)
            m_block->leave();
    }
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    void* allocate(size_t size)
    {
        void* node = m_block ? m_block->allocate(size) : nullptr;
        if (node)
            return node;
        if (m_block)
            m_block->leave();
        size_t slot = NodeBlock::kHeader + (size + NodeBlock::kHeader - 1) / NodeBlock::kHeader * NodeBlock::kHeader;
        m_block = NodeBlock::create(m_nodesPerBlock * slot);
        m_nodesPerBlock = std::min<size_t>(2 * m_nodesPerBlock, 256);
        return m_block->allocate(size);
    }

    static thread_local NodeArena* current;

private:
    NodeArena* m_previous;
    NodeBlock* m_block { nullptr };
    size_t m_nodesPerBlock { 16 };
};

thread_local NodeArena* NodeArena::current = nullptr;

// The strings of one parse, each made once and shared by every node that
// carries it: documents repeat a few names, values and indentations many
// times, and looking one up costs less than allocating it. A look-up gives up
// after a few slots, so strings made to collide cost no more than unshared
// ones.
class SharedStrings {
public:
    // Past `limit` strings the table starts again empty.
    explicit SharedStrings(size_t limit = SIZE_MAX) : m_slots(kFirstSlots), m_limit(limit) { }

    // The string stored for `raw`, made from it by `make` on first sight;
    // the reference holds until the next look-up.
    template<class Make>
    const GString& get(std::string_view raw, Make make)
    {
        uint32_t hash = hashOf(raw);
        size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        for (int probe = 0; probe < kLongestProbe; ++probe, i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (!slot.used)
                return add(i, raw, hash, make(raw));
            if (slot.hash == hash && same(slot.key, raw))
                return slot.value;
        }
        m_unshared = make(raw);
        return m_unshared;
    }

private:
    static constexpr size_t kFirstSlots = 64;
    static constexpr int kLongestProbe = 32;

    struct Slot {
        std::string key;
        GString value;
        uint32_t hash { 0 };
        bool used { false };
    };

    // Whole words, the last one overlapping the one before.
    static uint32_t hashOf(std::string_view raw)
    {
        const char* bytes = raw.data();
        size_t size = raw.size();
        uint64_t hash = size;
        if (size >= 8) {
            for (size_t at = 0; at + 8 < size; at += 8)
                hash = mix(hash ^ load<uint64_t>(bytes + at));
            hash ^= load<uint64_t>(bytes + size - 8);
        } else if (size >= 4) {
            hash ^= uint64_t(load<uint32_t>(bytes)) << 32 | load<uint32_t>(bytes + size - 4);
        } else if (size > 0) {
            hash ^= uint64_t(static_cast<unsigned char>(bytes[0])) << 16 | static_cast<unsigned char>(bytes[size / 2]) << 8
                | static_cast<unsigned char>(bytes[size - 1]);
        }
        return static_cast<uint32_t>(mix(hash) >> 32);
    }

    // Short keys compare by words, without a call.
    static bool same(std::string_view key, std::string_view raw)
    {
        size_t size = raw.size();
        if (key.size() != size)
            return false;
        if (size > 16 || size < 4)
            return key == raw;
        if (size >= 8) {
            return load<uint64_t>(key.data()) == load<uint64_t>(raw.data())
                && load<uint64_t>(key.data() + size - 8) == load<uint64_t>(raw.data() + size - 8);
        }
        return load<uint32_t>(key.data()) == load<uint32_t>(raw.data())
            && load<uint32_t>(key.data() + size - 4) == load<uint32_t>(raw.data() + size - 4);
    }

    template<class Word>
    static Word load(const char* bytes)
    {
        Word word;
        std::memcpy(&word, bytes, sizeof word);
        return word;
    }

    static uint64_t mix(uint64_t hash)
    {
        hash *= 0x9E3779B97F4A7C15ull;
        return hash ^ (hash >> 29);
    }

    // Stores a new string in the free slot `i`.
    [[gnu::noinline]] const GString& add(size_t i, std::string_view raw, uint32_t hash, GString value)
    {
        if (m_count == m_limit) {
            m_slots = std::vector<Slot>(kFirstSlots);
            m_count = 0;
            i = hash & (kFirstSlots - 1);
        } else if (3 * (m_count + 1) > 2 * m_slots.size()) {
            grow();
            size_t mask = m_slots.size() - 1;
            for (i = hash & mask; m_slots[i].used; i = (i + 1) & mask) { }
        }
        m_slots[i] = { std::string(raw), std::move(value), hash, true };
        ++m_count;
        return m_slots[i].value;
    }

    void grow()
    {
        std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(2 * m_slots.size()));
        size_t mask = m_slots.size() - 1;
        for (Slot& slot : old) {
            if (!slot.used)
                continue;
            size_t i = slot.hash & mask;
            while (m_slots[i].used)
                i = (i + 1) & mask;
            m_slots[i] = std::move(slot);
        }
    }

    std::vector<Slot> m_slots;
    size_t m_count { 0 };
    size_t m_limit;
    GString m_unshared;
};

GString upperCased(std::string_view raw)
{
    std::string upper(raw);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return GString(std::string_view(upper));
}

GString verbatim(std::string_view raw) { return GString(raw); }

// Longer values and texts are rarely repeated: they are not looked up.
constexpr size_t kLongestShared = 64;

// Element and attribute names, kept for the later parses on the same thread:
// documents of one vocabulary repeat them, and making them anew costs more
// than the parse around them. Bounded, so invented names cannot grow it.
constexpr size_t kMostKeptNames = 512;
thread_local SharedStrings keptNames(kMostKeptNames);

struct ParseState {
    XmlNode* current { nullptr };
    XmlNode::Pointer root;
    int depth { 0 };
    bool refused { false };
    SharedStrings values;
    GString longName;
    // The text of each open element, by depth, gathered here and stored in
    // the node when it closes; the buffers keep their capacity across nodes.
    std::vector<std::string> texts;

    const GString& name(std::string_view raw)
    {
        if (raw.size() <= kLongestShared)
            return keptNames.get(raw, upperCased);
        longName = upperCased(raw);
        return longName;
    }

    GString value(std::string_view raw)
    {
        if (raw.empty())
            return GString();
        if (raw.size() > kLongestShared)
            return GString(raw);
        return values.get(raw, verbatim);
    }
};

void XMLCALL startElement(void* userData, const XML_Char* name, const XML_Char** attributes)
{
    auto* state = static_cast<ParseState*>(userData);
    if (state->refused)
        return;
    if (++state->depth > XmlNode::kMaxDepth) {
        state->refused = true;
        return;
    }
    XmlNode::Pointer node = XmlNode::Pointer::adoptNew(new XmlNode(state->current));
    XmlNode* created = node.get();
    created->name = state->name(name);
    for (int i = 0; attributes[i]; i += 2)
        created->attributes[state->name(attributes[i])] = state->value(attributes[i + 1]);
    if (!state->current)
        state->root = std::move(node);
    else {
        // Most elements hold a handful of children: one allocation, not three.
        if (state->current->children.empty())
            state->current->children.reserve(4);
        state->current->children.push_back(std::move(node));
    }
    state->current = created;
    if (state->texts.size() < static_cast<size_t>(state->depth))
        state->texts.resize(state->depth);
    state->texts[state->depth - 1].clear();
}

void XMLCALL endElement(void* userData, const XML_Char*)
{
    auto* state = static_cast<ParseState*>(userData);
    if (state->refused || !state->current)
        return;
    std::string& buffer = state->texts[state->depth - 1];
    state->current->text = state->value(buffer);
    buffer.clear();
    --state->depth;
    state->current = state->current->parent;
}

void XMLCALL characterData(void* userData, const XML_Char* text, int length)
{
    auto* state = static_cast<ParseState*>(userData);
    if (!state->refused && state->current)
        state->texts[state->depth - 1].append(text, length);
}

}

void* XmlNode::operator new(size_t size)
{
    if (NodeArena::current)
        return NodeArena::current->allocate(size);
    return NodeBlock::heapNode(size);
}

void XmlNode::operator delete(void* node)
{
    NodeReleases::free(node);
}

XmlNode::~XmlNode()
{
    // Children whose only owner is this tree are emptied before they go, so
    // no destructor below recurses.
    NodeReleases::enterTree();
    std::vector<Pointer> pending = std::move(children);
    while (!pending.empty()) {
        Pointer node = std::move(pending.back());
        pending.pop_back();
        if (node->referenceCount() == 1) {
            for (Pointer& child : node->children)
                pending.push_back(std::move(child));
            node->children.clear();
        }
    }
    NodeReleases::leaveTree();
}

bool XmlNode::loadParser()
{
    if (parserLoaded())
        return true;
    binding.library = dlopen("libexpat.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!binding.library)
        return false;
    lookUp(binding.parserCreate, "XML_ParserCreate");
    lookUp(binding.setElementHandler, "XML_SetElementHandler");
    lookUp(binding.setCharacterDataHandler, "XML_SetCharacterDataHandler");
    lookUp(binding.setUserData, "XML_SetUserData");
    lookUp(binding.parse, "XML_Parse");
    lookUp(binding.parserFree, "XML_ParserFree");
    lookUp(binding.parserReset, "XML_ParserReset");
    lookUp(binding.setHashSalt, "XML_SetHashSalt");
    return parserLoaded();
}

bool XmlNode::parserLoaded()
{
    return binding.parserCreate && binding.setElementHandler && binding.setCharacterDataHandler && binding.setUserData
        && binding.parse && binding.parserFree && binding.parserReset && binding.setHashSalt;
}

XmlNode::Pointer XmlNode::parse(const char* buffer, size_t length)
{
    if (!parserLoaded())
        GTHROW("Error: Xml Parser Module not loaded");
    if (length > kMaxDocumentSize)
        GTHROW_KIND(Parse, "XML parse error");
    XML_Parser parser = keptParser.take();
    if (!parser)
        throw GException::outOfMemory(__FILE__, __LINE__);
    ParseState state;
    NodeArena arena;
    binding.setElementHandler(parser, startElement, endElement);
    binding.setCharacterDataHandler(parser, characterData);
    binding.setUserData(parser, &state);
    bool parsed = binding.parse(parser, buffer, static_cast<int>(length), 1) != XML_STATUS_ERROR;
    keptParser.giveBack(parser, length);
    if (!parsed || state.refused)
        GTHROW_KIND(Parse, "XML parse error");
    return state.root;
}

XmlNode::Pointer XmlNode::parseFile(const GString& fileName)
{
    std::string content;
    if (!GOS::readFile(fileName, kMaxDocumentSize, content)) {
        if (errno == EFBIG)
            GTHROW_KIND(Parse, "XML parse error");
        return {};
    }
    return parse(content.data(), content.size());
}

void XmlNode::appendChildren(const std::vector<Pointer>& nodes)
{
    // Copy first: `nodes` may be this node's own children.
    std::vector<Pointer> added = nodes;
    children.insert(children.end(), added.begin(), added.end());
}

int XmlNode::removeChildren(const GString& name)
{
    return static_cast<int>(std::erase_if(children, [&](const Pointer& child) { return child->name == name; }));
}

XmlNode::Pointer XmlNode::clone(XmlNode* newParent) const
{
    Pointer copy = Pointer::adoptNew(new XmlNode(newParent));
    copy->name = name;
    copy->text = text;
    copy->attributes = attributes;
    copy->children.reserve(children.size());
    for (const Pointer& child : children)
        copy->children.push_back(child->clone(copy.get()));
    return copy;
}

XmlNode::Pointer XmlNode::firstChild(Position& position) const
{
    position = 0;
    return nextChild(position);
}

XmlNode::Pointer XmlNode::nextChild(Position& position) const
{
    if (position >= children.size())
        return {};
    return children[position++];
}

XmlNode::Pointer XmlNode::firstChildNamed(const char* name) const
{
    for (const Pointer& child : children) {
        if (child->name == name)
            return child;
    }
    return {};
}
