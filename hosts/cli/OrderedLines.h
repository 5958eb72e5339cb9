#pragma once

#include "VezizEvuvo/GThreads.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Jobs that each make one line, run on a few threads at once while their
// lines come out in the order the jobs were given, on the giving thread.
// At most a window of jobs is given and not yet written, so what they hold
// (a page each) stays bounded whatever the input's size.
class OrderedLines {
public:
    struct Line {
        std::string text;
        bool checked { true };
    };
    using Job = std::function<Line()>;
    // `write` takes each line; `tend` is called at least once a second while
    // the giving thread waits (to notice a signal), never by a worker.
    OrderedLines(int threads, std::function<void(const Line&)> write, std::function<void()> tend);
    // Waits for the jobs that run; those not started are dropped.
    ~OrderedLines();
    OrderedLines(const OrderedLines&) = delete;
    OrderedLines& operator=(const OrderedLines&) = delete;

    // Waits while the window is full, writing the lines ready meanwhile.
    // Raises what `write` raises.
    void add(Job job);
    // Writes every line, waiting for the jobs still running.
    void finish();

private:
    struct Slot {
        Job job;
        std::optional<Line> line;
    };
    void work();
    // REQUIRES m_lock.
    void writeReady();

    std::function<void(const Line&)> m_write;
    std::function<void()> m_tend;
    size_t m_window;
    GMonitor m_lock;
    std::deque<Slot> m_slots;  // guarded by m_lock; the first is the next to write
    size_t m_started { 0 };    // guarded by m_lock; slots whose job a worker took
    bool m_closing { false };  // guarded by m_lock
    std::vector<std::thread> m_workers;
};
