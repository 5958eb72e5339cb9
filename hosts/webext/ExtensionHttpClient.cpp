/*
 * Lets the program's HTTP fetches be made by the browser extension over the native port. transfer
 * registers a numbered pending entry under the lock. perform writes a fetch request and then waits
 * on the lock until the entry is done or closed, or its time limit passes; perform erases the
 * entry before returning. deliver (the extension's answer), finish (an abort or a failed write)
 * and close wake it, and the first completion of an entry wins.
 */
#include "hosts/webext/ExtensionHttpClient.h"

#include "json/Json.h"
#include "json/JsonReader.h"
#include "hosts/webext/NativePort.h"

#include <algorithm>
#include <array>

namespace {

// The body comes as base64, so that a document in any encoding reaches the
// XML parser byte for byte. Nothing when the text is no base64.
std::optional<std::string> fromBase64(std::string_view text)
{
    // Each base64 letter maps to its 6-bit value and every other byte to -1, so any stray
    // character rejects the text.
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table;
        table.fill(-1);
        const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            table[static_cast<unsigned char>(alphabet[i])] = i;
        return table;
    }();
    // Only trailing padding is dropped; an '=' inside the text maps to -1 and fails.
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int value = values[static_cast<unsigned char>(c)];
        if (value < 0)
            return std::nullopt;
        // Four letters fill 24 bits, which become three bytes.
        bits = (bits << 6) | static_cast<uint32_t>(value);
        if (++count == 4) {
            bytes.push_back(static_cast<char>(bits >> 16));
            bytes.push_back(static_cast<char>(bits >> 8));
            bytes.push_back(static_cast<char>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A single letter left over holds only 6 bits, less than a byte.
    if (count == 1)
        return std::nullopt;
    // Example: "QQ" gives bits 16*64+16 = 1040, and 1040 >> 4 = 65, the byte 'A'. Three letters
    // "QUI" give 66824, so >> 10 gives 65 ('A') and >> 2 gives 66 ('B').
    if (count >= 2)
        bytes.push_back(static_cast<char>(bits >> (count == 2 ? 4 : 10)));
    if (count == 3)
        bytes.push_back(static_cast<char>(bits >> 2));
    return bytes;
}

// Empty when the member is missing or not a string.
std::string textOf(const JsonValue& answer, std::string_view name)
{
    const JsonValue* value = answer.member(name);
    return value && value->isString() ? value->text : std::string();
}

HttpResponse failed(const std::string& cause)
{
    HttpResponse response;
    response.failure = cause;
    return response;
}

// The extension's answer as curl's would be: a body over the bound is cut
// (`keepStart`) or refused.
HttpResponse responseOf(const JsonValue& answer, size_t maxBody, bool keepStart)
{
    HttpResponse response;
    const JsonValue* status = answer.member("status");
    // Only a number from 100 to 999 counts as an HTTP status.
    response.answered = status && status->type == JsonValue::Type::Number && status->number >= 100 && status->number < 1000;
    response.status = response.answered ? static_cast<int>(status->number) : 0;
    response.failure = textOf(answer, "failure");
    if (!response.answered) {
        if (response.failure.empty())
            response.failure = "no answer";
        return response;
    }
    response.location = textOf(answer, "location");
    response.headers = textOf(answer, "headers");
    if (const JsonValue* p3p = answer.member("p3p"); p3p && p3p->isString())
        response.p3pHeader = p3p->text;
    if (const JsonValue* type = answer.member("contentType"); type && type->isString())
        response.contentType = type->text;
    // A missing body64 decodes to an empty body, which is not a failure.
    std::optional<std::string> body = fromBase64(textOf(answer, "body64"));
    if (!body)
        return failed("the browser's answer carried no readable body");
    const JsonValue* more = answer.member("more");
    // Too long when the body is over the bound or the extension says it held back more.
    bool longer = body->size() > maxBody || (more && more->type == JsonValue::Type::Boolean && more->boolean);
    if (longer && !keepStart) {
        response.failure = "too large";
        return response;
    }
    // Cut to the bound, for the case where keepStart allowed a longer body.
    body->resize(std::min(body->size(), maxBody));
    response.body = std::move(*body);
    response.truncated = longer;
    return response;
}

}

// Carries one request's parameters. perform waits in the client, and abort completes the pending
// entry with "stopped".
class ExtensionHttpClient::Transfer : public HttpTransfer {
public:
    Transfer(ExtensionHttpClient& client, int64_t number, std::string url, bool wantBody, size_t maxBody, std::chrono::milliseconds timeLimit)
        : client(client), number(number), url(std::move(url)), wantBody(wantBody), maxBody(maxBody), timeLimit(timeLimit)
    {
    }
    HttpResponse perform() override { return client.perform(*this); }
    void abort() override { client.finish(number, failed("stopped")); }

    ExtensionHttpClient& client;
    int64_t number;
    std::string url;
    bool wantBody;
    size_t maxBody;
    std::chrono::milliseconds timeLimit;
};

ExtensionHttpClient::ExtensionHttpClient(NativePort& port)
    : m_port(port)
    , m_dates("", {})
{
}

ExtensionHttpClient::~ExtensionHttpClient() = default;

std::unique_ptr<HttpTransfer> ExtensionHttpClient::transfer(const std::string& url, bool wantBody, size_t maxBody,
    std::chrono::milliseconds timeLimit, bool keepStart)
{
    GMonitorLock lock(m_lock);
    // Numbers only increase, so each transfer has its own key in m_pending and in the messages to
    // the extension.
    int64_t number = m_next++;
    // Registered now, so that an abort before perform() is not lost.
    Pending& pending = m_pending[number];
    // The bound is clamped once, so the request sent and the cutting in responseOf use the same
    // value.
    pending.maxBody = std::min(maxBody, kMaxBody);
    pending.keepStart = keepStart;
    return std::make_unique<Transfer>(*this, number, url, wantBody, pending.maxBody, timeLimit);
}

std::optional<int64_t> ExtensionHttpClient::parseDate(const std::string& text)
{
    return m_dates.parseDate(text);
}

HttpResponse ExtensionHttpClient::perform(Transfer& transfer)
{
    JsonWriter request;
    request.beginObject().key("type").value("fetch").key("fetch").value(static_cast<long>(transfer.number));
    request.key("url").value(transfer.url).key("body").value(transfer.wantBody);
    request.key("maxBody").value(static_cast<long>(transfer.maxBody)).key("timeoutMs").value(static_cast<long>(transfer.timeLimit.count()));
    request.endObject();
    // A failed write marks the entry done, so the wait below returns that failure at once.
    if (!m_port.write(request.text()))
        finish(transfer.number, failed("the browser cannot be asked for " + transfer.url));
    // The deadline counts from after the write.
    auto deadline = std::chrono::steady_clock::now() + transfer.timeLimit;
    // The lock is taken only after the write, so deliver can record an answer that comes back at
    // once, and the loop then finds it done.
    GMonitorLock lock(m_lock);
    for (;;) {
        Pending& pending = m_pending[transfer.number];
        if (pending.done || m_closed) {
            // After close, a transfer without an answer ends as "stopped".
            HttpResponse response = pending.done ? std::move(pending.response) : failed("stopped");
            m_pending.erase(transfer.number);
            // The body is dropped when the caller did not want one.
            if (response.answered && !transfer.wantBody)
                response.body.clear();
            return response;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // The entry is erased first, so a late answer makes deliver return false; the
            // extension is told to stop the fetch.
            m_pending.erase(transfer.number);
            JsonWriter cancel;
            cancel.beginObject().key("type").value("abort").key("fetch").value(static_cast<long>(transfer.number)).endObject();
            m_port.write(cancel.text());
            return failed("timed out");
        }
        // Wakes at least once a second, or 1 ms past the deadline when that comes sooner.
        m_lock.wait(static_cast<int>(std::min<long>(left.count() + 1, 1000)));
    }
}

// Ignored for a number that is unknown or already done, so a later abort cannot replace an answer.
void ExtensionHttpClient::finish(int64_t number, HttpResponse response)
{
    GMonitorLock lock(m_lock);
    auto pending = m_pending.find(number);
    if (pending == m_pending.end() || pending->second.done)
        return;
    pending->second.done = true;
    pending->second.response = std::move(response);
    m_lock.broadcast();
}

// Returns false for a number that is unknown or already done, such as an answer arriving after a
// timeout.
bool ExtensionHttpClient::deliver(int64_t number, const JsonValue& answer)
{
    GMonitorLock lock(m_lock);
    auto pending = m_pending.find(number);
    if (pending == m_pending.end() || pending->second.done)
        return false;
    pending->second.done = true;
    pending->second.response = responseOf(answer, pending->second.maxBody, pending->second.keepStart);
    m_lock.broadcast();
    return true;
}

// From now on, every waiting or later perform whose entry is not done returns "stopped".
void ExtensionHttpClient::close()
{
    GMonitorLock lock(m_lock);
    m_closed = true;
    m_lock.broadcast();
}
