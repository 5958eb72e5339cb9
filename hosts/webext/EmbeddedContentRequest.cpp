/*
 * Serves the embedded content page through one EmbeddedContentWindow, for which this object is
 * also the presenter. "rows" replays the page's column clicks, then writes the headers and as many
 * rows as fit in one port message. "summary" double-clicks the named item's row, and the window's
 * call to showPolicySummary stores the text that summary returns. The window is opened once, in
 * the constructor.
 */
#include "hosts/webext/EmbeddedContentRequest.h"

#include "VezizEvuvo/GException.h"
#include "hosts/webext/NativePort.h"
#include "hosts/webext/SummaryAnswer.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "policyref/PolicyCache.h"

namespace {

using Window = EmbeddedContentWindow;

// Room for the answer's envelope and the table's headers beside the rows.
constexpr size_t kRowRoom = NativePort::kMaxWrite - 16 * 1024;

void writeHeaders(JsonWriter& json, const Window& window)
{
    // A column that is not sorted gets "" as its sorted value.
    json.key("caption").value(Window::kCaption).key("columns").beginArray();
    for (int column = 0; column < Window::ColumnCount; ++column) {
        int mark = window.sortMark(static_cast<Window::Column>(column));
        json.beginObject().key("header").value(Window::kHeaders[column]).key("width").value(static_cast<long>(Window::kWidths[column]));
        json.key("sorted").value(mark == Window::kAscendingMark ? "ascending" : mark == Window::kDescendingMark ? "descending" : "");
        json.endObject();
    }
    json.endArray();
}

// Selects the row first, so the summary flag shows whether that row's policy buttons are enabled;
// the last row written stays selected.
std::string rowJson(Window& window, size_t index)
{
    const Window::Row& row = window.rows()[index];
    window.select(index);
    JsonWriter json;
    json.beginObject().key("texts").beginArray();
    for (const GString& text : row.texts)
        json.value(text);
    json.endArray().key("match").value(static_cast<long>(row.match)).key("summary").value(window.policyButtonsEnabled()).endObject();
    return json.text();
}

}

EmbeddedContentRequest::EmbeddedContentRequest(P3PMatchInfo& store)
    : m_window(store, *this, [](const GURL& policy) { return PolicyCache::the().cachedFileName(policy); })
{
    m_window.open();
}

std::string EmbeddedContentRequest::answer(const JsonValue& request)
{
    const JsonValue* action = request.member("action");
    if (action && action->isString() && action->text == "rows")
        return rows(request);
    if (action && action->isString() && action->text == "summary")
        return summary(request);
    GTHROW("the embedded content request needs the action rows or summary");
}

void EmbeddedContentRequest::showPolicySummary(const P3PMatchRecord& record)
{
    // Called by the window during the double click in summary.
    m_summary = summaryAnswer(record);
}

// Rows past what an answer takes are counted, not sent.
std::string EmbeddedContentRequest::rows(const JsonValue& request)
{
    if (const JsonValue* sorts = request.member("sorts"); sorts && sorts->type == JsonValue::Type::Array) {
        // Only the last kMaxSorts clicks are replayed. Example: 20 sorts start at index 4.
        size_t first = sorts->items.size() > kMaxSorts ? sorts->items.size() - kMaxSorts : 0;
        for (size_t i = first; i < sorts->items.size(); ++i) {
            double column = sorts->items[i].number;
            // The value must be an integral number naming a column; 2.5, -1 or a string throws.
            if (sorts->items[i].type != JsonValue::Type::Number || column < 0 || column >= static_cast<double>(Window::ColumnCount) || column != static_cast<int>(column))
                GTHROW("a sort names no column");
            m_window.clickColumn(static_cast<Window::Column>(column));
        }
    }
    std::string rows;
    size_t sent = 0;
    for (; sent < m_window.rows().size(); ++sent) {
        std::string row = rowJson(m_window, sent);
        // The +1 is the comma. The first row that does not fit ends the list, while count still
        // gives all rows.
        if (rows.size() + row.size() + 1 > kRowRoom)
            break;
        rows += (sent ? "," : "") + row;
    }
    JsonWriter json;
    json.beginObject();
    writeHeaders(json, m_window);
    json.key("count").value(static_cast<long>(m_window.rows().size())).key("rows");
    // The object is left open after the rows key; the rows already built are appended as an array,
    // and the object is closed by hand.
    return json.text() + "[" + rows + "]}";
}

std::string EmbeddedContentRequest::summary(const JsonValue& request)
{
    const JsonValue* item = request.member("item");
    if (!item || !item->isString())
        GTHROW("the summary needs the item's URL");
    // The first row whose URL text equals the item is opened.
    for (size_t index = 0; index < m_window.rows().size(); ++index) {
        if (m_window.rows()[index].texts[Window::URLColumn] == GString(item->text)) {
            m_window.select(index);
            m_window.doubleClick();
            break;
        }
    }
    // m_summary is set only by showPolicySummary, so it stays unset until a double click has led
    // to one.
    if (!m_summary)
        GTHROW("no policy summary for that item");
    return *m_summary;
}
