#include "hosts/cli/OrderedLines.h"

namespace {

// A wake-up only bounds how late a signal is seen; broadcasts do the rest.
constexpr int kWaitMilliseconds = 1000;

}

OrderedLines::OrderedLines(int threads, std::function<void(const Line&)> write, std::function<void()> tend)
    : m_write(std::move(write)), m_tend(std::move(tend)), m_window(2 * static_cast<size_t>(threads))
{
    for (int i = 0; i < threads; ++i)
        m_workers.emplace_back([this] { work(); });
}

OrderedLines::~OrderedLines()
{
    {
        GMonitorLock guard(m_lock);
        m_closing = true;
        m_lock.broadcast();
    }
    for (std::thread& worker : m_workers)
        worker.join();
}

void OrderedLines::work()
{
    for (;;) {
        // A slot stays where it is while others come and go, and only its
        // worker touches its job until its line is set.
        Slot* slot = nullptr;
        {
            GMonitorLock guard(m_lock);
            while (!m_closing && m_started == m_slots.size())
                m_lock.wait(kWaitMilliseconds);
            if (m_closing)
                return;
            slot = &m_slots[m_started++];
        }
        Line line = slot->job();
        GMonitorLock guard(m_lock);
        slot->job = nullptr;
        slot->line = std::move(line);
        m_lock.broadcast();
    }
}

void OrderedLines::writeReady()
{
    while (!m_slots.empty() && m_slots.front().line) {
        Line line = std::move(*m_slots.front().line);
        m_slots.pop_front();
        m_started--;
        m_write(line);
    }
}

void OrderedLines::add(Job job)
{
    GMonitorLock guard(m_lock);
    for (writeReady(); m_slots.size() >= m_window; writeReady()) {
        m_lock.wait(kWaitMilliseconds);
        m_tend();
    }
    m_slots.push_back({ std::move(job), std::nullopt });
    m_lock.broadcast();
}

void OrderedLines::finish()
{
    GMonitorLock guard(m_lock);
    for (writeReady(); !m_slots.empty(); writeReady()) {
        m_lock.wait(kWaitMilliseconds);
        m_tend();
    }
}
