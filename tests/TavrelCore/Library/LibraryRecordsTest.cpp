/*
 * Checks the small value types of the library records: the raw texts of their enums, the wording
 * of relative times, equality, and the figures derived from goals and profile names. The tests are
 * independent of each other and use no store. Those on relative time pass a fixed now, so their
 * results do not depend on the clock.
 */
#include "Library/LibraryRecords.h"

#include <gtest/gtest.h>

#include <map>

using namespace tavrel;

TEST(LibraryRecords, KindsAndSymbols)
{
    using K = ActivityEvent::Kind;
    const std::tuple<K, const char *, const char *> rows[] = {
        {K::reviewed, "reviewed", "checkmark.circle.fill"}, {K::created, "created", "plus.circle.fill"},
        {K::mastered, "mastered", "star.fill"},            {K::goalReached, "goalReached", "target"},
        {K::streak, "streak", "flame.fill"},
    };
    for (const auto &[kind, raw, symbol] : rows) {
        EXPECT_EQ(rawValue(kind), raw);
        EXPECT_EQ(symbolName(kind), symbol);
        EXPECT_EQ(activityKindFromRawValue(QString::fromLatin1(raw)), kind);
    }
    // Raw texts match by exact case; a capital first letter gives no value.
    EXPECT_EQ(activityKindFromRawValue(u"GoalReached"), std::nullopt);
    EXPECT_EQ(archivedItemKindFromRawValue(u"deck"), ArchivedItem::Kind::deck);
    EXPECT_EQ(archivedItemKindFromRawValue(u"folder"), ArchivedItem::Kind::folder);
    EXPECT_EQ(archivedItemKindFromRawValue(u"Deck"), std::nullopt);
    EXPECT_EQ(syncStatusFromRawValue(u"localOnly"), UserProfile::SyncStatus::localOnly);
    EXPECT_EQ(syncStatusFromRawValue(u"Synced"), std::nullopt);
}

TEST(LibraryRecords, ActivityCountAbsentDiffersFromZero)
{
    // The empty braces at the end leave count without a value. An unset count and a stored 0 must
    // stay apart, so neither may be folded into the other.
    ActivityEvent event{QUuid::createUuid(), ActivityEvent::Kind::streak, "Streak", "3 days", QDateTime::currentDateTimeUtc(), {}};
    auto withZero = event;
    withZero.count = 0;
    EXPECT_FALSE(event.count);
    EXPECT_NE(event, withZero);
}

TEST(LibraryRecords, RelativeTimeText)
{
    const QDateTime now = QDateTime::fromString("2026-03-01T12:00:00Z", Qt::ISODate);
    EXPECT_EQ(relativeTimeText(now.addSecs(-5 * 60), now), "5 min. ago");
    EXPECT_EQ(relativeTimeText(now.addSecs(2 * 86400), now), "in 2 days");
    EXPECT_EQ(relativeTimeText(now.addSecs(-3600), now), "1 hr. ago");
    // 400 days is one year and 35 days; only the largest unit is named.
    EXPECT_EQ(relativeTimeText(now.addDays(-400), now), "1 yr. ago");
}

TEST(LibraryRecords, RelativeFullUnitsTextTheLargestWholeUnitInWords)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-10T09:30:00Z"), Qt::ISODate);
    // The keys are seconds from now. The unit changes exactly at its full length: 59 is still
    // seconds, 60 is 1 minute. What is left over is dropped, so 10805 seconds reads as 3 hours,
    // and a negative key turns "in" into "ago".
    const std::map<qint64, QString> cases{
        {0, QStringLiteral("now")},           {59, QStringLiteral("in 59 seconds")},
        {60, QStringLiteral("in 1 minute")},  {3 * 3600 + 5, QStringLiteral("in 3 hours")},
        {86400, QStringLiteral("in 1 day")},  {4 * 86400, QStringLiteral("in 4 days")},
        {-7200, QStringLiteral("2 hours ago")}};
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(relativeFullUnitsText(now.addSecs(seconds), now), text) << seconds;
}

TEST(LibraryRecords, PurgedContent)
{
    EXPECT_TRUE(PurgedContent::none().isEmpty());
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    EXPECT_FALSE((PurgedContent{{}, {a}}).isEmpty());
    // Order counts in the equality: the same two ids the other way round make a different value.
    EXPECT_NE((PurgedContent{{}, {a, b}}), (PurgedContent{{}, {b, a}}));
}

TEST(LibraryRecords, DailyGoalFigures)
{
    struct Row {
        std::int64_t target, completed, remaining;
        double progress;
        bool reached;
    };
    // 10 of 40 leaves 30 and gives 0.25. Going past the target, as in 25 of 20, stops at 0
    // remaining and 1.0 progress instead of -5 and 1.25. A target of zero or below counts as
    // reached although its progress is 0.0, so progress cannot stand in for isReached().
    const Row rows[] = {{40, 10, 30, 0.25, false}, {20, 25, 0, 1.0, true}, {0, 0, 0, 0.0, true}, {-3, 0, 0, 0.0, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.target);
        const DailyGoal goal{row.target, row.completed};
        EXPECT_EQ(goal.remaining(), row.remaining);
        EXPECT_DOUBLE_EQ(goal.progress(), row.progress);
        EXPECT_EQ(goal.isReached(), row.reached);
    }
    // Targets are held between 1 and 500, both ends included.
    const std::pair<std::int64_t, std::int64_t> clamps[] = {{-7, 1}, {0, 1}, {1, 1}, {250, 250}, {500, 500}, {501, 500}};
    for (const auto &[given, expected] : clamps)
        EXPECT_EQ(DailyGoalTargetLimits::clamped(given), expected);
}

TEST(LibraryRecords, ProfileInitials)
{
    // Only the first two words count, so "ada king lovelace" gives AK. Runs of spaces make no
    // empty word, while a tab does not split at all. An initial is a whole visible character: an e
    // with a combining accent, or a flag made of two code points, stays in one piece.
    const std::pair<const char *, const char *> rows[] = {
        {"ada lovelace", "AL"},
        {"ada king lovelace", "AK"},
        {"ada", "A"},
        {"", ""},
        {"    ", ""},
        {"  grace   hopper  ", "GH"},
        {"ada\tlovelace", "A"},
        {"émile zola", "ÉZ"},
        {"e\u0301mile zola", "E\u0301Z"},
        {"\U0001F1E9\U0001F1EA berlin", "\U0001F1E9\U0001F1EAB"},
        {"дмитрий менделеев", "ДМ"},
        {"山田 太郎", "山太"},
    };
    for (const auto &[name, initials] : rows) {
        SCOPED_TRACE(name);
        UserProfile profile;
        profile.name = QString::fromUtf8(name);
        EXPECT_EQ(profile.initials(), QString::fromUtf8(initials));
    }
}
