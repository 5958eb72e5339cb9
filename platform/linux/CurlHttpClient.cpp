#include "platform/linux/CurlHttpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <curl/curl.h>
#include <deque>
#include <idn2.h>
#include <mutex>
#include <strings.h>

namespace {

// A host that takes longer to accept is as good as gone; a transfer slower
// than this rate for this long has stalled. Either ends it well before any
// deadline a check is given.
constexpr long kConnectTimeoutSeconds = 10;
constexpr long kLowSpeedBytesPerSecond = 100;
constexpr long kLowSpeedSeconds = 15;

std::string trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return std::string(text);
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
}

// curl would read a host name outside ASCII in the locale's encoding, and
// this program never sets one; browsers read it as UTF-8 and convert it by
// UTS #46, as done here. Nothing when the name cannot be converted; the URL
// as it is when curl cannot read it, for curl to say why.
std::optional<std::string> withAsciiHost(const std::string& url)
{
    if (isAscii(url))
        return url;
    CURLU* parsed = curl_url();
    char* host = nullptr;
    char* ascii = nullptr;
    char* text = nullptr;
    std::optional<std::string> result = url;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK
        && !isAscii(host)) {
        bool converted = idn2_to_ascii_8z(host, &ascii, IDN2_NONTRANSITIONAL) == IDN2_OK && curl_url_set(parsed, CURLUPART_HOST, ascii, 0) == CURLUE_OK
            && curl_url_get(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK;
        result = converted ? std::optional<std::string>(text) : std::nullopt;
    }
    curl_free(text);
    idn2_free(ascii);
    curl_free(host);
    curl_url_cleanup(parsed);
    return result;
}

// Scheme, host and port of a URL, where a connection leads; empty when
// curl cannot read it.
std::string originOf(const char* url)
{
    CURLU* parsed = curl_url();
    std::string origin;
    char* parts[3] = {};
    if (curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK && curl_url_get(parsed, CURLUPART_SCHEME, &parts[0], 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_HOST, &parts[1], 0) == CURLUE_OK
        && curl_url_get(parsed, CURLUPART_PORT, &parts[2], CURLU_DEFAULT_PORT) == CURLUE_OK)
        origin = std::string(parts[0]) + "://" + parts[1] + ":" + parts[2];
    for (char* part : parts)
        curl_free(part);
    curl_url_cleanup(parsed);
    return origin;
}

}

class CurlHttpClient::Share {
public:
    Share()
        : m_handle(curl_share_init())
    {
        curl_share_setopt(m_handle, CURLSHOPT_LOCKFUNC, lock);
        curl_share_setopt(m_handle, CURLSHOPT_UNLOCKFUNC, unlock);
        curl_share_setopt(m_handle, CURLSHOPT_USERDATA, this);
        curl_share_setopt(m_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(m_handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~Share() { curl_share_cleanup(m_handle); }

    CURLSH* handle() const { return m_handle; }

    // Puts HOST:PORT:ADDRESS entries into the shared name cache once, where
    // they stay: read again by each transfer, or by the many that start
    // together, a long list costs more than the transfers. curl reads them
    // as a transfer starts, before it looks at the URL, so a transfer of a
    // scheme it does not know reads them and goes nowhere.
    void load(curl_slist* resolve)
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_SHARE, m_handle);
        curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
        curl_easy_setopt(easy, CURLOPT_URL, "none://entries.invalid/");
        curl_easy_perform(easy);
        curl_easy_cleanup(easy);
    }

private:
    // Transfers run on many threads at once; curl asks for the part it
    // touches.
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        static_cast<Share*>(self)->m_mutexes[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) { static_cast<Share*>(self)->m_mutexes[data].unlock(); }

    CURLSH* m_handle;
    std::mutex m_mutexes[CURL_LOCK_DATA_LAST];
};

class CurlHttpClient::IdleMultis {
public:
    struct Multi {
        CURLM* handle;
        // Where the connection the handle keeps leads; empty when it keeps
        // none.
        std::string origin;
    };

    ~IdleMultis()
    {
        for (const Multi& multi : m_multis)
            curl_multi_cleanup(multi.handle);
    }

    // The handle that keeps a connection to `origin`, else one that keeps
    // none, else a new one while the idle ones are few (so each keeps its
    // connection for its host), else the one idle longest.
    Multi take(const std::string& origin)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto same = std::find_if(m_multis.rbegin(), m_multis.rend(), [&](const Multi& multi) { return multi.origin == origin; });
        if (same == m_multis.rend() || origin.empty())
            same = std::find_if(m_multis.rbegin(), m_multis.rend(), [](const Multi& multi) { return multi.origin.empty(); });
        if (same != m_multis.rend()) {
            Multi multi = *same;
            m_multis.erase(std::next(same).base());
            return multi;
        }
        if (m_multis.size() < kMaxIdle)
            return { newMulti(), {} };
        Multi multi = m_multis.front();
        m_multis.pop_front();
        return multi;
    }

    void giveBack(Multi multi)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_multis.size() < kMaxIdle) {
            m_multis.push_back(multi);
            return;
        }
        lock.unlock();
        curl_multi_cleanup(multi.handle);
    }

private:
    static constexpr size_t kMaxIdle = 32;

    // One connection kept a handle: the last one, which the next transfer
    // to its host takes up.
    static CURLM* newMulti()
    {
        CURLM* multi = curl_multi_init();
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
        return multi;
    }

    std::mutex m_mutex;
    std::deque<Multi> m_multis; // guarded by m_mutex, the longest idle first
};

namespace {

class CurlTransfer : public HttpTransfer {
public:
    // What every transfer of a client shares.
    struct Shared {
        const std::string& userAgent;
        curl_slist* headers;
        const std::string& caFile;
        CurlHttpClient::IdleMultis& multis;
        CurlHttpClient::Share& share;
    };

    CurlTransfer(const std::string& url, bool wantBody, size_t maxBody, std::chrono::milliseconds timeLimit, bool keepStart, const Shared& shared);
    ~CurlTransfer() override;

    HttpResponse perform() override;
    void abort() override;

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    size_t header(std::string_view line);
    size_t body(std::string_view bytes);
    // The status of the response being received; 0 before its status line.
    long status();
    void readFinalResponse();

    std::string m_url;
    std::optional<std::string> m_asciiURL;
    CurlHttpClient::IdleMultis& m_multis;
    CURL* m_easy;
    CurlHttpClient::IdleMultis::Multi m_multi;
    bool m_wantBody;
    size_t m_maxBody;
    bool m_keepStart;
    std::atomic<bool> m_aborted { false };
    std::string m_setupFailure;
    bool m_tooLarge { false };
    bool m_headersDone { false };
    HttpResponse m_response;
    char m_error[CURL_ERROR_SIZE] {};
};

CurlTransfer::CurlTransfer(const std::string& url, bool wantBody, size_t maxBody, std::chrono::milliseconds timeLimit, bool keepStart,
    const Shared& shared)
    : m_url(url)
    , m_asciiURL(withAsciiHost(url))
    , m_multis(shared.multis)
    , m_easy(curl_easy_init())
    , m_multi(shared.multis.take(m_asciiURL ? originOf(m_asciiURL->c_str()) : std::string()))
    , m_wantBody(wantBody)
    , m_maxBody(maxBody)
    , m_keepStart(keepStart)
{
    // curl refuses a URL longer than it accepts (8,000,000 bytes) here, and
    // would otherwise only say that no URL was set.
    if (curl_easy_setopt(m_easy, CURLOPT_URL, m_asciiURL ? m_asciiURL->c_str() : url.c_str()) != CURLE_OK)
        m_setupFailure = "the URL is longer than curl accepts (" + std::to_string(url.size()) + " bytes)";
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, shared.userAgent.c_str());
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // An HTTP/1.0 request still, which may keep its connection for the
    // next document from the host: each new one costs a round trip or more.
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, shared.headers);
    curl_easy_setopt(m_easy, CURLOPT_SHARE, shared.share.handle());
    curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, static_cast<long>(CurlHttpClient::kMaxRedirects));
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Zero would mean no limit at all.
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, std::max<long>(1, static_cast<long>(timeLimit.count())));
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_error);
    if (!shared.caFile.empty())
        curl_easy_setopt(m_easy, CURLOPT_CAINFO, shared.caFile.c_str());
    curl_multi_add_handle(m_multi.handle, m_easy);
}

CurlTransfer::~CurlTransfer()
{
    curl_multi_remove_handle(m_multi.handle, m_easy);
    curl_easy_cleanup(m_easy);
    m_multis.giveBack(m_multi);
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlTransfer*>(self)->header(std::string_view(data, size * count));
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self)
{
    return static_cast<CurlTransfer*>(self)->body(std::string_view(data, size * count));
}

size_t CurlTransfer::header(std::string_view line)
{
    // Every response of a redirect chain starts anew with its status line.
    if (line.starts_with("HTTP/")) {
        m_response.p3pHeader.reset();
        m_response.headers.clear();
        m_headersDone = false;
    }
    if (m_response.headers.size() + line.size() <= m_maxBody)
        m_response.headers.append(line);
    if (line.starts_with("HTTP/"))
        return line.size();
    if (line == "\r\n" || line == "\n") {
        m_headersDone = true;
        return line.size();
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return line.size();
    std::string_view name = line.substr(0, colon);
    std::string value = trimmed(line.substr(colon + 1));
    if (name.size() == 3 && strncasecmp(name.data(), "P3P", 3) == 0 && !m_response.p3pHeader)
        m_response.p3pHeader = value;
    if (name.size() == 10 && strncasecmp(name.data(), "Set-Cookie", 10) == 0 && m_response.setCookies.size() < HttpResponse::kMaxSetCookies) {
        char* answering = nullptr;
        curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &answering);
        m_response.setCookies.push_back({ answering ? answering : m_url, value });
    }
    // Only a body that will be read is bounded: the length of an error
    // page, a redirect or a page asked for its headers is not.
    if (m_wantBody && status() == 200 && name.size() == 14 && strncasecmp(name.data(), "Content-Length", 14) == 0) {
        unsigned long long length = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
        bool tooLong = error == std::errc::result_out_of_range || (error == std::errc() && length > m_maxBody);
        if (tooLong && !m_keepStart) {
            m_tooLarge = true;
            return 0;
        }
    }
    return line.size();
}

long CurlTransfer::status()
{
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t CurlTransfer::body(std::string_view bytes)
{
    // Only a 200's body counts; a headers-only fetch ends at the first byte.
    if (!m_wantBody || status() != 200)
        return 0;
    if (m_response.body.size() + bytes.size() > m_maxBody) {
        if (m_keepStart) {
            m_response.body.append(bytes.substr(0, m_maxBody - m_response.body.size()));
            m_response.truncated = true;
        } else {
            m_tooLarge = true;
        }
        return 0;
    }
    m_response.body.append(bytes);
    return bytes.size();
}

HttpResponse CurlTransfer::perform()
{
    if (!m_asciiURL || !m_setupFailure.empty()) {
        m_response.location = m_url;
        m_response.failure = m_asciiURL ? m_setupFailure : "the host name is not a valid international domain name";
        return m_response;
    }
    int running = 1;
    CURLMcode code = CURLM_OK;
    while (running && code == CURLM_OK && !m_aborted) {
        code = curl_multi_perform(m_multi.handle, &running);
        if (running && code == CURLM_OK)
            code = curl_multi_poll(m_multi.handle, nullptr, 0, 1000, nullptr);
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi.handle, &left)) {
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    }
    m_response.status = static_cast<int>(status());
    readFinalResponse();
    // curl gives up on a header line over 100 KiB as if memory ran out.
    bool headerTooLong = result == CURLE_OUT_OF_MEMORY && !m_headersDone;
    // Ended by our own callbacks (headers only, a status other than 200, a
    // body over the bound), read whole, or shorter than it said: the server
    // answered, and a short body is kept as read.
    m_response.answered = m_response.status != 0 && !m_aborted
        && (result == CURLE_OK || result == CURLE_WRITE_ERROR || result == CURLE_PARTIAL_FILE || headerTooLong);
    char* answering = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &answering);
    m_multi.origin = result == CURLE_OK && !m_aborted && answering ? originOf(answering) : std::string();
    if (m_aborted)
        m_response.failure = "stopped";
    else if (m_tooLarge)
        m_response.failure = "the document is larger than " + std::to_string(m_maxBody / (1024 * 1024)) + " MiB";
    else if (headerTooLong)
        m_response.failure = "a header line of the response is longer than " + std::to_string(CURL_MAX_HTTP_HEADER / 1024) + " KiB";
    else if (!m_response.answered)
        m_response.failure = m_error[0] ? m_error : curl_easy_strerror(result);
    if (!m_response.failure.empty())
        m_response.body.clear();
    return m_response;
}

void CurlTransfer::readFinalResponse()
{
    long redirects = 0;
    char* location = nullptr;
    curl_easy_getinfo(m_easy, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(m_easy, CURLINFO_EFFECTIVE_URL, &location);
    m_response.location = redirects > 0 && location ? location : m_url;
    char* type = nullptr;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        m_response.contentType = type;
}

void CurlTransfer::abort()
{
    m_aborted = true;
    curl_multi_wakeup(m_multi.handle);
}

}

CurlHttpClient::CurlHttpClient(std::string userAgent, std::vector<std::string> resolve)
    : m_userAgent(std::move(userAgent))
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_idleMultis = std::make_unique<IdleMultis>();
    m_share = std::make_unique<Share>();
    m_headers = curl_slist_append(nullptr, "Connection: keep-alive");
    // The certificate authorities to trust, where the user names others than
    // the system's, read as the curl tool reads them.
    for (const char* variable : { "CURL_CA_BUNDLE", "SSL_CERT_FILE" }) {
        const char* file = std::getenv(variable);
        if (file && *file && m_caFile.empty())
            m_caFile = file;
    }
    curl_slist* list = nullptr;
    for (const std::string& entry : resolve)
        list = curl_slist_append(list, entry.c_str());
    if (list)
        m_share->load(list);
    curl_slist_free_all(list);
}

CurlHttpClient::~CurlHttpClient()
{
    // Every easy handle and multi handle goes before the share they use.
    m_idleMultis.reset();
    m_share.reset();
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
}

std::unique_ptr<HttpTransfer> CurlHttpClient::transfer(const std::string& url, bool wantBody, size_t maxBody,
    std::chrono::milliseconds timeLimit, bool keepStart)
{
    CurlTransfer::Shared shared { m_userAgent, static_cast<curl_slist*>(m_headers), m_caFile, *m_idleMultis, *m_share };
    return std::make_unique<CurlTransfer>(url, wantBody, maxBody, timeLimit, keepStart, shared);
}

std::optional<int64_t> CurlHttpClient::parseDate(const std::string& text)
{
    time_t seconds = curl_getdate(text.c_str(), nullptr);
    if (seconds == -1)
        return std::nullopt;
    return static_cast<int64_t>(seconds);
}
