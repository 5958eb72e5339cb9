#pragma once

#include "VezizEvuvo/GThreads.h"
#include "browser/P3PObject.h"
#include "hosts/webext/PrivacySettingsRequest.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

class ExtensionHttpClient;
class NativePort;
struct JsonValue;
struct PageCheckOutcome;

// One browser's conversation with the host: reads each request from the
// port and answers it by its id, a check on a thread of its own so that
// answers may come out of order, while the extension's answers to the
// host's fetches go on arriving. A message that is not a request gets an
// error answer and the session goes on.
class HostSession {
public:
    // Checks in progress at once; one more is refused.
    static constexpr int kMaxChecks = 16;
    // Tabs whose last check is kept for their menu.
    static constexpr size_t kMaxTabs = 256;

    HostSession(NativePort& port, ExtensionHttpClient& client);
    ~HostSession();

    // Until the browser closes the port; the exit status: 0 when it closed
    // it between messages.
    int run();

private:
    void answer(const std::string& message);
    void dispatch(const JsonValue& request, const std::string& id);
    void startCheck(const JsonValue& request, const std::string& id);
    void check(const JsonValue& request, const std::string& id);
    std::shared_ptr<PageCheckOutcome> tabOutcome(const JsonValue& request);
    std::string menuOf(const JsonValue& request);
    std::string summaryOf(const JsonValue& request);
    std::string level(const JsonValue& request);
    void reply(const std::string& id, const std::string& result, const std::string& extra = std::string());
    void replyError(const std::string& id, const std::string& message);
    // Waits for the checks in progress, which end soon once the client is
    // closed.
    void waitForChecks();

    NativePort& m_port;
    ExtensionHttpClient& m_client;
    P3PObject::ProcessHold m_hold;
    GMonitor m_lock;
    int m_running { 0 };                                               // guarded by m_lock
    std::map<long, std::shared_ptr<PageCheckOutcome>> m_tabs;          // guarded by m_lock
    std::deque<long> m_tabOrder;                                       // guarded by m_lock
    PrivacySettingsRequest m_privacy;
};
