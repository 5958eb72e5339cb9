#pragma once

#include "platform/HttpClient.h"

#include <memory>
#include <string>
#include <vector>

// The HTTP client on libcurl: one easy handle per transfer, driven through
// a multi handle so that abort() wakes a transfer that waits for a server.
// What one transfer learnt serves the next: the connection it leaves open
// (a request asks for keep-alive; a multi handle keeps one connection and
// goes next to a transfer to the same host), and the names resolved and TLS
// sessions made (one share handle for the client).
class CurlHttpClient : public HttpClient {
public:
    static constexpr int kMaxRedirects = 5;

    // `userAgent` for every request; `resolve` holds curl's HOST:PORT:ADDRESS
    // entries (so named sites can be served on loopback). Certificates are
    // checked against the system's authorities, or the bundle that
    // CURL_CA_BUNDLE or SSL_CERT_FILE names. Construct once, on the main
    // thread, before other threads run.
    CurlHttpClient(std::string userAgent, std::vector<std::string> resolve);
    ~CurlHttpClient() override;

    std::unique_ptr<HttpTransfer> transfer(const std::string& url, bool wantBody, size_t maxBody,
        std::chrono::milliseconds timeLimit, bool keepStart = false) override;
    std::optional<int64_t> parseDate(const std::string& text) override;

    // Multi handles of ended transfers, kept for the next ones: making one
    // costs a socket pair and several system calls, and each keeps the
    // connection its last transfer left open.
    class IdleMultis;
    // The name cache and TLS sessions every transfer shares.
    class Share;

private:
    std::string m_userAgent;
    std::string m_caFile;
    void* m_headers { nullptr }; // curl_slist
    std::unique_ptr<IdleMultis> m_idleMultis;
    std::unique_ptr<Share> m_share;
};
