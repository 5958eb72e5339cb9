#include "hosts/webext/HelpRequest.h"

#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GOS.h"
#include "browser/StatusWindow.h"
#include "globals/Globals.h"
#include "hosts/common/DataDirectory.h"
#include "json/Json.h"
#include "json/JsonReader.h"

#include <algorithm>

namespace {

// A help page is small; anything larger is not one.
constexpr size_t kMaxTopic = 256 * 1024;

// Only a plain name of an HTML file in the data: never a path.
bool isTopicName(const std::string& name)
{
    return name.size() > 5 && name.size() < 100 && name.ends_with(".html")
        && std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-' || c == '.'; })
        && name.find("..") == std::string::npos;
}

}

// The installed data holds every topic; the user's data directory is the
// fallback, as in the desktop's viewer.
std::string HelpRequest::topic(const JsonValue& request)
{
    const JsonValue* name = request.member("topic");
    if (!name || !name->isString() || !isTopicName(name->text))
        GTHROW("no help topic has that name");
    GString file = shippedDataDirectory() + "/" + GString(name->text);
    if (shippedDataDirectory().isEmpty() || !GOS::fileExists(file))
        file = Globals::moduleDirectory() + "/" + GString(name->text);
    std::string page;
    if (!GOS::readFile(file, kMaxTopic, page))
        GTHROW("the help topic " + name->text + " is not installed");
    JsonWriter json;
    json.beginObject().key("topic").value(name->text).key("page").value(page).endObject();
    return json.text();
}

std::string HelpRequest::about()
{
    JsonWriter json;
    json.beginObject().key("product").value(StatusWindow::kProductName).key("version").value(StatusWindow::kVersion).endObject();
    return json.text();
}
