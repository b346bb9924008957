#pragma once

// Watches the thread's event loop while it lives: a precise timer ticks every few milliseconds, and
// the longest time between two ticks (or from the start to the first) is how long the loop was held
// up at worst, as a window would be frozen.

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace tavrel::testing {

// How many times slower the sanitizer build runs the same work. A bound on a turn of the loop is
// made for the application's own build; in the instrumented one a step's CPU-bound part takes this
// much longer, so a bound that is to measure the step and not the instrumentation is stretched by it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int instrumentedSlowdown = 3;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr int instrumentedSlowdown = 3;
#else
inline constexpr int instrumentedSlowdown = 1;
#endif
#else
inline constexpr int instrumentedSlowdown = 1;
#endif

class EventLoopGapWatch {
public:
    // The total time the thread has spent so far on work a window's thread does not do (serving a
    // test's own backend): what it adds during a gap is left out of that gap.
    using ForeignTime = std::function<std::chrono::nanoseconds()>;

    explicit EventLoopGapWatch(std::chrono::milliseconds tick = std::chrono::milliseconds(5), ForeignTime foreign = {})
        : m_foreign(std::move(foreign)), m_foreignAtTick(m_foreign ? m_foreign() : std::chrono::nanoseconds(0))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tick);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { noteTick(); });
        m_sinceTick.start();
        m_timer.start();
    }
    // The longest gap so far, the one running now included.
    [[nodiscard]] qint64 longestGapMilliseconds() const { return std::max(m_longest, currentGapMilliseconds()); }

private:
    [[nodiscard]] qint64 currentGapMilliseconds() const
    {
        const std::chrono::nanoseconds foreign = m_foreign ? m_foreign() - m_foreignAtTick : std::chrono::nanoseconds(0);
        return std::max<qint64>(0, (m_sinceTick.nsecsElapsed() - foreign.count()) / 1'000'000);
    }
    void noteTick()
    {
        m_longest = std::max(m_longest, currentGapMilliseconds());
        m_sinceTick.restart();
        if (m_foreign)
            m_foreignAtTick = m_foreign();
    }
    ForeignTime m_foreign;
    std::chrono::nanoseconds m_foreignAtTick;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};

} // namespace tavrel::testing
