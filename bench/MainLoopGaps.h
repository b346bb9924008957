#pragma once

// The longest the calling thread's event loop went without a turn while something ran on it: a 1 ms
// timer on that loop records the largest interval between its ticks, from the start to the stop. A
// window on that thread could not repaint or take input for that long.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tavrel::bench {

class MainLoopGaps {
public:
    MainLoopGaps()
    {
        m_ticks.setInterval(1);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { mark(); });
    }
    MainLoopGaps(const MainLoopGaps &) = delete;
    MainLoopGaps &operator=(const MainLoopGaps &) = delete;

    void start()
    {
        m_longest = 0;
        m_last = 0;
        m_clock.start();
        m_ticks.start();
    }
    // Ends the gap running now, as a tick does: for a step run on the thread outside its loop.
    void mark()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    void stop()
    {
        m_ticks.stop();
        mark();
    }

    [[nodiscard]] double longestMilliseconds() const { return double(m_longest) / 1e6; }
    // Since the start.
    [[nodiscard]] double elapsedMilliseconds() const { return double(m_clock.nsecsElapsed()) / 1e6; }

private:
    QTimer m_ticks;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

} // namespace tavrel::bench
