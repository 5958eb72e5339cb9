#pragma once

#include <csignal>

// While one lives, SIGTERM and SIGINT only mark that the run was asked to
// end: a handler may do no more, so the thread that runs the work looks at
// signal() and ends it itself, on a normal stack. One at a time.
class Interruption {
public:
    Interruption();
    // Puts back the handlers that were there.
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // The signal that came, or 0.
    int signal() const;

private:
    struct sigaction m_previousTerm;
    struct sigaction m_previousInt;
};
