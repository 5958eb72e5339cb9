#pragma once

#include "VezizEvuvo/GThreads.h"
#include "platform/HttpClient.h"
#include "platform/linux/CurlHttpClient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class NativePort;
struct JsonValue;

// The extension's fetch() as the system's HTTP client: a transfer sends
// the extension a "fetch" message and waits for its "fetched" answer, so
// every document comes through the network the user's browser sees, and
// this process opens no connection of its own.
class ExtensionHttpClient : public HttpClient {
public:
    // What the extension reads of one body at most.
    static constexpr size_t kMaxBody = 16 * 1024 * 1024;

    explicit ExtensionHttpClient(NativePort& port);
    ~ExtensionHttpClient() override;

    std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody, std::chrono::milliseconds timeLimit,
        bool keepStart) override;
    std::optional<int64_t> parseDate(const std::string& text) override;

    // The extension's answer to fetch `number`; false when no transfer
    // waits for it (an answer too late, or never asked for).
    bool deliver(int64_t number, const JsonValue& answer);
    // The browser closed the port: every transfer ends "stopped", and so
    // will those started later.
    void close();

private:
    class Transfer;
    struct Pending {
        size_t maxBody { 0 };
        bool keepStart { false };
        bool done { false };
        HttpResponse response;
    };

    // Registers the fetch, sends its message, waits for its end.
    HttpResponse perform(Transfer& transfer);
    void finish(int64_t number, HttpResponse response);

    NativePort& m_port;
    // Only curl's reading of HTTP dates: no transfer is ever made with it.
    CurlHttpClient m_dates;
    GMonitor m_lock;
    int64_t m_next { 1 };                  // guarded by m_lock
    std::map<int64_t, Pending> m_pending; // guarded by m_lock
    bool m_closed { false };               // guarded by m_lock
};
