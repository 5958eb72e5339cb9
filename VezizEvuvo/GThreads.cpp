/*
 * Implements the recursive monitor and the pooled worker threads. GMonitor wraps one std::mutex
 * with a holder id and a nesting depth. It counts broadcasts, so a waiter wakes only for a
 * broadcast made after it began waiting. WorkerThread::create hands a wrapped function to a
 * process-wide ThreadPool, which runs it on an idle thread or on a new detached one. The wrapper
 * reports the function's end through a Completion shared by the WorkerThread and the job, and
 * waitForTermination and isRunning wait on that Completion.
 */
#include "VezizEvuvo/GThreads.h"

#include "VezizEvuvo/GException.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <pthread.h>
#include <system_error>

void GMonitor::enter()
{
    // Reading the holder without the mutex is enough: only the calling thread stores its own id
    // there, so a match means it already holds the lock.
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
    // The holder is cleared while the mutex is still held, so the next owner never finds a stale
    // id.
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
    // The broadcast count seen now is the predicate's reference, so spurious wake-ups and
    // broadcasts made before this call do not end the wait.
    unsigned long seen = m_broadcasts;
    m_depth = 0;
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
    {
        // adopt_lock wraps the mutex this thread already holds. release() afterwards stops the
        // unique_lock from unlocking it, so the mutex is held again when wait returns. A time-out
        // of 0 or less waits no time.
        std::unique_lock<std::mutex> lock(m_mutex, std::adopt_lock);
        m_woken.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0),
            [&] { return m_broadcasts != seen; });
        lock.release();
    }
    // Holder and depth are restored only after the mutex is retaken, so the caller's matching
    // leave calls still balance.
    m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_depth = depth;
}

void GMonitor::requireHolder(const char* message) const
{
    if (!isHeldByCurrentThread())
        GTHROW(message);
}

namespace {

// Threads that have run their function wait a while for the next one:
// starting a thread costs more than fetching a small document on loopback,
// and a page check starts several.
class ThreadPool {
public:
    static ThreadPool& the()
    {
        // A child process has none of the parent's threads: it starts with
        // a pool of its own.
        static const bool ready = (pthread_atfork(nullptr, nullptr, [] { current() = new ThreadPool; }), current() = new ThreadPool, true);
        (void)ready;
        // The comma expression registers the fork handler and creates the first pool once, on the
        // first call. In a child, the inherited pool is left unused because its idle count counts
        // threads the child lacks. No pool is ever deleted, so detached threads can keep using
        // theirs.
        return *current();
    }

    // Runs `job` on an idle thread, else on a new one; false when no thread
    // can be started.
    bool start(std::function<void()> job)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A queued job needs an idle thread of its own. Only when idle threads outnumber queued
        // jobs is one sure to take it; otherwise a new thread runs it.
        if (m_idle > m_jobs.size()) {
            m_jobs.push_back(std::move(job));
            m_work.notify_one();
            return true;
        }
        lock.unlock();
        try {
            // std::thread raises system_error when the system cannot start a thread; the job is
            // then dropped and false returned.
            std::thread([this, job = std::move(job)]() mutable { serve(std::move(job)); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

private:
    // At most this many threads wait for work; a thread that finishes when the limit is reached
    // ends instead.
    static constexpr size_t kMaxIdle = 32;
    static constexpr auto kIdleTime = std::chrono::seconds(10);

    static ThreadPool*& current()
    {
        static ThreadPool* pool = nullptr;
        return pool;
    }

    void serve(std::function<void()> job)
    {
        while (job) {
            job();
            // Cleared before idling so that what the finished job captured is freed now, not when
            // the next job arrives.
            job = nullptr;
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_idle >= kMaxIdle)
                return;
            ++m_idle;
            // A thread that finds no job after waking or timing out leaves the loop and ends. A
            // job pushed before the decrement is always taken here, because the check and the take
            // both happen under the lock.
            m_work.wait_for(lock, kIdleTime, [this] { return !m_jobs.empty(); });
            --m_idle;
            if (!m_jobs.empty()) {
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::deque<std::function<void()>> m_jobs; // guarded by m_mutex
    size_t m_idle { 0 };                       // guarded by m_mutex
};

}

WorkerThread::~WorkerThread()
{
    // When the function itself destroys its WorkerThread, waiting would never end, so the
    // destructor returns. The Completion stays alive through the job's own reference.
    if (m_completion && !runsOnCallingThread())
        waitForTermination();
}

int WorkerThread::create(std::function<void()> entry)
{
    // Ids are shared by all WorkerThreads of the process and start at 1, so they never equal the
    // -1 of failure.
    static std::atomic<int> nextThreadId { 1 };
    if (m_completion)
        return -1;
    auto completion = std::make_shared<Completion>();
    // The job holds its own reference to completion because m_completion is set only after start
    // returns, and the job may already be running by then.
    bool started = ThreadPool::the().start([entry = std::move(entry), completion]() mutable {
        {
            std::lock_guard<std::mutex> lock(completion->mutex);
            // Recorded under the mutex so that runsOnCallingThread can tell when the destructor or
            // waitForTermination runs inside the function.
            completion->runner = std::this_thread::get_id();
        }
        run(entry);
        // What the function holds goes before its owner hears it ended.
        entry = nullptr;
        std::lock_guard<std::mutex> lock(completion->mutex);
        // The pool's thread goes on to other functions, which may wait for
        // this one.
        completion->runner = std::thread::id();
        completion->done = true;
        completion->ended.notify_all();
    });
    if (!started)
        return -1;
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

bool WorkerThread::runsOnCallingThread() const
{
    std::lock_guard<std::mutex> lock(m_completion->mutex);
    // Called only when m_completion exists. While the function runs, this is true only on the pool
    // thread running it.
    return m_completion->runner == std::this_thread::get_id();
}

void WorkerThread::waitForTermination()
{
    if (!m_completion)
        return;
    if (runsOnCallingThread())
        GTHROW("Cannot wait for termination of calling thread.");
    std::unique_lock<std::mutex> lock(m_completion->mutex);
    // Waits on done rather than on a notification, so a function that already ended returns at
    // once.
    m_completion->ended.wait(lock, [&] { return m_completion->done; });
}

bool WorkerThread::isRunning(int timeoutMilliseconds)
{
    if (!m_completion)
        return false;
    std::unique_lock<std::mutex> lock(m_completion->mutex);
    // wait_for returns the predicate's value, so a function that ends during the time-out reports
    // false. A time-out of 0 or less only checks.
    return !m_completion->ended.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds > 0 ? timeoutMilliseconds : 0),
        [&] { return m_completion->done; });
}
