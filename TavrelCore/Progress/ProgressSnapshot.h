#pragma once

// The progress panel's figures and the calendar's current streak as a run of
// days.

#include "Calendar/StreakSpan.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Progress/ProgressRepository.h"

#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;

struct ProgressSnapshot {
    ProgressStats stats;
    DailyGoal dailyGoal;
    QList<std::int64_t> weeklyReviewCounts; // Monday first
    QList<ActivityEvent> recentActivity;    // at most 5, newest first

    // All zeros and empty lists: what the progress screen shows before its first load.
    [[nodiscard]] static const ProgressSnapshot &empty();

    friend bool operator==(const ProgressSnapshot &, const ProgressSnapshot &) = default;
};

struct LoadProgressUseCase {
    static constexpr qsizetype recentActivityLimit = 5;

    std::shared_ptr<ProgressRepository> progressRepository;

    explicit LoadProgressUseCase(std::shared_ptr<ProgressRepository> progressRepository)
        : progressRepository(std::move(progressRepository))
    {
    }

    // Never fails: the repository answers defaults for what it cannot read.
    [[nodiscard]] ProgressSnapshot execute() const;
};

struct LoadStreakSpanUseCase {
    std::shared_ptr<ProgressRepository> progressRepository;
    std::shared_ptr<DateProvider> dateProvider;
    QTimeZone timeZone; // the zone of the span's calendar days

    LoadStreakSpanUseCase(std::shared_ptr<ProgressRepository> progressRepository,
                          std::shared_ptr<DateProvider> dateProvider, QTimeZone timeZone)
        : progressRepository(std::move(progressRepository))
        , dateProvider(std::move(dateProvider))
        , timeZone(std::move(timeZone))
    {
    }

    // The current streak as a run of days ending today, or yesterday while
    // today has no review yet; none without a streak.
    [[nodiscard]] std::optional<StreakSpan> execute() const;
};

} // namespace tavrel
