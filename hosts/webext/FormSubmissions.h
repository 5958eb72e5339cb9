#pragma once

#include "VezizEvuvo/GThreads.h"
#include "preferences/FormWarningDialog.h"

#include <functional>
#include <map>
#include <optional>
#include <string>

struct JsonValue;

// The browser's form posts, judged by the same form check as the desktop's
// navigations. A "form" request (tab, url, method) is answered at once when
// the post may go; when it must be held, the answer carries the warning's
// texts and a form number, and the check's thread waits for the "formAnswer"
// request of that number (the button and the two boxes), stores what the
// boxes say as the desktop stores them, and answers that request.
class FormSubmissions {
public:
    // Forms waiting for the user's answer at once; one more is cancelled.
    static constexpr size_t kMaxWaiting = 8;
    // A form nobody answered is cancelled after this long.
    static constexpr int kAnswerWaitMs = 15 * 60 * 1000;

    // Writes an answer ("result") or an error to a request by its id.
    struct Replies {
        std::function<void(const std::string& id, const std::string& result)> result;
        std::function<void(const std::string& id, const std::string& message)> error;
    };

    explicit FormSubmissions(Replies replies) : m_replies(std::move(replies)) { }

    // The form check of one submission, on the caller's thread, until it is
    // answered; replies to `id`, or to the answer's request.
    void submit(const JsonValue& request, const std::string& id);
    // Hands the user's answer to the form waiting for it; raises when no
    // form of that number waits.
    void answer(const JsonValue& request, const std::string& id);
    // The browser went: every waiting form is cancelled.
    void close();

private:
    struct Answer {
        std::string id;
        FormWarningDialog::Result result { FormWarningDialog::Cancel };
        bool thisSite { false };
        bool anySite { false };
    };
    class Hold;

    long open();
    // The answer to form `number`, or nothing when the browser went or
    // nobody answered in time.
    std::optional<Answer> waitFor(long number);

    Replies m_replies;
    GMonitor m_lock;
    long m_next { 0 };                                        // guarded by m_lock
    bool m_closed { false };                                  // guarded by m_lock
    std::map<long, std::optional<Answer>> m_waiting;          // guarded by m_lock
};
