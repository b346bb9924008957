// The resolve transaction over the real steps: one save with the fault points around it, the sync
// signal after the commit only where the resolution leaves work for sync.

#include "StoredConflictStepsFixture.h"

#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrel::testing {
namespace {

using persistence::PersistedDeck;
using CommitFaultPoint = SyncConflictResolutionFaultPoint;

JSONValue commitTestDeckPayload(const char *title)
{
    return JSONValue::object({{QStringLiteral("title"), JSONValue::string(QString::fromLatin1(title))}});
}

// A local deck with a pending edit whose cloud side is a deletion.
class StoredSyncConflictCommitTest : public StoredConflictStepsFixture {
protected:
    const QUuid deckID = QUuid::createUuid();

    QUuid deckEditedHereDeletedThere()
    {
        insertDeck(deckID);
        pendingRow(QStringLiteral("deck"), deckID, QStringLiteral("upsert"), std::nullopt, QByteArray("{}"));
        return recordConflict(QStringLiteral("deck"), deckID, 4,
                              localSide(QStringLiteral("deck"), deckID, QStringLiteral("upsert"),
                                        commitTestDeckPayload("Here")),
                              remoteDeletion(QStringLiteral("deck"), deckID, 4));
    }

    void resolve(const QUuid &id, ConflictResolution resolution)
    {
        waitForTask(conflictStore.resolve(id, resolution));
    }

    bool deckIsHere() { return bool(persistence.incoming().appliers().deckRow(deckID)); }
};

TEST_F(StoredSyncConflictCommitTest, AFaultBeforeTheSaveLeavesEverythingAndOneAfterItLeavesTheResolutionSaved)
{
    struct Case {
        ConflictResolution resolution;
        CommitFaultPoint point;
        bool saved;
    };
    const Case cases[] = {
        {ConflictResolution::keepLocal, CommitFaultPoint::beforeResolutionCommit, false},
        {ConflictResolution::keepLocal, CommitFaultPoint::afterResolutionCommit, true},
        {ConflictResolution::takeServer, CommitFaultPoint::beforeResolutionCommit, false},
        {ConflictResolution::takeServer, CommitFaultPoint::afterResolutionCommit, true},
        {ConflictResolution::saveCopy, CommitFaultPoint::beforeResolutionCommit, false},
        {ConflictResolution::saveCopy, CommitFaultPoint::afterResolutionCommit, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.resolution).toStdString() + (c.saved ? " after" : " before"));
        const QUuid id = deckEditedHereDeletedThere();
        const auto decksBefore = countOf<PersistedDeck>();
        failingPoint = c.point;
        localMutationSignals = 0;

        EXPECT_TRUE(taskFailure<std::runtime_error>(conflictStore.resolve(id, c.resolution)));

        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(localMutationSignals, 0);
        EXPECT_EQ(bool(conflictStore.conflictDetail(id)), !c.saved);
        if (!c.saved) {
            EXPECT_TRUE(deckIsHere());
            EXPECT_EQ(countOf<PersistedDeck>(), decksBefore);
            ASSERT_TRUE(outboxRow(QStringLiteral("deck"), deckID));
            EXPECT_EQ(outboxRow(QStringLiteral("deck"), deckID).payloadData(), QByteArray("{}"));
        } else {
            EXPECT_EQ(deckIsHere(), c.resolution == ConflictResolution::keepLocal);
        }

        // The next case starts from the same library.
        failingPoint.reset();
        persistence.scope().clearConflict(QStringLiteral("deck"), deckID);
        for (const auto &deck : persistence::fetchAll<PersistedDeck>(context))
            context.remove(deck.record());
        for (const auto &row : persistence::fetchAll<Outbox>(context))
            context.remove(row.record());
        context.save();
    }
}

TEST_F(StoredSyncConflictCommitTest, TheFaultPointsComeInTheirOrderAndKeepingLocalHasNoMediaStep)
{
    const QUuid taken = deckEditedHereDeletedThere();
    resolve(taken, ConflictResolution::takeServer);
    EXPECT_EQ(reachedPoints, (QList<CommitFaultPoint>{CommitFaultPoint::afterMediaPrepared, CommitFaultPoint::beforeResolutionCommit,
                                          CommitFaultPoint::afterResolutionCommit}));

    reachedPoints.clear();
    const QUuid kept = deckEditedHereDeletedThere();
    resolve(kept, ConflictResolution::keepLocal);
    EXPECT_EQ(reachedPoints, (QList<CommitFaultPoint>{CommitFaultPoint::beforeResolutionCommit, CommitFaultPoint::afterResolutionCommit}));
}

TEST_F(StoredSyncConflictCommitTest, TheSyncSignalFollowsOnlyAResolutionThatLeavesWorkForSync)
{
    // Keeping this device's version re-stages it; keeping both stages the copy; taking the cloud's
    // deletion leaves nothing to send.
    const QUuid kept = deckEditedHereDeletedThere();
    resolve(kept, ConflictResolution::keepLocal);
    EXPECT_EQ(localMutationSignals, 1);
    const auto restaged = outboxRow(QStringLiteral("deck"), deckID);
    ASSERT_TRUE(restaged);
    EXPECT_EQ(restaged.baseRevision(), 4);
    EXPECT_FALSE(restaged.terminalCode());

    const QUuid taken = recordConflict(QStringLiteral("deck"), deckID, 5,
                                       localSide(QStringLiteral("deck"), deckID, QStringLiteral("upsert"),
                                                 commitTestDeckPayload("Here")),
                                       remoteDeletion(QStringLiteral("deck"), deckID, 5));
    resolve(taken, ConflictResolution::takeServer);
    EXPECT_EQ(localMutationSignals, 1);
    EXPECT_FALSE(deckIsHere());
    EXPECT_FALSE(outboxRow(QStringLiteral("deck"), deckID));

    const QUuid copied = deckEditedHereDeletedThere();
    resolve(copied, ConflictResolution::saveCopy);
    EXPECT_EQ(localMutationSignals, 2);
    EXPECT_FALSE(deckIsHere());
    const auto copies = outboxRowsOfKind(QStringLiteral("deck"));
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0].entityId(), deckID);
    EXPECT_TRUE(conflictStore.conflictSummaries().isEmpty());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredSyncConflictCommitTest, TakingTheCloudsDeckOverALocalDeletionSignalsTheFreshDownload)
{
    // The deck deleted here with a card below it whose deletion the server knew of.
    insertSyncState(true);
    const QUuid card = QUuid::createUuid();
    pendingRow(QStringLiteral("deck"), deckID, QStringLiteral("delete"));
    pendingRow(QStringLiteral("card"), card, QStringLiteral("delete"), deckID);
    insertKnown(QStringLiteral("card"), card, 3);
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 9,
                                    localSide(QStringLiteral("deck"), deckID, QStringLiteral("delete")),
                                    remoteSide(QStringLiteral("deck"), deckID, 9, commitTestDeckPayload("Cloud")));

    resolve(id, ConflictResolution::takeServer);

    EXPECT_EQ(localMutationSignals, 1);
    EXPECT_TRUE(deckIsHere());
    EXPECT_EQ(persistence.incoming().appliers().deckRow(deckID).title(), u"Cloud");
    EXPECT_FALSE(outboxRow(QStringLiteral("card"), card));
    EXPECT_FALSE(syncState().bootstrapComplete());
    EXPECT_EQ(syncState().cursor(), QStringLiteral("c7"));
    EXPECT_FALSE(conflictStore.conflictDetail(id));
}

} // namespace
} // namespace tavrel::testing
