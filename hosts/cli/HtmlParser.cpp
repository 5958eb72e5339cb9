#include "hosts/cli/HtmlParser.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

using Clock = std::chrono::steady_clock;

// Each shorter attempt parses this fraction of the previous one's text.
constexpr size_t kShrink = 4;
constexpr int kAttempts = 4;

// The memory of one parse. Gumbo's own teardown walks the tree by recursion,
// which a deep page turns into a stack overflow; freeing the arena needs no
// walk. When the parse passes its deadline or memory bound, the arena jumps
// back out of gumbo (plain C that keeps its state only in these blocks) and
// the abandoned parse leaves nothing behind.
class Arena {
public:
    explicit Arena(Clock::time_point deadline) : m_deadline(deadline) { m_head.previous = m_head.next = &m_head; }
    ~Arena()
    {
        for (Block* block = m_head.next; block != &m_head;) {
            Block* next = block->next;
            std::free(block);
            block = next;
        }
    }
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    void* allocate(size_t size)
    {
        // The clock is read now and then: gumbo allocates at least once a
        // tag, and its slow paths do work proportional to the depth between.
        if (++m_allocations % 64 == 0 && Clock::now() > m_deadline)
            std::longjmp(abandon, 1);
        m_bytes += size;
        auto* block = m_bytes > HtmlParser::kMaxMemory ? nullptr : static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block)
            std::longjmp(abandon, 1);
        block->size = size;
        block->next = m_head.next;
        block->previous = &m_head;
        m_head.next->previous = block;
        m_head.next = block;
        return block + 1;
    }
    void deallocate(void* pointer)
    {
        if (!pointer)
            return;
        Block* block = static_cast<Block*>(pointer) - 1;
        m_bytes -= block->size;
        block->previous->next = block->next;
        block->next->previous = block->previous;
        std::free(block);
    }

    std::jmp_buf abandon;

private:
    struct alignas(std::max_align_t) Block {
        Block* previous;
        Block* next;
        size_t size;
    };

    Block m_head;
    Clock::time_point m_deadline;
    size_t m_bytes { 0 };
    unsigned m_allocations { 0 };
};

void* allocateIn(void* arena, size_t size)
{
    return static_cast<Arena*>(arena)->allocate(size);
}

void deallocateIn(void* arena, void* pointer)
{
    static_cast<Arena*>(arena)->deallocate(pointer);
}

// Null when the parse passed the arena's bounds. Parse errors are not kept:
// each would copy the stack of open elements.
GumboOutput* parseIn(Arena& arena, std::string_view html)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = allocateIn;
    options.deallocator = deallocateIn;
    options.userdata = &arena;
    options.max_errors = 0;
    if (setjmp(arena.abandon))
        return nullptr;
    return gumbo_parse_with_options(&options, html.data(), html.size());
}

std::string tagNameOf(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece original = element.original_tag;
    gumbo_tag_from_original_text(&original);
    std::string name(original.data, original.length);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Every element in document order, without recursion, however deep.
std::vector<DocumentElement> elementsOf(const GumboOutput& output)
{
    std::vector<DocumentElement> elements;
    std::vector<const GumboNode*> pending { output.root };
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement& element = node->v.element;
        DocumentElement item { tagNameOf(element), {} };
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            item.attributes.try_emplace(attribute->name, attribute->value);
        }
        elements.push_back(std::move(item));
        for (unsigned i = element.children.length; i-- > 0;)
            pending.push_back(static_cast<const GumboNode*>(element.children.data[i]));
    }
    return elements;
}

}

ParsedHtml HtmlParser::parse(std::string_view html)
{
    ParsedHtml parsed;
    auto budget = std::chrono::milliseconds(kTimeMilliseconds);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        budget /= 2;
        Arena arena(Clock::now() + budget);
        if (GumboOutput* output = parseIn(arena, html)) {
            parsed.elements = elementsOf(*output);
            return parsed;
        }
        parsed.cut = DocumentCut::Depth;
        html = html.substr(0, html.size() / kShrink);
    }
    return parsed;
}
