#pragma once

// The progress and profile repositories of the preview containers, over the sample figures: a daily
// goal and an activity feed held in memory, a fixed week of review counts, streak and total, and card
// statistics and lists read afresh from the deck repository's active decks at every call. Nothing is
// stored or staged, nothing fails. Main thread only (the profile repository: any thread).

#include "Library/ProfileRepository.h"
#include "Progress/LocalProgressCalendar.h"
#include "Progress/ProgressRepository.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavrel {

class DateProvider;
class DeckRepository;

class MockProgressRepository final : public ProgressRepository {
public:
    // The review counts of every week, Monday first; a range of days repeats them.
    static constexpr std::array<std::int64_t, 7> sampleWeek{22, 35, 18, 41, 30, 12, 26};
    static constexpr std::int64_t sampleDayStreak = 12;
    static constexpr std::int64_t sampleTotalReviewCount = 1248;

    // Days are those of the calendar (the system's time zone unless another is given).
    MockProgressRepository(std::shared_ptr<DeckRepository> deckRepository, std::shared_ptr<DateProvider> dateProvider,
                           DailyGoal goal, QList<ActivityEvent> activity,
                           LocalProgressCalendar calendar = LocalProgressCalendar::current());

    // As held: changed only by recordActivity and setDailyGoalTarget.
    [[nodiscard]] DailyGoal dailyGoal() const override { return m_goal; }
    [[nodiscard]] std::int64_t dayStreak(const QDateTime &) const override { return sampleDayStreak; }
    [[nodiscard]] QList<ActivityEvent> recentActivity(qsizetype limit) const override;
    // Puts the event first (an event with a held id replaces it); a reviewed event with a count above
    // 0 adds that count to the goal's completed reviews.
    void recordActivity(const ActivityEvent &event) override;
    // The goal's completed reviews on the current day, 0 on every other.
    [[nodiscard]] std::int64_t reviewCount(const QDateTime &on) const override;
    // One count per whole day from `from` to `to` (as the calendar counts days between the two
    // instants), the sample week repeated from its start; empty when that is not at least one day.
    [[nodiscard]] QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const override;
    [[nodiscard]] QList<std::int64_t> weeklyReviewCounts() const override;
    [[nodiscard]] std::int64_t totalReviewCount() const override { return sampleTotalReviewCount; }
    // Mastered and learning cards, and due cards (without a due date, or due by now, new cards
    // included), over every card of the active decks; the sample streak.
    [[nodiscard]] ProgressStats stats() const override;
    [[nodiscard]] QList<Flashcard> unmasteredCards(qsizetype limit) const override;
    // The cards at the level in the in-memory store's order (masteryListPageOfDecks), page by page.
    [[nodiscard]] MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                              const std::optional<MasteryListCursor> &after) const override;
    // The target bounded to 1...500; the completed reviews stay.
    void setDailyGoalTarget(const DailyGoal &goal) override;

private:
    [[nodiscard]] QDateTime now() const;

    std::shared_ptr<DeckRepository> m_deckRepository;
    std::shared_ptr<DateProvider> m_dateProvider;
    LocalProgressCalendar m_calendar;
    DailyGoal m_goal;
    QList<ActivityEvent> m_activity; // newest first
};

// A new profile at every call from the given source: the preview containers pass the sample
// person's. The live and stored containers never use it: a user would see invented data.
class MockProfileRepository final : public ProfileRepository {
public:
    explicit MockProfileRepository(std::function<UserProfile()> makeProfile) : m_makeProfile(std::move(makeProfile)) {}

    [[nodiscard]] UserProfile loadProfile() const override { return m_makeProfile(); }

private:
    std::function<UserProfile()> m_makeProfile;
};

} // namespace tavrel
