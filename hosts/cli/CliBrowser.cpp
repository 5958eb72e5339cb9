#include "hosts/cli/CliBrowser.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/XmlNode.h"
#include "hosts/cli/HtmlParser.h"
#include "pagecheck/EmbeddedContent.h"
#include "platform/HttpClient.h"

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
    HttpResponse response = m_client.transfer(url, true, XmlNode::kMaxDocumentSize, true)->perform();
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
    GURL base;
    try {
        base = GURL(GString(m_location));
    } catch (const GException&) {
        return;
    }
    for (const DocumentElement& element : m_elements) {
        if (element.tagName != "frame" && element.tagName != "iframe")
            continue;
        if (m_frames.size() >= EmbeddedContent::kMaxItems) {
            m_cut = DocumentCut::Items;
            break;
        }
        auto source = element.attributes.find("src");
        std::string location = "about:blank";
        try {
            if (source != element.attributes.end() && !source->second.empty())
                location = base.resolve(GString(source->second)).text().toStdString();
        } catch (const GException&) {
            continue;
        }
        auto frame = std::unique_ptr<CliBrowser>(new CliBrowser(m_client, m_headers, m_depth + 1, m_framesLeft));
        frame->m_location = location;
        if (m_depth >= kMaxFrameDepth || m_framesLeft == 0) {
            if (m_cut == DocumentCut::None)
                m_cut = m_depth >= kMaxFrameDepth ? DocumentCut::Depth : DocumentCut::Frames;
        } else {
            --m_framesLeft;
            std::string failure;
            if (location.starts_with("http://") || location.starts_with("https://"))
                frame->navigate(location, failure);
            else
                frame->load(location, std::string());
        }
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
