/*
 * Checks the steps that settle a recorded sync conflict: restaging this device's change,
 * discarding it for the cloud's version, settling the conflicts covered by a cloud deletion, and
 * choosing the kind of local copy. Tests fill one database with outbox rows, known revisions and
 * conflicts, run a step, and read that bookkeeping back. Steps that write mostly run inside unit,
 * which saves them together or rolls them back, while direct calls are used where pending changes
 * are inspected. The fixtures build on one another, and the last one goes through
 * conflictStore.resolve to cover a whole group of related conflicts.
 */
#include "StoredConflictStepsFixture.h"

#include "TaskWaiting.h"
#include "TestValues.h"
#include "ThrownError.h"

#include "Foundation/SyncKind.h"
#include "Sync/Protocol/SyncErrors.h"

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::testing;

namespace {

// Used purely as a parent reference: no folder is stored under it, and restaging has only to carry
// it over.
const QUuid resolutionStepFolderID = QUuid::fromString(QStringLiteral("f0000000-0000-4000-8000-0000000000f0"));

// The title marks the side a payload came from, "Local" or "Cloud".
JSONValue resolutionStepTitle(const char *title)
{
    return JSONValue::object({{QStringLiteral("title"), JSONValue::string(QString::fromLatin1(title))}});
}

} // namespace

// Its helper sets up the conflict for the restaging test; the discard and covered fixtures below
// derive from this class.
class StoredSyncConflictResolutionTest : public StoredConflictStepsFixture {
protected:
    // A deck edited here whose push met the cloud's newer version: its outbox row parked as
    // "conflict", generation 4, a pushed mutation on record.
    QUuid parkedDeckConflict(const QUuid &deck, std::int64_t serverRevision, Outbox &parked)
    {
        // The outbox row gets an empty payload and no parent, while the snapshot below has a
        // title, a folder and a position. That way the test can see that restaging rewrites the
        // row from the snapshot. The row is handed back through the reference for later
        // comparison.
        parked = pendingRow(QStringLiteral("deck"), deck, QStringLiteral("upsert"), std::nullopt, QByteArray("{}"), 4);
        parked.setTerminalCode(QStringLiteral("conflict"));
        parked.setPushedMutationId(QUuid::fromString(QStringLiteral("a1000000-0000-4000-8000-0000000000a1")));
        context.save();
        auto local = localSide(QStringLiteral("deck"), deck, QStringLiteral("upsert"), resolutionStepTitle("Local"),
                               resolutionStepFolderID);
        local.position = QStringLiteral("2");
        // Differs from the revisions used in the cases, so a restage that wrongly kept this old
        // base would be noticed.
        local.baseRevision = 3;
        return recordConflict(QStringLiteral("deck"), deck, serverRevision, local,
                              remoteSide(QStringLiteral("deck"), deck, serverRevision, resolutionStepTitle("Cloud")));
    }
};

// A server revision other than 0 becomes the new base; with 0 the known revision is used, and
// without one the base is 0. The known revision is only ever raised: server 12 over known 7 makes
// it 12, but known 15 stays 15 although the base is 12.
TEST_F(StoredSyncConflictResolutionTest, KeepLocalRestagesThisDevicesChangeOnTheServersRevision)
{
    struct Case {
        const char *name;
        std::int64_t serverRevision;
        std::optional<std::int64_t> knownBefore;
        std::int64_t base;
        std::optional<std::int64_t> knownAfter;
    };
    const Case cases[] = {
        {"server revision below the known one", 12, 15, 12, 15},
        {"server revision above the known one", 12, 7, 12, 12},
        {"server revision, nothing known", 12, std::nullopt, 12, 12},
        {"no server revision, a known one", 0, 7, 7, 7},
        {"no server revision, nothing known", 0, std::nullopt, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new deck for each case keeps the cases apart without any cleanup.
        const QUuid deck = QUuid::createUuid();
        if (c.knownBefore)
            insertKnown(QStringLiteral("deck"), deck, *c.knownBefore);
        Outbox parked;
        const QUuid conflictID = parkedDeckConflict(deck, c.serverRevision, parked);
        // Taken before the step runs, because the step gives the outbox row a new mutation
        // identifier.
        const QUuid parkedMutation = parked.clientMutationId();
        // Decoded now, since the conflict row is gone once the step has succeeded.
        const auto localMutation = decodeLocalMutationSnapshot(*conflictByID(conflictID).localMutationData());
        // Lets the update time below show that the row was written by the step and not left from
        // the setup.
        now = now.addSecs(60);

        unit([&] { steps.restageLocalChange(conflictByID(conflictID)); });

        const Outbox row = outboxRow(QStringLiteral("deck"), deck);
        ASSERT_TRUE(row);
        // The terminal code is what parks the row, so it has to be cleared for the change to go
        // out again.
        EXPECT_EQ(row.terminalCode(), std::nullopt);
        // The restaged change counts as a new mutation: it takes neither the parked row's
        // identifier nor the one in the snapshot.
        EXPECT_NE(row.clientMutationId(), parkedMutation);
        EXPECT_NE(row.clientMutationId(), localMutation.clientMutationID);
        EXPECT_EQ(row.baseRevision(), c.base);
        // An existing outbox row keeps its generation; only a newly inserted row draws the next
        // one.
        EXPECT_EQ(row.dirtyGeneration(), 4);
        EXPECT_EQ(row.pushedMutationId(), parked.pushedMutationId());
        EXPECT_EQ(row.op(), u"upsert");
        EXPECT_EQ(row.parentId(), resolutionStepFolderID);
        EXPECT_EQ(row.position(), u"2");
        EXPECT_EQ(payloadOf(row), resolutionStepTitle("Local"));
        EXPECT_FALSE(row.deferredForMedia());
        EXPECT_EQ(row.updatedAt(), now);
        EXPECT_EQ(known(QStringLiteral("deck"), deck), c.knownAfter);
        EXPECT_FALSE(storedConflict(QStringLiteral("deck"), deck));
    }
}

TEST_F(StoredSyncConflictResolutionTest, KeepLocalWithoutAnOutboxRowInsertsOneWithTheNextGeneration)
{
    // The pending row went meanwhile; this device's side is a deletion without payload.
    for (const bool withSyncState : {true, false}) {
        SCOPED_TRACE(withSyncState ? "with a sync state" : "without a sync state");
        if (withSyncState)
            insertSyncState(true, 9);
        const QUuid card = QUuid::createUuid();
        const QUuid deck = QUuid::createUuid();
        // The conflict's revision 6 becomes the base of the inserted row, as no known revision is
        // stored for the card.
        const QUuid conflictID = recordConflict(QStringLiteral("card"), card, 6,
                                                localSide(QStringLiteral("card"), card, QStringLiteral("delete"),
                                                          std::nullopt, deck),
                                                remoteSide(QStringLiteral("card"), card, 6));

        unit([&] { steps.restageLocalChange(conflictByID(conflictID)); });

        const Outbox row = outboxRow(QStringLiteral("card"), card);
        ASSERT_TRUE(row);
        EXPECT_EQ(row.scopeId(), scope());
        EXPECT_EQ(row.kind(), u"card");
        EXPECT_EQ(row.entityId(), card);
        EXPECT_EQ(row.op(), u"delete");
        EXPECT_EQ(row.payloadData(), std::nullopt);
        EXPECT_EQ(row.parentId(), deck);
        EXPECT_EQ(row.baseRevision(), 6);
        EXPECT_EQ(row.terminalCode(), std::nullopt);
        EXPECT_EQ(row.pushedMutationId(), std::nullopt);
        // The scope's counter stands at 9 and is raised to 10 for the new row. Without a sync
        // state there is no counter to raise, and the row gets 0.
        EXPECT_EQ(row.dirtyGeneration(), withSyncState ? 10 : 0);
        if (withSyncState)
            EXPECT_EQ(syncState().dirtyGeneration(), 10);
        else
            EXPECT_FALSE(syncState()) << "no sync state is made for the counter";
        EXPECT_FALSE(storedConflict(QStringLiteral("card"), card));
        // The second round expects no sync state, so the first round's one has to be removed along
        // with the outbox row.
        context.remove(outboxRow(QStringLiteral("card"), card).record());
        if (const auto state = syncState())
            context.remove(state.record());
        context.save();
    }
}

TEST_F(StoredSyncConflictResolutionTest, KeepLocalWithoutAReadableLocalSideFailsAndChangesNothing)
{
    const struct {
        const char *name;
        std::optional<QByteArray> localColumn;
    } cases[] = {{"empty column", std::nullopt}, {"not a local side", QByteArray("{\"op\":")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid deck = QUuid::createUuid();
        const QUuid conflictID = recordConflict(QStringLiteral("deck"), deck, 12, std::nullopt,
                                                remoteSide(QStringLiteral("deck"), deck, 12));
        // Writes the column directly to reach states that a recorded local side wouldn't give: no
        // data at all, and JSON that breaks off in the middle.
        rewriteConflict(QStringLiteral("deck"), deck, [&](Conflict &row) { row.setLocalMutationData(c.localColumn); });
        const Conflict row = conflictByID(conflictID);

        // Called without unit, so the check for pending changes shows that the step stopped before
        // its first write and not that a rollback tidied up after it.
        const auto error = errorThrownBy<SyncConflictError>([&] { steps.restageLocalChange(row); },
                                                            SyncConflictError::notFound());
        EXPECT_EQ(error, SyncConflictError::localSnapshotUnavailable());
        EXPECT_FALSE(context.hasChanges());
        EXPECT_TRUE(storedConflict(QStringLiteral("deck"), deck));
        EXPECT_FALSE(outboxRow(QStringLiteral("deck"), deck));
        EXPECT_EQ(known(QStringLiteral("deck"), deck), std::nullopt);
    }
}

// Without a sync state the answer is 0 and none is created. With one, each call raises the
// counter, 41 to 42 to 43, but only in the context: the caller has to save.
TEST_F(StoredSyncConflictResolutionTest, NextDirtyGenerationRaisesTheScopesCounterOrAnswersZero)
{
    EXPECT_EQ(steps.nextDirtyGeneration(), 0);
    EXPECT_FALSE(context.hasChanges());
    insertSyncState(true, 41);
    EXPECT_EQ(steps.nextDirtyGeneration(), 42);
    EXPECT_EQ(steps.nextDirtyGeneration(), 43);
    context.save();
    EXPECT_EQ(syncState().dirtyGeneration(), 43);
}

// A deck with a pending card deletion below it, known at revision 4 with an issue and a conflict.
class StoredSyncConflictDiscardTest : public StoredSyncConflictResolutionTest {
protected:
    const QUuid deck = QUuid::createUuid();
    const QUuid note = QUuid::createUuid();
    const QUuid card = QUuid::createUuid();

    // Called by the tests instead of SetUp, because the table test needs it afresh for each case.
    // Both deletions name the deck as their parent. The card also gets an issue and a conflict, so
    // that the withdrawal can be checked against every kind of bookkeeping row used here.
    void deletedBelowDeck()
    {
        insertSyncState(true);
        pendingRow(QStringLiteral("note"), note, QStringLiteral("delete"), deck);
        insertKnown(QStringLiteral("note"), note, 3);
        pendingRow(QStringLiteral("card"), card, QStringLiteral("delete"), deck);
        insertKnown(QStringLiteral("card"), card, 4);
        persistence.scope().recordIssue(QStringLiteral("card"), card, QStringLiteral("rejected"), QStringLiteral("No."));
        context.save();
        recordConflict(QStringLiteral("card"), card, 4, localSide(QStringLiteral("card"), card, QStringLiteral("delete")),
                       remoteSide(QStringLiteral("card"), card, 4));
    }
};

TEST_F(StoredSyncConflictDiscardTest, TakingTheCloudsDeckOverALocalDeletionWithdrawsTheDeletionsBelowIt)
{
    deletedBelowDeck();
    pendingRow(QStringLiteral("deck"), deck, QStringLiteral("delete"));
    // The cloud still has the deck at revision 9 while this device deleted it, which is the
    // situation that withdraws the deletions below.
    const QUuid conflictID = recordConflict(
        QStringLiteral("deck"), deck, 9, localSide(QStringLiteral("deck"), deck, QStringLiteral("delete")),
        remoteSide(QStringLiteral("deck"), deck, 9, resolutionStepTitle("Cloud")));
    const Conflict row = conflictByID(conflictID);
    const SyncRemoteSnapshot remote = decodeRemoteSnapshot(*row.serverSnapshotData());

    bool downloadAgain = false;
    unit([&] {
        // The cloud's deck is applied first and the local change discarded second, both in one
        // unit, so the deck can't come back while its cards' deletions are still waiting to be
        // sent.
        persistence.incoming().resolution().applyRemoteSnapshot(remote);
        downloadAgain = steps.discardLocalChange(row, remote);
    });

    // The note and card were deleted here and are not restored by this step, so the caller is told
    // that a new download is needed to bring them back.
    EXPECT_TRUE(downloadAgain);
    const PersistedDeck restored = persistence.incoming().appliers().deckRow(deck);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored.title(), u"Cloud");
    EXPECT_EQ(known(QStringLiteral("deck"), deck), 9);
    EXPECT_FALSE(outboxRow(QStringLiteral("deck"), deck));
    EXPECT_FALSE(outboxRow(QStringLiteral("note"), note));
    EXPECT_FALSE(outboxRow(QStringLiteral("card"), card));
    // The known revisions 3 and 4 are forgotten, as this device no longer has the contents they
    // stood for.
    EXPECT_EQ(known(QStringLiteral("note"), note), std::nullopt);
    EXPECT_EQ(known(QStringLiteral("card"), card), std::nullopt);
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("card"), card));
    EXPECT_FALSE(storedConflict(QStringLiteral("card"), card));
    // Clearing this flag requests the full download; the cursor keeps its value.
    EXPECT_FALSE(syncState().bootstrapComplete());
    EXPECT_EQ(syncState().cursor(), QStringLiteral("c7"));
}

// Deletions below the deck are withdrawn if the cloud still has the deck and this device deleted
// it. The pending row's operation tells whether it did; if that row is gone, the operation in the
// conflict's local side decides, as the third and fourth cases show.
TEST_F(StoredSyncConflictDiscardTest, OnlyACloudVersionOverALocalDeletionWithdrawsTheDeletionsBelow)
{
    struct Case {
        const char *name;
        // Empty means that no outbox row is stored for the deck.
        std::optional<const char *> pendingOp;
        const char *localOp;
        bool cloudDeleted;
        bool withdraws;
    };
    const Case cases[] = {
        {"both sides deletions", "delete", "delete", true, false},
        {"pending edit, cloud edit", "upsert", "upsert", false, false},
        {"pending row gone, local side a deletion", std::nullopt, "delete", false, true},
        {"pending row gone, local side an edit", std::nullopt, "upsert", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        deletedBelowDeck();
        if (c.pendingOp)
            pendingRow(QStringLiteral("deck"), deck, QString::fromLatin1(*c.pendingOp));
        const QUuid conflictID = recordConflict(
            QStringLiteral("deck"), deck, 9, localSide(QStringLiteral("deck"), deck, QString::fromLatin1(c.localOp)),
            c.cloudDeleted ? remoteDeletion(QStringLiteral("deck"), deck, 9) : remoteSide(QStringLiteral("deck"), deck, 9));
        const Conflict row = conflictByID(conflictID);

        bool downloadAgain = false;
        // The cloud's version isn't applied here, so the result depends only on the conflict, the
        // snapshot and the pending row.
        unit([&] { downloadAgain = steps.discardLocalChange(row, decodeRemoteSnapshot(*row.serverSnapshotData())); });

        EXPECT_EQ(downloadAgain, c.withdraws);
        // The deck's own pending change is dropped whatever happens to the deletions below it.
        EXPECT_FALSE(outboxRow(QStringLiteral("deck"), deck));
        // Where nothing is withdrawn, the card's deletion stays pending, its known revision stays
        // 4 and the finished download still counts.
        EXPECT_EQ(bool(outboxRow(QStringLiteral("card"), card)), !c.withdraws);
        EXPECT_EQ(known(QStringLiteral("card"), card), c.withdraws ? std::nullopt : std::optional<std::int64_t>(4));
        EXPECT_EQ(syncState().bootstrapComplete(), !c.withdraws);

        // The next case starts from an empty bookkeeping.
        for (const auto &each : fetchAll<Outbox>(context))
            context.remove(each.record());
        for (const auto &each : fetchAll<PersistedKnownRevision>(context))
            context.remove(each.record());
        for (const auto &each : fetchAll<PersistedSyncIssue>(context))
            context.remove(each.record());
        for (const auto &each : fetchAll<Conflict>(context))
            context.remove(each.record());
        // deletedBelowDeck inserts a new sync state for each case, so the old one has to go.
        context.remove(syncState().record());
        context.save();
    }
}

// Note N with cards C1 and C2, each with a memory unit and a pending edit, deleted in the cloud.
class StoredSyncConflictCoveredTest : public StoredSyncConflictResolutionTest {
protected:
    const QUuid deckID = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    const QUuid c1 = QUuid::createUuid();
    const QUuid c2 = QUuid::createUuid();
    const QUuid m1 = QUuid::createUuid();
    const QUuid m2 = QUuid::createUuid();

    // Every card has a pending edit, so taking the cloud's deletion has something to discard.
    void SetUp() override
    {
        const auto deck = insertDeck(deckID);
        const auto note = insertNote(noteID, deckID);
        // Inside this loop, unit is the memory unit's identifier and hides the fixture function of
        // the same name.
        for (const auto &[card, unit] : {std::pair{c1, m1}, std::pair{c2, m2}}) {
            insertCard(card, deck, note, unit);
            pendingRow(QStringLiteral("card"), card, QStringLiteral("upsert"), deckID, QByteArray("{}"));
        }
    }

    // Records the conflict at revision 5 and returns the stored row. Without the cloud's side the
    // conflict can't be settled for the cloud, which the rollback test uses to make the second of
    // two fail.
    Conflict cardConflict(const QUuid &card, bool withCloudSide)
    {
        const QUuid id = recordConflict(QStringLiteral("card"), card, 5,
                                        localSide(QStringLiteral("card"), card, QStringLiteral("upsert"),
                                                  JSONValue::object({}), deckID),
                                        withCloudSide ? std::optional(remoteDeletion(QStringLiteral("card"), card, 5))
                                                      : std::nullopt);
        return conflictByID(id);
    }
};

TEST_F(StoredSyncConflictCoveredTest, CoveredCardConflictsTakeTheCloudsDeletionAndGo)
{
    const std::vector<Conflict> covered{cardConflict(c1, true), cardConflict(c2, true)};

    unit([&] { steps.resolveCoveredConflicts(covered); });

    for (const auto &[card, unit] : {std::pair{c1, m1}, std::pair{c2, m2}}) {
        EXPECT_FALSE(persistence.incoming().appliers().flashcardRow(card));
        // Deleting the card leaves a retired entry for its memory unit.
        EXPECT_TRUE(persistence.incoming().appliers().retiredMemoryUnitRow(unit));
        EXPECT_FALSE(outboxRow(QStringLiteral("card"), card));
        EXPECT_FALSE(storedConflict(QStringLiteral("card"), card));
        // The known revision moves to that of the cloud's deletion, although the card itself is
        // gone.
        EXPECT_EQ(known(QStringLiteral("card"), card), 5);
    }
}

TEST_F(StoredSyncConflictCoveredTest, ACoveredConflictWithoutItsCloudSideFailsAndTheEarlierOnesRollBack)
{
    // The order matters: the first conflict can be settled, so the failure comes when there is
    // already work to undo.
    const std::vector<Conflict> covered{cardConflict(c1, true), cardConflict(c2, false)};

    // The inner unit rolls back and throws the error on, and the outer helper catches it for the
    // comparison.
    const auto error = errorThrownBy<SyncConflictError>([&] { unit([&] { steps.resolveCoveredConflicts(covered); }); },
                                                        SyncConflictError::notFound());

    EXPECT_EQ(error, SyncConflictError::remoteSnapshotUnavailable());
    // The first card, its pending edit and its conflict are all back, so covered conflicts are
    // settled together or not at all.
    EXPECT_TRUE(persistence.incoming().appliers().flashcardRow(c1));
    EXPECT_TRUE(outboxRow(QStringLiteral("card"), c1));
    EXPECT_TRUE(storedConflict(QStringLiteral("card"), c1));
    EXPECT_TRUE(storedConflict(QStringLiteral("card"), c2));
}

TEST_F(StoredSyncConflictResolutionTest, SaveLocalCopyHasACopyForEveryKindAndRefusesAnyOther)
{
    // Runs over the whole enum, so a kind added later is tested without a change here.
    for (const SyncKind kind : allCases<SyncKind>()) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        try {
            // Only a refusal counts as a failure. Handlers are tried in order, so the one for
            // refusals has to stand before the broad one that lets unreadable payloads pass.
            steps.saveLocalCopy(localSide(rawValue(kind), QUuid::createUuid()), rawValue(kind));
        } catch (const SyncConflictError &error) {
            ADD_FAILURE() << "refused as " << error.userMessage().toStdString();
        } catch (const std::exception &) {
            // An empty payload may not read as the kind: the copy was reached.
        }
        // Drops what the copy of this kind may have written before the next kind is tried.
        context.rollback();
    }

    // Kind names are matched with their case: "Folder" is refused although "folder" is a kind, and
    // the error repeats the name as it was given.
    const auto error = errorThrownBy<SyncConflictError>(
        [&] { steps.saveLocalCopy(localSide(QStringLiteral("Folder"), QUuid::createUuid()), QStringLiteral("Folder")); },
        SyncConflictError::notFound());
    EXPECT_EQ(error, SyncConflictError::copyUnsupported(QStringLiteral("Folder")));
}

TEST_F(StoredSyncConflictResolutionTest, SaveLocalCopyOfALocalDeletionCopiesNothing)
{
    // One kind that is copied as a new entity and one that gets a recovery copy; for a deletion
    // there is no content to keep in either form.
    for (const SyncKind kind : {SyncKind::folder, SyncKind::settings}) {
        steps.saveLocalCopy(localSide(rawValue(kind), QUuid::createUuid(), QStringLiteral("delete")), rawValue(kind));
        EXPECT_FALSE(context.hasChanges());
    }
    // Not a deletion of a known kind either: nothing is refused.
    steps.saveLocalCopy(localSide(QStringLiteral("planet"), QUuid::createUuid(), QStringLiteral("delete")),
                        QStringLiteral("planet"));
    EXPECT_FALSE(context.hasChanges());
}

// Through the whole resolution: note N and its cards C1 and C2 deleted in the cloud, C3 changed there,
// each with this device's pending edit.
class StoredSyncConflictGroupTest : public StoredSyncConflictCoveredTest {
protected:
    const QUuid c3 = QUuid::createUuid();
    const QUuid m3 = QUuid::createUuid();
    QUuid noteConflict;
    QUuid c1Conflict;
    QUuid c3Conflict;

    // The base setup runs first because the third card is linked to the deck and note it stores.
    // They are looked up again, since the base keeps those rows in local variables.
    void SetUp() override
    {
        StoredSyncConflictCoveredTest::SetUp();
        insertCard(c3, persistence.incoming().appliers().deckRow(deckID), persistence.incoming().appliers().noteRow(noteID), m3);
        pendingRow(QStringLiteral("card"), c3, QStringLiteral("upsert"), deckID, QByteArray("{}"));
        pendingRow(QStringLiteral("note"), noteID, QStringLiteral("upsert"), deckID, QByteArray("{}"));
        noteConflict = recordConflict(QStringLiteral("note"), noteID, 5,
                                      localSide(QStringLiteral("note"), noteID, QStringLiteral("upsert"),
                                                JSONValue::object({}), deckID),
                                      remoteDeletion(QStringLiteral("note"), noteID, 5));
        // The note and its first two cards were deleted at revision 5, so they belong to one
        // decision. The third card is still alive in the cloud at revision 6 and stays outside it.
        c1Conflict = cardConflict(c1, true).conflictId();
        (void)cardConflict(c2, true);
        c3Conflict = recordConflict(QStringLiteral("card"), c3, 6,
                                    localSide(QStringLiteral("card"), c3, QStringLiteral("upsert"),
                                              JSONValue::object({}), deckID),
                                    remoteSide(QStringLiteral("card"), c3, 6, JSONValue::object({}), deckID));
    }
};

TEST_F(StoredSyncConflictGroupTest, TakingTheCloudsVersionOfAHiddenCardSettlesItsNoteAndTheNotesOtherCards)
{
    // The resolution runs as a task; waiting for it makes sure that the checks below see its final
    // state.
    waitForTask(conflictStore.resolve(c1Conflict, ConflictResolution::takeServer));

    EXPECT_FALSE(persistence.incoming().appliers().noteRow(noteID));
    for (const auto &[card, unit] : {std::pair{c1, m1}, std::pair{c2, m2}}) {
        EXPECT_FALSE(persistence.incoming().appliers().flashcardRow(card));
        EXPECT_TRUE(persistence.incoming().appliers().retiredMemoryUnitRow(unit));
        EXPECT_FALSE(storedConflict(QStringLiteral("card"), card));
        EXPECT_FALSE(outboxRow(QStringLiteral("card"), card));
    }
    // Choosing for a single card also settled the conflict of its note, which the user didn't pick
    // directly.
    EXPECT_FALSE(storedConflict(QStringLiteral("note"), noteID));
    EXPECT_FALSE(outboxRow(QStringLiteral("note"), noteID));
    EXPECT_FALSE(conflictStore.conflictDetail(noteConflict));
    // The cloud only changed C3: its conflict stays for its own decision.
    EXPECT_TRUE(conflictStore.conflictDetail(c3Conflict));
    // The pending edit stays with the open conflict, so keeping this device's version of the card
    // is still possible.
    EXPECT_TRUE(outboxRow(QStringLiteral("card"), c3));
    // Taking the cloud's version creates no new local change, so nothing is announced for upload.
    EXPECT_EQ(localMutationSignals, 0);
    // The group is settled by one commit: the point just before it is reached once, not once for
    // each conflict.
    EXPECT_EQ(reachedPoints.count(SyncConflictResolutionFaultPoint::beforeResolutionCommit), 1);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredSyncConflictGroupTest, KeepingBothWithANoteSideWithoutItsDocumentFailsAndLeavesNothingOfTheCopy)
{
    // The note's local payload is an empty object, so the copy has no document to read and the
    // whole resolution fails.
    const auto failure = taskFailure<SyncError>(conflictStore.resolve(noteConflict, ConflictResolution::saveCopy));

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SyncError::Kind::decoding);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(fetchAll<PersistedNote>(context).size(), 1u);
    EXPECT_EQ(fetchAll<PersistedFlashcard>(context).size(), 3u);
    // The pending edits of the note and its three cards, with no row added for a copy.
    EXPECT_EQ(fetchAll<Outbox>(context).size(), 4u);
    // The conflicts stay open after the failure, so another choice can still be made.
    EXPECT_TRUE(conflictStore.conflictDetail(noteConflict));
    EXPECT_TRUE(conflictStore.conflictDetail(c1Conflict));
    EXPECT_EQ(localMutationSignals, 0);
}
