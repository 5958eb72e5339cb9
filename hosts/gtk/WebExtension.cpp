// Runs in the web process: on the browser window's "document" message it
// walks the page's document and those of its frames and inline frames
// (cross-origin ones too, which script in the window cannot enter) and
// replies with plain values: for each frame its URL, the index of its
// parent frame (-1 for the main frame) and every element in document order
// with its tag name and attributes.
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A hostile page is cut here; its check still ends in a verdict.
constexpr int kMaxFrames = 64;
// Depth counts nesting from the main document at 0, and walk stops only when depth exceeds this,
// so nine levels (0 to 8) are described.
constexpr int kMaxDepth = 8;
// Elements of one document past this many are not read at all; the frames inside them are not
// found either.
constexpr gulong kMaxElements = 100000;

// One described document. parent is an index into the same vector, and elements stays null until
// that document's scan has ended.
struct Frame {
    std::string url;
    int parent;
    GVariant* elements;
};

// Takes ownership of a g_malloc'd string, frees it, and turns null into an empty string, so each
// WebKit getter result goes through here exactly once.
std::string takeString(gchar* text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Gives the content document of an iframe or frame element, and null for every other element.
WebKitDOMDocument* innerDocument(WebKitDOMElement* element)
{
    if (WEBKIT_DOM_IS_HTML_IFRAME_ELEMENT(element))
        return webkit_dom_html_iframe_element_get_content_document(WEBKIT_DOM_HTML_IFRAME_ELEMENT(element));
    if (WEBKIT_DOM_IS_HTML_FRAME_ELEMENT(element))
        return webkit_dom_html_frame_element_get_content_document(WEBKIT_DOM_HTML_FRAME_ELEMENT(element));
    return nullptr;
}

// Records frames depth first, with each frame before its children. Example: a main page with two
// iframes, the first holding one more, gives frames 0 (parent -1), 1 (parent 0), 2 (parent 1), 3
// (parent 0).
void walk(WebKitDOMDocument* document, int parent, int depth, std::vector<Frame>& frames)
{
    // Both limits are checked on entry, so once 64 frames are recorded, every document still to be
    // walked is dropped without notice.
    if (!document || depth > kMaxDepth || static_cast<int>(frames.size()) >= kMaxFrames)
        return;
    // The position this frame takes, which its children record as their parent.
    size_t index = frames.size();
    frames.push_back({ takeString(webkit_dom_document_get_url(document)), parent, nullptr });
    GVariantBuilder elements;
    g_variant_builder_init(&elements, G_VARIANT_TYPE("a(sa{ss})"));
    std::vector<WebKitDOMDocument*> inner;
    // "*" matches every element, in document order.
    WebKitDOMHTMLCollection* all = webkit_dom_document_get_elements_by_tag_name_as_html_collection(document, "*");
    gulong count = std::min(webkit_dom_html_collection_get_length(all), kMaxElements);
    for (gulong i = 0; i < count; ++i) {
        WebKitDOMNode* node = webkit_dom_html_collection_item(all, i);
        if (!WEBKIT_DOM_IS_ELEMENT(node))
            continue;
        WebKitDOMElement* element = WEBKIT_DOM_ELEMENT(node);
        GVariantBuilder attributes;
        g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
        WebKitDOMNamedNodeMap* map = webkit_dom_element_get_attributes(element);
        gulong attributeCount = map ? webkit_dom_named_node_map_get_length(map) : 0;
        for (gulong a = 0; a < attributeCount; ++a) {
            WebKitDOMNode* attribute = webkit_dom_named_node_map_item(map, a);
            if (!WEBKIT_DOM_IS_ATTR(attribute))
                continue;
            std::string name = takeString(webkit_dom_attr_get_name(WEBKIT_DOM_ATTR(attribute)));
            std::string value = takeString(webkit_dom_attr_get_value(WEBKIT_DOM_ATTR(attribute)));
            g_variant_builder_add(&attributes, "{ss}", name.c_str(), value.c_str());
        }
        if (map)
            g_object_unref(map);
        std::string tag = takeString(webkit_dom_element_get_tag_name(element));
        // Passing the attribute builder for the a{ss} part ends that builder and uses its
        // contents.
        g_variant_builder_add(&elements, "(sa{ss})", tag.c_str(), &attributes);
        // Inner documents are only collected here and walked after this document's list is closed,
        // so its elements are never split by a child's.
        if (WebKitDOMDocument* content = innerDocument(element))
            inner.push_back(content);
    }
    g_object_unref(all);
    frames[index].elements = g_variant_builder_end(&elements);
    for (WebKitDOMDocument* content : inner)
        walk(content, static_cast<int>(index), depth + 1, frames);
}

GVariant* describePage(WebKitWebPage* page)
{
    std::vector<Frame> frames;
    // The main document gets parent -1 and depth 0.
    walk(webkit_web_page_get_dom_document(page), -1, 0, frames);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sia(sa{ss}))"));
    for (Frame& frame : frames)
        g_variant_builder_add(&builder, "(si@a(sa{ss}))", frame.url.c_str(), frame.parent, frame.elements);
    return g_variant_builder_end(&builder);
}

gboolean messageReceived(WebKitWebPage* page, WebKitUserMessage* message, gpointer)
{
    // Other message names are left unanswered with FALSE, so other handlers may take them.
    if (g_strcmp0(webkit_user_message_get_name(message), "document") != 0)
        return FALSE;
    webkit_user_message_send_reply(message, webkit_user_message_new("document", describePage(page)));
    return TRUE;
}

void pageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    // Each page gets its own handler, connected as soon as the page exists.
    g_signal_connect(page, "user-message-received", G_CALLBACK(messageReceived), nullptr);
}

}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension)
{
    g_signal_connect(extension, "page-created", G_CALLBACK(pageCreated), nullptr);
}
