#pragma once

// The progress store as the domain layer sees it: the daily goal, the
// activity feed, per-day review counts, the streak and the card totals of the
// selected data scope. Reads never fail: an implementation that cannot read
// answers empty or default values. Days are local days of the repository's
// LocalProgressCalendar.

#include "Library/CardSchedulingState.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Library/LibraryRecords.h"
#include "Study/DayStreakReading.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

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

class DeckRepository;

// The mastered, learning and due cards summed over the repository's deck
// summaries (none: zeros), with the given streak.
[[nodiscard]] ProgressStats progressStatsOfDecks(const DeckRepository *decks, std::int64_t dayStreak);

// One row of the mastered and learning card lists. Its identity is the card's;
// two rows for one card under different deck titles share the identity but
// are not equal.
struct MasteryListEntry {
    Flashcard card;
    QString deckTitle;

    [[nodiscard]] const QUuid &id() const { return card.id; }

    friend bool operator==(const MasteryListEntry &, const MasteryListEntry &) = default;
};

// The card, then the deck title.
[[nodiscard]] std::size_t qHash(const MasteryListEntry &entry, std::size_t seed = 0) noexcept;

// Where a page of a mastery list ended: the sort key of the last row the page read, with what broke
// its ties. The next page holds the rows after this key, so a card stored, changed or removed between
// two pages neither drops nor repeats another, and a deep page is found as fast as the first.
// Instants are microseconds since 1970 UTC, as the store keeps them, so that a stored row's key is
// read back exactly. Only the repository that made a cursor reads it back, for the same level.
struct MasteryListCursor {
    // New cards: the deck's id and the card's place in the deck.
    QUuid deckID;
    std::int64_t position = 0;
    // Learning and mastered: the due date (none sorts first), the interval and the last review.
    std::optional<std::int64_t> dueMicroseconds;
    std::int64_t intervalDays = 0;
    std::optional<std::int64_t> lastReviewedMicroseconds;
    // Equal keys: the card's id, or in the stored repository the card's own row.
    QUuid cardID;
    std::int64_t storedRow = 0;

    friend bool operator==(const MasteryListCursor &, const MasteryListCursor &) = default;
};

struct MasteryListPage {
    QList<MasteryListEntry> entries;
    // After the last row read, for the next page; none when the page read no row.
    std::optional<MasteryListCursor> last;
};

class ProgressRepository : public DayStreakReading {
public:
    // The goal target used while none is stored or it cannot be read.
    static constexpr std::int64_t defaultDailyGoalTarget = 40;

    virtual ~ProgressRepository() = default;

    // The stored target clamped to 1...500 (the default when none is stored) and,
    // as completed, the reviews made on today's local day.
    [[nodiscard]] virtual DailyGoal dailyGoal() const = 0;
    // Consecutive local days with at least one review, counted back from the
    // instant's day, or from the day before while that day has no review yet.
    [[nodiscard]] std::int64_t dayStreak(const QDateTime &asOf) const override = 0;
    // The newest entries of the feed, newest first, at most `limit`; empty for
    // a limit below 1.
    [[nodiscard]] virtual QList<ActivityEvent> recentActivity(qsizetype limit) const = 0;
    // Adds the entry to the feed (an entry with a stored id replaces it) and
    // stages it for sync. Throws the store's error, and nothing of the entry is
    // then kept.
    virtual void recordActivity(const ActivityEvent &event) = 0;
    // Reviews made on the instant's local day.
    [[nodiscard]] virtual std::int64_t reviewCount(const QDateTime &on) const = 0;
    // Reviews on each local day from the day of `from` up to, not including,
    // the day of `to`; empty when the day of `to` is not after that of `from`.
    [[nodiscard]] virtual QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const = 0;
    // At most `limit` cards that are not mastered (never reviewed, or reviewed
    // with an interval below 21 days), by their position in their deck; empty
    // for a limit below 1.
    [[nodiscard]] virtual QList<Flashcard> unmasteredCards(qsizetype limit) const = 0;
    // One page of at most `limit` cards of a mastery level with their deck
    // titles, those after `after` (none: from the first): `new` by deck id,
    // then position in the deck; `learning` and `mastered` by due date (cards
    // without one first), interval and last review; equal keys by the card.
    // Empty for a limit below 1. Throws the store's error when the page cannot
    // be read, which is not an empty level.
    [[nodiscard]] virtual MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                                      const std::optional<MasteryListCursor> &after) const = 0;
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
    // The scheduling states of the deck's cards in the selected scope, as the deck repository's
    // cardSchedulingStates gives them but without their tags, which the progress survey does not read.
    // None when the repository has no such read of its own or it failed: the deck repository is then
    // asked.
    [[nodiscard]] virtual std::optional<QList<CardSchedulingState>> surveySchedulingStates(const QUuid &deckID) const
    {
        (void)deckID;
        return std::nullopt;
    }
};

} // namespace tavrel
