#pragma once

// A trigger policy over a clock that moves only when the test moves it, a permission and cycle
// outcomes the test sets, and cycles that can be held open until the test lets them end. Every
// event the policy reports is kept with the clock's reading at that moment.

#include "Foundation/AsyncWaits.h"
#include "Foundation/Clock.h"
#include "Sync/Engine/SyncTriggerPolicy.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::policytests {

inline const QDateTime policyStart = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

inline SyncTriggerSource lifecycle(SyncTriggerReason reason)
{
    return SyncTriggerSource::lifecycle(reason);
}

class PolicyHarness {
public:
    PolicyHarness()
    {
        policy = SyncTriggerPolicy::make({
            [this] { return permission; },
            [this] { return cycle(); },
            SyncTriggerPolicy::defaultDebounceInterval,
            [this] { return clock->now(); },
            [this](double seconds, CancellationToken cancellation) {
                return clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), std::move(cancellation));
            },
            [this](const SyncTriggerEvent &event) {
                events.push_back(event);
                eventTimes.push_back(clock->now());
                if (alsoObserve)
                    alsoObserve(event);
            },
        });
    }

    // The policy's debounce and resume tasks outlive a test that leaves them pending, and their
    // dependencies are this harness and its clock: they are ended while both still exist.
    ~PolicyHarness()
    {
        if (policy)
            policy->cancelPending();
        settle();
    }
    PolicyHarness(const PolicyHarness &) = delete;
    PolicyHarness &operator=(const PolicyHarness &) = delete;

    // Lets queued work of the event loop run; time does not move.
    static void settle()
    {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    // Moves the clock on in small steps, letting every task that wakes run at its own instant.
    void advance(std::chrono::milliseconds duration)
    {
        constexpr std::chrono::milliseconds step(10);
        settle();
        for (std::chrono::milliseconds done(0); done < duration; done += step) {
            clock->advance(std::min(step, duration - done));
            settle();
        }
    }

    // Ends the oldest held cycle with `outcome`.
    void finishCycle(SyncOutcome outcome)
    {
        ASSERT_FALSE(held.empty());
        const std::shared_ptr<SharedOutcome<SyncOutcome>> gate = held.front();
        held.pop_front();
        gate->resolve(std::move(outcome));
        settle();
    }

    [[nodiscard]] double secondsSinceStart(const QDateTime &at) const
    {
        return static_cast<double>(policyStart.msecsTo(at)) / 1000.0;
    }

    [[nodiscard]] std::vector<SyncTriggerObserved> observed() const
    {
        std::vector<SyncTriggerObserved> found;
        for (const SyncTriggerEvent &event : events) {
            if (const auto *one = std::get_if<SyncTriggerObserved>(&event))
                found.push_back(*one);
        }
        return found;
    }

    // When each request of this source was reported.
    [[nodiscard]] std::vector<QDateTime> observedAt(const SyncTriggerSource &source) const
    {
        std::vector<QDateTime> found;
        for (std::size_t index = 0; index < events.size(); ++index) {
            const auto *one = std::get_if<SyncTriggerObserved>(&events[index]);
            if (one && one->source == source)
                found.push_back(eventTimes[index]);
        }
        return found;
    }

    [[nodiscard]] std::vector<SyncCycleStarted> cyclesStarted() const
    {
        std::vector<SyncCycleStarted> found;
        for (const SyncTriggerEvent &event : events) {
            if (const auto *one = std::get_if<SyncCycleStarted>(&event))
                found.push_back(*one);
        }
        return found;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(policyStart, false);
    SyncRunPermission permission = SyncRunPermission::allowed();
    SyncOutcome nextOutcome = SyncOutcome::synced();
    bool holdCycles = false;
    std::deque<std::shared_ptr<SharedOutcome<SyncOutcome>>> held;
    std::vector<QDateTime> cycleTimes;
    std::vector<SyncTriggerEvent> events;
    std::vector<QDateTime> eventTimes; // the clock at each event
    std::function<void(const SyncTriggerEvent &)> alsoObserve;
    std::shared_ptr<SyncTriggerPolicy> policy;

private:
    QCoro::Task<SyncOutcome> cycle()
    {
        cycleTimes.push_back(clock->now());
        if (!holdCycles)
            co_return nextOutcome;
        auto gate = std::make_shared<SharedOutcome<SyncOutcome>>();
        held.push_back(gate);
        co_return co_await gate->wait();
    }
};

} // namespace tavrel::policytests

