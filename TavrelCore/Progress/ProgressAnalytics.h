#pragma once

// The progress panel's analytics: today's workload, the library by card status,
// the retention trend, weak spots, the due forecast, the pace of new cards and the
// readiness for the nearest exam. Plain values recomputed on every refresh; the
// derived figures are cheap queries that never fail.

#include "Foundation/TextEnum.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Study/StudyPlanSimulation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace tavrel {

// Today's workload.
struct TodayFocus {
    std::int64_t dueCount = 0;       // cards due at or before now
    std::int64_t newCount = 0;       // cards whose status is new
    std::int64_t failedDueCount = 0; // cards both failed and due
    std::int64_t reviewedToday = 0;  // reviews recorded on today's local day
    std::int64_t goalTarget = 0;     // the daily goal in reviews
    // Seconds per review in the user's sessions; none while the history is too short.
    std::optional<double> secondsPerCard;

    // New cards fill only the part of the goal that due cards leave free; the goal
    // never caps the due cards themselves.
    [[nodiscard]] std::int64_t newCardsToday() const;
    [[nodiscard]] std::int64_t plannedCount() const;
    [[nodiscard]] std::int64_t remainingCount() const;
    // 0 ... 1. With nothing planned: 1 once anything was reviewed, 0 otherwise.
    [[nodiscard]] double progress() const;
    // With nothing planned the day is never complete.
    [[nodiscard]] bool isComplete() const;
    // The lower and upper minutes still needed (lower at least 1, upper above lower);
    // none without a per-card time or with nothing left.
    [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> remainingMinutes() const;

    friend bool operator==(const TodayFocus &, const TodayFocus &) = default;
};

// The analysed cards by status; the first four counts partition them and
// dueCount counts across them.
struct MasteryBreakdown {
    std::int64_t newCount = 0;
    std::int64_t inProcessCount = 0;
    std::int64_t failedCount = 0;
    std::int64_t masteredCount = 0;
    std::int64_t dueCount = 0;

    [[nodiscard]] std::int64_t totalCount() const;
    [[nodiscard]] double masteredShare() const; // 0 for an empty library
    [[nodiscard]] double startedShare() const;  // 0 for an empty library
    [[nodiscard]] std::int64_t count(CardStatus status) const;

    friend bool operator==(const MasteryBreakdown &, const MasteryBreakdown &) = default;
};

// Share of recalled reviews among reviews of cards seen before, over two
// 30-day windows.
struct RetentionSummary {
    enum class Trend { improving, steady, declining, unknown };

    std::optional<double> recent;       // the last 30 days, 0 ... 1
    std::optional<double> previous;     // the 30 days before, 0 ... 1
    std::int64_t recentSampleSize = 0;  // reviews behind recent, also when recent is absent
    double target = 0.9;

    // improving above +0.02, declining below -0.02, steady in between (bounds
    // included), unknown without both shares.
    [[nodiscard]] Trend trend() const;
    [[nodiscard]] bool isBelowTarget() const;

    friend bool operator==(const RetentionSummary &, const RetentionSummary &) = default;
};

template <>
inline std::span<const RetentionSummary::Trend> allCases<RetentionSummary::Trend>()
{
    static constexpr std::array values{RetentionSummary::Trend::improving, RetentionSummary::Trend::steady,
                                       RetentionSummary::Trend::declining, RetentionSummary::Trend::unknown};
    return values;
}
// The case's own name; fromRawValue<RetentionSummary::Trend> matches it exactly.
[[nodiscard]] QString rawValue(RetentionSummary::Trend value);

// A failed card listed among the weak spots; its identity is the card's.
struct WeakCard {
    Flashcard card;
    QUuid deckID;
    QString deckTitle;
    std::int64_t lapses = 0;
    CardStatus status = CardStatus::failed;

    [[nodiscard]] const QUuid &id() const { return card.id; }

    friend bool operator==(const WeakCard &, const WeakCard &) = default;
};

// A deck with failed cards; its identity is the deck's.
struct WeakDeck {
    QUuid deckID;
    QString title;
    std::int64_t weakCardCount = 0;
    std::int64_t reviewedCardCount = 0; // the deck's cards that are not new

    [[nodiscard]] const QUuid &id() const { return deckID; }
    // Weak over reviewed cards; 0 while nothing was reviewed.
    [[nodiscard]] double weakShare() const;

    friend bool operator==(const WeakDeck &, const WeakDeck &) = default;
};

struct WeakSpots {
    QList<WeakCard> cards;  // weakest first
    QList<WeakDeck> decks;  // weakest first
    std::int64_t totalWeakCardCount = 0; // every weak card, not only those listed

    // Judged by the total alone.
    [[nodiscard]] bool isEmpty() const { return totalWeakCardCount == 0; }

    friend bool operator==(const WeakSpots &, const WeakSpots &) = default;
};

// The cards falling due on one local day; its identity is the day's start.
struct ForecastDay {
    QDateTime date; // the start of the local day
    std::int64_t dueCount = 0;

    [[nodiscard]] const QDateTime &id() const { return date; }

    friend bool operator==(const ForecastDay &, const ForecastDay &) = default;
};

struct LearningPace {
    double introducedPerDay = 0.0;       // new cards started per day over the last 14 days
    std::int64_t introducedLastWeek = 0; // new cards started in the last 7 days
    std::int64_t remainingNewCards = 0;  // cards still new

    // At least 1 day at the current pace; none without a pace or without new cards.
    [[nodiscard]] std::optional<std::int64_t> daysToFinishNewCards() const;

    friend bool operator==(const LearningPace &, const LearningPace &) = default;
};

// How ready the nearest exam's plan is. The two coverages are both present or
// both absent.
struct ExamReadiness {
    QString title; // the deck's title or the folder's name
    QUuid deckID;  // the deck the readiness was computed for
    bool isFolderScoped = false;
    QDateTime examDate;
    std::int64_t daysRemaining = 0; // whole local days to the exam day, never negative
    std::optional<double> projectedCoverage;
    std::optional<double> currentCoverage;
    std::int64_t requiredDailyWorkload = 0;
    std::int64_t atRiskCardCount = 0;
    std::optional<StudyPlanPacing> pacing;

    friend bool operator==(const ExamReadiness &, const ExamReadiness &) = default;
};

struct ProgressAnalytics {
    TodayFocus today;
    MasteryBreakdown mastery;
    RetentionSummary retention;
    WeakSpots weakSpots;
    QList<ForecastDay> forecast; // one per local day from today, in date order
    LearningPace pace;
    std::optional<ExamReadiness> examReadiness; // none when no plan qualifies

    // Every count zero, nothing optional present, target 0.9, empty lists.
    [[nodiscard]] static const ProgressAnalytics &empty();

    friend bool operator==(const ProgressAnalytics &, const ProgressAnalytics &) = default;
};

[[nodiscard]] std::size_t qHash(const TodayFocus &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const MasteryBreakdown &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const RetentionSummary &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const WeakCard &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const WeakDeck &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const WeakSpots &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const ForecastDay &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const LearningPace &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const ExamReadiness &value, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const ProgressAnalytics &value, std::size_t seed = 0) noexcept;

} // namespace tavrel
