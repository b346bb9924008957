/*
 * Tests how the conflict resolution reached through persistence.incoming().resolution() reads
 * stored conflicts, applies a cloud side and withdraws pending deletions below a restored item.
 * The helpers build snapshots and store conflict, outbox, known-revision and sync-state rows
 * directly, so a test can set up states that need no matching library items. The resolution is
 * then called on the same context, and the rows are read back. Its writing calls leave their
 * changes unsaved: a test ends them with context.save() or context.rollback(), and hasChanges()
 * shows whether a call touched anything. Because the helpers save at once, a later rollback undoes
 * only the tested call and keeps the setup.
 */
#include "IncomingJournalFixture.h"
#include "ObjectStoreErrorCode.h"
#include "TestValues.h"

#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteRecords.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncErrors.h"

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::testing;

namespace {

// Rows stored under this scope must stay out of results for the fixture's scope().
const QString resolutionTestOtherScope = QStringLiteral("anonymous:aaaaaaaa-0000-4000-8000-000000000000");

// The smallest card payload that names its note. The folding test relies on this link, since the
// local snapshots built below carry no parent.
JSONValue resolutionTestNoteID(const QUuid &note)
{
    return JSONValue::object({{QStringLiteral("noteID"), JSONValue::string(note.toString(QUuid::WithoutBraces))}});
}

// Builds the local side of a conflict as an upsert. parentID stays unset, and the payload may be
// left out when a test only needs the side to be present.
SyncLocalMutationSnapshot resolutionTestLocalEdit(const QString &kind, const QUuid &id, std::optional<JSONValue> payload)
{
    SyncLocalMutationSnapshot local;
    local.op = QStringLiteral("upsert");
    local.kind = kind;
    local.entityID = id;
    local.payload = std::move(payload);
    local.position = QStringLiteral("0");
    local.clientMutationID = QUuid::createUuid();
    local.updatedAt = QDateTime::fromSecsSinceEpoch(1'772'000'000, Qt::UTC);
    return local;
}

// Builds the cloud side. The default revision 5 is what tests later expect as the known revision;
// 0 stands for a side that brings no revision to record.
SyncRemoteSnapshot resolutionTestCloud(const QString &kind, const QUuid &id, bool deleted, std::int64_t revision = 5,
                                       std::optional<JSONValue> payload = JSONValue::object({}),
                                       std::optional<QUuid> parent = std::nullopt)
{
    SyncRemoteSnapshot cloud;
    cloud.kind = kind;
    cloud.entityID = id;
    cloud.serverRevision = revision;
    cloud.parentID = parent;
    cloud.position = QStringLiteral("0");
    cloud.updatedAt = QDateTime::fromSecsSinceEpoch(1'772'000'100, Qt::UTC);
    // A deleted side carries deletedAt and no payload, even if the caller passed one; a live side
    // has the payload and no deletedAt.
    if (deleted)
        cloud.deletedAt = QDateTime::fromSecsSinceEpoch(1'772'000'200, Qt::UTC);
    else
        cloud.payload = std::move(payload);
    return cloud;
}

// A note with empty properties, enough for ContentSyncMapper to build a studyNote payload from it.
StudyNote resolutionTestStudyNote(const QUuid &id)
{
    StudyNote note;
    note.id = id;
    note.properties = StudyNoteProperties::empty();
    note.createdAt = QDateTime::fromSecsSinceEpoch(1'772'000'001, Qt::UTC);
    note.metadataUpdatedAt = QDateTime::fromSecsSinceEpoch(1'772'000'002, Qt::UTC);
    return note;
}

// Goes through the real mapper, so the payload has the shape the applier reads. The note is named
// inside the value, and callers also pass it as the parent. The order key has to pass
// FractionalOrderKey::validated, as "a0" does.
JSONValue resolutionTestBlockPayload(const QUuid &block, const QUuid &note, const char *orderKey)
{
    const StudyNoteBlock value{note, FractionalOrderKey::validated(QString::fromLatin1(orderKey)),
                               CardBlock{block, BlockKind::heading(2, ParagraphContent::plain(QStringLiteral("Cells")))},
                               QDateTime::fromSecsSinceEpoch(1'772'000'003, Qt::UTC)};
    return ContentSyncMapper::studyNoteBlockPayload(value);
}

} // namespace

class ConflictResolutionSupportTest : public IncomingJournalFixture {
protected:
    using Conflict = PersistedSyncConflict;
    using Outbox = PersistedContentOutboxEntry;

    // Offsets from the fixture's clock give conflicts a definite age, which the ordering checks
    // depend on.
    QDateTime at(int seconds) const { return now.addSecs(seconds); }

    // A stored conflict as an earlier version or the outgoing side may have left it: either side may
    // be missing, and its state is whatever was stored.
    Conflict storeConflict(const QString &kind, const QUuid &id, std::optional<SyncLocalMutationSnapshot> local,
                           std::optional<SyncRemoteSnapshot> cloud, int createdAt = 0,
                           std::optional<QString> inScope = std::nullopt)
    {
        // Without a cloud side the row is stored with server revision 0. A missing side leaves its
        // data field unset rather than holding an encoded empty snapshot, and that absence is what
        // the completion on reading reacts to.
        auto row = initSyncConflict(schema, inScope.value_or(scope()), kind, id, cloud ? cloud->serverRevision : 0,
                                    QStringLiteral("This item also changed on another device."), at(createdAt));
        if (local)
            row.setLocalMutationData(encodeSyncSnapshot(*local));
        if (cloud)
            row.setServerSnapshotData(encodeSyncSnapshot(*cloud));
        context.insert(row.record());
        context.save();
        // The returned row is the stored one, so a caller can go on changing it and save again, as
        // the folding test does to plant unreadable bytes.
        return row;
    }

    // Reads straight from the context and not through the resolution, so it shows what is really
    // stored, without the completion that conflictRows adds to its copies. It looks only in the
    // current scope.
    Conflict storedConflict(const QString &kind, const QUuid &id)
    {
        return fetchFirst<Conflict>(context, where<Conflict>(Conflict::Property::scopedEntityKey,
                                                             ScopedKeys::scopedEntityKey(scope(), kind, id)));
    }

    // Stores an outbox row for the current scope. The parent link lives in this row alone, so a
    // chain of deletions can be set up without any folder, deck or card existing.
    void pending(const QString &kind, const QUuid &id, const char *op, std::optional<QUuid> parent,
                 std::optional<QByteArray> payload = std::nullopt)
    {
        auto row = Outbox::create(schema);
        row.setScopedEntityKey(ScopedKeys::scopedEntityKey(scope(), kind, id));
        row.setScopeId(scope());
        row.setClientMutationId(QUuid::createUuid());
        row.setKind(kind);
        row.setEntityId(syncEntityId(kind, id));
        // Stored exactly as given, which lets a test use a spelling such as "Delete" that must not
        // count as a deletion.
        row.setOp(QString::fromLatin1(op));
        row.setParentId(parent);
        row.setPosition(QStringLiteral("0"));
        row.setUpdatedAt(now);
        row.setPayloadData(std::move(payload));
        row.setDeferredForMedia(false);
        row.setDirtyGeneration(1);
        context.insert(row.record());
        context.save();
    }

    Outbox outboxRow(const QString &kind, const QUuid &id)
    {
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey,
                                                         ScopedKeys::scopedEntityKey(scope(), kind, id)));
    }

    void insertKnown(const QString &kind, const QUuid &id, std::int64_t revision)
    {
        context.insert(initKnownRevision(schema, scope(), kind, id, revision, true).record());
        context.save();
    }

    // Empty when no revision is recorded for the entity, which tests distinguish from a recorded
    // number.
    std::optional<std::int64_t> known(const QString &kind, const QUuid &id)
    {
        return persistence.scope().knownServerRevision(kind, id);
    }

    // The cursor, snapshot id and page token are filled whatever the flag says, so a test can tell
    // which of them a call clears and which it keeps.
    void insertSyncState(bool complete)
    {
        auto state = initSyncState(schema, scope());
        state.setBootstrapComplete(complete);
        state.setCursor(QStringLiteral("c7"));
        state.setSnapshotId(QStringLiteral("snap"));
        state.setNextSnapshotPageToken(QStringLiteral("page3"));
        context.insert(state.record());
        context.save();
    }

    // Gives an empty row that tests false when the scope has no sync state.
    PersistedSyncState syncState() { return scopeRow<PersistedSyncState>(context, scope()); }

    static std::vector<QUuid> entitiesOf(const std::vector<Conflict> &rows)
    {
        std::vector<QUuid> ids;
        for (const auto &row : rows)
            ids.push_back(row.entityId());
        return ids;
    }

    // Runs the operation and returns the kind of SyncError it threw, or nothing if it returned
    // normally. Other exception types pass through and fail the test instead of being mistaken for
    // the expected error.
    template <class F>
    static std::optional<SyncError::Kind> syncErrorOf(F &&operation)
    {
        try {
            operation();
        } catch (const SyncError &error) {
            return error.kind();
        }
        return std::nullopt;
    }
};

// Reading -----------------------------------------------------------------------------------------

TEST_F(ConflictResolutionSupportTest, TheListIsOldestFirstCompletedAsCopiesAndReadingNeverWritesTheCompletion)
{
    const QUuid legacy = idOf(1), waiting = idOf(2), complete = idOf(3);
    // An earlier version's row without its local side, whose deck still has a pending edit.
    pending(QStringLiteral("deck"), legacy, "upsert", idOf(9), QByteArray(R"({"title":"Mine"})"));
    // Ages are 20, 10 and 30 seconds in insertion order, so oldest first gives waiting, legacy,
    // complete. The row of the other scope has age 0 and would come first if the scope were
    // ignored.
    storeConflict(QStringLiteral("deck"), legacy, std::nullopt, resolutionTestCloud(QStringLiteral("deck"), legacy, false), 20);
    storeConflict(QStringLiteral("deck"), waiting, resolutionTestLocalEdit(QStringLiteral("deck"), waiting, std::nullopt),
                  std::nullopt, 10);
    storeConflict(QStringLiteral("deck"), complete, resolutionTestLocalEdit(QStringLiteral("deck"), complete, std::nullopt),
                  resolutionTestCloud(QStringLiteral("deck"), complete, true), 30);
    storeConflict(QStringLiteral("deck"), idOf(4), std::nullopt, std::nullopt, 0, resolutionTestOtherScope);

    const auto rows = persistence.incoming().resolution().conflictRows();
    EXPECT_EQ(entitiesOf(rows), (std::vector<QUuid>{waiting, legacy, complete}));
    ASSERT_EQ(rows.size(), 3u);
    ASSERT_TRUE(rows[1].localMutationData());
    // The missing local side is rebuilt from the pending outbox row: its op, its parent idOf(9)
    // and its payload all reappear in the snapshot.
    const auto local = decodeLocalMutationSnapshot(*rows[1].localMutationData());
    EXPECT_EQ(local.op, QStringLiteral("upsert"));
    EXPECT_EQ(local.parentID, idOf(9));
    EXPECT_EQ(local.payload, JSONValue::object({{QStringLiteral("title"), JSONValue::string(QStringLiteral("Mine"))}}));
    EXPECT_EQ(rows[1].resolutionStateRaw(), QStringLiteral("unresolved"));
    // With a local side but no cloud side the copy is reported as waiting for the remote snapshot,
    // while the stored row still says "unresolved", as checked further down.
    EXPECT_EQ(rows[0].resolutionStateRaw(), QStringLiteral("needsRemoteSnapshot"));
    // A row that already has both sides comes back with every value unchanged.
    EXPECT_EQ(rows[2].values(), storedConflict(QStringLiteral("deck"), complete).values());

    // The completion stays with the copies: nothing to save, and a later save of another change
    // (another store's) leaves the stored rows as they were.
    EXPECT_FALSE(context.hasChanges());
    insertFolder(idOf(50));
    EXPECT_FALSE(storedConflict(QStringLiteral("deck"), legacy).localMutationData());
    EXPECT_EQ(storedConflict(QStringLiteral("deck"), waiting).resolutionStateRaw(), QStringLiteral("unresolved"));
    // Changing a copy changes nothing stored either.
    auto copy = rows[2];
    copy.setMessage(QStringLiteral("changed"));
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(ConflictResolutionSupportTest, AConflictIsFoundByItsIdInTheSelectedScopeOnly)
{
    // Neither side is stored and no outbox row exists to rebuild the local one, so this row can
    // only be reported as needing the remote snapshot.
    const auto legacy = storeConflict(QStringLiteral("card"), idOf(1), std::nullopt, std::nullopt, 0);
    const auto other = storeConflict(QStringLiteral("card"), idOf(2), std::nullopt, std::nullopt, 0, resolutionTestOtherScope);

    const auto found = persistence.incoming().resolution().conflictRowByID(legacy.conflictId());
    ASSERT_TRUE(found);
    EXPECT_EQ(found.entityId(), idOf(1));
    EXPECT_EQ(found.resolutionStateRaw(), QStringLiteral("needsRemoteSnapshot")); // completed as the list is
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(persistence.incoming().resolution().conflictRowByID(other.conflictId()));
    EXPECT_FALSE(persistence.incoming().resolution().conflictRowByID(QUuid::createUuid()));

    // A failing read finds nothing and lists nothing, and fails nothing.
    container->failNextFetch(QString(Conflict::entityName.toString()));
    EXPECT_FALSE(persistence.incoming().resolution().conflictRowByID(legacy.conflictId()));
    container->failNextFetch(QString(Conflict::entityName.toString()));
    EXPECT_TRUE(persistence.incoming().resolution().conflictRows().empty());
    EXPECT_EQ(persistence.incoming().resolution().conflictRows().size(), 1u);
}

TEST_F(ConflictResolutionSupportTest, ANoteDeletedInTheCloudFoldsExactlyTheCardDeletionsOfItsCards)
{
    const QUuid note = idOf(100), otherNote = idOf(101);
    const QString card = QStringLiteral("card");
    // A card here whose row names the note, for a conflict without a local side.
    const auto deck = insertDeck(idOf(90));
    // Conflict idOf(2) has no local payload to name the note, so the link has to come from this
    // card row.
    const auto noteRow = insertNote(note, deck.id());
    insertCard(idOf(2), deck, noteRow);

    storeConflict(card, idOf(1), resolutionTestLocalEdit(card, idOf(1), resolutionTestNoteID(note)),
                  resolutionTestCloud(card, idOf(1), true), 30);
    storeConflict(card, idOf(2), std::nullopt, resolutionTestCloud(card, idOf(2), true), 10);
    // Not folded: updated in the cloud, another note's card, a cloud side that does not read, none.
    storeConflict(card, idOf(3), resolutionTestLocalEdit(card, idOf(3), resolutionTestNoteID(note)),
                  resolutionTestCloud(card, idOf(3), false), 5);
    storeConflict(card, idOf(4), resolutionTestLocalEdit(card, idOf(4), resolutionTestNoteID(otherNote)),
                  resolutionTestCloud(card, idOf(4), true), 6);
    // Stored first without a cloud side and then given bytes that are not JSON. The change is held
    // by the context until the save below.
    auto unreadable = storeConflict(card, idOf(5), resolutionTestLocalEdit(card, idOf(5), resolutionTestNoteID(note)),
                                    std::nullopt, 7);
    unreadable.setServerSnapshotData(QByteArray("{not json"));
    storeConflict(card, idOf(6), resolutionTestLocalEdit(card, idOf(6), resolutionTestNoteID(note)), std::nullopt, 8);
    context.save();
    // The same card deletion in another scope.
    storeConflict(card, idOf(7), resolutionTestLocalEdit(card, idOf(7), resolutionTestNoteID(note)),
                  resolutionTestCloud(card, idOf(7), true), 1, resolutionTestOtherScope);

    storeConflict(QStringLiteral("note"), note, std::nullopt, resolutionTestCloud(QStringLiteral("note"), note, true), 40);
    const auto folded = persistence.incoming().resolution().foldedCardConflicts(persistence.scope().conflictRow(QStringLiteral("note"), note));
    // Only cards 1 and 2 are deleted in the cloud and belong to this note. They come oldest first,
    // card 2 at 10 seconds before card 1 at 30, although card 1 was stored first.
    EXPECT_EQ(entitiesOf(folded), (std::vector<QUuid>{idOf(2), idOf(1)}));
    EXPECT_FALSE(context.hasChanges());

    // A note the cloud updated folds nothing, nor does a card conflict or no row.
    storeConflict(QStringLiteral("note"), otherNote, std::nullopt,
                  resolutionTestCloud(QStringLiteral("note"), otherNote, false), 41);
    // The note's own cloud side decides first: it is live here, so card deletions are not even
    // candidates for folding.
    EXPECT_TRUE(persistence.incoming().resolution().foldedCardConflicts(persistence.scope().conflictRow(QStringLiteral("note"), otherNote)).empty());
    // This card conflict has a deleted cloud side, so it is the kind, not the deletion, that keeps
    // the result empty. A default-constructed row is accepted too and gives an empty list.
    EXPECT_TRUE(persistence.incoming().resolution().foldedCardConflicts(persistence.scope().conflictRow(card, idOf(1))).empty());
    EXPECT_TRUE(persistence.incoming().resolution().foldedCardConflicts(Conflict()).empty());
}

// Applying a cloud side ---------------------------------------------------------------------------

TEST_F(ConflictResolutionSupportTest, TakingTheCloudsStudyNoteDeletionRemovesItsBlocksAndCollectsOnlyThatNote)
{
    const QUuid note = idOf(1), block = idOf(2), orphanNote = idOf(3), orphan = idOf(4);
    // The note goes in before its block, so the block is linked to it and the later deletion has
    // something to take along.
    apply(upsert(QStringLiteral("studyNote"), note, ContentSyncMapper::studyNotePayload(resolutionTestStudyNote(note))));
    apply(upsert(QStringLiteral("studyNoteBlock"), block, resolutionTestBlockPayload(block, note, "a0"), note));
    // Makes sure the set already holds something before the tested call. The exact comparison
    // afterwards then proves that the deletion reports this note alone, without the id of the
    // removed block.
    ASSERT_FALSE(appliers().changedStudyNoteIDs().isEmpty());

    persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QStringLiteral("studyNote"), note, true));
    EXPECT_EQ(appliers().changedStudyNoteIDs(), QSet<QUuid>{note});
    context.save();
    EXPECT_FALSE(appliers().studyNoteRow(note));
    EXPECT_FALSE(appliers().studyNoteBlockRow(block));
    // The deletion's revision, 5 by default, stays recorded although the entity itself is gone.
    EXPECT_EQ(known(QStringLiteral("studyNote"), note), 5);

    // A block whose note is not here is kept until the note comes.
    persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QStringLiteral("studyNoteBlock"), orphan, false, 3,
                                                        resolutionTestBlockPayload(orphan, orphanNote, "a0"), orphanNote));
    context.save();
    const auto stored = appliers().studyNoteBlockRow(orphan);
    ASSERT_TRUE(stored);
    // The block keeps the id of its missing note while the relationship stays empty, so the two
    // can be joined once the note arrives.
    EXPECT_EQ(stored.noteId(), orphanNote);
    EXPECT_FALSE(stored.note());
}

// The recorded revision ends as the higher of the known one and the cloud's, with 0 treated as no
// revision at all. For example, 7 over a known 3 gives 7, 7 over a known 9 leaves 9, and 0 with
// nothing known records nothing.
TEST_F(ConflictResolutionSupportTest, TheCloudSidesRevisionIsKnownAfterwardsNeverLowerAndNothingForRevisionZero)
{
    struct Case {
        const char *name;
        // Empty means that no known-revision row is inserted before the call.
        std::optional<std::int64_t> before;
        std::int64_t serverRevision;
        std::optional<std::int64_t> after;
    };
    const Case cases[] = {
        {"revision 0 records nothing", std::nullopt, 0, std::nullopt},
        {"revision 0 leaves a known one", 4, 0, 4},
        {"revision 7 is recorded", std::nullopt, 7, 7},
        {"revision 7 raises 3", 3, 7, 7},
        {"revision 7 does not lower 9", 9, 7, 9},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps a revision recorded by one case from becoming the
        // starting point of the next.
        const QUuid folder = idOf(++n);
        if (c.before)
            insertKnown(QStringLiteral("folder"), folder, *c.before);
        persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QStringLiteral("folder"), folder, false, c.serverRevision,
                                                            JSONValue::fromJSONText(R"({"name":"Biology"})")));
        context.save();
        // The content is applied in every case, even with revision 0 or when 7 meets a known 9;
        // the revision rule governs only what is recorded.
        EXPECT_EQ(appliers().folderRow(folder).name(), QStringLiteral("Biology"));
        EXPECT_EQ(known(QStringLiteral("folder"), folder), c.after);
    }
}

TEST_F(ConflictResolutionSupportTest, ACloudSideThisClientCannotApplyFailsAndChangesNothing)
{
    const auto deck = insertDeck(idOf(10));
    const auto note = insertNote(idOf(20), deck.id());
    insertCard(idOf(30), deck, note);
    const std::int64_t cards = countOf<PersistedFlashcard>();

    // The first two kinds and the made-up "gizmo" are all refused as live cloud sides with a
    // decoding error. The id is that of an existing card, yet the context must stay unchanged.
    for (const char *kind : {"reviewEvent", "practiceAttempt", "gizmo"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(syncErrorOf([&] {
                      persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QString::fromLatin1(kind), idOf(30), false, 7));
                  }),
                  SyncError::Kind::decoding);
        EXPECT_FALSE(context.hasChanges());
    }

    // A card whose deck is not here waits for it; nothing of it is recorded.
    const QUuid orphan = idOf(31);
    // The note exists but the deck idOf(11) does not. The call signals this with AwaitingParent, a
    // different exception from the decoding error above, so a caller can tell "not yet" from "not
    // possible".
    EXPECT_THROW(persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QStringLiteral("card"), orphan, false, 7,
                                                                     resolutionTestNoteID(note.id()), idOf(11))),
                 AwaitingParent);
    EXPECT_FALSE(known(QStringLiteral("card"), orphan));
    context.rollback(); // as the resolution does

    // A deletion of a kind this client does not know removes nothing and does not fail.
    EXPECT_NO_THROW(persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QStringLiteral("gizmo"), idOf(30), true, 0)));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(countOf<PersistedFlashcard>(), cards);

    // A known kind's deletion removes the entity.
    persistence.incoming().resolution().applyRemoteSnapshot(resolutionTestCloud(QStringLiteral("card"), idOf(30), true, 8));
    context.save();
    EXPECT_FALSE(appliers().flashcardRow(idOf(30)));
    EXPECT_EQ(known(QStringLiteral("card"), idOf(30)), 8);
}

// Withdrawing deletions below a restored item -----------------------------------------------------

TEST_F(ConflictResolutionSupportTest, RestoringAFolderWithdrawsTheChainOfPendingDeletionsBelowItAndAsksForAFreshLibrary)
{
    // The chain is folder, subFolder, deck, then card1 and card2, each a pending deletion naming
    // the one above as parent. keptDeck hangs directly below the folder as an upsert and has a
    // deleted card of its own.
    const QUuid folder = idOf(1), subFolder = idOf(2), deck = idOf(3), card1 = idOf(4), card2 = idOf(5);
    const QUuid keptDeck = idOf(6), cardOfKeptDeck = idOf(7);
    insertSyncState(true);
    pending(QStringLiteral("folder"), folder, "delete", std::nullopt);
    pending(QStringLiteral("folder"), subFolder, "delete", folder);
    pending(QStringLiteral("deck"), deck, "delete", subFolder);
    pending(QStringLiteral("card"), card1, "delete", deck);
    pending(QStringLiteral("card"), card2, "delete", deck);
    pending(QStringLiteral("deck"), keptDeck, "upsert", folder);
    pending(QStringLiteral("card"), cardOfKeptDeck, "delete", keptDeck);
    // Known revisions are stored for everything below the folder but not for the folder itself.
    // They decide whether withdrawing a deletion calls for a fresh library.
    for (const QUuid &id : {subFolder, deck, card1, card2, keptDeck, cardOfKeptDeck})
        insertKnown(id == subFolder ? QStringLiteral("folder") : id == deck || id == keptDeck ? QStringLiteral("deck")
                                                                                            : QStringLiteral("card"),
                    id, 3);
    // An issue on the deck and a conflict on card1 check that withdrawing a deletion also clears
    // the other records kept for that entity.
    persistence.scope().recordIssue(QStringLiteral("deck"), deck, QStringLiteral("c"), QStringLiteral("m"));
    storeConflict(QStringLiteral("card"), card1, std::nullopt, resolutionTestCloud(QStringLiteral("card"), card1, false));

    // True reports that a fresh library was asked for. The walk goes from each withdrawn deletion
    // to the rows naming it as parent, so it reaches the cards two levels below subFolder.
    EXPECT_TRUE(persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("folder"), folder));
    context.save();

    for (const auto &[kind, id] : std::vector<std::pair<const char *, QUuid>>{
             {"folder", subFolder}, {"deck", deck}, {"card", card1}, {"card", card2}}) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(outboxRow(QString::fromLatin1(kind), id));
        // The known revision is dropped together with the outbox row. Left in place, it would
        // still claim that this client has the item.
        EXPECT_FALSE(known(QString::fromLatin1(kind), id));
    }
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("deck"), deck));
    EXPECT_FALSE(storedConflict(QStringLiteral("card"), card1));
    // The folder's own row is the caller's; the deck it keeps is neither touched nor walked.
    EXPECT_TRUE(outboxRow(QStringLiteral("folder"), folder));
    EXPECT_EQ(outboxRow(QStringLiteral("deck"), keptDeck).op(), QStringLiteral("upsert"));
    EXPECT_TRUE(outboxRow(QStringLiteral("card"), cardOfKeptDeck));
    EXPECT_EQ(known(QStringLiteral("deck"), keptDeck), 3);
    EXPECT_EQ(known(QStringLiteral("card"), cardOfKeptDeck), 3);

    const auto state = syncState();
    // The bootstrap is marked incomplete and the old snapshot position is cleared, so the next one
    // does not resume at "page3" of an earlier snapshot. The cursor is kept.
    EXPECT_FALSE(state.bootstrapComplete());
    EXPECT_FALSE(state.snapshotId());
    EXPECT_FALSE(state.nextSnapshotPageToken());
    EXPECT_EQ(state.cursor(), QStringLiteral("c7"));
}

TEST_F(ConflictResolutionSupportTest, NothingIsWithdrawnWhereTheKindHasNoDescendantsOrNoDeletionsAreBelow)
{
    insertSyncState(true);
    const QUuid parent = idOf(1);
    // Rows naming the entity as parent, of every kind, so that only the kind table can keep them.
    pending(QStringLiteral("card"), idOf(10), "delete", parent);
    pending(QStringLiteral("calendarEvent"), idOf(11), "delete", parent);
    pending(QStringLiteral("folder"), idOf(12), "delete", parent);
    // With these revisions in place, a wrongly withdrawn row would also turn the result to true
    // and reset the sync state, not just disappear from the outbox.
    insertKnown(QStringLiteral("card"), idOf(10), 2);
    insertKnown(QStringLiteral("folder"), idOf(12), 2);
    // A deck's card that is only edited, and another's deletion spelt otherwise.
    pending(QStringLiteral("card"), idOf(13), "upsert", idOf(2));
    // The op is compared exactly: "Delete" is not "delete", so this row stays.
    pending(QStringLiteral("card"), idOf(14), "Delete", idOf(2));
    insertKnown(QStringLiteral("card"), idOf(13), 2);

    // The first four kinds share the id that the rows above name as parent, yet have nothing
    // withdrawn. The deck may have descendants, but neither of its two cards counts as a pending
    // deletion.
    const std::pair<const char *, QUuid> entities[] = {
        {"card", parent}, {"settings", parent}, {"calendarEvent", parent}, {"reviewEvent", parent}, {"deck", idOf(2)}};
    for (const auto &[kind, id] : entities) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(persistence.incoming().resolution().discardDescendantDeletions(QString::fromLatin1(kind), id));
        EXPECT_FALSE(context.hasChanges());
    }
    EXPECT_TRUE(syncState().bootstrapComplete());
    EXPECT_EQ(syncState().snapshotId(), QStringLiteral("snap"));
}

TEST_F(ConflictResolutionSupportTest, AWithdrawnDeletionWithoutAKnownRevisionDoesNotAskForAFreshLibraryOnItsOwn)
{
    insertSyncState(true);
    const QUuid deck = idOf(1);
    pending(QStringLiteral("card"), idOf(2), "delete", deck);
    // The result tells whether a fresh library was asked for, not whether anything was withdrawn:
    // the card's deletion is gone, yet the answer is false and the bootstrap stays complete.
    EXPECT_FALSE(persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("deck"), deck));
    EXPECT_FALSE(outboxRow(QStringLiteral("card"), idOf(2)));
    EXPECT_TRUE(syncState().bootstrapComplete());
    // Brings back the deletion of idOf(2), which was saved by pending() and removed only in the
    // unsaved context.
    context.rollback();

    pending(QStringLiteral("card"), idOf(3), "delete", deck);
    insertKnown(QStringLiteral("card"), idOf(3), 6);
    // One withdrawn item with a known revision is enough. idOf(2) still has none, idOf(3) has 6,
    // and both deletions are withdrawn in the same call.
    EXPECT_TRUE(persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("deck"), deck));
    EXPECT_FALSE(outboxRow(QStringLiteral("card"), idOf(2)));
    EXPECT_FALSE(outboxRow(QStringLiteral("card"), idOf(3)));
    EXPECT_FALSE(syncState().bootstrapComplete());
}

TEST_F(ConflictResolutionSupportTest, ParentLinksThatFormACycleStillEndTheWalk)
{
    const QUuid a = idOf(1), b = idOf(2);
    // Starting at a, the walk finds b, and below b it finds a again. It has to notice that a was
    // already visited, or it would never return.
    pending(QStringLiteral("folder"), a, "delete", b);
    pending(QStringLiteral("folder"), b, "delete", a);
    pending(QStringLiteral("folder"), idOf(3), "delete", idOf(3)); // its own parent
    insertKnown(QStringLiteral("folder"), b, 1);
    EXPECT_TRUE(persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("folder"), a));
    EXPECT_FALSE(outboxRow(QStringLiteral("folder"), b));
    // This row is its own child, the shortest possible cycle. No known revision is stored for it,
    // so no fresh library is due and the answer is false.
    EXPECT_FALSE(persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("folder"), idOf(3)));
}

TEST_F(ConflictResolutionSupportTest, AFreshLibraryIsAskedForOnlyOfACompleteBootstrap)
{
    // No sync state: nothing to mark, and no row made.
    persistence.incoming().resolution().requireFreshBootstrap();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(syncState());

    // A bootstrap under way keeps its place.
    insertSyncState(false);
    // The flag is already false, so the snapshot id and page token must survive; clearing them
    // would make a running download start over.
    persistence.incoming().resolution().requireFreshBootstrap();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(syncState().snapshotId(), QStringLiteral("snap"));
    EXPECT_EQ(syncState().nextSnapshotPageToken(), QStringLiteral("page3"));
}

TEST_F(ConflictResolutionSupportTest, AFailedReadWhileWithdrawingFailsTheCallInsteadOfLosingTheWithdrawnItems)
{
    // Taken for "nothing there", the deletions would be gone while the library is never downloaded
    // again, and the items the user took back would never return.
    insertSyncState(true);
    const QUuid deck = idOf(1);
    pending(QStringLiteral("card"), idOf(2), "delete", deck);
    insertKnown(QStringLiteral("card"), idOf(2), 4);
    // The three reads a withdrawal depends on, failed one at a time: the deletions to withdraw,
    // their known revisions, and the sync state to reset.
    for (const char *entity : {"PersistedContentOutboxEntry", "PersistedKnownRevision", "PersistedSyncState"}) {
        SCOPED_TRACE(entity);
        container->failNextFetch(QString::fromLatin1(entity));
        // The store's fetchFailed error has to reach the caller, unlike in conflictRows and
        // conflictRowByID, where a failed read only gives an empty answer.
        EXPECT_EQ(store::testing::codeOf([&] { (void)persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("deck"), deck); }),
                  store::ObjectStoreError::Code::fetchFailed);
        // A later read can fail after rows have already been removed in the context. The rollback
        // discards that partial work, so each round starts from the same saved deletion and
        // complete bootstrap.
        context.rollback();
        EXPECT_TRUE(outboxRow(QStringLiteral("card"), idOf(2)));
        EXPECT_TRUE(syncState().bootstrapComplete());
    }
    // With no failure armed, the same data gives a full withdrawal and a request for a fresh
    // library, so a failed attempt that was rolled back can simply be repeated.
    EXPECT_TRUE(persistence.incoming().resolution().discardDescendantDeletions(QStringLiteral("deck"), deck));
}
