/*
 * Commits bootstrap snapshot pages into a test store and reads back what they leave in the
 * journal, the known revisions, the outbox, the conflicts and the sync state. A page first
 * journals its changes, and a last page with a resume cursor also completes the bootstrap by
 * dealing with local entities the snapshot lacks. In an ordinary bootstrap the snapshot wins
 * unless there is unpushed local work. In a rewound one, where the restore epoch differs, local
 * state newer than the snapshot is withheld and staged for pushing again. The helpers write
 * through the same context that the code under test uses, so a test sets up its rows, commits
 * pages in order and then reads the rows by scoped key.
 */
#include "IncomingJournalFixture.h"

#include "Foundation/Uuid.h"
#include "Persistence/Models/RecordInit.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"

#include <limits>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using JournalRow = PersistedIncomingSyncEnvelope;
using Outbox = PersistedContentOutboxEntry;
using Progress = StoredSnapshotBootstrap::RewoundBootstrapProgress;

namespace {

// A type of its own lets the tests tell the injected failure from a genuine storage error.
struct BootstrapFault : std::runtime_error {
    BootstrapFault() : std::runtime_error("injected") {}
};

class BootstrapPagesTest : public tavrel::testing::IncomingJournalFixture {
protected:
    // The outbox works on the fixture's context and clock, so a row staged here is visible to the
    // page commit that follows.
    StoredContentOutbox outbox{context, provider, [this] { return now; }};

    // The number is written in decimal into the last group, padded to twelve digits: id(10) is
    // 00000000-0000-4000-8000-000000000010. Map nodes don't move on insertion, so the returned
    // references stay valid while later ids are added.
    static const QUuid &id(int n)
    {
        static std::map<int, QUuid> ids;
        auto at = ids.find(n);
        if (at == ids.end())
            at = ids.emplace(n, QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))))
                     .first;
        return at->second;
    }

    // Snapshot items have no feed sequence, so the one set by upsert is cleared and only the
    // revision places the item. The payload is just a title, which differs from what a test gives
    // its own local row.
    static RawSyncEnvelope item(const char *kind, const QUuid &entity, std::int64_t revision)
    {
        RawSyncEnvelope envelope = upsert(QString::fromLatin1(kind), entity,
                                          JSONValue::object({{"title", JSONValue::string(QStringLiteral("Old"))}}));
        envelope.seq.reset();
        envelope.revision = revision;
        return envelope;
    }

    // The covered kinds are card, deck and note, and the tests use "folder" as a kind outside
    // them. A missing next token marks the last page, and a resume cursor on it completes the
    // bootstrap. The offset is the ordinal of the first change: offset 1 in snapshot S1 gives the
    // first row the delivery key "snapshot:S1:1".
    static SyncBootstrapPageV2 page(const QString &snapshot, std::vector<RawSyncEnvelope> changes,
                                    std::optional<QString> nextToken, std::optional<QString> resumeCursor,
                                    std::int64_t offset = 0)
    {
        SyncBootstrapPageV2 result;
        result.snapshotID = snapshot;
        result.coveredKinds = {QStringLiteral("card"), QStringLiteral("deck"), QStringLiteral("note")};
        result.ordinalOffset = offset;
        result.changes = std::move(changes);
        result.nextPageToken = std::move(nextToken);
        result.resumeCursor = std::move(resumeCursor);
        return result;
    }

    QString key(const QString &kind, const QUuid &entity) const { return ScopedKeys::scopedEntityKey(scope(), kind, entity); }

    // The seen flag defaults to true, as if an earlier bootstrap had left it so. Entities set up
    // this way are removed at completion only if the start of the new snapshot resets the flag.
    void insertKnown(const QString &kind, const QUuid &entity, std::int64_t revision, bool seen = true)
    {
        context.insert(initKnownRevision(schema, scope(), kind, entity, revision, seen).record());
        context.save();
    }

    PersistedKnownRevision known(const QString &kind, const QUuid &entity)
    {
        return fetchFirst<PersistedKnownRevision>(
            context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey, key(kind, entity)));
    }

    // When no row matches, the result tests as false, and the tests use that to assert absence.
    Outbox outboxRow(const QString &kind, const QUuid &entity)
    {
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey, key(kind, entity)));
    }

    PersistedSyncConflict conflict(const QString &kind, const QUuid &entity)
    {
        return fetchFirst<PersistedSyncConflict>(
            context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, key(kind, entity)));
    }

    // Stages an upsert the way a local edit would and saves it, so that the entity counts as
    // having unpushed work when a page is committed.
    void stage(SyncKind kind, const QUuid &entity)
    {
        outbox.stage({.kind = kind,
                      .entityId = entity,
                      .position = QStringLiteral("0"),
                      .payload = JSONValue::object({{"title", JSONValue::string(QStringLiteral("local"))}})});
        context.save();
    }

    // Takes the plain delivery key, such as "snapshot:S1:0", and adds the scope itself, since the
    // lookup column is the scoped one.
    JournalRow journalRow(const QString &deliveryKey)
    {
        return fetchFirst<JournalRow>(
            context, where<JournalRow>(JournalRow::Property::scopedDeliveryKey, ScopedKeys::scopedDeliveryKey(scope(), deliveryKey)));
    }

    std::vector<JournalRow> journalRows() { return fetchAll<JournalRow>(context, {}); }

    // The entity follows from the order: order 7 belongs to id(907). Rows with different orders
    // therefore never share an entity, and one row's state can't influence how another is treated.
    void insertJournal(const QString &deliveryKey, const char *kind, IncomingApplyStatus status, std::int64_t order = 0)
    {
        const auto envelope = item(kind, id(900 + int(order)), 1);
        context.insert(initIncomingSyncEnvelope(schema, scope(), deliveryKey, order,
                                                QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)),
                                                QString::fromLatin1(kind), QStringLiteral("required"), rawValue(status), now)
                           .record());
        context.save();
    }

    PersistedSyncState syncState() { return scopeRow<PersistedSyncState>(context, scope()); }

    // Creates the state row if the scope has none yet, so a test can prepare it before any page
    // was committed.
    void setSyncState(const std::function<void(PersistedSyncState &)> &write)
    {
        auto state = scopeRowCreating<PersistedSyncState>(context, scope(), [&](const SchemaRef &s) {
            return initSyncState(s, scope());
        });
        write(state);
        context.save();
    }
};

TEST_F(BootstrapPagesTest, AnOrdinaryLastPageRemovesWhatTheSnapshotLacksAndKeepsUnpushedWorkAsAConflict)
{
    const auto deck = insertDeck(id(10));
    const auto note = insertNote(id(11), deck.id());
    // Only the first card is given a memory unit of its own, so its removal can be recognised by
    // the retired unit it leaves behind.
    const QUuid unit = id(12);
    insertCard(id(1), deck, note, unit); // K1: known, nothing local pending
    insertKnown(QStringLiteral("card"), id(1), 3);
    insertCard(id(2), deck, note); // K2: an unpushed edit
    insertKnown(QStringLiteral("card"), id(2), 4);
    stage(SyncKind::card, id(2));
    insertKnown(QStringLiteral("folder"), id(20), 2); // a kind the snapshot does not cover

    // This single page is both the first and the last of its snapshot: it resets the seen flags,
    // journals its items and completes the bootstrap in one commit.
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"),
                                         {item("deck", id(30), 1), item("note", id(31), 1), item("card", id(3), 1)},
                                         std::nullopt, QStringLiteral("r1")));

    EXPECT_FALSE(appliers().flashcardRow(id(1)));
    // Removing the card must also leave a record that its memory unit is retired.
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 1);
    EXPECT_FALSE(known(QStringLiteral("card"), id(1)));

    ASSERT_TRUE(appliers().flashcardRow(id(2)));
    const auto missing = conflict(QStringLiteral("card"), id(2));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing.message(), QStringLiteral("This item is absent from the authoritative snapshot."));
    EXPECT_EQ(missing.originRaw(), QStringLiteral("bootstrapMissing"));
    // The snapshot offers no revision for an item it lacks, so the conflict carries the last known
    // one, 4, and a tombstone stands in for the server's side.
    EXPECT_EQ(missing.serverRevision(), 4);
    ASSERT_TRUE(missing.serverSnapshotData());
    EXPECT_TRUE(decodeRemoteSnapshot(*missing.serverSnapshotData()).isTombstone());
    EXPECT_TRUE(missing.localMutationData());
    // The terminal code marks the outbox row as settled by a conflict, while the local mutation
    // stays available in the conflict itself.
    EXPECT_EQ(outboxRow(QStringLiteral("card"), id(2)).terminalCode(), QStringLiteral("conflict"));
    const auto kept = known(QStringLiteral("card"), id(2));
    ASSERT_TRUE(kept);
    // The kept entity counts as seen although the snapshot didn't contain it.
    EXPECT_TRUE(kept.seenInBootstrap());
    // A snapshot says nothing about kinds it doesn't cover, so their absence from it must not
    // remove anything.
    EXPECT_TRUE(known(QStringLiteral("folder"), id(20)));

    const auto state = syncState();
    EXPECT_EQ(state.cursor(), QStringLiteral("r1"));
    EXPECT_TRUE(state.bootstrapComplete());
    EXPECT_FALSE(state.nextSnapshotPageToken());
    EXPECT_EQ(state.lastRestoreEpoch(), 0);
    EXPECT_EQ(state.bootstrapCoveredKindsData(), QByteArray(R"(["card","deck","note"])"));
    EXPECT_TRUE(persistence.incoming().isBootstrapped());
    // Committing a page only journals these items. They stay pending, in ordinal order, for the
    // apply loop.
    for (int ordinal = 0; ordinal < 3; ++ordinal) {
        const auto row = journalRow(QStringLiteral("snapshot:S1:%1").arg(ordinal));
        ASSERT_TRUE(row) << ordinal;
        EXPECT_EQ(row.statusRaw(), u"pending");
        EXPECT_EQ(row.orderIndex(), ordinal);
    }
    // Only a rewound completion stages local state again, so an ordinary one must leave the flag
    // down.
    EXPECT_FALSE(persistence.incoming().takeReStagedFlag());
}

TEST_F(BootstrapPagesTest, CompletionKeepsAnEntityWhoseChangeWasRefusedOrWhichHoldsAConflict)
{
    const auto deck = insertDeck(id(10));
    const auto note = insertNote(id(11), deck.id());
    insertCard(id(1), deck, note); // refused push: a terminal code, no conflict
    insertKnown(QStringLiteral("card"), id(1), 3);
    stage(SyncKind::card, id(1));
    // A refused push keeps its outbox row under a terminal code. The row still counts as local
    // work that the server doesn't have, so it must protect the card.
    auto refused = outboxRow(QStringLiteral("card"), id(1));
    refused.setTerminalCode(QStringLiteral("validation_failed"));
    context.save();
    insertCard(id(2), deck, note); // an open conflict and nothing pending
    insertKnown(QStringLiteral("card"), id(2), 4);
    // This card has no outbox row at all, so the open conflict alone has to keep it.
    persistence.scope().recordConflict(QStringLiteral("card"), id(2), 4, QStringLiteral("earlier"),
                               SyncConflictOrigin::pushConflict, std::nullopt, std::nullopt);
    context.save();

    // An empty last page lacks both cards, which puts each of them through the completion check.
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"), {}, std::nullopt, QStringLiteral("r1")));

    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(appliers().flashcardRow(id(n)));
        // For the second card this shows that the earlier push conflict was turned into one about
        // the missing item.
        EXPECT_EQ(conflict(QStringLiteral("card"), id(n)).originRaw(), QStringLiteral("bootstrapMissing"));
        EXPECT_TRUE(known(QStringLiteral("card"), id(n)));
    }
    EXPECT_EQ(outboxRow(QStringLiteral("card"), id(1)).terminalCode(), QStringLiteral("conflict"));
}

TEST_F(BootstrapPagesTest, CompletionKeepsADeckWhoseRemovalWouldTakeACardWithAnUnpushedEdit)
{
    // The deck has no pending change of its own. What protects it is the staged card inside it,
    // which deleting the deck would take along.
    const auto deck = insertDeck(id(10));
    const auto note = insertNote(id(11), deck.id());
    insertCard(id(2), deck, note); // known to the snapshot, edited here
    insertKnown(QStringLiteral("card"), id(2), 4);
    stage(SyncKind::card, id(2));
    insertKnown(QStringLiteral("deck"), id(10), 3);
    insertDeck(id(12)); // gone from the snapshot with nothing local: removed
    insertKnown(QStringLiteral("deck"), id(12), 3);

    // The snapshot contains the card but neither deck, so the card isn't missing itself and only
    // the decks are up for removal.
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"), {item("card", id(2), 4)}, std::nullopt, QStringLiteral("r1")));

    EXPECT_TRUE(appliers().deckRow(id(10)));
    EXPECT_TRUE(appliers().flashcardRow(id(2)));
    EXPECT_EQ(conflict(QStringLiteral("deck"), id(10)).originRaw(), QStringLiteral("bootstrapMissing"));
    // The card's edit must stay free to be pushed. The conflict belongs to the deck alone.
    EXPECT_FALSE(outboxRow(QStringLiteral("card"), id(2)).terminalCode());
    EXPECT_FALSE(appliers().deckRow(id(12)));
    EXPECT_FALSE(known(QStringLiteral("deck"), id(12)));
}

TEST_F(BootstrapPagesTest, PagesLeaveTheirResumePointAndARepeatedPageAddsNoRow)
{
    insertKnown(QStringLiteral("deck"), id(30), 2);
    const auto middle = page(QStringLiteral("S1"), {item("deck", id(30), 2)}, QStringLiteral("t2"), std::nullopt);
    persistence.incoming().commitBootstrapPage(middle);
    // The resume point pairs the snapshot with the token of the next page, so an interrupted
    // bootstrap can go on where it stopped.
    EXPECT_EQ(persistence.incoming().bootstrapResumePoint(), (SyncBootstrapResumePoint{QStringLiteral("S1"), QStringLiteral("t2")}));
    EXPECT_FALSE(persistence.incoming().isBootstrapped());
    // Being listed in a page is what marks a known entity as seen, and the flag protects it from
    // removal at completion.
    EXPECT_TRUE(known(QStringLiteral("deck"), id(30)).seenInBootstrap());

    // The same snapshot and offset give the same delivery key, "snapshot:S1:0", so the row already
    // there is found and none is added.
    persistence.incoming().commitBootstrapPage(middle);
    EXPECT_EQ(journalRows().size(), 1u);

    // A last page without a resume cursor completes nothing and offers no resume point.
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"), {item("card", id(3), 1)}, std::nullopt, std::nullopt, 1));
    // With no next token there is no page left to ask for, and without a cursor the feed has no
    // place to start from.
    EXPECT_FALSE(persistence.incoming().bootstrapResumePoint());
    EXPECT_FALSE(persistence.incoming().isBootstrapped());
    EXPECT_FALSE(syncState().bootstrapComplete());
    EXPECT_TRUE(known(QStringLiteral("deck"), id(30)));
}

// An ordinary snapshot after this device's own push brings its library back at the revisions the push
// was answered with: those rows are settled at intake, as the apply loop's stale test would settle
// them, and the apply loop never takes them. A newer revision, and a row whose settling does more
// than skip it (a conflict waiting for its cloud side, an earlier stuck row, an incoming issue), stay
// for the apply loop.
TEST_F(BootstrapPagesTest, ARowAtARevisionThisDeviceHoldsIsSettledAtIntakeUnlessTheApplyLoopMustSeeIt)
{
    // Names the extra row a case puts beside the entity. Each of the three needs the apply loop to
    // do something that merely skipping the change would leave undone.
    enum class Also { nothing, conflictAwaitingCloudSide, parkedEarlierRow, incomingIssue };
    // An empty known revision means no such row is inserted. The settled flag expects a skipped
    // row with an applied time, and otherwise the row must be pending without one.
    struct Case {
        const char *what;
        std::optional<std::int64_t> known;
        std::optional<std::int64_t> revision;
        Also also = Also::nothing;
        std::int64_t schemaVersion = 1;
        bool settled = false;
    };
    // A change is settled when the held revision is at least its own: 3 against 2 settles, 1
    // against 2 doesn't. The later cases hold an equal revision and vary one thing each, so that
    // thing alone explains why the row stays pending.
    const std::vector<Case> cases{
        {"held at the same revision", 2, 2, Also::nothing, 1, true},
        {"held at a later revision", 3, 2, Also::nothing, 1, true},
        {"a newer revision", 1, 2},
        {"never held", std::nullopt, 2},
        {"no revision", 2, std::nullopt},
        {"a schema this version does not apply", 2, 2, Also::nothing, 2},
        {"a conflict waiting for its cloud side", 2, 2, Also::conflictAwaitingCloudSide},
        {"an earlier parked row of the entity", 2, 2, Also::parkedEarlierRow},
        {"an incoming issue of the entity", 2, 2, Also::incomingIssue},
    };
    // The snapshot's first page came before: its start pruned the issues no parked row explained.
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"), {}, QStringLiteral("t1"), std::nullopt));
    std::vector<RawSyncEnvelope> changes;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &each = cases[i];
        // The index ties everything together: case 3 uses id(103) and ends up in the row
        // "snapshot:S1:3".
        const QUuid &entity = id(100 + int(i));
        if (each.known)
            insertKnown(QStringLiteral("deck"), entity, *each.known);
        switch (each.also) {
        case Also::nothing:
            break;
        case Also::conflictAwaitingCloudSide:
            context.insert(initSyncConflict(schema, scope(), QStringLiteral("deck"), entity, 2, QStringLiteral("waiting"), now).record());
            break;
        case Also::parkedEarlierRow:
            // The parked row is an older feed delivery for the same entity, at revision 1. It
            // names the entity in its own column, besides the encoded envelope.
            context.insert(initIncomingSyncEnvelope(schema, scope(), QStringLiteral("delta:5"), 5,
                                                    QByteArray::fromStdString(SyncJSON::encoder().encode(item("deck", entity, 1))),
                                                    QStringLiteral("deck"), QStringLiteral("required"),
                                                    rawValue(IncomingApplyStatus::parked), now, entity)
                               .record());
            break;
        case Also::incomingIssue:
            context.insert(initSyncIssue(schema, scope(), QUuid::createUuid(), QStringLiteral("incoming.deck"), entity,
                                         QStringLiteral("incoming_apply_failed"), QStringLiteral("failed"), now)
                               .record());
            break;
        }
        context.save();
        // The helper wants a plain number, so a placeholder goes in first and the next assignment
        // restores the missing revision where the case has none.
        RawSyncEnvelope change = item("deck", entity, each.revision.value_or(0));
        change.revision = each.revision;
        change.schemaVersion = each.schemaVersion;
        changes.push_back(change);
    }

    // The first page was empty and used up no ordinals, so this one can begin at 0 within the same
    // snapshot. The seen flags were reset by that first page and not by this one.
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"), changes, QStringLiteral("t2"), std::nullopt));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const JournalRow row = journalRow(QStringLiteral("snapshot:S1:%1").arg(i));
        ASSERT_TRUE(row) << cases[i].what;
        EXPECT_EQ(row.statusRaw(), rawValue(cases[i].settled ? IncomingApplyStatus::skipped : IncomingApplyStatus::pending))
            << cases[i].what;
        EXPECT_EQ(bool(row.appliedAt()), cases[i].settled) << cases[i].what;
    }

    // A page of nothing but held rows leaves the apply loop nothing to take.
    insertKnown(QStringLiteral("card"), id(200), 1);
    insertKnown(QStringLiteral("note"), id(201), 1);
    // The pending rows from the cases have to go first, or the apply loop would find one of them
    // and the last check would prove nothing.
    for (auto &row : journalRows())
        context.remove(row.record());
    context.save();
    // Offset 20 keeps clear of the ordinals 0 to 8 used by the cases.
    persistence.incoming().commitBootstrapPage(
        page(QStringLiteral("S1"), {item("card", id(200), 1), item("note", id(201), 1)}, QStringLiteral("t3"), std::nullopt, 20));
    EXPECT_FALSE(persistence.incoming().applyNextIncoming());
}

TEST_F(BootstrapPagesTest, ANewSnapshotDropsTheUnappliedRowsOfTheOldOneAndResetsSeenFlagsOfCoveredKinds)
{
    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S1"), {item("deck", id(30), 1), item("deck", id(31), 1)},
                                         QStringLiteral("t2"), std::nullopt));
    // Marking ordinal 0 as applied by hand leaves ordinal 1 as the only open row of the old
    // snapshot, so the two show what is kept and what is dropped.
    auto applied = journalRow(QStringLiteral("snapshot:S1:0"));
    applied.setStatusRaw(rawValue(IncomingApplyStatus::applied));
    context.save();
    // These are added after S1 has started, so if a flag is found reset, only the start of S2 can
    // have done it.
    insertKnown(QStringLiteral("deck"), id(40), 1, true);
    insertKnown(QStringLiteral("folder"), id(41), 1, true);

    persistence.incoming().commitBootstrapPage(page(QStringLiteral("S2"), {item("card", id(3), 1)}, QStringLiteral("u2"), std::nullopt));

    EXPECT_TRUE(journalRow(QStringLiteral("snapshot:S1:0")));
    // An open row of a superseded snapshot must not be applied later, since the new snapshot
    // delivers its own version of the item.
    EXPECT_FALSE(journalRow(QStringLiteral("snapshot:S1:1")));
    EXPECT_TRUE(journalRow(QStringLiteral("snapshot:S2:0")));
    // A covered kind has to be seen anew in S2, while the uncovered folder keeps its flag because
    // no page of S2 could ever set it again.
    EXPECT_FALSE(known(QStringLiteral("deck"), id(40)).seenInBootstrap());
    EXPECT_TRUE(known(QStringLiteral("folder"), id(41)).seenInBootstrap());
    EXPECT_EQ(persistence.incoming().bootstrapResumePoint(), (SyncBootstrapResumePoint{QStringLiteral("S2"), QStringLiteral("u2")}));
}

TEST_F(BootstrapPagesTest, APageWhoseOrdinalsOverflowIsRefusedWholeWithNothingJournalled)
{
    // The first item would get the largest 64-bit ordinal and still fit. The second would need one
    // more, which can't be represented.
    const auto overflowing = page(QStringLiteral("S1"), {item("deck", id(30), 1), item("deck", id(31), 1)},
                                  QStringLiteral("t2"), std::nullopt, std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(persistence.incoming().commitBootstrapPage(overflowing), DeliveryKeyError);
    // The first item had a usable key, yet it isn't journalled either: a page is taken whole or
    // not at all.
    EXPECT_TRUE(journalRows().empty());
    EXPECT_FALSE(persistence.incoming().bootstrapResumePoint());
}

TEST_F(BootstrapPagesTest, AFailureBeforeTheSaveLeavesNothingOfThePage)
{
    // The hook captures this variable by reference, so the test can aim the fault at another point
    // later without building a second store.
    std::optional<S3PersistenceFaultPoint> failAt = S3PersistenceFaultPoint::beforeBootstrapCommit();
    auto collaborators = incomingCollaborators();
    collaborators.faultInjector = [&](const S3PersistenceFaultPoint &point) {
        if (failAt == point)
            throw BootstrapFault();
    };
    // The faulty instance shares the context with the fixture, so whatever it leaves behind is
    // visible through the fixture's own readers.
    StoredPersonalSync faulty{context, provider, std::move(collaborators)};
    const auto deck = insertDeck(id(10));
    const auto note = insertNote(id(11), deck.id());
    insertCard(id(1), deck, note, id(12));
    insertKnown(QStringLiteral("card"), id(1), 3);

    const auto last = page(QStringLiteral("S1"), {item("deck", id(30), 1)}, std::nullopt, QStringLiteral("r1"));
    EXPECT_THROW(faulty.incoming().commitBootstrapPage(last), BootstrapFault);
    // The context must be rolled back too. Changes left in it would be written by whichever save
    // came next, and half a page would then be stored.
    EXPECT_FALSE(context.hasChanges());
    // The page is a completing one, so the removal of this card and the retiring of its unit had
    // to be undone along with the journal rows.
    EXPECT_TRUE(appliers().flashcardRow(id(1)));
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 0);
    EXPECT_TRUE(known(QStringLiteral("card"), id(1)));
    EXPECT_TRUE(journalRows().empty());
    EXPECT_FALSE(faulty.incoming().isBootstrapped());

    // After the save the page stands although the hook throws.
    failAt = S3PersistenceFaultPoint::afterBootstrapCommit();
    // The same page can be committed again because the first attempt left nothing. The caller
    // still sees an exception, but it now comes after the data was stored.
    EXPECT_THROW(faulty.incoming().commitBootstrapPage(last), BootstrapFault);
    EXPECT_TRUE(faulty.incoming().isBootstrapped());
    EXPECT_FALSE(appliers().flashcardRow(id(1)));
}

// Rewound bootstraps.

TEST_F(BootstrapPagesTest, ARewoundBootstrapWithholdsAnOlderSnapshotItemAndStagesTheLocalStateAgain)
{
    auto deck = insertDeck(id(30));
    deck.setTitle(QStringLiteral("New"));
    context.save();
    // The device holds revision 7 and the restored server is back at 5, so the device has the
    // newer state.
    insertKnown(QStringLiteral("deck"), id(30), 7);
    // The epoch is stored as pending before any page arrives, and it stays there until a page of
    // that epoch completes the bootstrap.
    persistence.incoming().beginRewoundBootstrap(5);
    EXPECT_EQ(syncState().pendingRestoreEpoch(), 5);

    auto first = page(QStringLiteral("S1"), {item("deck", id(30), 5)}, QStringLiteral("t2"), std::nullopt);
    first.restoreEpoch = 5;
    persistence.incoming().commitBootstrapPage(first);
    const auto row = journalRow(QStringLiteral("snapshot:S1:0"));
    // Applying revision 5 would overwrite the newer title, so the row is settled at intake and the
    // entity is noted as withheld instead.
    EXPECT_EQ(row.statusRaw(), u"skipped");
    EXPECT_EQ(row.appliedAt(), now);
    const QString lower = uuidLowerText(id(30));
    const QString upper = uuidUpperText(id(30));
    // The stored form is compared byte by byte: the withheld key uses the lower-case id, the
    // entry's entityID the upper-case one, and base is the snapshot's revision, 5, not the 7 held
    // here. Reading and writing must agree on this for a bootstrap to go on after a restart.
    EXPECT_EQ(syncState().rewoundBootstrapData(),
              (QStringLiteral(R"({"restoreEpoch":5,"snapshotID":"S1","withheld":{"deck|%1":{"base":5,"entityID":"%2","kind":"deck"}}})")
                   .arg(lower, upper)
                   .toUtf8()));

    // The withheld item took ordinal 0, so this page starts at 1. It brings no items and only
    // triggers the completion.
    auto last = page(QStringLiteral("S1"), {}, std::nullopt, QStringLiteral("r1"), 1);
    last.restoreEpoch = 5;
    persistence.incoming().commitBootstrapPage(last);
    const auto state = syncState();
    // Completion moves the pending epoch to the last completed one and drops the progress, so the
    // next bootstrap at epoch 5 counts as an ordinary one.
    EXPECT_FALSE(state.pendingRestoreEpoch());
    EXPECT_FALSE(state.rewoundBootstrapData());
    EXPECT_EQ(state.lastRestoreEpoch(), 5);
    EXPECT_EQ(state.cursor(), QStringLiteral("r1"));
    EXPECT_TRUE(state.bootstrapComplete());
    EXPECT_EQ(appliers().deckRow(id(30)).title(), QStringLiteral("New"));
    const auto restaged = outboxRow(QStringLiteral("deck"), id(30));
    ASSERT_TRUE(restaged);
    EXPECT_EQ(restaged.op(), u"upsert");
    // The push must build on what the server holds after its restore, revision 5. The known
    // revision is lowered to match, since 7 no longer exists there.
    EXPECT_EQ(restaged.baseRevision(), 5);
    EXPECT_FALSE(restaged.terminalCode());
    EXPECT_EQ(known(QStringLiteral("deck"), id(30)).revision(), 5);
    EXPECT_EQ(restagedEntityKeys(state.restagedEntityKeysData()), QSet<QString>{key(QStringLiteral("deck"), id(30))});
    EXPECT_EQ(state.restagedEntityKeysData(), QByteArray("[\"") + key(QStringLiteral("deck"), id(30)).toUtf8() + "\"]");
    // Taking the flag also clears it, so a caller learns of the staging once.
    EXPECT_TRUE(persistence.incoming().takeReStagedFlag());
    EXPECT_FALSE(persistence.incoming().takeReStagedFlag());
}

TEST_F(BootstrapPagesTest, AnOlderSnapshotItemOverUnpushedWorkRebasesTheRowAndLowersTheKnownRevision)
{
    insertDeck(id(30));
    insertKnown(QStringLiteral("deck"), id(30), 7);
    stage(SyncKind::deck, id(30));
    // The row is made to look as if it had been pushed before: it builds on revision 7 and
    // remembers the mutation it was sent under.
    auto pending = outboxRow(QStringLiteral("deck"), id(30));
    pending.setBaseRevision(7);
    pending.setPushedMutationId(QUuid::createUuid());
    context.save();
    // The id is read before the commit because the row is given a new one there.
    const QUuid mutation = pending.clientMutationId();

    auto rewound = page(QStringLiteral("S1"), {item("deck", id(30), 5)}, QStringLiteral("t2"), std::nullopt);
    rewound.restoreEpoch = 3; // differs from the last completed epoch (none): rewound
    persistence.incoming().commitBootstrapPage(rewound);

    EXPECT_EQ(journalRow(QStringLiteral("snapshot:S1:0")).statusRaw(), u"skipped");
    const auto rebased = outboxRow(QStringLiteral("deck"), id(30));
    EXPECT_EQ(rebased.baseRevision(), 5);
    // The mutation id changes together with the base from 7 to 5, and the memory of the earlier
    // push is cleared, so the edit goes out as a new mutation.
    EXPECT_NE(rebased.clientMutationId(), mutation);
    EXPECT_FALSE(rebased.pushedMutationId());
    EXPECT_EQ(known(QStringLiteral("deck"), id(30)).revision(), 5);
    const auto progress = Progress::decoded(*syncState().rewoundBootstrapData());
    ASSERT_TRUE(progress);
    // Nothing needs withholding here, because the pending outbox row already carries the local
    // state to the server.
    EXPECT_TRUE(progress->withheld.empty());
}

TEST_F(BootstrapPagesTest, ARewoundCompletionStagesWhatTheSnapshotLacksAndWithholdsAnEqualRevisionOnlyWhenItDiffers)
{
    auto same = insertDeck(id(30));
    insertKnown(QStringLiteral("deck"), id(30), 4);
    auto differing = insertDeck(id(31));
    differing.setTitle(QStringLiteral("Mine"));
    context.save();
    insertKnown(QStringLiteral("deck"), id(31), 4);
    insertDeck(id(32)); // known here, absent from the restored snapshot
    insertKnown(QStringLiteral("deck"), id(32), 6);
    insertKnown(QStringLiteral("folder"), id(33), 2); // not covered: left alone

    // Builds the item the server would send if it held exactly the local row, with the same
    // parent, position and payload. A difference then exists only where the test puts one in.
    const auto local = [&](const QUuid &deck, std::int64_t revision) {
        auto envelope = item("deck", deck, revision);
        const auto row = appliers().deckRow(deck);
        envelope.parentID = row.folderId();
        envelope.position = QString::number(row.order());
        envelope.payload = ContentSyncMapper::deckPayload(toDomainWithCards(row, {}));
        return envelope;
    };
    auto identical = local(id(30), 4);
    auto older = local(id(31), 4);
    // The payload comes from the other deck, so the item has the revision held here, 4, but not
    // the title "Mine".
    older.payload = ContentSyncMapper::deckPayload(toDomainWithCards(same, {})); // another title
    older.entityID = id(31);
    persistence.incoming().beginRewoundBootstrap(2);
    auto last = page(QStringLiteral("S1"), {identical, older}, std::nullopt, QStringLiteral("r1"));
    last.restoreEpoch = 2;
    persistence.incoming().commitBootstrapPage(last);

    // At an equal revision the content decides: the identical item stays pending for the apply
    // loop, and the differing one is withheld.
    EXPECT_EQ(journalRow(QStringLiteral("snapshot:S1:0")).statusRaw(), u"pending");
    EXPECT_EQ(journalRow(QStringLiteral("snapshot:S1:1")).statusRaw(), u"skipped");
    EXPECT_FALSE(outboxRow(QStringLiteral("deck"), id(30)));
    // Unlike an item at a lower revision, whose own revision becomes the base, this one is staged
    // with base 0 while the known revision stays at 4.
    EXPECT_EQ(outboxRow(QStringLiteral("deck"), id(31)).baseRevision(), 0);
    EXPECT_EQ(known(QStringLiteral("deck"), id(31)).revision(), 4);
    // The restored server lacks this deck. It is staged from base 0 and its known revision is
    // dropped, where an ordinary completion would have removed the deck.
    EXPECT_EQ(outboxRow(QStringLiteral("deck"), id(32)).baseRevision(), 0);
    EXPECT_FALSE(known(QStringLiteral("deck"), id(32)));
    EXPECT_TRUE(known(QStringLiteral("folder"), id(33)));
    // The stored keys name just the two decks that were staged again. The identical deck and the
    // uncovered folder are not among them.
    EXPECT_EQ(restagedEntityKeys(syncState().restagedEntityKeysData()),
              (QSet<QString>{key(QStringLiteral("deck"), id(31)), key(QStringLiteral("deck"), id(32))}));
}

// The higher epoch wins: 7 stays 7 when 5 is begun, while 3 and a missing value both become 5. A
// late request for an older rewind therefore can't undo a newer one.
TEST_F(BootstrapPagesTest, BeginningARewindRaisesThePendingEpochButNeverLowersIt)
{
    struct Case {
        std::optional<std::int64_t> pending;
        std::int64_t expected;
    };
    for (const Case &c : {Case{7, 7}, Case{std::nullopt, 5}, Case{3, 5}}) {
        setSyncState([&](PersistedSyncState &state) { state.setPendingRestoreEpoch(c.pending); });
        persistence.incoming().beginRewoundBootstrap(5);
        EXPECT_EQ(syncState().pendingRestoreEpoch(), c.expected);
    }
}

TEST_F(BootstrapPagesTest, StoredProgressReadsOnlyWithEveryKey)
{
    Progress progress;
    progress.snapshotID = QStringLiteral("S1");
    progress.restoreEpoch = 4;
    // The map key is arbitrary on purpose. Decoding hands it back as it was stored and doesn't
    // rebuild it from the kind and the id.
    progress.withheld[QStringLiteral("deck|x")] = {QStringLiteral("deck"), id(30), 2};
    EXPECT_EQ(Progress::decoded(progress.encoded()), progress);

    const QString entry = QStringLiteral(R"({"kind":"deck","entityID":"%1","base":2})").arg(uuidLowerText(id(30)));
    EXPECT_EQ(Progress::decoded(QStringLiteral(R"({"snapshotID":"S1","restoreEpoch":4,"withheld":{"deck|x":%1}})")
                                    .arg(entry)
                                    .toUtf8()),
              progress); // lower-case ids read too
    // These lack the withheld map, the snapshot id and an entry's entity id, and the last isn't
    // complete JSON. Each reads as no progress at all, without an exception, so nothing half-read
    // is carried on.
    for (const char *broken : {R"({"snapshotID":"S1","restoreEpoch":4})", R"({"restoreEpoch":4,"withheld":{}})",
                               R"({"snapshotID":"S1","restoreEpoch":4,"withheld":{"k":{"kind":"deck","base":1}}})",
                               "{"})
        EXPECT_FALSE(Progress::decoded(QByteArray(broken))) << broken;
}

TEST_F(BootstrapPagesTest, ProgressWithoutWithheldCountsAsNoneAndThePageStartsAfresh)
{
    insertDeck(id(30));
    insertKnown(QStringLiteral("deck"), id(30), 7);
    // The state looks like a rewound bootstrap of S1 that was interrupted, except that its
    // progress lacks the withheld map and so can't be decoded.
    setSyncState([](PersistedSyncState &state) {
        state.setSnapshotId(QStringLiteral("S1"));
        state.setPendingRestoreEpoch(5);
        state.setRewoundBootstrapData(QByteArray(R"({"snapshotID":"S1","restoreEpoch":5})"));
    });
    auto next = page(QStringLiteral("S1"), {item("deck", id(30), 5)}, QStringLiteral("t3"), std::nullopt);
    next.restoreEpoch = 5;
    persistence.incoming().commitBootstrapPage(next);
    const auto progress = Progress::decoded(*syncState().rewoundBootstrapData());
    ASSERT_TRUE(progress);
    // The page is still handled as rewound, because epoch 5 is pending. Its item at revision 5 is
    // below the held 7 and is recorded in fresh progress.
    EXPECT_EQ(progress->withheld.size(), 1u);

    // Nothing pending and the epoch unchanged: an ordinary bootstrap keeps no progress.
    setSyncState([](PersistedSyncState &state) {
        state.setPendingRestoreEpoch(std::nullopt);
        state.setLastRestoreEpoch(5);
        state.setRewoundBootstrapData(QByteArray(R"({"snapshotID":"S1","restoreEpoch":5})"));
    });
    // The same page now carries the epoch that was last completed, which makes the bootstrap an
    // ordinary one, and the leftover progress is deleted.
    persistence.incoming().commitBootstrapPage(next);
    EXPECT_FALSE(syncState().rewoundBootstrapData());
}

// Discarding.

TEST_F(BootstrapPagesTest, DiscardingDeletesOpenSnapshotRowsSkipsOpenFeedRowsAndRetiresFeedKeys)
{
    using S = IncomingApplyStatus;
    // The rows mix snapshot and feed deliveries, open and applied, with a different order for each
    // so that they can be told apart after their keys have changed.
    insertJournal(QStringLiteral("snapshot:S1:0"), "deck", S::applied, 0);
    insertJournal(QStringLiteral("snapshot:S1:1"), "deck", S::parked, 1);
    insertJournal(QStringLiteral("snapshot:S1:2"), "deck", S::blockedUnsupported, 2);
    insertJournal(QStringLiteral("delta:7"), "card", S::parked, 7);
    insertJournal(QStringLiteral("delta:8"), "reviewEvent", S::pending, 8);
    insertJournal(QStringLiteral("delta:9"), "hologram", S::pending, 9);
    insertJournal(QStringLiteral("delta:10"), "deck", S::applied, 10);
    // The flag starts out false here, so the check further down can show that discarding sets it.
    insertKnown(QStringLiteral("deck"), id(40), 1, false);
    setSyncState([](PersistedSyncState &state) {
        state.setSnapshotId(QStringLiteral("S1"));
        state.setNextSnapshotPageToken(QStringLiteral("t2"));
        state.setCursor(QStringLiteral("c"));
        state.setBootstrapComplete(true);
        state.setPendingRestoreEpoch(4);
        // This text isn't usable progress. It only has to come back unchanged, which shows that
        // discarding leaves the rewind's own state alone.
        state.setRewoundBootstrapData(QByteArray("{}"));
    });

    persistence.incoming().discardBootstrapProgress();

    // An applied snapshot row survives under its old key, while the parked and blocked ones of the
    // same snapshot are deleted.
    EXPECT_TRUE(journalRow(QStringLiteral("snapshot:S1:0")));
    EXPECT_FALSE(journalRow(QStringLiteral("snapshot:S1:1")));
    EXPECT_FALSE(journalRow(QStringLiteral("snapshot:S1:2")));
    // The order index is the one stable handle on a feed row once its delivery key has been
    // rewritten.
    std::map<std::int64_t, JournalRow> feed;
    QSet<QString> prefixes;
    for (const auto &row : journalRows()) {
        if (row.deliveryKey().startsWith(u"snapshot:"))
            continue;
        feed.emplace(row.orderIndex(), row);
        const QString key = row.deliveryKey();
        EXPECT_TRUE(key.startsWith(u"retired:")) << key.toStdString();
        EXPECT_TRUE(key.endsWith(QStringLiteral(":delta:%1").arg(row.orderIndex()))) << key.toStdString();
        // The scoped key has to be rewritten together with the plain one, since lookups go by the
        // scoped column.
        EXPECT_EQ(row.scopedDeliveryKey(), ScopedKeys::scopedDeliveryKey(scope(), key));
        // Cuts the key after "retired:" and the 36 characters of the id. One prefix for the four
        // feed rows means that a call draws a single id and uses it for each row it retires.
        prefixes.insert(key.left(QStringLiteral("retired:").size() + 36));
    }
    ASSERT_EQ(feed.size(), 4u);
    EXPECT_EQ(prefixes.size(), 1);
    // Only the open card row is skipped. The pending rows of the kinds reviewEvent and hologram
    // stay pending and can still be taken up later, and the applied row keeps its status.
    EXPECT_EQ(feed.at(7).statusRaw(), u"skipped");
    EXPECT_EQ(feed.at(7).appliedAt(), now);
    EXPECT_EQ(feed.at(8).statusRaw(), u"pending");
    EXPECT_EQ(feed.at(9).statusRaw(), u"pending");
    EXPECT_EQ(feed.at(10).statusRaw(), u"applied");

    const auto state = syncState();
    EXPECT_FALSE(state.bootstrapComplete());
    // With the cursor, the snapshot and the page token gone, the next sync has to bootstrap from
    // the beginning, yet the pending epoch remains so that it still runs as a rewind.
    EXPECT_FALSE(state.cursor());
    EXPECT_FALSE(state.snapshotId());
    EXPECT_FALSE(state.nextSnapshotPageToken());
    EXPECT_EQ(state.pendingRestoreEpoch(), 4);
    EXPECT_EQ(state.rewoundBootstrapData(), QByteArray("{}"));
    EXPECT_TRUE(known(QStringLiteral("deck"), id(40)).seenInBootstrap());
    EXPECT_FALSE(context.hasChanges());

    // A second call finds nothing left to retire, skip or delete.
    const auto before = journalRows();
    // Keys that already begin with "retired:" must not be given a second prefix, or they would
    // grow with every call.
    persistence.incoming().discardBootstrapProgress();
    const auto after = journalRows();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].deliveryKey(), before[i].deliveryKey());
        EXPECT_EQ(after[i].statusRaw(), before[i].statusRaw());
    }

    // A later call draws another id; a fresh "delta:" key is free again.
    insertJournal(QStringLiteral("delta:7"), "card", S::pending, 7);
    // Beginning a rewind also discards the bootstrap progress. It retires the new row under an id
    // of its own, which makes two prefixes in all.
    persistence.incoming().beginRewoundBootstrap(2);
    QSet<QString> later;
    for (const auto &row : journalRows())
        if (row.deliveryKey().startsWith(u"retired:"))
            later.insert(row.deliveryKey().left(QStringLiteral("retired:").size() + 36));
    EXPECT_EQ(later.size(), 2);
    // Beginning a rewind clears the stored rewind progress, which a plain discard left in place.
    EXPECT_FALSE(syncState().rewoundBootstrapData());
}

} // namespace
