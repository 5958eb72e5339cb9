/*
 * Answers the extension's "command" request for one tab. It reads the command number and refuses
 * any that is not one of five status-window commands. It then runs the command through
 * runStatusCommand on the tab's status window and writes a JSON answer. "recheck" is true only for
 * Disable and Enable. Full Policy and Opt-in/Opt-out Info add "open", an address resolved from the
 * tab's main record.
 */
#include "hosts/webext/StatusCommandRequest.h"

#include "VezizEvuvo/GException.h"
#include "browser/StatusWindow.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/cli/TerminalStatus.h"
#include "hosts/webext/SettingsUpdate.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "record/P3PMatchInfo.h"

#include <optional>

namespace {

bool changesSettings(int command)
{
    return command == StatusWindow::Disable || command == StatusWindow::Enable;
}

// The record's DISCURI or OPTURI against its policy, as the status window
// opens it.
std::string recordAddress(PageCheckOutcome& tab, int command)
{
    P3PMatchRecord record = tab.store->mainRecord();
    const GString& value = command == StatusWindow::FullPolicy ? record.discUri : record.optUri;
    // A relative value resolves against the policy's URL. An empty value, or one that resolves to
    // no web address, raises instead of giving the extension something to open.
    GURL resolved = value.isEmpty() ? GURL() : record.policyURL.resolve(value);
    if (resolved.isEmpty() || !resolved.isWeb())
        GTHROW("the policy names no web page for that");
    return resolved.text().toStdString();
}

}

std::string StatusCommandRequest::answer(const JsonValue& request, PageCheckOutcome& tab)
{
    const JsonValue* command = request.member("command");
    // A missing or non-numeric command reads as 0, and a fractional one truncates, so 3.7 runs as
    // 3.
    int number = command && command->type == JsonValue::Type::Number ? static_cast<int>(command->number) : 0;
    bool opens = number == StatusWindow::FullPolicy || number == StatusWindow::OptInfo;
    if (!changesSettings(number) && number != StatusWindow::ClearCache && !opens)
        GTHROW("the host runs only Disable, Enable, Clear Cache, Full Policy and Opt-in/Opt-out Info");
    // A SettingsUpdate is alive across the run only when the command is Disable or Enable.
    std::optional<SettingsUpdate> update;
    if (changesSettings(number))
        update.emplace();
    // The command runs before any JSON is written, so one that raises leaves no half-made answer.
    runStatusCommand(tab.object->statusWindow(), *tab.status, std::to_string(number));
    JsonWriter json;
    json.beginObject().key("recheck").value(changesSettings(number));
    if (opens)
        json.key("open").value(recordAddress(tab, number));
    json.endObject();
    return json.text();
}
