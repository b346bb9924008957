#include "Progress/ProgressSnapshot.h"

#include "Library/DateProvider.h"

#include <QDate>
#include <QDateTime>

namespace tavrel {

namespace {

// The day that many days away, or the same day when that cannot be formed.
QDate addingDays(const QDate &day, std::int64_t days)
{
    const QDate moved = day.addDays(days);
    return moved.isValid() ? moved : day;
}

LocalDate toLocalDate(const QDate &day)
{
    return {day.year(), day.month(), day.day()};
}

} // namespace

const ProgressSnapshot &ProgressSnapshot::empty()
{
    static const ProgressSnapshot snapshot{};
    return snapshot;
}

std::size_t qHash(const MasteryListEntry &entry, std::size_t seed) noexcept
{
    return qHashMulti(seed, entry.card, entry.deckTitle);
}

ProgressSnapshot LoadProgressUseCase::execute() const
{
    ProgressSnapshot snapshot;
    snapshot.stats = progressRepository->stats();
    snapshot.dailyGoal = progressRepository->dailyGoal();
    snapshot.weeklyReviewCounts = progressRepository->weeklyReviewCounts();
    snapshot.recentActivity = progressRepository->recentActivity(recentActivityLimit);
    return snapshot;
}

std::optional<StreakSpan> LoadStreakSpanUseCase::execute() const
{
    const QDateTime now = dateProvider->now();
    const std::int64_t streak = progressRepository->dayStreak(now);
    if (streak < 1)
        return std::nullopt;
    const QDate today = now.toTimeZone(timeZone.isValid() ? timeZone : QTimeZone::utc()).date();
    // Without a review yet today the repository's streak runs up to yesterday.
    const QDate end = progressRepository->reviewCount(now) >= 1 ? today : addingDays(today, -1);
    const QDate start = addingDays(end, 1 - streak);
    return StreakSpan{toLocalDate(start), toLocalDate(end), streak};
}

} // namespace tavrel
