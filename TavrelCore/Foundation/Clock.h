#pragma once

// The clock of work that waits: the current instant (as every DateProvider) and a sleep that a
// cancellation ends at once. The system clock sleeps on the calling thread's event loop; the manual
// clock of tests and previews moves only when told to, or by each sleep's own length.

#include "Foundation/Cancellation.h"
#include "Foundation/DateProvider.h"

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <list>
#include <mutex>
#include <vector>

class QTimer;

namespace tavrel {

class Clock : public DateProvider {
public:
    // Resumes on the calling thread (which needs a running event loop) once `duration` has passed;
    // throws OperationCancelled when the token is set before or during the wait. A duration of zero
    // or less still resumes through the event loop.
    [[nodiscard]] virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration,
                                                  CancellationToken cancellation) const = 0;
};

// The system's UTC clock and real timers. Safe from any thread.
class SystemClock final : public Clock {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    [[nodiscard]] QCoro::Task<void> sleep(std::chrono::milliseconds duration,
                                          CancellationToken cancellation) const override;
};

// A clock that stands still until moved. With `advancesOnSleep` each sleep moves it on by its own
// length and resumes on the next turn of the event loop, so waits take no real time and leave their
// marks in now(); without it a sleep resumes once advance() has passed its end. Every sleep asked
// for is recorded. now() is safe from any thread; sleeps and advance() belong to one thread.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime now, bool advancesOnSleep = true);
    ~ManualClock() override;

    [[nodiscard]] QDateTime now() const override;
    [[nodiscard]] QCoro::Task<void> sleep(std::chrono::milliseconds duration,
                                          CancellationToken cancellation) const override;

    void setNow(QDateTime now);
    // Moves the clock on and wakes every sleep whose end it reaches.
    void advance(std::chrono::milliseconds duration);
    // The lengths of the sleeps asked for, in order.
    [[nodiscard]] std::vector<std::chrono::milliseconds> sleeps() const;

private:
    struct Sleeper {
        QDateTime end;
        QTimer *waker;
    };
    struct Withdrawal;
    void wakeReachedLocked() const;

    mutable std::mutex m_mutex;
    mutable QDateTime m_now;
    bool m_advancesOnSleep;
    mutable std::vector<std::chrono::milliseconds> m_sleeps;
    mutable std::list<Sleeper> m_sleepers;
};

} // namespace tavrel
