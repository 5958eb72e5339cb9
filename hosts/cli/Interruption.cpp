/*
 * Installs a handler for SIGTERM and SIGINT that only stores the signal's number, which signal()
 * reads back; the destructor restores the earlier handlers.
 */
#include "hosts/cli/Interruption.h"

namespace {

volatile sig_atomic_t received = 0;

void note(int number)
{
    received = number;
}

}

Interruption::Interruption()
{
    received = 0;
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted system calls instead of making them fail with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &m_previousTerm);
    sigaction(SIGINT, &action, &m_previousInt);
}

Interruption::~Interruption()
{
    sigaction(SIGTERM, &m_previousTerm, nullptr);
    sigaction(SIGINT, &m_previousInt, nullptr);
}

int Interruption::signal() const
{
    return received;
}
