#pragma once

// Watches the thread's event loop while it lives: a precise timer ticks every few milliseconds, and
// the longest time between two ticks (or from the start to the first) is how long the loop was held
// up at worst, as a window would be frozen.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace tavrel::testing {

class EventLoopGapWatch {
public:
    explicit EventLoopGapWatch(std::chrono::milliseconds tick = std::chrono::milliseconds(5))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tick);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { noteTick(); });
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest gap so far, the one running now included.
    [[nodiscard]] qint64 longestGapMilliseconds() const { return std::max(m_longest, m_sinceTick.elapsed()); }

private:
    void noteTick()
    {
        m_longest = std::max(m_longest, m_sinceTick.elapsed());
        m_sinceTick.restart();
    }
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

} // namespace tavrel::testing
