#pragma once

// Small records the library, home, progress and profile screens exchange:
// activity rows, archive rows, purge results, the daily goal and the profile.

#include "Foundation/TextEnum.h"
#include "Library/LibraryEnumerations.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel {

struct ActivityEvent {
    enum class Kind { reviewed, created, mastered, goalReached, streak };

    QUuid id;
    Kind kind = Kind::reviewed;
    QString title;
    QString detail;
    QDateTime date;
    std::optional<std::int64_t> count;

    // The date relative to now, with abbreviated units ("5 min. ago", "in 2 days"),
    // computed afresh on every read.
    [[nodiscard]] QString relativeTime() const;

    friend bool operator==(const ActivityEvent &, const ActivityEvent &) = default;
};

[[nodiscard]] QString rawValue(ActivityEvent::Kind kind);
[[nodiscard]] std::optional<ActivityEvent::Kind> activityKindFromRawValue(QStringView text);
[[nodiscard]] QString symbolName(ActivityEvent::Kind kind);

// The abbreviated relative text of date as seen at now (the rule behind relativeTime).
[[nodiscard]] QString relativeTimeText(const QDateTime &date, const QDateTime &now);

// The time from `now` to `date` in whole units of the largest that fits, in words: "in 4 days",
// "in 1 hour", "2 minutes ago"; "now" within a second.
[[nodiscard]] QString relativeFullUnitsText(const QDateTime &date, const QDateTime &now);

// One row of the archive: an archived folder or deck with the counts it covers.
struct ArchivedItem {
    enum class Kind { folder, deck };

    QUuid id;
    Kind kind = Kind::deck;
    QString name;
    QString symbolName;
    DeckAccent accent = DeckAccent::blue;
    QDateTime archivedAt;
    std::int64_t deckCount = 0;
    std::int64_t cardCount = 0;

    friend bool operator==(const ArchivedItem &, const ArchivedItem &) = default;
};

[[nodiscard]] QString rawValue(ArchivedItem::Kind kind);
[[nodiscard]] std::optional<ArchivedItem::Kind> archivedItemKindFromRawValue(QStringView text);

// What a permanent deletion from the archive removed.
struct PurgedContent {
    QList<QUuid> folderIDs;
    QList<QUuid> deckIDs;

    [[nodiscard]] static PurgedContent none() { return {}; }
    [[nodiscard]] bool isEmpty() const { return folderIDs.isEmpty() && deckIDs.isEmpty(); }

    friend bool operator==(const PurgedContent &, const PurgedContent &) = default;
};

struct DailyGoal {
    std::int64_t target = 0;
    std::int64_t completed = 0;

    [[nodiscard]] std::int64_t remaining() const { return target - completed > 0 ? target - completed : 0; }
    [[nodiscard]] double progress() const;
    // A target of 0 or less is reached at once.
    [[nodiscard]] bool isReached() const { return completed >= target; }

    friend bool operator==(const DailyGoal &, const DailyGoal &) = default;
};

namespace DailyGoalTargetLimits {
inline constexpr std::int64_t minimum = 1;
inline constexpr std::int64_t maximum = 500;
[[nodiscard]] constexpr std::int64_t clamped(std::int64_t target)
{
    return target < minimum ? minimum : (target > maximum ? maximum : target);
}
} // namespace DailyGoalTargetLimits

struct UserProfile {
    enum class SyncStatus { localOnly, synced, syncing };

    QUuid id;
    QString name;
    QString handle;
    SyncStatus syncStatus = SyncStatus::localOnly;
    std::int64_t dayStreak = 0;
    std::int64_t totalCardsStudied = 0;

    // The first user-perceived character of the first two space-separated words, upper-cased.
    [[nodiscard]] QString initials() const;

    friend bool operator==(const UserProfile &, const UserProfile &) = default;
};

[[nodiscard]] QString rawValue(UserProfile::SyncStatus status);
[[nodiscard]] std::optional<UserProfile::SyncStatus> syncStatusFromRawValue(QStringView text);

[[nodiscard]] std::size_t qHash(const ActivityEvent &event, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const ArchivedItem &item, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const PurgedContent &content, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const DailyGoal &goal, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const UserProfile &profile, std::size_t seed = 0) noexcept;

} // namespace tavrel
