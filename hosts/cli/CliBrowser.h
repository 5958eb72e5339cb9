#pragma once

#include "platform/BrowserDocument.h"
#include "platform/HttpClient.h"
#include "hosts/common/LoadedHeaders.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>


// A browser without a screen: loads a page with the HTTP client (following
// redirects), parses it as an HTML5 parser does, and loads its frames and
// inline frames the same way, each its own browser, to a bounded depth. A
// page longer than the bound on documents is judged by its first bytes.
class CliBrowser : public BrowserFrame, private BrowserDocument {
public:
    static constexpr int kMaxFrameDepth = 4;
    // Frames loaded for one window in all, however they nest.
    static constexpr size_t kMaxFrames = 64;

    CliBrowser(HttpClient& client, LoadedHeaders& headers);
    ~CliBrowser() override;

    // Loads `url`; the document's URL is where its redirects ended. Only an
    // HTML response (by its Content-Type, or sniffed without one) is parsed.
    // False when no page could be had; `failure` says why.
    bool navigate(const std::string& url, std::string& failure);
    // The page's HTML text, for a caller that parses it itself.
    void load(const std::string& url, const std::string& html);

    // The Set-Cookie headers of the page's responses, then of its frames'
    // in document order, depth first.
    void collectSetCookies(std::vector<HttpResponse::SetCookieHeader>& headers) const;

    std::string locationURL() override { return m_location; }
    BrowserDocument* document() override { return m_loaded ? this : nullptr; }

private:
    std::string url() override { return m_location; }
    bool isHtml() override { return m_isHtml; }
    const std::vector<DocumentElement>& elements() override { return m_elements; }
    std::vector<BrowserFrame*> frames() override;
    DocumentCut cut() override { return m_cut; }
    CliBrowser(HttpClient& client, LoadedHeaders& headers, int depth, size_t& framesLeft);
    void loadFrames();

    HttpClient& m_client;
    LoadedHeaders& m_headers;
    int m_depth;
    size_t m_ownFramesLeft { kMaxFrames };
    size_t& m_framesLeft;
    bool m_loaded { false };
    bool m_isHtml { true };
    std::string m_location;
    DocumentCut m_cut { DocumentCut::None };
    std::vector<DocumentElement> m_elements;
    std::vector<HttpResponse::SetCookieHeader> m_setCookies;
    std::vector<std::unique_ptr<CliBrowser>> m_frames;
};
