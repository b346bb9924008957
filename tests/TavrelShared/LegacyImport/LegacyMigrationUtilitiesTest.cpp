/*
 * Checks that dayKey turns an instant into a date text in a given time zone, and that syncStateRow
 * finds a scope's sync state row or makes it on first request.
 */
#include "LegacyImport/LegacyImportSteps.h"

#include "LegacyImportFixtures.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavrel::legacy {
namespace {

TEST(LegacyMigrationUtilities, DayKeyIsTheCalendarsDayPaddedToFourYearDigits)
{
    const QTimeZone utc(0);
    EXPECT_EQ(dayKey(QDateTime(QDate(2023, 3, 26), QTime(23, 30), Qt::UTC), utc), QStringLiteral("2023-03-26"));
    // The zone is 3600 seconds ahead of UTC, so 23:30 on the 26th is already 00:30 on the 27th
    // there.
    EXPECT_EQ(dayKey(QDateTime(QDate(2023, 3, 26), QTime(23, 30), Qt::UTC), QTimeZone(3600)), QStringLiteral("2023-03-27"));
    // Without the leading zero, year 987 would sort after 2023 as text.
    EXPECT_EQ(dayKey(QDateTime(QDate(987, 6, 5), QTime(12, 0), Qt::UTC), utc), QStringLiteral("0987-06-05"));
}

class LegacySyncStateRowTest : public legacy_fixtures::LegacyImportTest {};

TEST_F(LegacySyncStateRowTest, MakesTheScopesOneRowOnceSavedOrNot)
{
    const QString scope = QStringLiteral("account:K");
    const auto first = syncStateRow(context, scope);
    EXPECT_EQ(first.scopeId(), scope);
    EXPECT_FALSE(first.jsonMigrationComplete());
    EXPECT_EQ(first.dirtyGeneration(), 0);
    EXPECT_EQ(syncStateRow(context, scope), first); // unsaved, still found
    context.save();
    EXPECT_EQ(syncStateRow(context, scope), first);
    // Three calls, two before the save and one after, left a single row.
    EXPECT_EQ(countIn(persistence::PersistedSyncState::entityName, scope), 1);

    // A failed lookup must throw, not pass for a missing row: the count stays at account:K's one
    // row, with none added for account:L.
    container->failNextFetch(persistence::PersistedSyncState::entityName.toString());
    EXPECT_THROW((void)syncStateRow(context, QStringLiteral("account:L")), store::ObjectStoreError);
    EXPECT_EQ(context.count(persistence::PersistedSyncState::entityName.toString()), 1);
}

} // namespace
} // namespace tavrel::legacy
