#pragma once

#include "platform/BrowserDocument.h"

#include <string_view>
#include <vector>

// An HTML page's elements as an HTML5 parser builds them, in bounded time
// and memory whatever the page's nesting.
struct ParsedHtml {
    std::vector<DocumentElement> elements;
    // Depth when the parse gave up on the whole page and kept only its start.
    DocumentCut cut { DocumentCut::None };
};

namespace HtmlParser {

// The parser's whole time for one page, and the memory it may hold.
constexpr int kTimeMilliseconds = 1000;
constexpr size_t kMaxMemory = 128 * 1024 * 1024;

// Every element in document order. Nestings that make the parser's work grow
// faster than the page (thousands of unclosed elements) pass its bounds; then
// ever shorter starts of the page are parsed until one fits, and the result
// says the page was cut.
ParsedHtml parse(std::string_view html);

}
