#pragma once

// The longest the calling thread's event loop went without a turn while something ran on it: a 1 ms
// timer on that loop records the largest interval between its ticks, from the start to the stop. A
// window on that thread could not repaint or take input for that long.
//
// What ran in the long gaps: the steps that say so (noteStep: a persistence call, a progress report)
// are kept with the gap they ran in, for every gap of at least `loggedGapMilliseconds`. With
// TAVREL_BENCH_GAPS set, printGaps lists them on stderr with their times on the monotonic clock, so
// that samples of the thread taken meanwhile (`perf record -k mono --tid`) can be cut to the gaps.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace tavrel::bench {

class MainLoopGaps {
public:
    // Gaps at least this long are kept with the steps that ran in them.
    static constexpr double loggedGapMilliseconds = 50;

    struct Step {
        const char *label = "";
        double milliseconds = 0;
    };
    struct Gap {
        // On the monotonic clock (CLOCK_MONOTONIC), in seconds.
        double startSeconds = 0;
        double milliseconds = 0;
        // The thread's own CPU time in the gap, and the part of the rest it was ready to run but
        // waited for a core (from the kernel's scheduler statistics; 0 where the kernel keeps none):
        // the remainder it was blocked (on the disk, a lock, memory).
        double cpuMilliseconds = 0;
        double runQueueMilliseconds = 0;
        std::vector<Step> steps;
    };

    MainLoopGaps()
    {
        m_ticks.setInterval(1);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { mark(); });
    }
    ~MainLoopGaps()
    {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    MainLoopGaps(const MainLoopGaps &) = delete;
    MainLoopGaps &operator=(const MainLoopGaps &) = delete;

    void start()
    {
        m_longest = 0;
        m_last = 0;
        m_gaps.clear();
        m_running.clear();
        m_clock.start();
        m_origin = monotonicSeconds();
        m_lastCpu = threadCpuSeconds();
        // Opened on the thread whose loop is watched: the file is that thread's.
        if (m_schedstat < 0)
            m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        m_lastRunQueue = runQueueSeconds();
        m_ticks.start();
    }
    // Ends the gap running now, as a tick does: for a step run on the thread outside its loop.
    void mark()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        m_longest = std::max(m_longest, gap);
        if (double(gap) / 1e6 >= loggedGapMilliseconds) {
            const double cpu = threadCpuSeconds();
            const double runQueue = runQueueSeconds();
            m_gaps.push_back(Gap{m_origin + double(m_last) / 1e9, double(gap) / 1e6, (cpu - m_lastCpu) * 1e3,
                                 (runQueue - m_lastRunQueue) * 1e3, m_running});
        }
        m_running.clear();
        m_last = now;
        m_lastCpu = threadCpuSeconds();
        m_lastRunQueue = runQueueSeconds();
    }
    void stop()
    {
        m_ticks.stop();
        mark();
    }
    // A step that ran on the thread in the gap running now, for the log of long gaps.
    void noteStep(const char *label, double milliseconds) { m_running.push_back(Step{label, milliseconds}); }

    [[nodiscard]] double longestMilliseconds() const { return double(m_longest) / 1e6; }
    // Since the start.
    [[nodiscard]] double elapsedMilliseconds() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    // The gaps of at least loggedGapMilliseconds, in the order they came.
    [[nodiscard]] const std::vector<Gap> &longGaps() const { return m_gaps; }

    // The steps noted in the longest gap, the longest first ("-" when none said so).
    [[nodiscard]] std::string longestGapSteps() const
    {
        const auto longest = std::max_element(m_gaps.begin(), m_gaps.end(),
                                              [](const Gap &a, const Gap &b) { return a.milliseconds < b.milliseconds; });
        return longest == m_gaps.end() ? std::string("-") : describe(*longest);
    }

    // With TAVREL_BENCH_GAPS set, lists the long gaps on stderr under `title`.
    void printGaps(const char *title) const
    {
        const char *wanted = std::getenv("TAVREL_BENCH_GAPS");
        if (!wanted || std::string(wanted) == "0")
            return;
        std::fprintf(stderr, "%s: %zu gaps of %.0f ms or more, longest %.1f ms\n", title, m_gaps.size(),
                     loggedGapMilliseconds, longestMilliseconds());
        for (const Gap &gap : m_gaps)
            std::fprintf(stderr, "  gap %.1f ms (on CPU %.1f ms, waiting for a core %.1f ms) from %.6f to %.6f (+%.3f s): %s\n",
                         gap.milliseconds, gap.cpuMilliseconds, gap.runQueueMilliseconds, gap.startSeconds,
                         gap.startSeconds + gap.milliseconds / 1e3,
                         gap.startSeconds - m_origin, describe(gap).c_str());
    }

private:
    static double monotonicSeconds()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    }
    static double threadCpuSeconds()
    {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    }
    // The watched thread's time spent ready to run on a run queue, in seconds (the second figure of
    // its schedstat).
    [[nodiscard]] double runQueueSeconds() const
    {
        if (m_schedstat < 0)
            return 0;
        char text[128];
        const ssize_t read = ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (read <= 0)
            return 0;
        text[read] = '\0';
        unsigned long long onCpu = 0, waiting = 0;
        if (std::sscanf(text, "%llu %llu", &onCpu, &waiting) != 2)
            return 0;
        return double(waiting) / 1e9;
    }
    static std::string describe(const Gap &gap)
    {
        if (gap.steps.empty())
            return "-";
        std::vector<Step> steps = gap.steps;
        std::stable_sort(steps.begin(), steps.end(), [](const Step &a, const Step &b) { return a.milliseconds > b.milliseconds; });
        std::string text;
        double noted = 0;
        for (const Step &step : steps)
            noted += step.milliseconds;
        for (std::size_t i = 0; i < steps.size() && i < 4; ++i) {
            char part[96];
            std::snprintf(part, sizeof part, "%s%s %.1f ms", i ? ", " : "", steps[i].label, steps[i].milliseconds);
            text += part;
        }
        char rest[64];
        std::snprintf(rest, sizeof rest, "%s; unnamed %.1f ms", steps.size() > 4 ? ", ..." : "", gap.milliseconds - noted);
        return text + rest;
    }

    QTimer m_ticks;
    QElapsedTimer m_clock;
    double m_origin = 0;
    double m_lastCpu = 0;
    double m_lastRunQueue = 0;
    int m_schedstat = -1;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    std::vector<Gap> m_gaps;
    std::vector<Step> m_running;
};

} // namespace tavrel::bench
