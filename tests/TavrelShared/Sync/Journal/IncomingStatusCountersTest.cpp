// The sync status over the stored persistence: the journal's counters and the two fixed issues, the
// folding of a card conflict into its note's conflict when the cloud deleted both, and a status that
// fails with the store's error instead of counting a failed read as nothing.

#include "Sync/Journal/IncomingIntakeFixture.h"

#include "Persistence/Models/LibraryRowMapping.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::IncomingIntakeTest;

namespace {

// Adds builders for the two sides of a conflict and for stored conflict and card rows. The tests
// read the results back through statusStore() and scope(), so the builders that write rows save
// the context before they return.
class IncomingStatusCountersTest : public IncomingIntakeTest {
protected:
    // Builds the cloud half of a conflict. deletedAt is the one field that tells a cloud deletion
    // from a cloud update, and the folding cases below turn on it. The revision 4 matches the one
    // that conflict() records.
    SyncRemoteSnapshot cloudSide(const QString &kind, const QUuid &entity, bool deleted)
    {
        SyncRemoteSnapshot snapshot;
        snapshot.kind = kind;
        snapshot.entityID = entity;
        snapshot.serverRevision = 4;
        snapshot.updatedAt = now;
        if (deleted)
            snapshot.deletedAt = now;
        return snapshot;
    }

    // Builds the local half, an upsert of a card whose payload holds nothing but noteID. Without a
    // noteID the payload stays unset. The value is taken as raw JSON rather than as a QUuid so
    // that a test can pass one that is no identifier.
    SyncLocalMutationSnapshot localCardEdit(const QUuid &card, std::optional<JSONValue> noteID)
    {
        SyncLocalMutationSnapshot local;
        local.op = QStringLiteral("upsert");
        local.kind = QStringLiteral("card");
        local.entityID = card;
        if (noteID)
            local.payload = JSONValue::object({{"noteID", std::move(*noteID)}});
        local.clientMutationID = QUuid::createUuid();
        local.updatedAt = now;
        return local;
    }

    // Records a collision with either side left out on request: no local side means that the note
    // can't be read from a pending edit, and no remote side means that the cloud's state isn't
    // known. Recording again for the same kind and entity replaces the earlier conflict, which the
    // note's two rounds below depend on.
    void conflict(const QString &kind, const QUuid &entity, std::optional<SyncLocalMutationSnapshot> local,
                  std::optional<SyncRemoteSnapshot> remote)
    {
        persistence->scope().recordConflict(kind, entity, 4, IncomingJournalTexts::collisionMessage(),
                                    SyncConflictOrigin::incomingCollision, std::move(local), std::move(remote));
        context.save();
    }

    // Stores a card row that ties the card to the note, which gives a conflict without a local
    // payload a second way to find its note. The identifier between the two is random because no
    // expectation reads it.
    void insertCardOfNote(const QUuid &card, const QUuid &note)
    {
        const Flashcard flashcard = Flashcard::make(card, QUuid::createUuid(), note, 0, CardDirection::forward, {},
                                                    std::nullopt, CardType::basic, CardContentDocument());
        context.insert(initFlashcard(schema, flashcard, 0, scope()).record());
        context.save();
    }
};

TEST_F(IncomingStatusCountersTest, TheJournalsStatusesAndTheFixedIssuesMakeTheIncomingCounters)
{
    // The counter runs on across the calls of rows(), so the 14 rows get the distinct deliveries
    // delta:0 to delta:13 and no two share a key.
    std::int64_t seq = 0;
    const auto rows = [&](IncomingApplyStatus status, int count) {
        for (int i = 0; i < count; ++i, ++seq)
            storeRow(QStringLiteral("delta:%1").arg(seq), seq, status);
    };
    rows(IncomingApplyStatus::pending, 3);
    rows(IncomingApplyStatus::waitingForMedia, 1);
    rows(IncomingApplyStatus::blockedUnsupported, 2);
    rows(IncomingApplyStatus::parked, 1);
    // Applied rows are finished work. Five of them make a count that took them in by mistake easy
    // to see.
    rows(IncomingApplyStatus::applied, 5);
    rows(IncomingApplyStatus::awaitingParent, 1);
    rows(IncomingApplyStatus::skipped, 1);
    const QString syncJournal = QString::fromLatin1(IncomingJournalTexts::syncJournalKind);
    // This issue is stored under a fixed identifier and adds one to the blocked counter, on top of
    // the two blockedUnsupported rows: 2 + 1 = 3.
    persistence->scope().recordIssue(syncJournal, IncomingJournalIDs::journalBudgetIssueID(),
                             QStringLiteral("incoming_journal_budget_exceeded"), QStringLiteral("m"));
    context.save();

    auto status = persistence->statusStore().status();
    EXPECT_EQ(status.incomingPending, 4);
    EXPECT_EQ(status.blockedIncoming, 3);
    // The parked row alone makes this 1, as the save issue isn't recorded yet.
    EXPECT_EQ(status.incomingApplyFailures, 1);
    EXPECT_EQ(status.outgoingPending, 0);
    EXPECT_EQ(status.conflicts, 0);

    // Both issues share a kind and differ in their identifier, so clearing the budget issue must
    // leave the save issue standing. Blocked falls from 3 to 2, while the failures rise from 1 to
    // 2.
    persistence->scope().recordIssue(syncJournal, IncomingJournalIDs::journalSaveIssueID(), QStringLiteral("save_failed"),
                             IncomingJournalTexts::applySaveFailedMessage());
    persistence->scope().clearIssue(syncJournal, IncomingJournalIDs::journalBudgetIssueID());
    context.save();
    status = persistence->statusStore().status();
    EXPECT_EQ(status.blockedIncoming, 2);
    EXPECT_EQ(status.incomingApplyFailures, 2);

    // Another scope's rows are not counted.
    auto other = initIncomingSyncEnvelope(schema, QStringLiteral("anonymous:other"), QStringLiteral("delta:1"), 1,
                                          QByteArray("{}"), QStringLiteral("deck"), QStringLiteral("required"),
                                          QStringLiteral("pending"), now);
    // The row repeats delivery delta:1 and sequence 1 of a pending row above, so the scope alone
    // sets them apart. If the scope were ignored, the pending count would become 5.
    context.insert(other.record());
    context.save();
    EXPECT_EQ(persistence->statusStore().status().incomingPending, 4);
}

TEST_F(IncomingStatusCountersTest, ACardConflictMirroringItsNotesCloudDeletionCountsWithTheNote)
{
    const QUuid note = QUuid::createUuid(), byPayload = QUuid::createUuid(), byRow = QUuid::createUuid(),
                updated = QUuid::createUuid(), unreadable = QUuid::createUuid();
    // Only byRow gets a card row. The other cards must find their note through the local payload
    // or not at all.
    insertCardOfNote(byRow, note);
    // Folded: the local side names the note, or the card row does.
    conflict(QStringLiteral("card"), byPayload,
             localCardEdit(byPayload, JSONValue::string(note.toString(QUuid::WithoutBraces))),
             cloudSide(QStringLiteral("card"), byPayload, true));
    conflict(QStringLiteral("card"), byRow, std::nullopt, cloudSide(QStringLiteral("card"), byRow, true));
    // Counted: the cloud updated the card; the noteID does not read and no card row is here.
    conflict(QStringLiteral("card"), updated,
             localCardEdit(updated, JSONValue::string(note.toString(QUuid::WithoutBraces))),
             cloudSide(QStringLiteral("card"), updated, false));
    conflict(QStringLiteral("card"), unreadable, localCardEdit(unreadable, JSONValue::integer(7)),
             cloudSide(QStringLiteral("card"), unreadable, true));

    // Without the note's conflict every card conflict counts.
    EXPECT_EQ(persistence->statusStore().status().conflicts, 4);
    // Can be called twice for the same note, first as updated and then as deleted, so that the
    // card conflicts stay the same and just the note's cloud side changes.
    const auto noteSide = [&](bool deleted) {
        conflict(QStringLiteral("note"), note, std::nullopt, cloudSide(QStringLiteral("note"), note, deleted));
    };
    noteSide(false);
    EXPECT_EQ(persistence->statusStore().status().conflicts, 5) << "an updated note folds nothing";
    noteSide(true);
    // The second call replaced the note's conflict, so five conflicts are stored. byPayload and
    // byRow fold into the note, which leaves the note, updated and unreadable: 5 - 2 = 3.
    EXPECT_EQ(persistence->statusStore().status().conflicts, 3);

    const auto conflictOf = [&](const QUuid &card) { return persistence->scope().conflictRow(QStringLiteral("card"), card); };
    EXPECT_EQ(persistence->scope().conflictNoteID(conflictOf(byPayload)), note);
    EXPECT_EQ(persistence->scope().conflictNoteID(conflictOf(byRow)), note);
    // An integer noteID reads as no note instead of raising an error, and there is no card row to
    // fall back on.
    EXPECT_EQ(persistence->scope().conflictNoteID(conflictOf(unreadable)), std::nullopt);
    EXPECT_EQ(persistence->scope().foldingNoteConflict(conflictOf(byPayload)).entityId(), note);
    EXPECT_EQ(persistence->scope().foldingNoteConflict(conflictOf(byRow)).entityId(), note);
    // This card names the same note, but the cloud kept the card while it deleted the note. The
    // user still has a separate choice to make, so the conflict stands alone.
    EXPECT_FALSE(persistence->scope().foldingNoteConflict(conflictOf(updated)));
    EXPECT_FALSE(persistence->scope().foldingNoteConflict(conflictOf(unreadable)));
    // A note's conflict is the target of folding and doesn't fold into itself. Otherwise it would
    // drop out of the count along with its cards.
    EXPECT_FALSE(persistence->scope().foldingNoteConflict(persistence->scope().conflictRow(QStringLiteral("note"), note)));

    // A card conflict whose cloud side is missing is never folded.
    const QUuid waiting = QUuid::createUuid();
    conflict(QStringLiteral("card"), waiting,
             localCardEdit(waiting, JSONValue::string(note.toString(QUuid::WithoutBraces))), std::nullopt);
    EXPECT_EQ(persistence->statusStore().status().conflicts, 4);
    EXPECT_FALSE(persistence->scope().foldingNoteConflict(conflictOf(waiting)));
}

TEST_F(IncomingStatusCountersTest, AStatusWhoseReadFailsThrowsTheStoresErrorInsteadOfCountingNothing)
{
    // The parked row and the bootstrapped state give the status values that differ from an empty
    // one, so a failed read passed off as no rows would show.
    storeRow(QStringLiteral("delta:1"), 1, IncomingApplyStatus::parked);
    storeSyncState(true, QStringLiteral("c1"));
    // The status reads each of these entities. One whose fetch error was swallowed would make its
    // round fail, and the trace names it.
    const char *entities[] = {"PersistedContentOutboxEntry",   "PersistedSyncIssue",    "PersistedLearningOutboxEntry",
                              "PersistedIncomingSyncEnvelope", "PersistedSyncConflict", "PersistedSyncState"};
    for (const char *entity : entities) {
        SCOPED_TRACE(entity);
        // The failure hits one fetch, so the first status call throws and the second, in the same
        // round, reads normally.
        container->failNextFetch(QString::fromLatin1(entity));
        EXPECT_EQ(storeErrorOf([&] { (void)persistence->statusStore().status(); }), store::ObjectStoreError::Code::fetchFailed);
        // A failed status must leave no unsaved changes behind, as a later save would write them.
        EXPECT_FALSE(context.hasChanges());
        const auto status = persistence->statusStore().status();
        EXPECT_EQ(status.incomingApplyFailures, 1);
        EXPECT_TRUE(status.isBootstrapped);
    }
}

} // namespace
