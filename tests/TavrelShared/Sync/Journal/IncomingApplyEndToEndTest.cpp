/*
 * Runs the incoming side of personal sync against a library stored in a file: envelopes are
 * encoded to JSON, inserted as pending journal rows, applied through StoredPersonalSync, and the
 * resulting library rows, conflicts and issues are read back. The fixture, the sync object and the
 * outbox share one main context, one scope provider and one clock value. A test builds an envelope
 * with one of the change helpers, queues it with journal(), steps with applyNextIncoming() or
 * drain(), and then compares journal statuses with the library. One counter numbers the rows,
 * which fixes both the order they are applied in and the key under which status() finds them
 * again.
 */
#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "Library/LibraryEntities.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Notes/StudyNoteRecords.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteStoreChanges.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"

#include <QTemporaryDir>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using JournalRow = PersistedIncomingSyncEnvelope;
using Outbox = PersistedContentOutboxEntry;

namespace {

// The apply loop over the real appliers: journal rows written as the change feed's intake writes
// them, applied one call at a time, and the library read back.
class IncomingApplyEndToEndTest : public ::testing::Test {
protected:
    // Declared first, so it is initialised before the container asks it for a path and destroyed
    // after the container and context are gone; the folder is not removed from under an open
    // store.
    QTemporaryDir folder;
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::file(folder.filePath(QStringLiteral("library.store"))), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("7a4e2c10-1b3d-4f5e-9a6b-8c7d6e5f4a3b")))};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    // collaborators() runs here while the fixture is still being built. That works because its
    // lambda captures this and reads now later, and because context, provider and now are declared
    // above; moving this member ahead of them would hand it uninitialised objects.
    StoredPersonalSync persistence{context, provider, collaborators()};
    StoredContentOutbox outbox{context, provider, [this] { return now; }};

    // The clock is the one collaborator set here; the rest keep their default values, so the
    // appliers are the real ones and what the tests read back is what they wrote.
    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.now = [this] { return now; };
        return given;
    }

    QString scope() const { return provider.selectedScopeId(); }
    QString key(const QString &kind, const QUuid &id) const { return ScopedKeys::scopedEntityKey(scope(), kind, id); }

    // Leaves seq unset because journal() assigns it on queuing. The compatibility class keeps its
    // default, and journal() copies it into the row's own column next to the encoded bytes.
    static RawSyncEnvelope change(const char *kind, const QUuid &id, std::int64_t revision, std::optional<QUuid> parent,
                                  std::optional<JSONValue> payload)
    {
        RawSyncEnvelope envelope;
        envelope.kind = QString::fromLatin1(kind);
        envelope.entityID = id;
        envelope.revision = revision;
        envelope.parentID = parent;
        envelope.position = QStringLiteral("0");
        envelope.payload = std::move(payload);
        return envelope;
    }

    // A deck names no parent, so its row can apply whatever else the journal holds. Notes and
    // cards both name a deck as parentID, which makes this the row that unblocks the others.
    static RawSyncEnvelope deckChange(const QUuid &deck, std::int64_t revision = 1)
    {
        return change("deck", deck, revision, std::nullopt,
                      ContentSyncMapper::deckPayload(Deck::full(deck, std::nullopt, QStringLiteral("Biology"), {},
                                                                QStringLiteral("book"), DeckAccent::blue, {},
                                                                std::nullopt, {})));
    }

    // The envelope's parent is the deck, so a note waits until the deck has been inserted.
    static RawSyncEnvelope noteChange(const QUuid &note, const QUuid &deck, std::int64_t revision = 1)
    {
        const auto document = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Cell")),
                                                                   CardSide::withText(QStringLiteral("Unit of life")));
        return change("note", note, revision, deck,
                      ContentSyncMapper::notePayload(note, deck, QStringLiteral("basic"), document));
    }

    // parentID is the deck, while the note is named just inside the payload. A card can therefore
    // wait twice, first for its deck and then for its note. templateOrdinal gives a test a visible
    // field by which to tell a local card from an incoming one.
    static RawSyncEnvelope cardChange(const QUuid &card, const QUuid &deck, const QUuid &note, std::int64_t revision = 1,
                                      std::int64_t templateOrdinal = 0)
    {
        const Flashcard flashcard = Flashcard::make(card, deck, note, templateOrdinal, CardDirection::forward, {}, card,
                                                    CardType::basic, CardContentDocument());
        return change("card", card, revision, deck, ContentSyncMapper::cardPayload(flashcard));
    }

    // Makes a tombstone out of a change: no payload, a deletion time, and the same identity,
    // parent and revision. The envelope is taken by value, so the caller's copy is untouched. To
    // count as news the revision has to be above the known one, as in deletion(noteChange(n, d,
    // 2)) after a note at revision 1.
    static RawSyncEnvelope deletion(RawSyncEnvelope envelope)
    {
        envelope.payload.reset();
        envelope.deletedAt = QDateTime::fromMSecsSinceEpoch(1'772'000'000'000, Qt::UTC);
        return envelope;
    }

    // The last number handed out. It is raised before use, so the first row gets 1, and a test
    // that inserts a row by hand has to raise it too or its delivery key would clash with the next
    // one.
    std::int64_t m_seq = 0;
    // The next change-feed row, pending.
    std::int64_t journal(RawSyncEnvelope envelope)
    {
        // The same number goes into the envelope and the delivery, so the returned value is enough
        // for status() to rebuild the delivery key.
        envelope.seq = ++m_seq;
        const auto delivery = Deliveries::delta(m_seq);
        context.insert(initIncomingSyncEnvelope(schema, scope(), delivery.deliveryKey, delivery.orderIndex,
                                                QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)),
                                                envelope.kind, rawValue(envelope.compatibility),
                                                QStringLiteral("pending"), now)
                           .record());
        // Saved before the loop runs, so a later hasChanges() check speaks about the loop's own
        // work and not about this insert.
        context.save();
        return m_seq;
    }

    // Reads the row by the key derived from its sequence number. The row is expected to exist, so
    // pass a number that journal() returned or that m_seq held for a row inserted by hand.
    QString status(std::int64_t seq)
    {
        return fetchFirst<JournalRow>(context, where<JournalRow>(JournalRow::Property::scopedDeliveryKey,
                                                                 ScopedKeys::scopedDeliveryKey(
                                                                     scope(), Deliveries::delta(seq).deliveryKey)))
            .statusRaw();
    }

    // The result converts to false when the library has no such row, which is how the tests check
    // for absence. note() and deck() below work the same way.
    PersistedFlashcard card(const QUuid &id)
    {
        return fetchFirst<PersistedFlashcard>(context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey,
                                                                                 ScopedKeys::scopedKey(scope(), id)));
    }
    PersistedNote note(const QUuid &id)
    {
        return fetchFirst<PersistedNote>(context, where<PersistedNote>(PersistedNote::Property::scopedKey,
                                                                       ScopedKeys::scopedKey(scope(), id)));
    }
    PersistedDeck deck(const QUuid &id)
    {
        return fetchFirst<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::scopedKey,
                                                                       ScopedKeys::scopedKey(scope(), id)));
    }

    // Applies until the journal answers false; how many rows were consumed.
    int drain()
    {
        // Counts the calls that answered true; the closing false is left out, so three settled
        // rows give 3. Parked and conflicting rows count as well, since they also answer true. The
        // limit of 100 ends the test if the journal should never run dry.
        int consumed = 0;
        while (persistence.incoming().applyNextIncoming() && consumed < 100)
            ++consumed;
        return consumed;
    }
};

// Six calls take a row and the seventh finds none: the card is tried three times, the note twice
// and the deck once. The table below pins the state after each call, so a change in release order
// shows up at the exact step.
TEST_F(IncomingApplyEndToEndTest, ACardItsNoteAndItsDeckArrivingInReverseOrderSettleInSevenCalls)
{
    const QUuid c = QUuid::createUuid(), n = QUuid::createUuid(), d = QUuid::createUuid();
    const auto cardSeq = journal(cardChange(c, d, n));
    const auto noteSeq = journal(noteChange(n, d));
    const auto deckSeq = journal(deckChange(d));

    // answer is what the call returned; the other three fields are the journal statuses read
    // straight after it.
    struct Call {
        bool answer;
        const char *card;
        const char *note;
        const char *deck;
    };
    // 1: the card waits (no deck); 2: the note waits (no deck); 3: the deck is inserted; 4: nothing
    // else is left, so both are released and the card waits again (no note); 5: the note is inserted;
    // 6: the card is released and applies; 7: nothing is left.
    const Call calls[] = {
        {true, "awaitingParent", "pending", "pending"},        {true, "awaitingParent", "awaitingParent", "pending"},
        {true, "awaitingParent", "awaitingParent", "applied"}, {true, "awaitingParent", "pending", "applied"},
        {true, "awaitingParent", "applied", "applied"},        {true, "applied", "applied", "applied"},
        {false, "applied", "applied", "applied"},
    };
    int number = 0;
    for (const Call &call : calls) {
        SCOPED_TRACE(++number);
        EXPECT_EQ(persistence.incoming().applyNextIncoming(), call.answer);
        EXPECT_EQ(status(cardSeq), call.card);
        EXPECT_EQ(status(noteSeq), call.note);
        EXPECT_EQ(status(deckSeq), call.deck);
        // A call saves what it changed before it returns, so nothing may be left over in the
        // shared context for the next call to pick up.
        EXPECT_FALSE(context.hasChanges());
    }
    const auto applied = card(c);
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied.deckId(), d);
    EXPECT_EQ(applied.noteId(), n);
    // The card arrived as content alone and still has to own a review state, at its starting
    // values with an ease factor of 2.5; learning code that follows can then rely on the state
    // being there.
    const auto state = applied.reviewState();
    ASSERT_TRUE(state);
    EXPECT_EQ(state.repetitions(), 0);
    EXPECT_EQ(state.intervalDays(), 0);
    EXPECT_DOUBLE_EQ(state.easeFactor(), 2.5);
    EXPECT_EQ(state.lapses(), 0);
    EXPECT_TRUE(note(n));
    EXPECT_TRUE(deck(d));
    EXPECT_EQ(persistence.scope().knownServerRevision(QStringLiteral("card"), c), 1);
}

// A snapshot sorted by kind hands every card before its note and deck. Released at each new parent,
// the waiting cards were tried again once per note: 2,000 cards took millions of calls.
TEST_F(IncomingApplyEndToEndTest, ChildrenBeforeTheirParentsSettleInCallsLinearInTheirNumber)
{
    // With 40 pairs the limit below is 40 * 3 + 40 * 2 + 1 = 201 calls that take a row. A release
    // at each new parent would retry the waiting cards once per note and go far past it.
    constexpr int cards = 40;
    const QUuid d = QUuid::createUuid();
    std::vector<std::pair<QUuid, QUuid>> pairs;
    for (int i = 0; i < cards; ++i)
        pairs.emplace_back(QUuid::createUuid(), QUuid::createUuid());
    for (const auto &[c, n] : pairs)
        journal(cardChange(c, d, n));
    for (const auto &[c, n] : pairs)
        journal(noteChange(n, d));
    journal(deckChange(d));

    int calls = 0;
    // The high cap turns an endless loop into a failed count instead of a hanging test.
    while (persistence.incoming().applyNextIncoming() && calls < 100'000)
        ++calls;
    // Each card is tried three times (no deck, no note, applied), each note twice, the deck once.
    EXPECT_LE(calls, 5 * cards + 1);
    for (const auto &[c, n] : pairs) {
        EXPECT_TRUE(card(c));
        EXPECT_TRUE(note(n));
    }
    EXPECT_EQ(persistence.statusStore().status().incomingPending, 0);
}

// A deck inserted by a run that ended before the release (the process quit) still lets its children
// in: the next cycle's requeue arms the release once more.
TEST_F(IncomingApplyEndToEndTest, ChildrenWaitingForAParentAnEarlierRunInsertedAreReleasedOnTheNextCycle)
{
    const QUuid d = QUuid::createUuid(), n = QUuid::createUuid();
    const auto noteSeq = journal(noteChange(n, d));
    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    ASSERT_EQ(status(noteSeq), "awaitingParent");
    // The deck arrives through another persistence over the same library, as a run that then quit.
    {
        // A second sync object over the same context plays the earlier run. The knowledge that a
        // parent was inserted lives in the object that applied the deck, so it disappears with
        // this block and the fixture's own object has not heard of it.
        StoredPersonalSync earlier{context, provider, collaborators()};
        journal(deckChange(d));
        EXPECT_TRUE(earlier.incoming().applyNextIncoming());
    }
    // The deck is in the library by now, but no release is armed in this object, so the waiting
    // note is not looked at again.
    EXPECT_FALSE(persistence.incoming().applyNextIncoming());
    EXPECT_EQ(status(noteSeq), "awaitingParent");

    (void)persistence.incoming().requeueParkedIncoming();
    // Nothing was parked, so the requeue mattered here for arming the release alone. This one call
    // both releases the note and applies it.
    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    EXPECT_EQ(status(noteSeq), "applied");
    EXPECT_TRUE(note(n));
    EXPECT_FALSE(persistence.incoming().applyNextIncoming());
}

// The card is known at revision 4, edited locally on that base, and then revision 5 comes in. The
// journal row still ends as applied, because the incoming side is now kept in the conflict and the
// journal has nothing more to do with it.
TEST_F(IncomingApplyEndToEndTest, AnIncomingRevisionOfACardWithAnUnpushedEditBecomesAConflictAndKeepsTheEdit)
{
    const QUuid x = QUuid::createUuid(), n = QUuid::createUuid(), d = QUuid::createUuid();
    journal(deckChange(d));
    journal(noteChange(n, d));
    journal(cardChange(x, d, n, 4, 0));
    EXPECT_EQ(drain(), 3);
    EXPECT_EQ(persistence.scope().knownServerRevision(QStringLiteral("card"), x), 4);

    // A local edit pending on base 4, then another device's revision 5 of the same card.
    outbox.stage({.kind = SyncKind::card,
                  .entityId = x,
                  .parentId = d,
                  .position = QStringLiteral("0"),
                  .payload = ContentSyncMapper::cardPayload(toDomain(card(x)))});
    context.save();
    ASSERT_EQ(persistence.statusStore().status().outgoingPending, 1);
    // The incoming ordinal is 3 and the local one 0, so the check that the library card still says
    // 0 proves the edit was not overwritten.
    const auto incoming = journal(cardChange(x, d, n, 5, 3));

    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    EXPECT_EQ(status(incoming), "applied");
    EXPECT_EQ(card(x).templateOrdinal(), 0);
    const auto conflict = persistence.scope().conflictRow(QStringLiteral("card"), x);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict.message(), "This item also changed on another device.");
    EXPECT_EQ(conflict.serverRevision(), 5);
    // The local side keeps base 4, the revision the edit was made on, while the conflict and the
    // known revision move to 5. Whoever resolves it needs both numbers.
    EXPECT_EQ(decodeLocalMutationSnapshot(*conflict.localMutationData()).baseRevision, 4);
    // A terminal code takes the entry out of the outgoing count, which falls from 1 to 0, so the
    // edit is not pushed while the conflict is open.
    EXPECT_EQ(persistence.scope().outboxRow(QStringLiteral("card"), x).terminalCode(), "conflict");
    EXPECT_EQ(persistence.scope().knownServerRevision(QStringLiteral("card"), x), 5);
    const auto counted = persistence.statusStore().status();
    EXPECT_EQ(counted.conflicts, 1);
    EXPECT_EQ(counted.outgoingPending, 0);
}

TEST_F(IncomingApplyEndToEndTest, ARowThatIsNotJsonIsParkedAndTheRowsAroundItApply)
{
    const QUuid d = QUuid::createUuid(), other = QUuid::createUuid();
    journal(deckChange(d));
    // journal() encodes well-formed envelopes, so this truncated row is inserted by hand. It still
    // takes its number from m_seq and so sits between the two decks in order.
    const auto delivery = Deliveries::delta(++m_seq);
    context.insert(initIncomingSyncEnvelope(schema, scope(), delivery.deliveryKey, delivery.orderIndex,
                                            QByteArray("{\"kind\": \"deck\""), QStringLiteral("deck"),
                                            QStringLiteral("required"), QStringLiteral("pending"), now)
                       .record());
    context.save();
    const auto bad = m_seq;
    journal(deckChange(other));

    // All three rows count as consumed: parking settles a row for this cycle and lets the loop go
    // on to the next.
    EXPECT_EQ(drain(), 3);
    EXPECT_EQ(status(bad), "parked");
    // No entity ID can be read from broken bytes, so the issue is filed under a fixed ID for
    // undecodable envelopes, together with the kind.
    EXPECT_TRUE(persistence.scope().issueRow(QStringLiteral("incoming.deck"), IncomingJournalIDs::undecodableEnvelopeID()));
    EXPECT_TRUE(deck(d));
    EXPECT_TRUE(deck(other));
    // Requeued once a cycle, it parks again and holds nothing back.
    EXPECT_EQ(persistence.incoming().requeueParkedIncoming(), 1);
    // One retry and it is parked again; a parked row is not picked up a second time within the
    // cycle, so the loop ends.
    EXPECT_EQ(drain(), 1);
    EXPECT_EQ(status(bad), "parked");
}

TEST_F(IncomingApplyEndToEndTest, ADeletedCardNoteWhoseCardHasAnUnpushedEditKeepsBothAndWaitsAsAConflict)
{
    const QUuid x = QUuid::createUuid(), n = QUuid::createUuid(), d = QUuid::createUuid();
    journal(deckChange(d));
    journal(noteChange(n, d));
    journal(cardChange(x, d, n));
    EXPECT_EQ(drain(), 3);
    outbox.stage({.kind = SyncKind::card,
                  .entityId = x,
                  .parentId = d,
                  .position = QStringLiteral("0"),
                  .payload = ContentSyncMapper::cardPayload(toDomain(card(x)))});
    context.save();

    // Revision 2 follows the known revision 1, so the deletion is not skipped as old news.
    // Applying it would take the note's card along, and with it the unpushed edit.
    const auto gone = journal(deletion(noteChange(n, d, 2)));
    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    EXPECT_EQ(status(gone), "applied");
    EXPECT_TRUE(note(n));
    EXPECT_TRUE(card(x));
    const auto conflict = persistence.scope().conflictRow(QStringLiteral("note"), n);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict.message(), "This item also changed on another device.");
    EXPECT_TRUE(isRemoteTombstone(conflict));
    // The card's edit is still to be sent; the decision on the note settles both.
    EXPECT_FALSE(persistence.scope().outboxRow(QStringLiteral("card"), x).terminalCode());

    // Without the pending edit the same deletion takes the note and its card.
    const QUuid y = QUuid::createUuid(), m = QUuid::createUuid();
    journal(noteChange(m, d));
    journal(cardChange(y, d, m));
    EXPECT_EQ(drain(), 2);
    // No row in the journal names the card. It goes because deleting a note removes its cards as
    // well, which is the reason the first half of the test had to hold the deletion back.
    journal(deletion(noteChange(m, d, 2)));
    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    EXPECT_FALSE(note(m));
    EXPECT_FALSE(card(y));
}

TEST_F(IncomingApplyEndToEndTest, AStudyNoteAppliedFromTheJournalIsAnnouncedOnceAfterItsSave)
{
    const QUuid id = QUuid::createUuid();
    StudyNote studyNote;
    studyNote.id = id;
    studyNote.properties = StudyNoteProperties::empty();
    studyNote.createdAt = now;
    studyNote.metadataUpdatedAt = now;
    int heard = 0;
    bool savedWhenHeard = false;
    const auto observation = StudyNoteStoreChanges::observe(context, id, [&] {
        ++heard;
        // Inside the callback the context must already be clean. An announcement before the save
        // could lead a listener to read a note that a failed save then takes back.
        savedWhenHeard = !context.hasChanges();
    });
    const auto seq = journal(change("studyNote", id, 1, std::nullopt, ContentSyncMapper::studyNotePayload(studyNote)));

    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    EXPECT_EQ(status(seq), "applied");
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(savedWhenHeard);
    // A later call that changes no study note announces nothing.
    journal(deckChange(QUuid::createUuid()));
    EXPECT_TRUE(persistence.incoming().applyNextIncoming());
    EXPECT_EQ(heard, 1);
}

TEST_F(IncomingApplyEndToEndTest, SettingsThatReadAreAppliedAndAGoalGivenAsTextAloneIsParkedWithNothingChanged)
{
    const QUuid fixed = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-0000000000FF"));
    const auto settings = [&](const char *json) {
        // Each call raises m_seq and journal() raises it again, so the two rows get revisions 101
        // and 103 and sequence numbers 2 and 4. The rising revision keeps the second row from
        // being skipped as already known, so it really reaches the settings applier.
        return change("settings", fixed, ++m_seq + 100, std::nullopt,
                      JSONValue::fromJSONText(json));
    };
    const auto good = journal(settings(R"({"dailyGoal": 25.9, "studyPlans": []})"));
    const auto textual = journal(settings(R"({"dailyGoal": "20"})"));
    EXPECT_EQ(drain(), 2);

    EXPECT_EQ(status(good), "applied");
    EXPECT_EQ(status(textual), "parked");
    const auto goal = scopeRow<PersistedDailyGoal>(context, scope());
    ASSERT_TRUE(goal);
    // The fraction of 25.9 is cut off, not rounded to 26. Since the parked row asked for 20, the
    // 25 also shows that it changed nothing.
    EXPECT_EQ(goal.target(), 25);
    const auto issue = persistence.scope().issueRow(QStringLiteral("incoming.settings"), fixed);
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue.code(), "incoming_apply_failed");
    EXPECT_EQ(persistence.statusStore().status().incomingApplyFailures, 1);
}

} // namespace
