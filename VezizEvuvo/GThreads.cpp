#include "VezizEvuvo/GThreads.h"

#include "VezizEvuvo/GException.h"

#include <chrono>
#include <cstdio>
#include <system_error>

void GMonitor::enter()
{
    if (isHeldByCurrentThread()) {
        ++m_depth;
        return;
    }
    m_mutex.lock();
    m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_depth = 1;
}

void GMonitor::leave()
{
    requireHolder("Monitor was not acquired by this thread (GMonitor::leave)");
    if (--m_depth > 0)
        return;
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
    m_mutex.unlock();
}

void GMonitor::broadcast()
{
    requireHolder("Monitor was not acquired by this thread (GMonitor::broadcast)");
    ++m_broadcasts;
    m_woken.notify_all();
}

void GMonitor::wait(int timeoutMilliseconds)
{
    requireHolder("Monitor was not acquired by this thread (GMonitor::wait)");
    int depth = m_depth;
    unsigned long seen = m_broadcasts;
    m_depth = 0;
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
    {
        std::unique_lock<std::mutex> lock(m_mutex, std::adopt_lock);
        m_woken.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0),
            [&] { return m_broadcasts != seen; });
        lock.release();
    }
    m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_depth = depth;
}

void GMonitor::requireHolder(const char* message) const
{
    if (!isHeldByCurrentThread())
        GTHROW(message);
}

WorkerThread::~WorkerThread()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
}

int WorkerThread::create(std::function<void()> entry)
{
    static std::atomic<int> nextThreadId { 1 };
    if (m_completion)
        return -1;
    auto completion = std::make_shared<Completion>();
    try {
        m_thread = std::thread([entry = std::move(entry), completion] {
            run(entry);
            std::lock_guard<std::mutex> lock(completion->mutex);
            completion->done = true;
            completion->ended.notify_all();
        });
    } catch (const std::system_error&) {
        return -1;
    }
    m_completion = std::move(completion);
    m_threadId = nextThreadId.fetch_add(1);
    return m_threadId;
}

void WorkerThread::run(const std::function<void()>& entry)
{
    try {
        entry();
    } catch (const GException& exception) {
        exception.perror();
        std::fputs("GThreads: uncaught exception.", stderr);
    } catch (...) {
        std::fputs("GThreads: unrecognized uncaught exception.", stderr);
    }
}

void WorkerThread::waitForTermination()
{
    if (!m_thread.joinable())
        return;
    if (m_thread.get_id() == std::this_thread::get_id())
        GTHROW("Cannot wait for termination of calling thread.");
    m_thread.join();
}

bool WorkerThread::isRunning(int timeoutMilliseconds)
{
    if (!m_completion)
        return false;
    std::unique_lock<std::mutex> lock(m_completion->mutex);
    return !m_completion->ended.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0),
        [&] { return m_completion->done; });
}
