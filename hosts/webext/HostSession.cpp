/*
 * Serves one browser connection: run reads messages from the port until it closes, answer parses
 * each into a JSON object, and dispatch routes it by its type to the settings, help, cookie and
 * tab requests, replying on the same port under the request's id. Page checks run on detached
 * threads, counted in m_running under m_lock, and their outcomes are kept per tab so that later
 * menu, summary, embedded and command requests can read them. Answers to the extension's fetches
 * are handed to the HTTP client, and at the end that client is closed before the session waits for
 * the running checks.
 */
#include "hosts/webext/HostSession.h"

#include "VezizEvuvo/GException.h"
#include "browser/StatusWindow.h"
#include "hosts/cli/CheckCommand.h"
#include "hosts/cli/NetworkRun.h"
#include "hosts/cli/TerminalStatus.h"
#include "hosts/common/LoadedHeaders.h"
#include "hosts/common/StartSystem.h"
#include "hosts/webext/BrowserCookies.h"
#include "hosts/webext/CookieHistoryRequest.h"
#include "hosts/webext/CookieSettingsRequest.h"
#include "hosts/webext/EmbeddedContentRequest.h"
#include "hosts/webext/ExtensionHttpClient.h"
#include "hosts/webext/HelpRequest.h"
#include "hosts/webext/NativePort.h"
#include "hosts/webext/OtherSettingsRequest.h"
#include "hosts/webext/ReportedPage.h"
#include "hosts/webext/SiteListRequest.h"
#include "hosts/webext/StatusCommandRequest.h"
#include "hosts/webext/SummaryAnswer.h"
#include "json/Json.h"
#include "json/JsonReader.h"
#include "platform/linux/SettingsFile.h"
#include "preferences/PrivacySettingsDialog.h"
#include "record/P3PMatchInfo.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

using Type = JsonValue::Type;

// Room for the answer's id and keys around a result.
constexpr size_t kEnvelope = 4096;

// The request's id as it will be written back: a number or a string; null
// for a message without one.
std::string idOf(const JsonValue& request)
{
    // The id is kept as ready JSON text so replies can splice it in: "a" becomes "\"a\"" and 7
    // becomes "7", while 7.5, a missing id or any other type become "null".
    const JsonValue* id = request.member("id");
    JsonWriter writer;
    if (id && id->isString())
        writer.value(id->text);
    else if (id && id->type == Type::Number && id->number == static_cast<double>(static_cast<long>(id->number)))
        writer.value(static_cast<long>(id->number));
    else
        writer.null();
    return writer.text();
}

std::optional<long> tabOf(const JsonValue& request)
{
    const JsonValue* tab = request.member("tab");
    // A tab number must be integral; 3.5 or a string gives no tab, which tabOutcome then reports
    // as a tab never checked.
    if (!tab || tab->type != Type::Number || tab->number != static_cast<double>(static_cast<long>(tab->number)))
        return std::nullopt;
    return static_cast<long>(tab->number);
}

void writeMenu(JsonWriter& json, const std::vector<StatusMenuItem>& items)
{
    json.beginArray();
    for (const StatusMenuItem& item : items) {
        json.beginObject();
        json.key("text").value(item.text).key("command").value(static_cast<long>(item.command)).key("grayed").value(item.grayed);
        if (!item.submenu.empty()) {
            json.key("submenu");
            // Submenus nest to any depth through this recursion; an item without one gets no
            // submenu key.
            writeMenu(json, item.submenu);
        }
        json.endObject();
    }
    json.endArray();
}

// Beside the result, what the toolbar button shows: the icon's frame and
// the state in words above the tooltip sentence.
std::string indicatorKeys(const IndicatorView& indicator)
{
    JsonWriter json;
    json.beginObject().key("frame").value(static_cast<long>(indicator.frame)).key("headline").value(indicator.headline).endObject();
    // The object's braces are dropped and a comma put in front, so {"frame":2,"headline":"X"}
    // becomes ,"frame":2,"headline":"X", ready to follow the result inside the reply's outer
    // object.
    return "," + json.text().substr(1, json.text().size() - 2);
}

// The privacy dialog run without a window: a message it shows is the
// request's failure.
class QuietPrivacyPresenter : public PrivacySettingsPresenter {
public:
    // Only the last message shown is kept; both file choosers answer nothing, so no file is ever
    // chosen here.
    void showMessage(const GString& text, const GString&, Icon) override { failure = text.toStdString(); }
    std::optional<GString> chooseExportFile() override { return std::nullopt; }
    std::optional<GString> chooseImportFile() override { return std::nullopt; }
    std::string failure;
};

int levelNumber(const std::string& word)
{
    for (int level = Settings::Low; level <= Settings::Imported; ++level) {
        if (word == PrivacySettingsDialog::kLevels[level].word)
            return level;
    }
    // The unknown word is cut to 40 characters before it goes into the error.
    GTHROW("unknown privacy level '" + word.substr(0, 40) + "' (low, medium, high, custom or imported)");
}

// As `pellucin prefs level WORD` sets it: the dialog's level, then OK,
// holding the update lock so no other process's change is lost.
void setLevel(const std::string& word)
{
    int level = levelNumber(word);
    // The file's update lock is taken before the settings monitor, and the settings are read again
    // under both, so the level is applied to what is stored now.
    SettingsFile::UpdateLock lock(dynamic_cast<SettingsFile&>(*platform().settingsStore));
    GMonitorLock guard(Settings::lock());
    Settings::the().readSettings();
    QuietPrivacyPresenter presenter;
    PrivacySettingsDialog dialog(presenter);
    dialog.open();
    if (level == Settings::Imported && !dialog.importedEnabled())
        GTHROW("no rule set has been imported yet");
    dialog.chooseLevel(level);
    // A failed OK is followed by cancel, and the presenter's last message, if there was one,
    // becomes the error.
    if (dialog.ok() == PrivacySettingsDialog::Failed) {
        dialog.cancel();
        GTHROW(presenter.failure.empty() ? std::string("the privacy level could not be stored") : presenter.failure);
    }
}

}

HostSession::HostSession(NativePort& port, ExtensionHttpClient& client)
    : m_port(port)
    , m_client(client)
{
}

HostSession::~HostSession()
{
    waitForChecks();
}

int HostSession::run()
{
    for (;;) {
        std::string message;
        NativePort::Read read = m_port.read(message);
        if (read == NativePort::Read::Message)
            answer(message);
        else if (read == NativePort::Read::TooLong)
            replyError("null", "the message is longer than " + std::to_string(NativePort::kMaxRead) + " bytes");
        else {
            // The client is closed before waiting so that checks blocked on a fetch end stopped
            // instead of waiting for answers that can no longer come.
            m_client.close();
            waitForChecks();
            // A clean end of input exits 0; a port closed in the middle of a message exits 1.
            if (read == NativePort::Read::End)
                return 0;
            std::fprintf(stderr, "pellucin-host: the browser closed the port in the middle of a message\n");
            return 1;
        }
    }
}

void HostSession::answer(const std::string& message)
{
    std::string error;
    std::optional<JsonValue> request = parseJson(message, error);
    if (!request) {
        replyError("null", "the message is no JSON: " + error);
        return;
    }
    if (request->type != Type::Object) {
        replyError("null", "the message is no JSON object");
        return;
    }
    // Errors before this point carry the id null, since the id is read only once the message is
    // known to be an object.
    std::string id = idOf(*request);
    try {
        dispatch(*request, id);
    } catch (const GException& exception) {
        replyError(id, exception.cause());
    }
}

void HostSession::dispatch(const JsonValue& request, const std::string& id)
{
    const JsonValue* type = request.member("type");
    std::string name = type && type->isString() ? type->text : std::string();
    // Fetch answers are handled before the id check and get a reply only when no fetch waits for
    // them; that error goes to the message's id, which may be null.
    if (name == "fetched") {
        const JsonValue* fetch = request.member("fetch");
        if (!fetch || fetch->type != Type::Number || !m_client.deliver(static_cast<int64_t>(fetch->number), request))
            replyError(id, "no fetch waits for this answer");
        return;
    }
    if (id == "null")
        GTHROW("a request needs an id, a number or a string");
    if (name == "check")
        startCheck(request, id);
    else if (name == "menu")
        reply(id, menuOf(request));
    else if (name == "level")
        reply(id, level(request));
    else if (name == "summary")
        reply(id, summaryOf(request));
    else if (name == "privacy")
        reply(id, m_privacy.answer(request));
    else if (name == "embedded")
        reply(id, EmbeddedContentRequest(*tabOutcome(request)->store).answer(request));
    else if (name == "command")
        reply(id, StatusCommandRequest::answer(request, *tabOutcome(request)));
    else if (name == "cookies")
        reply(id, CookieSettingsRequest::answer(request));
    else if (name == "sites")
        reply(id, SiteListRequest::answer(request));
    else if (name == "other")
        reply(id, OtherSettingsRequest::answer(request));
    else if (name == "history")
        reply(id, CookieHistoryRequest::answer(request));
    else if (name == "help")
        reply(id, HelpRequest::topic(request));
    else if (name == "about")
        reply(id, HelpRequest::about());
    else if (name == "cookie-rules")
        reply(id, BrowserCookies::rules());
    else
        GTHROW("unknown message type '" + name.substr(0, 40) + "'");
}

void HostSession::startCheck(const JsonValue& request, const std::string& id)
{
    // The count rises under the lock before the thread exists, so waitForChecks never misses an
    // accepted check; at kMaxChecks the request is answered with an error instead.
    GMonitorLock lock(m_lock);
    if (m_running >= kMaxChecks)
        GTHROW("too many checks at once");
    ++m_running;
    // The lambda copies the request and the id, since the parsed message that answer holds is
    // destroyed once answer returns.
    std::thread([this, request, id] {
        check(request, id);
        GMonitorLock done(m_lock);
        // The decrement and broadcast come after check has replied, so a waiting destructor
        // returns only once every accepted check has written its reply.
        --m_running;
        m_lock.broadcast();
    }).detach();
}

// The page's headers go to the URL cache first, where the check looks for
// a P3P header as it does for a page the cli host loaded.
void HostSession::check(const JsonValue& request, const std::string& id)
{
    try {
        auto page = std::make_unique<ReportedPage>(request);
        platform().urlCache->store(page->locationURL(), page->headers());
        GURL url(GString(page->asked()));
        std::vector<HttpResponse::SetCookieHeader> setCookies = page->setCookies();
        // The outcome is shared so that the tab table and any request reading it keep it alive,
        // even after its tab is evicted.
        auto outcome = std::make_shared<PageCheckOutcome>(checkShownPage(url, std::move(page), setCookies));
        keepLearnt(true);
        CheckLine line = checkLine(url, *outcome);
        std::string keys = indicatorKeys(outcome->status->last()) + BrowserCookies::removalKeys(*outcome->store);
        size_t items = line.embedded.size();
        size_t kept = items;
        std::string result = line.json();
        // Chromium drops a longer answer: fewer embedded items, counted.
        while (result.size() + keys.size() + kEnvelope > NativePort::kMaxWrite && kept > 0) {
            // Halving keeps the search short: 100 items try 50, 25, 12, 6, 3, 1 and then 0, until
            // the answer, the toolbar keys and the envelope fit.
            kept /= 2;
            line.embedded.resize(kept);
            result = line.json();
        }
        // Even with no embedded items left the result may still be too long, and the check then
        // ends in an error reply.
        if (result.size() + keys.size() + kEnvelope > NativePort::kMaxWrite)
            GTHROW("the page's result is longer than the browser takes");
        // The truncated key gives the count before halving, so the extension can tell how many
        // items it did not get.
        std::string extra = kept < items ? ",\"truncated\":{\"embedded\":" + std::to_string(items) + "}" : "";
        extra += keys;
        // A request without an integral tab is still answered, but its outcome is not kept.
        if (std::optional<long> tab = tabOf(request)) {
            GMonitorLock lock(m_lock);
            // A tab checked again keeps its place in the order, so eviction removes the tab first
            // stored, not the least recently checked; beyond kMaxTabs tabs the oldest is dropped.
            if (!m_tabs.count(*tab))
                m_tabOrder.push_back(*tab);
            m_tabs[*tab] = outcome;
            if (m_tabOrder.size() > kMaxTabs) {
                m_tabs.erase(m_tabOrder.front());
                m_tabOrder.pop_front();
            }
        }
        reply(id, result, extra);
    } catch (const GException& exception) {
        replyError(id, exception.cause());
    }
}

std::shared_ptr<PageCheckOutcome> HostSession::tabOutcome(const JsonValue& request)
{
    std::optional<long> tab = tabOf(request);
    GMonitorLock lock(m_lock);
    // Only tabs whose check finished and is still stored can be asked about; an evicted tab raises
    // the same error.
    if (!tab || !m_tabs.count(*tab))
        GTHROW("no page of that tab was checked");
    return m_tabs[*tab];
}

std::string HostSession::menuOf(const JsonValue& request)
{
    std::shared_ptr<PageCheckOutcome> outcome = tabOutcome(request);
    std::optional<std::vector<StatusMenuItem>> menu = outcome->object->statusWindow().menu();
    JsonWriter json;
    json.beginObject().key("items");
    if (menu)
        writeMenu(json, *menu);
    else
        json.null();
    json.endObject();
    return json.text();
}

std::string HostSession::summaryOf(const JsonValue& request)
{
    return summaryAnswer(tabOutcome(request)->store->mainRecord());
}

// The level `pellucin prefs` shows, re-read as another process may have
// changed it; with "set", changed first.
std::string HostSession::level(const JsonValue& request)
{
    // A set that fails raises before the level is read, so the request gets the error and not the
    // old level.
    if (const JsonValue* set = request.member("set"); set && set->isString())
        setLevel(set->text);
    GMonitorLock guard(Settings::lock());
    Settings::the().readSettings();
    int level = Settings::the().privacyLevel;
    JsonWriter json;
    // A stored level outside Low to Imported is named none.
    json.beginObject().key("level").value(level >= Settings::Low && level <= Settings::Imported ? PrivacySettingsDialog::kLevels[level].word : "none");
    json.endObject();
    return json.text();
}

void HostSession::reply(const std::string& id, const std::string& result, const std::string& extra)
{
    // The reply is assembled as text around the ready JSON of id, result and extra; when the port
    // refuses its length, a short error goes to the same id instead.
    if (!m_port.write("{\"id\":" + id + ",\"result\":" + result + extra + "}"))
        replyError(id, "the answer is longer than the browser takes");
}

void HostSession::replyError(const std::string& id, const std::string& message)
{
    JsonWriter json;
    // The message is cut to 4096 bytes, and the writer's opening brace is dropped so the error key
    // follows the id inside one object.
    json.beginObject().key("error").value(std::string_view(message).substr(0, 4096)).endObject();
    m_port.write("{\"id\":" + id + "," + json.text().substr(1));
}

void HostSession::waitForChecks()
{
    GMonitorLock lock(m_lock);
    // The timed wait checks the count again at least once a second.
    while (m_running > 0)
        m_lock.wait(1000);
}
