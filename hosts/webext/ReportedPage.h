#pragma once

#include "hosts/common/DocumentSnapshot.h"
#include "platform/BrowserDocument.h"
#include "platform/HttpClient.h"

#include <memory>
#include <string>
#include <vector>

struct JsonValue;

// A tab's page as the extension reported it from what the browser already
// has: the URL asked for and where it landed, the P3P headers of its
// response, each frame's elements from the content script's walk of its
// document, and the Set-Cookie headers of its responses and the cookies
// its scripts wrote, without values.
// The page is never loaded again.
class ReportedPage : public BrowserFrame {
public:
    // Frames taken from one report at most, as the cli host loads.
    static constexpr size_t kMaxFrames = 64;

    // Raises GException when the report is none: no http or https URL, a
    // frame without a URL or with a parent that does not come before it.
    explicit ReportedPage(const JsonValue& report);

    std::string locationURL() override { return m_landed; }
    BrowserDocument* document() override;

    const std::string& asked() const { return m_asked; }
    // The page's response headers that the check reads: its P3P headers.
    const std::string& headers() const { return m_headers; }
    const std::vector<HttpResponse::SetCookieHeader>& setCookies() const { return m_setCookies; }

private:
    // A reported frame: a document that says which bound kept frames of
    // its own out of the report.
    class Frame : public DocumentSnapshot {
    public:
        using DocumentSnapshot::DocumentSnapshot;
        DocumentCut cut() override { return m_cut; }
        DocumentCut m_cut { DocumentCut::None };
    };

    void readFrames(const JsonValue& frames);
    void readCookies(const JsonValue& cookies);

    std::string m_asked;
    std::string m_landed;
    std::string m_headers;
    std::vector<HttpResponse::SetCookieHeader> m_setCookies;
    std::vector<std::unique_ptr<Frame>> m_frames;
};
