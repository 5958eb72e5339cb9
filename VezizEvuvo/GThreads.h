#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Recursive lock with a condition that can be waited on with a time-out.
// Every lock of the system is one of these.
class GMonitor {
public:
    GMonitor() = default;
    GMonitor(const GMonitor&) = delete;
    GMonitor& operator=(const GMonitor&) = delete;

    // Re-entering by the holder only deepens the nesting.
    void enter();
    // Undoes one enter. Raises when the calling thread does not hold it.
    void leave();
    // Wakes every thread waiting in wait() at this moment; later waiters do
    // not see it. REQUIRES the caller to hold the monitor (else raises).
    void broadcast();
    // Releases the monitor completely, whatever the nesting depth, waits for a
    // broadcast or the time-out, then takes the monitor again at the depth it
    // had. REQUIRES the caller to hold the monitor (else raises).
    void wait(int timeoutMilliseconds);

    bool isHeldByCurrentThread() const { return m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    void requireHolder(const char* message) const;

    std::mutex m_mutex;
    std::atomic<std::thread::id> m_holder {};
    int m_depth { 0 };                 // guarded by m_mutex
    unsigned long m_broadcasts { 0 };  // guarded by m_mutex
    std::condition_variable m_woken;
};

// Scoped enter and leave of a GMonitor.
class GMonitorLock {
public:
    explicit GMonitorLock(GMonitor& monitor) : m_monitor(monitor) { m_monitor.enter(); }
    ~GMonitorLock() { m_monitor.leave(); }
    GMonitorLock(const GMonitorLock&) = delete;
    GMonitorLock& operator=(const GMonitorLock&) = delete;

private:
    GMonitor& m_monitor;
};

// Runs one function on a thread of its own, which its owner can wait for.
// The thread is one left idle by an earlier function, or a new one.
// Destroying the object waits for the function without limit.
class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    // Starts `entry` on a new thread and returns its id, or -1 when this
    // object already has a thread or none can be started. A GException that
    // escapes `entry` is reported on stderr, then "GThreads: uncaught
    // exception."; any other exception "GThreads: unrecognized uncaught
    // exception.".
    int create(std::function<void()> entry);
    // Waits without limit. Raises "Cannot wait for termination of calling
    // thread." when called from the thread itself.
    void waitForTermination();
    // Waits up to the time-out; true when the thread is still running after
    // it, false when it ended or was never started.
    bool isRunning(int timeoutMilliseconds);

private:
    struct Completion {
        std::mutex mutex;
        std::condition_variable ended;
        std::thread::id runner; // guarded by mutex
        bool done { false };    // guarded by mutex
    };

    static void run(const std::function<void()>& entry);
    bool runsOnCallingThread() const;

    int m_threadId { -1 };
    std::shared_ptr<Completion> m_completion;
};
