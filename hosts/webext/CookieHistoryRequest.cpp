/*
 * Answers the history request by opening the cookie history window, selecting the site named in
 * the request when there is one, and writing the selected site and both site lists. Each list may
 * take only part of one port message.
 */
#include "hosts/webext/CookieHistoryRequest.h"

#include "dialogs/ListDialogs.h"
#include "hosts/webext/NativePort.h"
#include "json/Json.h"
#include "json/JsonReader.h"

namespace {

// What the two lists may take of an answer; sites past it are counted.
constexpr size_t kListRoom = NativePort::kMaxWrite / 2 - 8 * 1024;

// Each site costs its length plus 4 for quotes and separators. Sites are sent in order until the
// first one that does not fit. Example: 10 sites with room for 6 give 6 names and "sitesLeft":4.
void writeList(JsonWriter& json, const char* name, const std::vector<GString>& sites)
{
    size_t room = kListRoom;
    size_t sent = 0;
    json.key(name).beginArray();
    for (; sent < sites.size() && sites[sent].view().size() + 4 <= room; ++sent) {
        room -= sites[sent].view().size() + 4;
        json.value(sites[sent]);
    }
    json.endArray().key(std::string(name) + "Left").value(static_cast<long>(sites.size() - sent));
}

}

std::string CookieHistoryRequest::answer(const JsonValue& request)
{
    CookieHistoryWindow window;
    window.open();
    if (const JsonValue* site = request.member("site"); site && site->isString())
        window.selectSite(GString(site->text));
    JsonWriter json;
    json.beginObject().key("selected").value(window.selectedSite());
    writeList(json, "sites", window.sites());
    writeList(json, "sendingSites", window.sendingSites());
    json.endObject();
    return json.text();
}
