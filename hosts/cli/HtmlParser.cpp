/*
 * Parses an HTML page with gumbo inside a ParseArena that bounds its time and memory, then
 * flattens gumbo's tree into a list of elements, each with its tag name in lowercase and its
 * attributes. parse first tries the whole text. Whenever the arena abandons a parse, parse halves
 * the time budget, keeps only the first quarter of the text and tries again, up to kAttempts
 * times, and marks the result as cut. elementsOf walks the tree with a heap stack, so a deep page
 * costs heap memory rather than call stack.
 */
#include "hosts/cli/HtmlParser.h"

#include "hosts/cli/ParseArena.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csetjmp>
#include <cstddef>

namespace {

// Each shorter attempt parses this fraction of the previous one's text.
constexpr size_t kShrink = 4;
// The budget is halved before each attempt, so the four attempts get 500, 250, 125 and 62 ms, 937
// ms in all, within the whole second.
constexpr int kAttempts = 4;

// Adapts gumbo's C allocator callback to the arena passed as userdata.
void* allocateIn(void* arena, size_t size)
{
    return static_cast<ParseArena*>(arena)->allocate(size);
}

void deallocateIn(void* arena, void* pointer)
{
    static_cast<ParseArena*>(arena)->deallocate(pointer);
}

// Null when the parse passed the arena's bounds. Parse errors are not kept:
// each would copy the stack of open elements.
GumboOutput* parseIn(ParseArena& arena, std::string_view html)
{
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = allocateIn;
    options.deallocator = deallocateIn;
    options.userdata = &arena;
    options.max_errors = 0;
    // setjmp returns 0 when it is armed; the arena's longjmp comes back here with 1. The frame
    // stays live for the whole gumbo call, and the partial tree is freed with the arena.
    if (setjmp(arena.abandon))
        return nullptr;
    // The output is never handed to gumbo's own teardown: it lives only as long as the arena, so
    // the caller must read it before the arena goes out of scope.
    return gumbo_parse_with_options(&options, html.data(), html.size());
}

std::string tagNameOf(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    // For an unknown tag, original_tag holds the raw tag text; gumbo narrows it to the bare name,
    // which is then lowercased, so "<My-Tag x=1>" gives "my-tag".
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
    // Children are pushed last-first, so the first child is popped next and elements come out in
    // document order: for a root with children a and b, b is pushed, then a, and a is popped
    // first.
    std::vector<const GumboNode*> pending { output.root };
    while (!pending.empty()) {
        const GumboElement& element = pending.back()->v.element;
        pending.pop_back();
        DocumentElement item { tagNameOf(element), {} };
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            // try_emplace keeps the first value when an attribute name repeats.
            item.attributes.try_emplace(attribute->name, attribute->value);
        }
        elements.push_back(std::move(item));
        // Text and comments, most of a page's nodes, are never looked at.
        for (unsigned i = element.children.length; i-- > 0;) {
            auto* child = static_cast<const GumboNode*>(element.children.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT || child->type == GUMBO_NODE_TEMPLATE)
                pending.push_back(child);
        }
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
        ParseArena arena(ParseArena::Clock::now() + budget, kMaxMemory);
        if (GumboOutput* output = parseIn(arena, html)) {
            parsed.elements = elementsOf(*output);
            return parsed;
        }
        // When a parse is abandoned the text is cut to a quarter: 1,000,000 bytes become 250,000,
        // then 62,500, then 15,625.
        parsed.cut = DocumentCut::Depth;
        html = html.substr(0, html.size() / kShrink);
    }
    // Reached only when every attempt was abandoned: there are no elements and the cut is Depth.
    return parsed;
}
