#pragma once

// The progress store as the domain layer sees it: the daily goal, the
// activity feed, per-day review counts, the streak and the card totals of the
// selected data scope. Reads never fail: an implementation that cannot read
// answers empty or default values. Days are local days of the repository's
// LocalProgressCalendar.

#include "Library/LibraryRecords.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>

#include <cstdint>

namespace tavrel {

// The card totals over the active decks and the day streak.
struct ProgressStats {
    std::int64_t mastered = 0;
    std::int64_t learning = 0;
    std::int64_t due = 0;
    std::int64_t dayStreak = 0;

    friend bool operator==(const ProgressStats &, const ProgressStats &) = default;
};

[[nodiscard]] inline std::size_t qHash(const ProgressStats &stats, std::size_t seed = 0) noexcept
{
    return qHashMulti(seed, stats.mastered, stats.learning, stats.due, stats.dayStreak);
}

class ProgressRepository {
public:
    // The goal target used while none is stored or it cannot be read.
    static constexpr std::int64_t defaultDailyGoalTarget = 40;

    virtual ~ProgressRepository() = default;

    // The stored target clamped to 1...500 (the default when none is stored) and,
    // as completed, the reviews made on today's local day.
    [[nodiscard]] virtual DailyGoal dailyGoal() const = 0;
    // Consecutive local days with at least one review, counted back from the
    // instant's day, or from the day before while that day has no review yet.
    [[nodiscard]] virtual std::int64_t dayStreak(const QDateTime &asOf) const = 0;
    // The newest entries of the feed, newest first, at most `limit`.
    [[nodiscard]] virtual QList<ActivityEvent> recentActivity(qsizetype limit) const = 0;
    // Adds the entry to the feed (an entry with a stored id replaces it) and
    // stages it for sync. A failure is not reported.
    virtual void recordActivity(const ActivityEvent &event) = 0;
    // Reviews made on the instant's local day.
    [[nodiscard]] virtual std::int64_t reviewCount(const QDateTime &on) const = 0;
    // Stores goal.target clamped to 1...500 (completed is always counted, never
    // stored) and stages it for sync. Throws the store's error, and the stored
    // target is then unchanged.
    virtual void setDailyGoalTarget(const DailyGoal &goal) = 0;
    // Mastered, learning and due cards summed over the deck summaries, and the
    // day streak of the current instant.
    [[nodiscard]] virtual ProgressStats stats() const = 0;
    // Every review of the scope, a card rated twice counting twice.
    [[nodiscard]] virtual std::int64_t totalReviewCount() const = 0;
    // Seven counts, Monday to Sunday of the week of the current instant.
    [[nodiscard]] virtual QList<std::int64_t> weeklyReviewCounts() const = 0;
};

} // namespace tavrel
