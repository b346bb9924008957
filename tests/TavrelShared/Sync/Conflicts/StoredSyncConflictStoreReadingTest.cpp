/*
 * Records sync conflicts, sync issues and learning outbox rows in a persistence context, then
 * checks what StoredSyncConflictStore reports about them. Data goes in through the fixture's
 * recording helpers or straight into row fields, and comes back through conflictSummaries,
 * conflictDetail and issueSummaries. The tests share the fixture's `now`, which stamps what is
 * recorded and so decides list order, so it has to be set before the recording call. Several tests
 * read, change a row and read again, to prove that an earlier read does not hide the change. The
 * provider's selected scope decides which rows both the recording and the reading work on.
 */
#include "StoredConflictStoreFixture.h"

#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Protocol/SyncJSON.h"

#include <gtest/gtest.h>

#include <exception>
#include <vector>

namespace tavrel::testing {
namespace {

using persistence::PersistedSyncConflict;

// Adds payload builders and recording shortcuts for decks, notes and cards to the shared fixture.
// GoogleTest builds a new instance for each test, so the three random IDs are constant within a
// test and differ between tests.
class StoredConflictStoreReading : public StoredConflictStoreFixture {
protected:
    QUuid deckID = QUuid::createUuid();
    QUuid noteID = QUuid::createUuid();
    QUuid cardID = QUuid::createUuid();

    // Builds the smallest card payload that ties a card to its note: one noteID field holding the
    // UUID as uppercase text. This is the link the folding tests rely on when no card row exists.
    static JSONValue cardPayloadNaming(const QUuid &note)
    {
        return JSONValue::object({{QStringLiteral("noteID"), JSONValue::string(uuidUpperText(note))}});
    }

    // Records a card edited locally and deleted in the cloud at revision 5. The payload belongs to
    // the local side, so it decides whether the conflict itself names the card's note; an empty
    // object leaves the note unnamed.
    QUuid recordDeletedCard(const QUuid &card, const std::optional<JSONValue> &payload)
    {
        return recordConflict(QStringLiteral("card"), card, 5,
                              localSide(QStringLiteral("card"), card, QStringLiteral("upsert"), payload),
                              remoteDeletion(QStringLiteral("card"), card, 5));
    }

    // The local side is the same either way; the flag changes just the cloud's side at revision 5.
    // A deleted note can hide the conflicts of its deleted cards, a live one cannot.
    QUuid recordNote(bool deletedInCloud)
    {
        return recordConflict(QStringLiteral("note"), noteID, 5, localSide(QStringLiteral("note"), noteID),
                              deletedInCloud ? remoteDeletion(QStringLiteral("note"), noteID, 5)
                                             : remoteSide(QStringLiteral("note"), noteID, 5));
    }

    // Keeps the store's order, so comparing the result with a list checks order as well as
    // membership.
    QList<QUuid> listedIDs() const
    {
        QList<QUuid> ids;
        for (const SyncConflictSummary &summary : conflictStore.conflictSummaries())
            ids.append(summary.id);
        return ids;
    }

    // Writes a learning outbox row directly, which lets a test store bytes that are no valid
    // envelope. Without a terminal code the row counts as still open; with one it counts as
    // refused and shows up among the issues. It saves at once.
    void insertLearningRow(const QUuid &eventID, const QByteArray &envelopeData, const QDateTime &enqueuedAt,
                           std::optional<QString> terminalCode)
    {
        auto row = persistence::initLearningOutboxEntry(context.schema(), scope(), eventID, QUuid::createUuid(),
                                                        envelopeData, enqueuedAt);
        row.setTerminalCode(std::move(terminalCode));
        context.insert(row.record());
        context.save();
    }

    // Defined further down, after the tests that need no bulk data, and run by two tests with
    // different row counts.
    void listManyRowsEachWithItsOwnSides(int count);

    static QByteArray practiceEnvelopeData(const QUuid &eventID)
    {
        // The event ID doubles as the mutation ID, so a caller can recognise the event by one
        // value. The instant is 2026-03-01 08:00 UTC, which keeps occurredAt, the event clock, the
        // local date and the time zone consistent with one another.
        LearningEventEnvelope envelope;
        envelope.clientMutationID = eventID;
        envelope.eventID = eventID;
        envelope.kind = LearningEventKind::practiceAttempt;
        envelope.subject = LearningEventSubject::memoryUnit(QUuid::createUuid());
        envelope.occurredAt = QDateTime::fromMSecsSinceEpoch(1'772'352'000'000, Qt::UTC);
        envelope.deviceInstallationID = QUuid::createUuid();
        envelope.eventClock = {1'772'352'000'000, 0};
        envelope.activityLocalDate = QStringLiteral("2026-03-01");
        envelope.timezoneName = QStringLiteral("UTC");
        PracticeAttemptPayloadV2 payload;
        payload.sessionID = QUuid::createUuid();
        payload.mode = PracticeMode::test;
        payload.isCorrect = true;
        payload.responseTimeMilliseconds = 1500;
        envelope.payload = payload;
        return QByteArray::fromStdString(SyncJSON::encoder().encode(envelope));
    }
};

TEST_F(StoredConflictStoreReading, ListsARecordedConflictWithBothSidesAndLeavesTheContextClean)
{
    // The two sides disagree on purpose: deleted here, still alive in the cloud at revision 4.
    // Swapping the two flags in the summary would therefore fail both flag checks below.
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 4,
                                    localSide(QStringLiteral("deck"), deckID, QStringLiteral("delete")),
                                    remoteSide(QStringLiteral("deck"), deckID, 4));

    const QList<SyncConflictSummary> summaries = conflictStore.conflictSummaries();
    ASSERT_EQ(summaries.size(), 1);
    const SyncConflictSummary &summary = summaries[0];
    EXPECT_EQ(summary.id, id);
    EXPECT_EQ(summary.kind, u"deck");
    EXPECT_EQ(summary.entityID, deckID);
    EXPECT_EQ(summary.origin, SyncConflictOrigin::pushConflict);
    EXPECT_EQ(summary.resolutionState, SyncConflictResolutionState::unresolved);
    EXPECT_EQ(summary.serverRevision, 4);
    EXPECT_FALSE(summary.isRemoteTombstone);
    EXPECT_TRUE(summary.isLocalDeletion);
    EXPECT_EQ(summary.updatedAt, now);
    EXPECT_EQ(summary.message, QStringLiteral("conflict"));
    EXPECT_EQ(summary.enabledResolutions, SyncConflictRollout::enabledResolutions());

    const auto detail = conflictStore.conflictDetail(id);
    ASSERT_TRUE(detail);
    // The detail has to carry the same summary as the list, compared as a whole, so a field filled
    // in on just one of the two paths is caught.
    EXPECT_EQ(detail->summary, summary);
    ASSERT_TRUE(detail->local);
    EXPECT_TRUE(detail->local->isDeletion());
    ASSERT_TRUE(detail->remote);
    EXPECT_EQ(detail->remote->serverRevision, 4);
    // Reading must not leave edits behind in the shared context, because a later save would write
    // them.
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredConflictStoreReading, ListsOldestFirstWithTheStoresEnabledSetWhateverTheState)
{
    const QUuid second = QUuid::createUuid();
    // Recording runs against time order: the first conflict is stamped 60 seconds after the start,
    // the second 60 seconds before it (+60, then -120). A list in insertion order would come out
    // reversed.
    now = now.addSecs(60);
    const QUuid later = recordConflict(QStringLiteral("deck"), second, 1, localSide(QStringLiteral("deck"), second),
                                       std::nullopt);
    now = now.addSecs(-120);
    const QUuid earlier = recordConflict(QStringLiteral("deck"), deckID, 1, localSide(QStringLiteral("deck"), deckID),
                                         remoteSide(QStringLiteral("deck"), deckID, 1));

    const QList<SyncConflictSummary> summaries = conflictStore.conflictSummaries();
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0].id, earlier);
    EXPECT_EQ(summaries[1].id, later);
    // This conflict was recorded without a cloud side, which puts it in needsRemoteSnapshot. The
    // loop below shows that its enabled set is nevertheless the same as that of the unresolved
    // one.
    EXPECT_EQ(summaries[1].resolutionState, SyncConflictResolutionState::needsRemoteSnapshot);
    for (const SyncConflictSummary &summary : summaries)
        EXPECT_EQ(summary.enabledResolutions, SyncConflictRollout::enabledResolutions());

    // A second store over the same context and scope, given a single resolution. The same rows now
    // report that one, so the enabled set comes from the store that reads and is not kept in the
    // row.
    StoredSyncConflictStore narrow{context, provider, persistence.incoming(), {}, {}, [this] { return now; },
                                   {ConflictResolution::takeServer}};
    for (const SyncConflictSummary &summary : narrow.conflictSummaries())
        EXPECT_EQ(summary.enabledResolutions, QSet<ConflictResolution>{ConflictResolution::takeServer});
}

TEST_F(StoredConflictStoreReading, ACardDeletedWithItsDeletedNoteIsListedOnlyBehindTheNote)
{
    // Both the note and the card are deleted in the cloud and the card's payload names the note,
    // so the note's entry stands for both.
    const QUuid note = recordNote(true);
    const QUuid card = recordDeletedCard(cardID, cardPayloadNaming(noteID));
    const QUuid updated = QUuid::createUuid();
    // This card names the same deleted note, but its own cloud side is alive at revision 3.
    // Folding needs both deletions, so it stays in the list.
    const QUuid other = recordConflict(QStringLiteral("card"), updated, 3,
                                       localSide(QStringLiteral("card"), updated, QStringLiteral("upsert"),
                                                 cardPayloadNaming(noteID)),
                                       remoteSide(QStringLiteral("card"), updated, 3));

    EXPECT_EQ(listedIDs(), (QList<QUuid>{note, other}));
    // Folding affects the list alone: the hidden card's conflict can still be opened by its ID.
    const auto detail = conflictStore.conflictDetail(card);
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->summary.isRemoteTombstone);
}

TEST_F(StoredConflictStoreReading, ACardWhoseNoteIsKnownOnlyFromItsRowIsFoldedToo)
{
    // The payload recorded below is an empty object, so the stored card row is the one place that
    // links the card to its note. Without these inserts the card would be listed, as in the
    // unknown-note case of the next test.
    const auto deck = insertDeck(deckID);
    const auto note = insertNote(noteID, deckID);
    insertCard(cardID, deck, note);
    const QUuid noteConflict = recordNote(true);
    recordDeletedCard(cardID, JSONValue::object({}));

    EXPECT_EQ(listedIDs(), QList<QUuid>{noteConflict});
}

TEST_F(StoredConflictStoreReading, ACardIsListedWhenNothingCoversIt)
{
    // Each case removes one condition for folding: the note's deletion, the note's conflict, or
    // the knowledge of which note the card belongs to. The third case inserts no card row, so
    // nothing else can supply the note.
    struct Case {
        const char *name;
        std::optional<bool> noteDeletedInCloud; // none: the note has no conflict
        bool cardNamesTheNote;
    };
    for (const Case &c : {Case{"the note's cloud side is no deletion", false, true},
                          Case{"the note has no conflict", std::nullopt, true},
                          Case{"the card's note is unknown", true, false}}) {
        SCOPED_TRACE(c.name);
        // Tests whether a value is present, not whether it is true: the first case holds false and
        // must still record a note conflict, one with a live cloud side.
        if (c.noteDeletedInCloud)
            recordNote(*c.noteDeletedInCloud);
        const QUuid card = recordDeletedCard(cardID, c.cardNamesTheNote ? cardPayloadNaming(noteID)
                                                                         : JSONValue::object({}));
        EXPECT_TRUE(listedIDs().contains(card));
        // The cases share noteID and cardID, so a conflict left over from one would change the
        // next. In particular, a remaining note conflict would break the case that needs the note
        // to have none.
        persistence.scope().clearConflict(QStringLiteral("note"), noteID);
        persistence.scope().clearConflict(QStringLiteral("card"), cardID);
        context.save();
    }
}

TEST_F(StoredConflictStoreReading, UnknownStoredTextsAndUnreadableSidesReadLeniently)
{
    // Both sides start out as readable deletions. The false flags expected after the rewrite can
    // therefore come only from the bytes now being unreadable.
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 2,
                                    localSide(QStringLiteral("deck"), deckID, QStringLiteral("delete")),
                                    remoteDeletion(QStringLiteral("deck"), deckID, 2));
    rewriteConflict(QStringLiteral("deck"), deckID, [](PersistedSyncConflict &row) {
        row.setOriginRaw(QStringLiteral("somethingElse"));
        row.setResolutionStateRaw(QString());
        row.setServerSnapshotData(QByteArray("not json {"));
        row.setLocalMutationData(QByteArray("[1, 2"));
    });

    const QList<SyncConflictSummary> summaries = conflictStore.conflictSummaries();
    ASSERT_EQ(summaries.size(), 1);
    // Unknown text falls back to a default instead of dropping the row, so the conflict stays
    // visible to the user.
    EXPECT_EQ(summaries[0].origin, SyncConflictOrigin::pushConflict);
    EXPECT_EQ(summaries[0].resolutionState, SyncConflictResolutionState::unresolved);
    EXPECT_FALSE(summaries[0].isRemoteTombstone);
    EXPECT_FALSE(summaries[0].isLocalDeletion);
    // A side that cannot be decoded is reported as absent, while the detail itself is still found.
    const auto detail = conflictStore.conflictDetail(id);
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->remote);
    EXPECT_FALSE(detail->local);
}

TEST_F(StoredConflictStoreReading, ASideStoredAgainAfterAReadIsReadAsStoredNow)
{
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 2, localSide(QStringLiteral("deck"), deckID),
                                    remoteSide(QStringLiteral("deck"), deckID, 2));
    // These first reads matter: they give the store a chance to keep the decoded live side, which
    // the reads after the rewrite must not return.
    ASSERT_FALSE(conflictStore.conflictSummaries().value(0).isRemoteTombstone);
    ASSERT_TRUE(conflictStore.conflictDetail(id)->remote);

    // The journal stores the cloud's deletion in the same row.
    rewriteConflict(QStringLiteral("deck"), deckID, [this](PersistedSyncConflict &row) {
        row.setServerSnapshotData(encodeSyncSnapshot(remoteDeletion(QStringLiteral("deck"), deckID, 3)));
    });
    EXPECT_TRUE(conflictStore.conflictSummaries().value(0).isRemoteTombstone);
    EXPECT_TRUE(conflictStore.conflictDetail(id)->remote->isTombstone());

    // An empty object parses as JSON but lacks what a snapshot needs, so the side counts as
    // unreadable, and the deletion seen a moment ago must not linger in either the list or the
    // detail.
    rewriteConflict(QStringLiteral("deck"), deckID,
                    [](PersistedSyncConflict &row) { row.setServerSnapshotData(QByteArray("{}")); });
    EXPECT_FALSE(conflictStore.conflictDetail(id)->remote);
    EXPECT_FALSE(conflictStore.conflictSummaries().value(0).isRemoteTombstone);
}

// The sheet reads the store's rows as they stand in the main context, changes not yet saved among
// them, and shows the saved ones again once those are rolled back.
TEST_F(StoredConflictStoreReading, ListsDetailsAndIssuesAsTheContextHoldsThemUnsaved)
{
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 2, localSide(QStringLiteral("deck"), deckID),
                                    remoteSide(QStringLiteral("deck"), deckID, 2));
    ASSERT_EQ(listedIDs(), QList<QUuid>{id});
    ASSERT_FALSE(conflictStore.conflictDetail(id)->remote->isTombstone());

    // Edits the row in place without saving. The stored bytes still hold the live side, so a read
    // that went past the context would miss the deletion.
    persistence.scope().conflictRow(QStringLiteral("deck"), deckID)
        .setServerSnapshotData(encodeSyncSnapshot(remoteDeletion(QStringLiteral("deck"), deckID, 3)));
    // One second later, so the unsaved card conflict sorts after the deck's and the checks can
    // rely on positions 0 and 1.
    now = now.addSecs(1);
    persistence.scope().recordConflict(QStringLiteral("card"), cardID, 1, QStringLiteral("unsaved"),
                               SyncConflictOrigin::pushConflict, localSide(QStringLiteral("card"), cardID),
                               remoteSide(QStringLiteral("card"), cardID, 1));
    persistence.scope().recordIssue(QStringLiteral("deck"), deckID, QStringLiteral("validation_failed"),
                            QStringLiteral("Refused."));
    // Confirms the premise: if one of the calls above had saved everything, the rest would no
    // longer test unsaved changes.
    ASSERT_TRUE(context.hasChanges());
    // The ID has to be taken now, since the rollback removes the row; it is used afterwards to
    // show that the detail is gone too.
    const QUuid unsaved = persistence.scope().conflictRow(QStringLiteral("card"), cardID).conflictId();

    const QList<SyncConflictSummary> summaries = conflictStore.conflictSummaries();
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_TRUE(summaries[0].isRemoteTombstone);
    EXPECT_EQ(summaries[1].id, unsaved);
    EXPECT_EQ(summaries[1].message, QStringLiteral("unsaved"));
    EXPECT_TRUE(conflictStore.conflictDetail(id)->remote->isTombstone());
    EXPECT_EQ(conflictStore.conflictDetail(unsaved)->remote->serverRevision, 1);
    ASSERT_EQ(conflictStore.issueSummaries().size(), 1);
    EXPECT_EQ(conflictStore.issueSummaries()[0].code, u"validation_failed");

    // Undoes the edit of the saved row as well as the inserted conflict and issue, so reads must
    // return to the first state.
    context.rollback();
    EXPECT_EQ(listedIDs(), QList<QUuid>{id});
    EXPECT_FALSE(conflictStore.conflictSummaries().value(0).isRemoteTombstone);
    EXPECT_FALSE(conflictStore.conflictDetail(id)->remote->isTombstone());
    EXPECT_FALSE(conflictStore.conflictDetail(unsaved));
    EXPECT_TRUE(conflictStore.issueSummaries().isEmpty());
}

// The details right after a list come from the rows it read only while nothing was saved since:
// a save through another context of the store shows at once.
TEST_F(StoredConflictStoreReading, ADetailAfterTheListShowsAnotherContextsSave)
{
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 2, localSide(QStringLiteral("deck"), deckID),
                                    remoteSide(QStringLiteral("deck"), deckID, 2));
    ASSERT_EQ(conflictStore.conflictSummaries().size(), 1);
    ASSERT_FALSE(conflictStore.conflictDetail(id)->remote->isTombstone());

    // A second context on the same container, with its own sync object to reach the row. The edit
    // never passes through the context the store reads with.
    store::ModelContext other = container->newContext();
    StoredPersonalSync elsewhere{other, provider, incomingCollaborators()};
    auto row = elsewhere.scope().conflictRow(QStringLiteral("deck"), deckID);
    row.setServerSnapshotData(encodeSyncSnapshot(remoteDeletion(QStringLiteral("deck"), deckID, 3)));
    other.save();
    // No list is read between the other context's save and this detail, so the detail has to
    // notice the save by itself.
    EXPECT_TRUE(conflictStore.conflictDetail(id)->remote->isTombstone());

    // Lists again so that the row counts as just read when the other context deletes it. Without
    // this, the lookup below would not cover a row that vanished after being listed.
    ASSERT_EQ(conflictStore.conflictSummaries().size(), 1);
    other.remove(elsewhere.scope().conflictRow(QStringLiteral("deck"), deckID).record());
    other.save();
    EXPECT_FALSE(conflictStore.conflictDetail(id)) << "a row deleted since the list is not found";
}

// Enough rows that their sides are decoded together over the thread pool (and, with more, already
// while the rows are read): each listed row gets its own sides, oldest first with equal instants in
// the order recorded, a row without its local side reads completed, and a read after some rows were
// stored again shows those as stored now and keeps the others.
void StoredConflictStoreReading::listManyRowsEachWithItsOwnSides(int count)
{
    // The count must be at least 46, because rows 40, 41 and 45 are rewritten below through
    // unchecked indexing.
    StoredContentOutbox outbox{context, provider, [this] { return now; }};
    const QDateTime start = now;
    std::vector<QUuid> decks;
    QList<QUuid> ids;
    for (int item = 0; item < count; ++item) {
        // Spreads the rows over three instants: items 0, 3, 6 share the start, items 1, 4, 7 come
        // a second later, items 2, 5, 8 two seconds later. This yields many ties as well as a
        // recording order that differs from time order.
        now = start.addSecs(item % 3);
        const QUuid deck = QUuid::createUuid();
        const JSONValue payload =
            JSONValue::object({{QStringLiteral("title"), JSONValue::string(QString::number(item))}});
        decks.push_back(deck);
        // One row without its local side, completed from the pending change after the read.
        const bool completed = item == 7;
        if (completed) {
            // The pending change is saved before the conflict is recorded without a local side, so
            // there is something to complete it from. Its position "7" is checked at the end.
            outbox.stage(
                {.kind = SyncKind::deck, .entityId = deck, .position = QStringLiteral("7"), .payload = payload});
            context.save();
        }
        // Revision and title follow the item number, so sides handed to the wrong row show up as a
        // mismatch. Every seventh row, starting at item 0, is a cloud deletion.
        ids.append(recordConflict(QStringLiteral("deck"), deck, item + 1,
                                  completed ? std::nullopt
                                            : std::optional(localSide(QStringLiteral("deck"), deck,
                                                                      QStringLiteral("upsert"), payload)),
                                  item % 7 == 0 ? remoteDeletion(QStringLiteral("deck"), deck, item + 1)
                                                : remoteSide(QStringLiteral("deck"), deck, item + 1, payload)));
        // Items 5, 15, 25 and so on get an unreadable cloud side. Item 35 would otherwise be a
        // deletion (35 % 7 == 0), so it also checks that undecodable bytes are not flagged as one.
        if (item % 10 == 5)
            rewriteConflict(QStringLiteral("deck"), deck, [](PersistedSyncConflict &row) {
                row.setServerSnapshotData(QByteArray("not json {"));
            });
    }
    QList<QUuid> oldestFirst;
    // Rebuilds the expected order from the three instants: with 150 rows it is 0, 3, ..., 147,
    // then 1, 4, ..., 148, then 2, 5, ..., 149. Within an instant the recording order holds.
    for (int second = 0; second < 3; ++second)
        for (int item = second; item < count; item += 3)
            oldestFirst.append(ids[item]);

    // Compares the store with sides decoded here one at a time from the rows. A failed ASSERT
    // leaves only this lambda, so the calling function goes on with its later steps.
    const auto expectEachRowAsStored = [&] {
        ASSERT_EQ(listedIDs(), oldestFirst);
        // Collects all details straight after the list, before the row lookups below, and in
        // recording order, which is not the order they were listed in.
        std::vector<std::optional<SyncConflictDetail>> details;
        for (const QUuid &id : ids)
            details.push_back(conflictStore.conflictDetail(id));
        for (int item = 0; item < count; ++item) {
            SCOPED_TRACE(item);
            const auto row = persistence.incoming().resolution().conflictRowByID(ids[item]);
            std::optional<SyncLocalMutationSnapshot> local;
            std::optional<SyncRemoteSnapshot> remote;
            // The decoders throw on bytes they cannot read. The expected side then stays empty,
            // which is also what the store must report for it.
            try {
                local = decodeLocalMutationSnapshot(row.localMutationData().value_or(QByteArray()));
            } catch (const std::exception &) {
            }
            try {
                remote = decodeRemoteSnapshot(row.serverSnapshotData().value_or(QByteArray()));
            } catch (const std::exception &) {
            }
            const auto &detail = details[std::size_t(item)];
            ASSERT_TRUE(detail);
            EXPECT_EQ(detail->summary.entityID, decks[std::size_t(item)]);
            EXPECT_EQ(detail->local, local);
            EXPECT_EQ(detail->remote, remote);
            EXPECT_EQ(detail->summary.isRemoteTombstone, remote && remote->isTombstone());
        }
    };
    expectEachRowAsStored();

    // Three changes of different kinds after a full read: row 40 turns from alive to deleted, row
    // 41 loses its readable local side, and row 45, unreadable until now (45 % 10 == 5), becomes
    // readable at revision 91.
    rewriteConflict(QStringLiteral("deck"), decks[40], [&](PersistedSyncConflict &row) {
        row.setServerSnapshotData(encodeSyncSnapshot(remoteDeletion(QStringLiteral("deck"), decks[40], 90)));
    });
    rewriteConflict(QStringLiteral("deck"), decks[41],
                    [](PersistedSyncConflict &row) { row.setLocalMutationData(QByteArray("[1, 2")); });
    rewriteConflict(QStringLiteral("deck"), decks[45], [&](PersistedSyncConflict &row) {
        row.setServerSnapshotData(encodeSyncSnapshot(remoteSide(QStringLiteral("deck"), decks[45], 91)));
    });
    // Checks all rows again, against the same order: storing a side again must not move a row in
    // the list, and the untouched rows must keep their sides.
    expectEachRowAsStored();
    // Fixed expectations on top of the comparison, which takes its expected values from the stored
    // rows and would also pass if the rewrites had changed nothing.
    EXPECT_TRUE(conflictStore.conflictDetail(ids[40])->summary.isRemoteTombstone);
    EXPECT_FALSE(conflictStore.conflictDetail(ids[41])->local);
    EXPECT_EQ(conflictStore.conflictDetail(ids[45])->remote->serverRevision, 91);
    EXPECT_EQ(conflictStore.conflictDetail(ids[7])->local->position, u"7");
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredConflictStoreReading, ManyRowsListInOrderEachWithItsOwnSides)
{
    listManyRowsEachWithItsOwnSides(150);
}

TEST_F(StoredConflictStoreReading, ManyMoreRowsDecodedWhileReadListInOrderEachWithItsOwnSides)
{
    listManyRowsEachWithItsOwnSides(700);
}

TEST_F(StoredConflictStoreReading, ARowWithoutItsLocalSideIsCompletedInMemoryOnly)
{
    // The pending outbox row is what the completion rebuilds the local side from.
    StoredContentOutbox outbox{context, provider, [this] { return now; }};
    // The position "2" appears in the pending change and not in the recorded conflict, so finding
    // it in the detail proves where the local side came from.
    outbox.stage(
        {.kind = SyncKind::deck,
         .entityId = deckID,
         .position = QStringLiteral("2"),
         .payload = JSONValue::object({{QStringLiteral("title"), JSONValue::string(QStringLiteral("Pending"))}})});
    context.save();
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 2, std::nullopt,
                                    remoteSide(QStringLiteral("deck"), deckID, 2));

    const auto detail = conflictStore.conflictDetail(id);
    ASSERT_TRUE(detail);
    ASSERT_TRUE(detail->local);
    EXPECT_EQ(detail->local->position, u"2");
    // The completed side exists in the returned detail alone: the context has nothing to save, and
    // the row still has no local data.
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("deck"), deckID).localMutationData());
}

TEST_F(StoredConflictStoreReading, ConflictsOfAnotherScopeNeverAppear)
{
    const QUuid here = recordConflict(QStringLiteral("deck"), deckID, 1, localSide(QStringLiteral("deck"), deckID),
                                      remoteSide(QStringLiteral("deck"), deckID, 1));
    // Kept so the test can return to it. The same store object serves both scopes, so it has to
    // follow the provider's selection at the time of the call.
    const LocalDataScope first = provider.currentScope();
    provider.setSelected(LocalDataScope::account(QStringLiteral("other")));
    const QUuid deckThere = QUuid::createUuid();
    const QUuid there = recordConflict(QStringLiteral("deck"), deckThere, 1,
                                       localSide(QStringLiteral("deck"), deckThere),
                                       remoteSide(QStringLiteral("deck"), deckThere, 1));

    EXPECT_EQ(listedIDs(), QList<QUuid>{there});
    // Knowing the ID is not enough: a conflict of a scope that is not selected is not found, just
    // like an ID that does not exist.
    EXPECT_FALSE(conflictStore.conflictDetail(here));
    provider.setSelected(first);
    EXPECT_EQ(listedIDs(), QList<QUuid>{here});
    EXPECT_FALSE(conflictStore.conflictDetail(there));
    EXPECT_FALSE(conflictStore.conflictDetail(QUuid::createUuid()));
}

// A detail read in another scope after the list, then the list's scope selected again: the listed
// row is still found with both its sides.
TEST_F(StoredConflictStoreReading, AListedDetailKeepsItsSidesAfterADetailOfAnotherScope)
{
    const QUuid here = recordConflict(QStringLiteral("deck"), deckID, 1, localSide(QStringLiteral("deck"), deckID),
                                      remoteSide(QStringLiteral("deck"), deckID, 1));
    const LocalDataScope first = provider.currentScope();
    provider.setSelected(LocalDataScope::account(QStringLiteral("other")));
    const QUuid deckThere = QUuid::createUuid();
    // Revision 7 here against 1 in the first scope makes a mix-up of the two remote sides visible.
    const QUuid there = recordConflict(QStringLiteral("deck"), deckThere, 7,
                                       localSide(QStringLiteral("deck"), deckThere),
                                       remoteSide(QStringLiteral("deck"), deckThere, 7));
    provider.setSelected(first);
    // The list is read in the first scope, and no other list follows. The detail from the other
    // scope comes in between and must not disturb what was listed.
    ASSERT_EQ(listedIDs(), QList<QUuid>{here});

    provider.setSelected(LocalDataScope::account(QStringLiteral("other")));
    ASSERT_EQ(conflictStore.conflictDetail(there)->remote->serverRevision, 7);
    provider.setSelected(first);
    const auto detail = conflictStore.conflictDetail(here);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->summary.entityID, deckID);
    ASSERT_TRUE(detail->local);
    EXPECT_EQ(detail->local->entityID, deckID);
    ASSERT_TRUE(detail->remote);
    EXPECT_EQ(detail->remote->serverRevision, 1);
}

TEST_F(StoredConflictStoreReading, IssuesListStoredIssuesAndRefusedLearningEventsOldestFirst)
{
    const QDateTime ten = QDateTime::fromMSecsSinceEpoch(1'772'359'200'000, Qt::UTC);
    const QUuid refusedEarly = QUuid::createUuid();
    const QUuid refusedAtTen = QUuid::createUuid();
    const QUuid undecodable = QUuid::createUuid();
    const QUuid open = QUuid::createUuid();
    // Inserted out of time order: ten o'clock, a minute earlier, a minute later, two minutes
    // earlier. The expected order can thus only come from sorting by time.
    insertLearningRow(refusedAtTen, practiceEnvelopeData(refusedAtTen), ten, QStringLiteral("payload_too_large"));
    insertLearningRow(refusedEarly, practiceEnvelopeData(refusedEarly), ten.addSecs(-60), QStringLiteral("rejected"));
    insertLearningRow(undecodable, QByteArray("{\"nope\": true}"), ten.addSecs(60),
                      QStringLiteral("subject_not_found"));
    // The oldest row, but without a terminal code. It must not be listed, which is why five
    // entries give four issues.
    insertLearningRow(open, practiceEnvelopeData(open), ten.addSecs(-120), std::nullopt);
    // Stamps the stored issue with the same instant as the event refused at ten, creating a tie
    // between the two sources.
    now = ten;
    const QUuid itemID = QUuid::createUuid();
    persistence.scope().recordIssue(QStringLiteral("deck"), itemID, QStringLiteral("payload_unreadable"),
                            QStringLiteral("Unreadable."));
    context.save();
    const QUuid issueID = persistence.scope().issueRow(QStringLiteral("deck"), itemID).issueId();

    const QList<SyncIssueSummary> issues = conflictStore.issueSummaries();
    ASSERT_EQ(issues.size(), 4);
    // The code "rejected" has no text of its own, so the general refusal message appears.
    EXPECT_EQ(issues[0].id, refusedEarly);
    EXPECT_EQ(issues[0].message,
              u"The server rejected this learning event. The complete local history is retained.");
    // On the tie at ten o'clock the stored issue comes before the learning event, although the
    // event's row was inserted first.
    EXPECT_EQ(issues[1], (SyncIssueSummary{issueID, QStringLiteral("deck"), itemID,
                                           QStringLiteral("payload_unreadable"), QStringLiteral("Unreadable."), ten}));
    // A learning event has no separate issue ID: the event ID fills both the id and the entity
    // field. The kind is read from the envelope.
    EXPECT_EQ(issues[2], (SyncIssueSummary{refusedAtTen, QStringLiteral("practiceAttempt"), refusedAtTen,
                                           QStringLiteral("payload_too_large"),
                                           QStringLiteral("This learning event is too large to sync. The complete "
                                                          "local history is retained on this device."),
                                           ten}));
    EXPECT_EQ(issues[3].id, undecodable);
    // The envelope cannot be decoded, so a general kind takes the place of the event's own. The
    // code still appears because it is stored on the row, outside the envelope.
    EXPECT_EQ(issues[3].kind, u"learningEvent");
    EXPECT_EQ(issues[3].code, u"subject_not_found");
}

// Needs no fixture, because the message lookup is a static function of the code alone. The table
// shows that codes match exactly: one that extends another has its own text, and different letter
// case gets the general message.
TEST(StoredConflictStoreMessages, RefusedLearningEventsSayWhatTheirCodeMeans)
{
    const std::pair<const char *, const char *> table[] = {
        {"subject_not_found", "The related card was not available in the cloud. The event is retained and will be "
                              "retried after the card is accepted."},
        {"subject_not_found_after_parent_sync",
         "The related card is in the cloud, but the server still rejected this retained learning event."},
        {"device_clock_order_violation",
         "This device's clock was set ahead when the event was recorded. The event is retained and is sent again on "
         "the next sync; check the date and time settings if this stays."},
        {"payload_too_large",
         "This learning event is too large to sync. The complete local history is retained on this device."},
        {"Payload_Too_Large", "The server rejected this learning event. The complete local history is retained."},
        {"", "The server rejected this learning event. The complete local history is retained."},
    };
    for (const auto &[code, message] : table)
        EXPECT_EQ(StoredSyncConflictStore::refusedLearningEventMessage(QString::fromUtf8(code)), QString::fromUtf8(message))
            << code;
}

} // namespace
} // namespace tavrel::testing
