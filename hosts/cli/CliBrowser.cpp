#include "hosts/cli/CliBrowser.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "pagecheck/HttpFetch.h"
#include "platform/HttpClient.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>

namespace {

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
std::vector<DocumentElement> elementsOf(const std::string& html)
{
    std::vector<DocumentElement> elements;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::vector<const GumboNode*> pending { output->root };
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
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return elements;
}

}

CliBrowser::CliBrowser(HttpClient& client, LoadedHeaders& headers)
    : m_client(client)
    , m_headers(headers)
    , m_depth(0)
    , m_framesLeft(m_ownFramesLeft)
{
}

CliBrowser::CliBrowser(HttpClient& client, LoadedHeaders& headers, int depth, size_t& framesLeft)
    : m_client(client)
    , m_headers(headers)
    , m_depth(depth)
    , m_framesLeft(framesLeft)
{
}

CliBrowser::~CliBrowser() = default;

bool CliBrowser::navigate(const std::string& url, std::string& failure)
{
    HttpResponse response = m_client.transfer(url, true, XmlNode::kMaxDocumentSize, HttpFetch::timeLeft())->perform();
    m_location = url;
    if (!response.answered || !response.failure.empty()) {
        failure = "cannot load " + url + ": " + (response.failure.empty() ? "no answer" : response.failure);
        return false;
    }
    m_headers.store(url, response.headers);
    if (response.status != 200) {
        failure = "cannot load " + url + ": HTTP status " + std::to_string(response.status);
        return false;
    }
    load(url, response.body);
    return true;
}

void CliBrowser::load(const std::string& url, const std::string& html)
{
    m_location = url;
    m_elements = elementsOf(html);
    m_loaded = true;
    loadFrames();
}

void CliBrowser::loadFrames()
{
    if (m_depth >= kMaxFrameDepth)
        return;
    GURL base;
    try {
        base = GURL(GString(m_location));
    } catch (const GException&) {
        return;
    }
    for (const DocumentElement& element : m_elements) {
        if (m_framesLeft == 0)
            break;
        if (element.tagName != "frame" && element.tagName != "iframe")
            continue;
        auto source = element.attributes.find("src");
        std::string location = "about:blank";
        try {
            if (source != element.attributes.end() && !source->second.empty())
                location = base.resolve(GString(source->second)).text().toStdString();
        } catch (const GException&) {
            continue;
        }
        --m_framesLeft;
        auto frame = std::unique_ptr<CliBrowser>(new CliBrowser(m_client, m_headers, m_depth + 1, m_framesLeft));
        std::string failure;
        if (location.starts_with("http://") || location.starts_with("https://"))
            frame->navigate(location, failure);
        else
            frame->load(location, std::string());
        m_frames.push_back(std::move(frame));
    }
}

std::vector<BrowserFrame*> CliBrowser::frames()
{
    std::vector<BrowserFrame*> result;
    for (const std::unique_ptr<CliBrowser>& frame : m_frames)
        result.push_back(frame.get());
    return result;
}
