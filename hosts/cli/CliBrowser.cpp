/*
 * Loads a page over HTTP as a headless document for the page checks. navigate fetches the page and
 * records the response headers, and an HTML body goes to load. load parses it and makes one child
 * CliBrowser per frame or iframe element, and each child is loaded the same way. All browsers of
 * one tree share the client, the headers store and one frame counter, which the root holds. Each
 * browser records in its cut why its document is incomplete.
 */
#include "hosts/cli/CliBrowser.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "hosts/cli/HtmlParser.h"
#include "pagecheck/EmbeddedContent.h"
#include "fetch/HttpFetch.h"
#include "platform/HttpClient.h"

#include <algorithm>
#include <cctype>

namespace {

// `tag` is given in upper case; the text must match it ignoring case and then go on with a space
// or '>', so "<body>" matches but "<BR/>" and "<Aside" do not.
bool startsWithTag(std::string_view text, std::string_view tag)
{
    if (text.size() <= tag.size())
        return false;
    for (size_t i = 0; i < tag.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != tag[i])
            return false;
    }
    return text[tag.size()] == ' ' || text[tag.size()] == '>';
}

// A body without a Content-Type is HTML when it starts as a browser's
// sniffer recognises HTML.
bool looksLikeHtml(std::string_view body)
{
    size_t start = body.find_first_not_of("\t\n\f\r ");
    if (start == std::string_view::npos)
        return false;
    body.remove_prefix(start);
    for (const char* tag : { "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A", "<STYLE",
             "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--" }) {
        if (startsWithTag(body, tag))
            return true;
    }
    return false;
}

// Only HTML is scanned as HTML: the media type, without parameters and case,
// is text/html or application/xhtml+xml. Without one (no Content-Type, or
// one that names no type) the body is sniffed.
bool isHtmlResponse(const HttpResponse& response)
{
    // Example: "Text/HTML ; charset=utf-8" is cut at ';', trimmed to "Text/HTML" and lowercased to
    // "text/html".
    std::string type = response.contentType.value_or("");
    type.resize(std::min(type.find(';'), type.size()));
    type.erase(type.find_last_not_of(" \t") + 1);
    type.erase(0, type.find_first_not_of(" \t"));
    // An absent, blank or slashless value names no media type, so the body decides.
    if (type.find('/') == std::string::npos)
        return looksLikeHtml(response.body);
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return type == "text/html" || type == "application/xhtml+xml";
}

}

CliBrowser::CliBrowser(HttpClient& client, LoadedHeaders& headers)
    : m_client(client)
    , m_headers(headers)
    , m_depth(0)
    , m_framesLeft(m_ownFramesLeft)
{
}

// A frame shares its parent's client, headers store and frame counter by reference; the counter
// lives in the root, which owns the whole tree through m_frames.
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
    HttpResponse response = m_client.transfer(url, true, XmlNode::kMaxDocumentSize, HttpFetch::timeLeft(), true)->perform();
    // Set before any check, so a frame whose load fails still reports its URL and keeps its
    // cookies.
    m_location = url;
    m_setCookies = std::move(response.setCookies);
    if (!response.answered || !response.failure.empty()) {
        failure = "cannot load " + url + ": " + (response.failure.empty() ? "no answer" : response.failure);
        return false;
    }
    // The document's URL is where the redirects ended, as a browser's is.
    try {
        m_location = GURL(GString(response.location)).text().toStdString();
    } catch (const GException& exception) {
        failure = "cannot load " + url + ": it was redirected to " + response.location + ": " + exception.cause();
        return false;
    }
    // Done before the status check, so an error page's headers are recorded too, under the final
    // URL.
    m_headers.store(m_location, response.headers);
    if (response.status != 200) {
        failure = "cannot load " + url + ": HTTP status " + std::to_string(response.status);
        return false;
    }
    if (!isHtmlResponse(response)) {
        // Shown as it is: no elements, nothing embedded.
        m_isHtml = false;
        m_loaded = true;
        return true;
    }
    // load takes m_cut from the parser, so a body cut at the size bound can only be marked Bytes
    // afterwards.
    load(m_location, response.body);
    if (response.truncated)
        m_cut = DocumentCut::Bytes;
    return true;
}

void CliBrowser::load(const std::string& url, const std::string& html)
{
    m_location = url;
    ParsedHtml parsed = HtmlParser::parse(html);
    m_elements = std::move(parsed.elements);
    m_cut = parsed.cut;
    m_loaded = true;
    loadFrames();
}

// A frame past the bounds on depth and number is still listed with its
// location, so its site is judged; only its document is not loaded.
void CliBrowser::loadFrames()
{
    // Without a parsable base URL, no frames are listed.
    std::optional<GURL> base = GURL::tryParse(GString(m_location));
    if (!base)
        return;
    for (const DocumentElement& element : m_elements) {
        if (element.tagName != "frame" && element.tagName != "iframe")
            continue;
        if (m_frames.size() >= EmbeddedContent::kMaxItems) {
            m_cut = DocumentCut::Items;
            break;
        }
        auto source = element.attributes.find("src");
        // A missing or empty src means about:blank; an unresolvable one drops the frame from the
        // list entirely.
        std::string location = "about:blank";
        if (source != element.attributes.end() && !source->second.empty()) {
            std::optional<GURL> resolved = base->tryResolve(GString(source->second));
            if (!resolved)
                continue;
            location = resolved->text().toStdString();
        }
        auto frame = std::unique_ptr<CliBrowser>(new CliBrowser(m_client, m_headers, m_depth + 1, m_framesLeft));
        frame->m_location = location;
        // Past a bound the frame keeps only its location and never loads, and only the first
        // reason is recorded; frames are loaded down to depth kMaxFrameDepth, while those a
        // depth-4 document lists are not.
        if (m_depth >= kMaxFrameDepth || m_framesLeft == 0) {
            if (m_cut == DocumentCut::None)
                m_cut = m_depth >= kMaxFrameDepth ? DocumentCut::Depth : DocumentCut::Frames;
        } else {
            // Taken before loading, so the frame's own descendants draw on what is left, depth
            // first in document order.
            --m_framesLeft;
            std::string failure;
            if (GURL::isWebText(location))
                frame->navigate(location, failure);
            else
                frame->load(location, std::string());
        }
        m_frames.push_back(std::move(frame));
    }
}

// Depth first: this page's headers, then each frame's subtree in turn.
void CliBrowser::collectSetCookies(std::vector<HttpResponse::SetCookieHeader>& headers) const
{
    headers.insert(headers.end(), m_setCookies.begin(), m_setCookies.end());
    for (const std::unique_ptr<CliBrowser>& frame : m_frames)
        frame->collectSetCookies(headers);
}

std::vector<BrowserFrame*> CliBrowser::frames()
{
    std::vector<BrowserFrame*> result;
    for (const std::unique_ptr<CliBrowser>& frame : m_frames)
        result.push_back(frame.get());
    return result;
}
