/*
 * Gathers the progress figures from the repository into one value and turns the day streak into a
 * span of calendar days, reading the clock once so that each step of the streak judges the same
 * moment.
 */
#include "Progress/ProgressSnapshot.h"

#include "Foundation/DateProvider.h"

#include <QDateTime>

namespace tavrel {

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
    const LocalDate today = LocalDate::of(now, timeZone);
    // Without a review yet today the repository's streak runs up to yesterday.
    const LocalDate end = progressRepository->reviewCount(now) >= 1 ? today : today.adding(-1);
    // A streak of 3 on the 10th gives ending(9th, 3) without a review that day, and ending(10th,
    // 3) with one.
    return StreakSpan::ending(end, streak);
}

} // namespace tavrel
