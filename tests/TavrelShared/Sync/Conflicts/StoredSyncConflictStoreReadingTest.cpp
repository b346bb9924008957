#include "StoredConflictStoreFixture.h"

#include <gtest/gtest.h>

namespace tavrel::testing {
namespace {

using persistence::PersistedSyncConflict;

class StoredConflictStoreReading : public StoredConflictStoreFixture {};

TEST_F(StoredConflictStoreReading, ListsARecordedConflictWithBothSides)
{
    const QUuid deck = QUuid::createUuid();
    const QUuid id = recordConflict(QStringLiteral("deck"), deck, 4, localSide(QStringLiteral("deck"), deck),
                                    remoteSide(QStringLiteral("deck"), deck, 4));

    const QList<SyncConflictSummary> summaries = conflictStore.conflictSummaries();
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].id, id);
    EXPECT_EQ(summaries[0].kind, u"deck");
    EXPECT_EQ(summaries[0].serverRevision, 4);
    EXPECT_EQ(summaries[0].enabledResolutions, SyncConflictRollout::enabledResolutions());

    const auto detail = conflictStore.conflictDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->summary, summaries[0]);
    ASSERT_TRUE(detail->local);
    ASSERT_TRUE(detail->remote);
    EXPECT_EQ(detail->remote->serverRevision, 4);
    EXPECT_FALSE(context.hasChanges());
}

} // namespace
} // namespace tavrel::testing
