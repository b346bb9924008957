#pragma once

// The progress store kept in memory: the fixture of use-case tests and of
// previews. It follows the store's contract: review counts per local day of its
// calendar, the streak walk, the clamped goal target with today's reviews as
// the completed count, the activity feed newest first with replacement by id,
// card totals from the deck summaries, and the card lists by mastery over the
// cards of the deck repository's decks.

#include "Progress/LocalProgressCalendar.h"
#include "Progress/ProgressRepository.h"

#include <QStringView>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class DeckRepository;

class InMemoryProgressRepository final : public ProgressRepository {
public:
    InMemoryProgressRepository(std::shared_ptr<DeckRepository> deckRepository,
                               std::shared_ptr<DateProvider> dateProvider, LocalProgressCalendar calendar);

    // Called with the operation's name ("setDailyGoalTarget", "recordActivity")
    // before each write; an exception thrown here fails that write with nothing
    // changed and reaches the caller.
    void setWriteHook(std::function<void(QStringView operation)> hook) { m_writeHook = std::move(hook); }

    // Records reviews made at the instant (what the learning history store's
    // commits add to the per-day counts). A count below 1 or an invalid instant records nothing.
    void recordReview(const QDateTime &occurredAt, std::int64_t count = 1);

    // The target as stored (unclamped), none while nothing was stored.
    [[nodiscard]] std::optional<std::int64_t> storedDailyGoalTarget() const { return m_storedTarget; }
    // Every stored activity entry, newest first.
    [[nodiscard]] const QList<ActivityEvent> &storedActivity() const { return m_activity; }
    [[nodiscard]] const LocalProgressCalendar &calendar() const { return m_calendar; }

    [[nodiscard]] DailyGoal dailyGoal() const override;
    [[nodiscard]] std::int64_t dayStreak(const QDateTime &asOf) const override;
    [[nodiscard]] QList<ActivityEvent> recentActivity(qsizetype limit) const override;
    void recordActivity(const ActivityEvent &event) override;
    [[nodiscard]] std::int64_t reviewCount(const QDateTime &on) const override;
    [[nodiscard]] QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const override;
    [[nodiscard]] QList<Flashcard> unmasteredCards(qsizetype limit) const override;
    [[nodiscard]] MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                              const std::optional<MasteryListCursor> &after) const override;
    void setDailyGoalTarget(const DailyGoal &goal) override;
    [[nodiscard]] ProgressStats stats() const override;
    [[nodiscard]] std::int64_t totalReviewCount() const override { return m_totalReviews; }
    [[nodiscard]] QList<std::int64_t> weeklyReviewCounts() const override;

private:
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] std::int64_t countOnDayStarting(const QDateTime &dayStart) const;

    std::shared_ptr<DeckRepository> m_deckRepository;
    std::shared_ptr<DateProvider> m_dateProvider;
    LocalProgressCalendar m_calendar;
    std::function<void(QStringView)> m_writeHook;

    std::optional<std::int64_t> m_storedTarget;
    QList<ActivityEvent> m_activity;            // newest first; equal dates keep insertion order
    std::map<qint64, std::int64_t> m_dayCounts; // local start of day (ms since epoch) -> reviews, never below 1
    std::int64_t m_totalReviews = 0;

    // The last local day a review fell on: history arrives mostly in time order,
    // so most reviews skip the time-zone lookup.
    qint64 m_lastDayStart = 0;
    qint64 m_lastDayEnd = 0;
};

} // namespace tavrel
