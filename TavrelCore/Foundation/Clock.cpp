#include "Foundation/Clock.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace tavrel {

namespace clockwait {

// Resumes its coroutine at the timer's next timeout. Connected with a slot that takes no arguments:
// a slot that takes the signal's private tag binds a reference to null, which UBSan refuses.
struct TimeoutAwaiter {
    QTimer &timer;
    QMetaObject::Connection connection;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        connection = QObject::connect(&timer, &QTimer::timeout, &timer, [this, waiting] {
            QObject::disconnect(connection);
            waiting.resume();
        });
    }
    void await_resume() const noexcept {}
};

} // namespace clockwait

namespace {

// The cancellation starts the timer at once, through the timer's own thread. The registration must
// end before the timer goes, so that the callback never reaches a destroyed timer. A plain function,
// so that no lambda lives in a coroutine frame.
CancellationToken::Registration wakeOnCancel(QTimer &waker, const CancellationToken &cancellation)
{
    return cancellation.onCancel([&waker] {
        QMetaObject::invokeMethod(&waker, [&waker] { waker.start(0); }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> waitForWaker(QTimer &waker, const CancellationToken &cancellation)
{
    const CancellationToken::Registration registration = wakeOnCancel(waker, cancellation);
    co_await clockwait::TimeoutAwaiter{waker, {}};
}

} // namespace

QCoro::Task<void> SystemClock::sleep(std::chrono::milliseconds duration, CancellationToken cancellation) const
{
    cancellation.throwIfCancelled();
    QTimer waker;
    waker.setSingleShot(true);
    waker.setTimerType(Qt::PreciseTimer);
    waker.start(std::max(duration, std::chrono::milliseconds(0)));
    co_await waitForWaker(waker, cancellation);
    cancellation.throwIfCancelled();
}

ManualClock::ManualClock(QDateTime now, bool advancesOnSleep)
    : m_now(std::move(now))
    , m_advancesOnSleep(advancesOnSleep)
{
}

ManualClock::~ManualClock() = default;

QDateTime ManualClock::now() const
{
    const std::lock_guard lock(m_mutex);
    return m_now;
}

void ManualClock::setNow(QDateTime now)
{
    const std::lock_guard lock(m_mutex);
    m_now = std::move(now);
    wakeReachedLocked();
}

void ManualClock::advance(std::chrono::milliseconds duration)
{
    const std::lock_guard lock(m_mutex);
    m_now = m_now.addMSecs(duration.count());
    wakeReachedLocked();
}

std::vector<std::chrono::milliseconds> ManualClock::sleeps() const
{
    const std::lock_guard lock(m_mutex);
    return m_sleeps;
}

void ManualClock::wakeReachedLocked() const
{
    for (auto sleeper = m_sleepers.begin(); sleeper != m_sleepers.end();) {
        if (sleeper->end <= m_now) {
            sleeper->waker->start(0);
            sleeper = m_sleepers.erase(sleeper);
        } else {
            ++sleeper;
        }
    }
}

// Takes a sleep off the list however its wait ends (advance() took it off when it woke it). A member
// type: a coroutine frame must not hold a type without linkage.
struct ManualClock::Withdrawal {
    const ManualClock &clock;
    const QTimer *waker;
    ~Withdrawal()
    {
        const std::lock_guard lock(clock.m_mutex);
        clock.m_sleepers.remove_if([this](const Sleeper &sleeper) { return sleeper.waker == waker; });
    }
};

QCoro::Task<void> ManualClock::sleep(std::chrono::milliseconds duration, CancellationToken cancellation) const
{
    cancellation.throwIfCancelled();
    QTimer waker;
    waker.setSingleShot(true);
    const Withdrawal withdrawal{*this, &waker};
    {
        const std::lock_guard lock(m_mutex);
        m_sleeps.push_back(duration);
        const qint64 length = std::max<qint64>(duration.count(), 0);
        if (m_advancesOnSleep) {
            m_now = m_now.addMSecs(length);
            waker.start(0);
        } else if (length == 0) {
            waker.start(0);
        } else {
            m_sleepers.push_back(Sleeper{m_now.addMSecs(length), &waker});
        }
    }
    co_await waitForWaker(waker, cancellation);
    cancellation.throwIfCancelled();
}

} // namespace tavrel
