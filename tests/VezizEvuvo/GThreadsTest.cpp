#include "VezizEvuvo/GException.h"
#include "VezizEvuvo/GThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string raisedMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const GException& exception) {
        return exception.cause();
    }
    return "(no exception)";
}

// Enters and leaves the monitor on another thread; true when it got in.
bool otherThreadCanEnter(GMonitor& monitor)
{
    std::atomic<bool> entered { false };
    WorkerThread thread;
    thread.create([&] {
        GMonitorLock lock(monitor);
        entered = true;
    });
    thread.waitForTermination();
    return entered;
}

}

TEST(GMonitor, NestingAndLeave)
{
    GMonitor monitor;
    for (int i = 0; i < 3; ++i)
        monitor.enter();
    for (int i = 0; i < 3; ++i)
        monitor.leave();
    EXPECT_TRUE(otherThreadCanEnter(monitor));
    EXPECT_NE(raisedMessage([&] { monitor.leave(); }), "(no exception)");
    EXPECT_EQ(raisedMessage([&] { monitor.broadcast(); }), "Monitor was not acquired by this thread (GMonitor::broadcast)");
    EXPECT_EQ(raisedMessage([&] { monitor.wait(0); }), "Monitor was not acquired by this thread (GMonitor::wait)");
}

TEST(GMonitor, WaitReleasesEveryLevelAndRestoresIt)
{
    GMonitor monitor;
    monitor.enter();
    monitor.enter();
    monitor.enter();
    monitor.wait(0);
    EXPECT_TRUE(monitor.isHeldByCurrentThread());

    std::atomic<bool> enteredDuringWait { false };
    WorkerThread other;
    other.create([&] {
        GMonitorLock lock(monitor);
        enteredDuringWait = true;
        monitor.broadcast();
    });
    while (!enteredDuringWait)
        monitor.wait(50);
    other.waitForTermination();

    monitor.leave();
    monitor.leave();
    WorkerThread blocked;
    blocked.create([&] { GMonitorLock lock(monitor); });
    EXPECT_TRUE(blocked.isRunning(100)) << "still held once";
    monitor.leave();
    EXPECT_FALSE(blocked.isRunning(10000));
}

TEST(GMonitor, BroadcastWakesOnlyThoseWaitingAtThatMoment)
{
    constexpr int kWaiters = 4;
    GMonitor monitor;
    int waiting = 0;
    std::atomic<int> woken { 0 };
    std::vector<std::unique_ptr<WorkerThread>> threads;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kWaiters; ++i) {
        threads.push_back(std::make_unique<WorkerThread>());
        threads.back()->create([&] {
            GMonitorLock lock(monitor);
            ++waiting;
            monitor.wait(20000);
            ++woken;
        });
    }
    for (;;) {
        GMonitorLock lock(monitor);
        if (waiting == kWaiters) {
            monitor.broadcast();
            break;
        }
    }
    for (auto& thread : threads)
        thread->waitForTermination();
    EXPECT_EQ(woken, kWaiters);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);

    GMonitorLock lock(monitor);
    auto lateStart = std::chrono::steady_clock::now();
    monitor.wait(100);
    EXPECT_GE(std::chrono::steady_clock::now() - lateStart, 90ms) << "an earlier broadcast does not wake a later waiter";
}

TEST(WorkerThread, Lifecycle)
{
    WorkerThread never;
    EXPECT_FALSE(never.isRunning(0));
    never.waitForTermination();

    std::atomic<bool> release { false };
    WorkerThread thread;
    EXPECT_GT(thread.create([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
    }),
        0);
    EXPECT_EQ(thread.create([] { }), -1) << "one thread per object";
    EXPECT_TRUE(thread.isRunning(20));
    release = true;
    EXPECT_FALSE(thread.isRunning(10000));
}

// Starting a thread costs more than a small fetch: a thread whose function
// ended runs the next one.
TEST(WorkerThread, ThreadsAreUsedAgain)
{
    auto runOnce = [] {
        std::thread::id ranOn;
        WorkerThread thread;
        thread.create([&] { ranOn = std::this_thread::get_id(); });
        thread.waitForTermination();
        return ranOn;
    };
    std::thread::id first = runOnce();
    std::this_thread::sleep_for(10ms); // lets it reach its idle wait
    EXPECT_EQ(runOnce(), first);
}

TEST(WorkerThread, AForkedChildStartsThreadsOfItsOwn)
{
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "ThreadSanitizer ends a child that starts threads after a fork";
#endif
    WorkerThread parent;
    parent.create([] { });
    parent.waitForTermination();
    std::this_thread::sleep_for(10ms); // its thread waits idle now
    pid_t child = fork();
    if (child == 0) {
        std::atomic<bool> ran { false };
        WorkerThread thread;
        thread.create([&] { ran = true; });
        _exit(!thread.isRunning(5000) && ran ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(WorkerThread, WaitingFromInsideRaises)
{
    WorkerThread thread;
    std::string message;
    GMonitor gate;
    gate.enter();
    thread.create([&] {
        GMonitorLock lock(gate);
        message = raisedMessage([&] { thread.waitForTermination(); });
    });
    gate.leave();
    thread.waitForTermination();
    EXPECT_EQ(message, "Cannot wait for termination of calling thread.");
}

// A pool thread that ran an ended function may run the next one, which may
// wait for the first: it has ended, and the wait returns.
TEST(WorkerThread, WaitingForAnEndedThreadOnItsPoolThreadReturns)
{
    WorkerThread first;
    std::thread::id runner;
    first.create([&] { runner = std::this_thread::get_id(); });
    first.waitForTermination();
    bool landed = false;
    std::string message;
    for (int attempt = 0; attempt < 500 && !landed; ++attempt) {
        WorkerThread next;
        next.create([&] {
            if (std::this_thread::get_id() != runner)
                return;
            landed = true;
            message = raisedMessage([&] { first.waitForTermination(); });
        });
        next.waitForTermination();
    }
    ASSERT_TRUE(landed);
    EXPECT_EQ(message, "(no exception)");
}

TEST(WorkerThread, EscapingExceptionsAreReported)
{
    testing::internal::CaptureStderr();
    {
        WorkerThread thread;
        thread.create([] { throw GException("bad", "VezizEvuvo/Somewhere", 7); });
    }
    {
        WorkerThread thread;
        thread.create([] { throw 42; });
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
        "*** bad\n*** (VezizEvuvo/Somewhere:7)\nGThreads: uncaught exception."
        "GThreads: unrecognized uncaught exception.");
}
