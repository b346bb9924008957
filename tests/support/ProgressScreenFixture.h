#pragma once

// The in-memory library and progress store behind the home, progress and profile view models, with the
// application's progress-refresh notifier and a clock that counts its reads (each view model reads it
// once per reload, so the count is the number of reloads).

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/StudyActivity.h"
#include "TestValues.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QTimeZone>

#include <memory>
#include <stdexcept>

namespace tavrel::testing {

class CountingDateProvider final : public DateProvider {
public:
    explicit CountingDateProvider(QDateTime now) : m_now(std::move(now)) {}
    [[nodiscard]] QDateTime now() const override
    {
        ++reads;
        return m_now;
    }

    mutable int reads = 0;

private:
    QDateTime m_now;
};

struct ProgressScreenFixture {
    std::shared_ptr<FixedDateProvider> storeClock = std::make_shared<FixedDateProvider>(kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([clock = storeClock] { return clock->now(); });
    std::shared_ptr<InMemoryProgressRepository> progress =
        std::make_shared<InMemoryProgressRepository>(decks, storeClock, LocalProgressCalendar(QTimeZone::utc()));
    // The view model's own clock, apart from the stores'.
    std::shared_ptr<CountingDateProvider> screenClock = std::make_shared<CountingDateProvider>(kReferenceNow);
    ProgressRefreshNotifier notifier;

    // The goal use case as the container wires it: a saved goal is a change of progress data.
    [[nodiscard]] UpdateDailyGoalUseCase updateDailyGoal()
    {
        return UpdateDailyGoalUseCase(progress, [this] { notifier.notifyChange(); });
    }

    void failGoalSaves()
    {
        progress->setWriteHook([](QStringView operation) {
            if (operation == u"setDailyGoalTarget")
                throw std::runtime_error("disk full");
        });
    }
    void healGoalSaves() { progress->setWriteHook({}); }

    // A review today, reported as the history store's commit would.
    void recordReviewAndNotify()
    {
        progress->recordReview(storeClock->now());
        notifier.notifyChange();
    }
};

} // namespace tavrel::testing
