/*
 * Builds a page to check from the extension's JSON report instead of loading it. The constructor
 * requires both URLs to be http or https, keeps the P3P headers as header text, and reads the
 * cookie observations. It also turns the flat frame list into a tree of DocumentSnapshot frames.
 * m_frames owns every frame in report order, each parent also holds plain pointers to its
 * children, and document returns the first frame. A report without frames gets one frame at the
 * landed URL with no elements.
 */
#include "hosts/webext/ReportedPage.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GURL.h"
#include "VezizEvuvo/SetCookie.h"
#include "json/JsonReader.h"

#include <set>

namespace {

// The returned reference points into the report, so it is valid only while the report lives. A
// missing or non-string member raises.
const std::string& stringMember(const JsonValue& object, std::string_view name)
{
    const JsonValue* value = object.member(name);
    if (!value || !value->isString())
        GTHROW("the page's report has no " + std::string(name));
    return value->text;
}

std::string webURL(const std::string& text)
{
    std::optional<GURL> url = GURL::tryParse(GString(text));
    if (!url || !url->isWeb())
        GTHROW("only http and https pages are checked, not '" + text.substr(0, 200) + "'");
    return url->text().toStdString();
}

DocumentElement elementOf(const JsonValue& item)
{
    // A missing tag or attributes member leaves that part empty, and attribute values that are not
    // strings are dropped without raising.
    DocumentElement element;
    if (const JsonValue* tag = item.member("tag"); tag && tag->isString())
        element.tagName = tag->text;
    if (const JsonValue* attributes = item.member("attributes"); attributes && attributes->type == JsonValue::Type::Object) {
        for (size_t i = 0; i < attributes->names.size(); ++i) {
            if (attributes->items[i].isString())
                element.attributes[attributes->names[i]] = attributes->items[i].text;
        }
    }
    return element;
}

}

ReportedPage::ReportedPage(const JsonValue& report)
    : m_asked(webURL(stringMember(report, "url")))
    , m_landed(webURL(stringMember(report, "location")))
{
    if (const JsonValue* p3p = report.member("p3p"); p3p && p3p->type == JsonValue::Type::Array) {
        for (const JsonValue& header : p3p->items) {
            // A header containing CR or LF is dropped, so one value cannot add lines to the header
            // text.
            if (header.isString() && header.text.find_first_of("\r\n") == std::string::npos)
                m_headers += "P3P: " + header.text + "\n";
        }
    }
    if (const JsonValue* cookies = report.member("cookies"); cookies && cookies->type == JsonValue::Type::Array)
        readCookies(*cookies);
    const JsonValue* frames = report.member("frames");
    if (frames && frames->type == JsonValue::Type::Array && !frames->items.empty())
        readFrames(*frames);
    else
        m_frames.push_back(std::make_unique<Frame>(m_landed));
}

// A cookie its response set is seen again when the browser's store
// reports it, and a script's cookie each time it is written: each is one
// observation.
void ReportedPage::readCookies(const JsonValue& cookies)
{
    std::set<std::string> seen;
    for (const JsonValue& cookie : cookies.items) {
        // Once kMaxSetCookies headers are kept, further entries are ignored, and entries that are
        // not objects are skipped. A kept entry that lacks url or header still raises.
        if (m_setCookies.size() >= HttpResponse::kMaxSetCookies || cookie.type != JsonValue::Type::Object)
            continue;
        HttpResponse::SetCookieHeader header { stringMember(cookie, "url"), stringMember(cookie, "header") };
        std::optional<GURL> setBy = GURL::tryParse(GString(header.url));
        // Only cookies that parse are deduplicated, by name, domain and path, so the same cookie
        // reported by its response and again by the store is kept once. A header that does not
        // parse is kept every time it appears.
        std::optional<SetCookie> parsed = setBy ? SetCookie::parse(header.value, *setBy) : std::nullopt;
        if (parsed && !seen.insert(parsed->name.toStdString() + '\t' + parsed->domain.toStdString() + '\t' + parsed->path.toStdString()).second)
            continue;
        m_setCookies.push_back(std::move(header));
    }
}

BrowserDocument* ReportedPage::document()
{
    return m_frames.empty() ? nullptr : m_frames.front().get();
}

// The first frame is the page; each other names the frame it lies in by
// its place in the list.
void ReportedPage::readFrames(const JsonValue& frames)
{
    for (const JsonValue& item : frames.items) {
        if (item.type != JsonValue::Type::Object)
            GTHROW("a frame of the page's report is no object");
        const JsonValue* parent = item.member("parent");
        // The first item is the top frame, whatever its parent member says.
        bool top = m_frames.empty();
        double index = parent && parent->type == JsonValue::Type::Number ? parent->number : -1;
        // A child's parent must be the whole-number index of a frame already taken. For example,
        // the third item may name 0 or 1, so the frames form a tree.
        if (!top && !(index >= 0 && index < static_cast<double>(m_frames.size()) && index == static_cast<double>(static_cast<size_t>(index))))
            GTHROW("a frame of the page's report names no frame before it");
        // Beyond kMaxFrames the frame is dropped and its parent is marked as cut by the frame
        // bound.
        if (m_frames.size() >= kMaxFrames) {
            m_frames[static_cast<size_t>(index)]->m_cut = DocumentCut::Frames;
            continue;
        }
        // The page's own document is where it landed, whatever the walk saw.
        auto frame = std::make_unique<Frame>(top ? m_landed : stringMember(item, "url"));
        if (const JsonValue* elements = item.member("elements"); elements && elements->type == JsonValue::Type::Array) {
            for (const JsonValue& element : elements->items)
                frame->m_elements.push_back(elementOf(element));
        }
        // The parent keeps a plain pointer to the frame, which stays valid because the frame's
        // storage does not move when the unique_ptr itself moves into m_frames.
        if (!top)
            m_frames[static_cast<size_t>(index)]->m_frames.push_back(frame.get());
        m_frames.push_back(std::move(frame));
    }
}
