#pragma once

// The home, progress and profile figures as QML reads them: each record wraps the domain value the
// view model publishes and reads its fields from it, so the value stays the one declaration. Lists
// come as lists of maps ({id, title, ...}); absent values as invalid dates, -1 or empty texts, as
// each property says.

#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Progress/HomeSnapshot.h"
#include "Progress/ProgressAnalytics.h"
#include "Progress/ProgressSnapshot.h"

#include <QMetaType>
#include <QVariant>

namespace tavrel {

struct DailyGoalRecord {
    Q_GADGET
    Q_PROPERTY(qint64 target READ target)
    Q_PROPERTY(qint64 completed READ completed)
    Q_PROPERTY(qint64 remaining READ remaining)
    Q_PROPERTY(double progress READ progress)
    Q_PROPERTY(bool isReached READ isReached)

public:
    DailyGoal value;

    [[nodiscard]] qint64 target() const { return value.target; }
    [[nodiscard]] qint64 completed() const { return value.completed; }
    [[nodiscard]] qint64 remaining() const { return value.remaining(); }
    [[nodiscard]] double progress() const { return value.progress(); }
    [[nodiscard]] bool isReached() const { return value.isReached(); }

    friend bool operator==(const DailyGoalRecord &, const DailyGoalRecord &) = default;
};

struct UserProfileRecord {
    Q_GADGET
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString handle READ handle)
    Q_PROPERTY(QString initials READ initials)
    Q_PROPERTY(QString syncStatus READ syncStatus)
    Q_PROPERTY(qint64 dayStreak READ dayStreak)
    Q_PROPERTY(qint64 totalCardsStudied READ totalCardsStudied)

public:
    UserProfile value;

    [[nodiscard]] QString name() const { return value.name; }
    [[nodiscard]] QString handle() const { return value.handle; }
    [[nodiscard]] QString initials() const { return value.initials(); }
    [[nodiscard]] QString syncStatus() const { return rawValue(value.syncStatus); }
    [[nodiscard]] qint64 dayStreak() const { return value.dayStreak; }
    [[nodiscard]] qint64 totalCardsStudied() const { return value.totalCardsStudied; }

    friend bool operator==(const UserProfileRecord &, const UserProfileRecord &) = default;
};

struct HomeSnapshotRecord {
    Q_GADGET
    Q_PROPERTY(QString greeting READ greeting)
    Q_PROPERTY(tavrel::DailyGoalRecord dailyGoal READ dailyGoal)
    Q_PROPERTY(qint64 dayStreak READ dayStreak)
    Q_PROPERTY(qint64 totalDue READ totalDue)
    // A deck map ({id, title, subtitle, symbolName, accent, cardCount, dueCount, masteredCount,
    // learningCount}), or an empty map when there is none.
    Q_PROPERTY(QVariantMap continueDeck READ continueDeck)
    Q_PROPERTY(QVariantMap resumeDeck READ resumeDeck)
    // {deckId, deckTitle, completedCount, remainingCount, cardCount, preset}, or an empty map.
    Q_PROPERTY(QVariantMap resumableSession READ resumableSession)
    Q_PROPERTY(QVariantList recentDecks READ recentDecks)
    // Activity maps: {id, kind, title, detail, date, count (-1 without one)}.
    Q_PROPERTY(QVariantList recentActivity READ recentActivity)

public:
    HomeSnapshot value;

    [[nodiscard]] QString greeting() const { return value.greeting; }
    [[nodiscard]] DailyGoalRecord dailyGoal() const { return {value.dailyGoal}; }
    [[nodiscard]] qint64 dayStreak() const { return value.dayStreak; }
    [[nodiscard]] qint64 totalDue() const { return value.totalDue; }
    [[nodiscard]] QVariantMap continueDeck() const;
    [[nodiscard]] QVariantMap resumeDeck() const;
    [[nodiscard]] QVariantMap resumableSession() const;
    [[nodiscard]] QVariantList recentDecks() const;
    [[nodiscard]] QVariantList recentActivity() const;

    friend bool operator==(const HomeSnapshotRecord &, const HomeSnapshotRecord &) = default;
};

struct ProgressSnapshotRecord {
    Q_GADGET
    Q_PROPERTY(qint64 mastered READ mastered)
    Q_PROPERTY(qint64 learning READ learning)
    Q_PROPERTY(qint64 due READ due)
    Q_PROPERTY(qint64 dayStreak READ dayStreak)
    Q_PROPERTY(tavrel::DailyGoalRecord dailyGoal READ dailyGoal)
    // Monday first.
    Q_PROPERTY(QVariantList weeklyReviewCounts READ weeklyReviewCounts)
    Q_PROPERTY(qint64 weeklyReviewTotal READ weeklyReviewTotal)
    Q_PROPERTY(QVariantList recentActivity READ recentActivity)

public:
    ProgressSnapshot value;

    [[nodiscard]] qint64 mastered() const { return value.stats.mastered; }
    [[nodiscard]] qint64 learning() const { return value.stats.learning; }
    [[nodiscard]] qint64 due() const { return value.stats.due; }
    [[nodiscard]] qint64 dayStreak() const { return value.stats.dayStreak; }
    [[nodiscard]] DailyGoalRecord dailyGoal() const { return {value.dailyGoal}; }
    [[nodiscard]] QVariantList weeklyReviewCounts() const;
    [[nodiscard]] qint64 weeklyReviewTotal() const;
    [[nodiscard]] QVariantList recentActivity() const;

    friend bool operator==(const ProgressSnapshotRecord &, const ProgressSnapshotRecord &) = default;
};

struct ProgressAnalyticsRecord {
    Q_GADGET
    // {dueCount, newCount, failedDueCount, reviewedToday, goalTarget, plannedCount, remainingCount,
    // progress, isComplete, secondsPerCard (-1 without), minutesLow and minutesHigh (-1 without)}.
    Q_PROPERTY(QVariantMap today READ today)
    // {newCount, inProcessCount, failedCount, masteredCount, dueCount, totalCount, masteredShare, startedShare}.
    Q_PROPERTY(QVariantMap mastery READ mastery)
    // {recent, previous (-1 without), recentSampleSize, target, trend, isBelowTarget}.
    Q_PROPERTY(QVariantMap retention READ retention)
    // Card maps {id, deckID, deckTitle, lapses, status}.
    Q_PROPERTY(QVariantList weakCards READ weakCards)
    // Deck maps {deckID, title, weakCardCount, reviewedCardCount, weakShare}.
    Q_PROPERTY(QVariantList weakDecks READ weakDecks)
    Q_PROPERTY(qint64 totalWeakCardCount READ totalWeakCardCount)
    // Day maps {date, dueCount}.
    Q_PROPERTY(QVariantList forecast READ forecast)
    // {introducedPerDay, introducedLastWeek, remainingNewCards, daysToFinishNewCards (-1 without)}.
    Q_PROPERTY(QVariantMap pace READ pace)
    // {title, deckID, isFolderScoped, examDate, daysRemaining, projectedCoverage, currentCoverage
    // (-1 without), requiredDailyWorkload, atRiskCardCount, pacing (empty without)}, or an empty map.
    Q_PROPERTY(QVariantMap examReadiness READ examReadiness)

public:
    ProgressAnalytics value = ProgressAnalytics::empty();

    [[nodiscard]] QVariantMap today() const;
    [[nodiscard]] QVariantMap mastery() const;
    [[nodiscard]] QVariantMap retention() const;
    [[nodiscard]] QVariantList weakCards() const;
    [[nodiscard]] QVariantList weakDecks() const;
    [[nodiscard]] qint64 totalWeakCardCount() const { return value.weakSpots.totalWeakCardCount; }
    [[nodiscard]] QVariantList forecast() const;
    [[nodiscard]] QVariantMap pace() const;
    [[nodiscard]] QVariantMap examReadiness() const;

    friend bool operator==(const ProgressAnalyticsRecord &, const ProgressAnalyticsRecord &) = default;
};

} // namespace tavrel

Q_DECLARE_METATYPE(tavrel::DailyGoalRecord)
Q_DECLARE_METATYPE(tavrel::UserProfileRecord)
Q_DECLARE_METATYPE(tavrel::HomeSnapshotRecord)
Q_DECLARE_METATYPE(tavrel::ProgressSnapshotRecord)
Q_DECLARE_METATYPE(tavrel::ProgressAnalyticsRecord)
