/*
 * Drives the storage side of a personal sync push: changes are staged in the outbox, handed out as
 * a batch of mutations, answered as a server would, and the rows, known revisions, conflicts and
 * issues left behind are then read back. The outbox, the persistence and the lookups share one
 * main context, one scope provider and one settable clock, so a staged change has to be saved
 * before a batch is asked for. Handing out a mutation is itself recorded on its row, which is why
 * the order of staging, asking and answering matters. Failures come from a hook that throws at a
 * chosen point and from the container failing its next save or fetch. The remaining tests cover
 * scope checks, sync dates, status counts and the repair of parked rows.
 */
#include "CardContent/JSONValueCoding.h"
#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "ObjectStore/LocalizedTextOrder.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "TaskWaiting.h"

#include <nlohmann/json.hpp>

#include <QTemporaryDir>
#include <QTimeZone>

#include <map>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using Outbox = PersistedContentOutboxEntry;

namespace {

// A type of its own, so that EXPECT_THROW can tell a fault thrown by the hook from the
// store::ObjectStoreError that a failed save raises.
struct InjectedFault : std::runtime_error {
    InjectedFault() : std::runtime_error("injected") {}
};

// The persistence over a store in a temporary folder, with rows staged through the real content
// outbox, driven as the push stage drives it: a batch, then the server's answers for it.
class StoredPersonalSyncTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder holding the store file outlives the
    // container and the context that use it.
    QTemporaryDir folder;
    // The same schema opens the container and builds the rows that tests insert by hand.
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::file(folder.filePath(QStringLiteral("library.store"))), schema);
    // The one context behind the outbox, the persistence and the lookups below. Its hasChanges()
    // therefore shows whether a call under test left unsaved work behind.
    store::ModelContext context = container->mainContext();
    // The id is fixed rather than random so that a test can select another scope and later return
    // to this one by writing the same text again.
    LocalDataScopeProvider provider{LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11")))};
    // The hooks read this member each time they are called, so a test moves the clock by assigning
    // to it.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    // Each point the hook is called with, including those that go on without failing.
    std::vector<S3PersistenceFaultPoint> faultPoints;
    // While this is empty the comparison in the hook is false for each point, so nothing fails.
    std::optional<S3PersistenceFaultPoint> failAt;
    // How many times `failAt` passes before it fails.
    int passesBeforeFailure = 0;
    // Comes after the context and the provider because members are initialised in order of
    // declaration and both are handed over here.
    StoredPersonalSync persistence{context, provider, collaborators()};
    StoredContentOutbox outbox{context, provider, [this] { return now; }};

    // The hooks capture the fixture and read its members only when they run, so tests can set the
    // fault and the clock after the persistence has been built.
    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) {
            faultPoints.push_back(point);
            // The counter goes down only when the point matches, because && stops before it
            // otherwise. With a count of 1 the first pass compares 1 and goes on, the second
            // compares 0 and throws; later passes throw too until failAt is reset.
            if (failAt == point && passesBeforeFailure-- <= 0)
                throw InjectedFault();
        };
        given.now = [this] { return now; };
        return given;
    }

    // Read from the provider each time, so the lookups below follow a change of the selected
    // scope.
    QString scope() const { return provider.selectedScopeId(); }

    static JSONValue titled(const QString &title) { return JSONValue::object({{"title", JSONValue::string(title)}}); }

    // Stages one change and saves it at once, so the change is stored before a batch is worked
    // out. The defaults describe a plain upsert at the top level; a delete passes its op together
    // with an empty payload. Staging the same entity again updates its row and puts the row under
    // a new mutation id.
    void stage(SyncKind kind, const QUuid &id, std::optional<QUuid> parent = std::nullopt,
               QString position = QStringLiteral("0"), std::optional<JSONValue> payload = titled(QStringLiteral("t")),
               SyncOp op = SyncOp::upsert, bool deferred = false)
    {
        outbox.stage({.kind = kind,
                      .entityId = id,
                      .op = op,
                      .parentId = parent,
                      .position = std::move(position),
                      .payload = std::move(payload),
                      .deferredForMedia = deferred});
        context.save();
    }

    // Finds the outbox row by the key made of the selected scope, the kind and the id. A handle
    // that tests false means there is no such row, which is how tests check that a row was
    // settled.
    Outbox row(const QString &kind, const QUuid &id)
    {
        return fetchFirst<Outbox>(context, where<Outbox>(Outbox::Property::scopedEntityKey,
                                                         ScopedKeys::scopedEntityKey(scope(), kind, id)));
    }
    Outbox row(SyncKind kind, const QUuid &id) { return row(rawValue(kind), id); }

    // Built on the same key as the outbox lookup but for another stored type, so the revision can
    // be checked after the outbox row has gone.
    PersistedKnownRevision known(const QString &kind, const QUuid &id)
    {
        return fetchFirst<PersistedKnownRevision>(
            context, where<PersistedKnownRevision>(PersistedKnownRevision::Property::scopedEntityKey,
                                                   ScopedKeys::scopedEntityKey(scope(), kind, id)));
    }

    // Makes an entity look as if it had reached the server before. Tests use it for a parent that
    // needs no push of its own, or to give a row a base revision to fall back on.
    void insertKnown(const QString &kind, const QUuid &id, std::int64_t revision)
    {
        context.insert(initKnownRevision(schema, scope(), kind, id, revision, true).record());
        context.save();
    }

    // Stores the flashcard itself, not an outbox row. The outbox row of a card names only its deck
    // as parent, so the link from the card to its note is found in this row.
    void insertCard(const QUuid &card, const QUuid &deck, const QUuid &note)
    {
        const Flashcard flashcard = Flashcard::make(card, deck, note, 0, CardDirection::forward, {}, std::nullopt,
                                                    CardType::basic, CardContentDocument());
        context.insert(initFlashcard(schema, flashcard, 0, scope()).record());
        context.save();
    }

    // A server answer for one mutation. Revision, code and message stay empty unless given, which
    // lets tests see what is used in place of a missing one.
    static SyncResultV2DTO answer(const QUuid &mutation, const char *status, std::optional<std::int64_t> revision = {},
                                  std::optional<QString> code = {}, std::optional<QString> message = {})
    {
        SyncResultV2DTO result;
        result.clientMutationID = mutation;
        result.status = QString::fromLatin1(status);
        result.revision = revision;
        result.code = std::move(code);
        result.message = std::move(message);
        return result;
    }

    // Keeps the order of the batch, so one comparison with a list of ids checks order, count and
    // duplicates together.
    static std::vector<QUuid> entities(const std::vector<SyncContentMutationV2> &batch)
    {
        std::vector<QUuid> ids;
        for (const auto &mutation : batch)
            ids.push_back(mutation.entityID);
        return ids;
    }

    // The mutation as JSON, which shows whether a key is left out, something the optional fields
    // of the struct cannot tell.
    static nlohmann::json wire(const SyncContentMutationV2 &mutation)
    {
        nlohmann::json json;
        to_json(json, mutation);
        return json;
    }

    // One mutation for the entity, pushed and answered.
    SyncContentMutationV2 pushOne(const QUuid &entity)
    {
        // Asking for the batch also records each mutation on its row as handed out, so this call
        // counts as the push. The entity has to be among the first ten mutations to be found.
        const auto batch = persistence.outgoing().nextContentBatch(10);
        for (const auto &mutation : batch)
            if (mutation.entityID == entity)
                return mutation;
        // ADD_FAILURE does not end the test, so an empty mutation follows and the later checks
        // still run.
        ADD_FAILURE() << "entity not in the batch";
        return {};
    }
};

// Order

TEST_F(StoredPersonalSyncTest, ADeckCardAndNoteStagedInThatOrderArePushedDeckNoteCard)
{
    // The card needs both the deck and the note, the note only the deck. Staged as deck, card,
    // note, the batch has to move the note ahead of the card.
    const QUuid deck = QUuid::createUuid(), card = QUuid::createUuid(), note = QUuid::createUuid();
    stage(SyncKind::deck, deck, std::nullopt, QStringLiteral("3"));
    insertCard(card, deck, note);
    stage(SyncKind::card, card, deck, QStringLiteral("0"));
    stage(SyncKind::note, note, deck, QString());

    const auto batch = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(entities(batch), (std::vector<QUuid>{deck, note, card}));
    // A mutation without a parent leaves the key out of its JSON instead of writing null.
    EXPECT_FALSE(wire(batch[0]).contains("parentId"));
    // Ids travel as upper-case text, so the expected value goes through the same helper.
    EXPECT_EQ(wire(batch[2])["parentId"], uuidUpperText(deck).toStdString());
    EXPECT_EQ(wire(batch[2])["position"], "0");
    // The in-flight list is keyed by mutation id, since an answer names the mutation and not the
    // entity.
    EXPECT_EQ(persistence.outgoing().inFlightContentEntities().size(), 3);
    EXPECT_EQ(persistence.outgoing().inFlightContentEntities().value(batch[2].clientMutationID).kind, "card");

    // Asked again with nothing changed: the same mutations, and nothing to save.
    EXPECT_FALSE(context.hasChanges());
    // Rows that were handed out but not answered are offered again under their recorded mutations,
    // so a push whose answer was lost can be repeated.
    EXPECT_EQ(persistence.outgoing().nextContentBatch(10), batch);
    EXPECT_FALSE(context.hasChanges());
    // A limit of zero or below gives an empty batch and not an unlimited one.
    EXPECT_TRUE(persistence.outgoing().nextContentBatch(0).empty());
    EXPECT_TRUE(persistence.outgoing().nextContentBatch(-3).empty());
}

TEST_F(StoredPersonalSyncTest, RowsComeLeastRecentlyStagedFirstAndParkedWaitingOrForeignRowsNever)
{
    // Eight decks: five get generations that contradict their staging order, and three are kept
    // out, each for a different reason.
    std::vector<QUuid> decks;
    for (int i = 0; i < 8; ++i) {
        decks.push_back(QUuid::createUuid());
        stage(SyncKind::deck, decks.back());
    }
    // Generations 7, 3 and 5, and two rows sharing 9 ordered by key.
    row(SyncKind::deck, decks[0]).setDirtyGeneration(7);
    row(SyncKind::deck, decks[1]).setDirtyGeneration(3);
    row(SyncKind::deck, decks[2]).setDirtyGeneration(5);
    row(SyncKind::deck, decks[3]).setDirtyGeneration(9);
    row(SyncKind::deck, decks[4]).setDirtyGeneration(9);
    // The three that must stay out: one parked by a terminal code, one waiting for its media, and
    // one whose scope id names another scope although its scoped key is not set here.
    row(SyncKind::deck, decks[5]).setTerminalCode(QStringLiteral("rejected"));
    row(SyncKind::deck, decks[6]).setDeferredForMedia(true);
    row(SyncKind::deck, decks[7]).setScopeId(QStringLiteral("anonymous:00000000-0000-0000-0000-000000000001"));
    context.save();
    // The tie goes by the store's localized order of the keys (digit runs compare by value).
    const bool threeFirst = store::LocalizedTextOrder().precedes(row(SyncKind::deck, decks[3]).scopedEntityKey(),
                                                                 row(SyncKind::deck, decks[4]).scopedEntityKey());
    // Lowest generation first: 3, 5 and 7 are decks 1, 2 and 0, and then come the two rows with 9
    // in the order the store gives their keys.
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(10)),
              (std::vector<QUuid>{decks[1], decks[2], decks[0], threeFirst ? decks[3] : decks[4],
                                  threeFirst ? decks[4] : decks[3]}));
}

TEST_F(StoredPersonalSyncTest, APendingFolderDeleteHoldsTheRowsOfTheSixChildKindsNamingIt)
{
    const QUuid gone = QUuid::createUuid();
    // The delete itself is free to go; what must wait is whatever would still be put under this
    // folder.
    stage(SyncKind::folder, gone, std::nullopt, QStringLiteral("0"), std::nullopt, SyncOp::remove);
    // Each of these names the folder's id as its parent, even the card and the study note block,
    // whose usual parents are of other kinds.
    const std::vector<SyncKind> heldKinds{SyncKind::folder, SyncKind::deck, SyncKind::note, SyncKind::card,
                                          SyncKind::studyNoteBlock, SyncKind::classScheduleException};
    for (const SyncKind kind : heldKinds)
        stage(kind, QUuid::createUuid(), gone);
    // A study note is never held by its folder, and a row under another folder goes.
    const QUuid studyNote = QUuid::createUuid(), elsewhere = QUuid::createUuid();
    // Staged with the same parent as the held rows, so only its kind can explain why it still
    // goes.
    stage(SyncKind::studyNote, studyNote, gone);
    stage(SyncKind::deck, elsewhere, QUuid::createUuid());

    // Nine rows are staged and three go: the delete, the study note and the deck under another
    // folder, in staging order.
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(20)), (std::vector<QUuid>{gone, studyNote, elsewhere}));

    // A card under a deck being deleted waits too, whatever its own op and though its note has no row.
    const QUuid deletedDeck = QUuid::createUuid(), card = QUuid::createUuid();
    stage(SyncKind::deck, deletedDeck, std::nullopt, QStringLiteral("0"), std::nullopt, SyncOp::remove);
    // The note id is new and has no outbox row, so the pending delete of the deck is the only
    // thing left that can hold the card.
    insertCard(card, deletedDeck, QUuid::createUuid());
    stage(SyncKind::card, card, deletedDeck, QStringLiteral("0"), std::nullopt, SyncOp::remove);
    // The batch also repeats the rows handed out above, so the check counts single ids and does
    // not compare the whole list.
    const auto ids = entities(persistence.outgoing().nextContentBatch(20));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), card), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), deletedDeck), 1);
}

TEST_F(StoredPersonalSyncTest, ACardWaitsWhileItsNoteRowCannotBePushedAndFollowsItOnceItCan)
{
    const QUuid deck = QUuid::createUuid(), card = QUuid::createUuid(), note = QUuid::createUuid();
    // The deck is already known to the server, which leaves the note as the only parent the card
    // could wait for.
    insertKnown(QStringLiteral("deck"), deck, 1);
    insertCard(card, deck, note);
    stage(SyncKind::card, card, deck);
    // The last argument defers the note for media. The card was staged first, so its place after
    // the note at the end comes from the dependency and not from staging order.
    stage(SyncKind::note, note, deck, QString(), titled(QStringLiteral("n")), SyncOp::upsert, true);
    EXPECT_TRUE(persistence.outgoing().nextContentBatch(10).empty()) << "note waits for media";

    // One reason not to push the note replaces the other: it no longer waits for media but is
    // parked, and the card has to stay held through the change.
    row(SyncKind::note, note).setDeferredForMedia(false);
    row(SyncKind::note, note).setTerminalCode(QStringLiteral("rejected"));
    context.save();
    EXPECT_TRUE(persistence.outgoing().nextContentBatch(10).empty()) << "note parked";

    row(SyncKind::note, note).setTerminalCode(std::nullopt);
    context.save();
    // With the note free, both go in one batch; the card needs no answer for the note first, only
    // a place behind it.
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(10)), (std::vector<QUuid>{note, card}));

    // A card whose note has no outbox row (already pushed) is offered on its own.
    const QUuid lone = QUuid::createUuid();
    // A note id that the outbox does not know. A missing row means there is nothing to wait for,
    // and a card held on that ground would stay held for good.
    insertCard(lone, deck, QUuid::createUuid());
    stage(SyncKind::card, lone, deck);
    // The note and the card from before are still unanswered and come along, hence the count.
    const auto ids = entities(persistence.outgoing().nextContentBatch(10));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), lone), 1);
}

TEST_F(StoredPersonalSyncTest, AStudyNoteBlockWaitsWhileItsStudyNoteRowWaitsForMedia)
{
    const QUuid studyNote = QUuid::createUuid(), block = QUuid::createUuid();
    // Deferred for media, so the study note cannot go and its block, staged without any hold of
    // its own, has to wait with it.
    stage(SyncKind::studyNote, studyNote, std::nullopt, QString(), titled(QStringLiteral("s")), SyncOp::upsert, true);
    stage(SyncKind::studyNoteBlock, block, studyNote, QStringLiteral("a0"));
    EXPECT_TRUE(persistence.outgoing().nextContentBatch(10).empty());
    // Lifting the deferral on the parent is enough; the block's own row is not touched.
    row(SyncKind::studyNote, studyNote).setDeferredForMedia(false);
    context.save();
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(10)), (std::vector<QUuid>{studyNote, block}));
}

TEST_F(StoredPersonalSyncTest, TwoFoldersNamingEachOtherAreSentOnceEach)
{
    // Starting from a, the earlier row, its parent b is pulled ahead of it. The parent of b is a
    // again, and the walk has to end there without a loop or a second copy, which gives b, a.
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
    stage(SyncKind::folder, a, b);
    stage(SyncKind::folder, b, a);
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(10)), (std::vector<QUuid>{b, a}));
}

TEST_F(StoredPersonalSyncTest, ADeckStagedAfterManyRowsIsPulledAheadOfItsCardAndTheLastCandidateWaits)
{
    const QUuid deck = QUuid::createUuid(), card = QUuid::createUuid();
    // The card is the oldest row and its deck will be the newest, with 600 folders staged between
    // them, so the deck lies outside the first 500 candidates.
    stage(SyncKind::card, card, deck);
    std::vector<StoredContentOutbox::EntityKey> keys;
    std::vector<QUuid> others;
    for (int i = 0; i < 600; ++i) {
        others.push_back(QUuid::createUuid());
        keys.emplace_back(SyncKind::folder, others.back());
    }
    // The keys are named up front and the rows staged inside the call without a save each; one
    // save afterwards stores all 600.
    outbox.withPrefetchedBatch(keys, [&] {
        for (const QUuid &id : others)
            outbox.stage(
                {.kind = SyncKind::folder, .entityId = id, .position = QStringLiteral("0"), .payload = titled("f")});
    });
    context.save();
    stage(SyncKind::deck, deck);

    // Of the 500 places the deck and the card take two, which leaves 498 for folders, so the last
    // place holds others[497]. Without the deck being pulled in, others[498] would have had that
    // place.
    const auto first = persistence.outgoing().nextContentBatch(500);
    ASSERT_EQ(first.size(), 500u);
    EXPECT_EQ(first[0].entityID, deck);
    EXPECT_EQ(first[1].entityID, card);
    EXPECT_EQ(first[499].entityID, others[497]);
    // Nothing answered: the rows of the first batch come again, then the rest.
    const auto again = persistence.outgoing().nextContentBatch(700);
    ASSERT_EQ(again.size(), 602u);
    // All 602 rows fit under 700. The first 500 keep their places, so index 500 is the first
    // folder that had to wait, others[498].
    EXPECT_EQ(again[500].entityID, others[498]);
}

TEST_F(StoredPersonalSyncTest, HeldRowsDoNotCountAgainstTheLimitAndRowsOfOneGenerationAreNeverSplit)
{
    const QUuid gone = QUuid::createUuid();
    // This delete holds the 1200 decks staged below, so the oldest rows after it are ones that may
    // not go.
    stage(SyncKind::folder, gone, std::nullopt, QStringLiteral("0"), std::nullopt, SyncOp::remove);
    std::vector<StoredContentOutbox::EntityKey> keys;
    std::vector<QUuid> children;
    // If held rows used up the limit, these alone would exceed the 650 asked for later and no
    // study note would be reached.
    for (int i = 0; i < 1200; ++i) {
        children.push_back(QUuid::createUuid());
        keys.emplace_back(SyncKind::deck, children.back());
    }
    outbox.withPrefetchedBatch(keys, [&] {
        for (const QUuid &id : children)
            outbox.stage({.kind = SyncKind::deck,
                          .entityId = id,
                          .parentId = gone,
                          .position = QStringLiteral("0"),
                          .payload = titled("d")});
    });
    context.save();
    // 700 free rows share one generation, more than a page holds.
    std::vector<QUuid> shared;
    // stage() gives each row a generation of its own, so it is overwritten afterwards to make all
    // 700 tie.
    for (int i = 0; i < 700; ++i) {
        shared.push_back(QUuid::createUuid());
        stage(SyncKind::studyNote, shared.back());
        row(SyncKind::studyNote, shared.back()).setDirtyGeneration(5000);
    }
    context.save();

    // The delete and 649 of the 700 study notes fill the limit, although 1200 held rows lie
    // between them.
    const auto batch = persistence.outgoing().nextContentBatch(650);
    ASSERT_EQ(batch.size(), 650u);
    EXPECT_EQ(batch[0].entityID, gone);
    // Reading tied rows in pages could repeat or skip some; a set as large as the batch shows that
    // no row came twice.
    QSet<QUuid> seen;
    for (const auto &mutation : batch) {
        EXPECT_NE(mutation.kind, "deck");
        seen.insert(mutation.entityID);
    }
    EXPECT_EQ(seen.size(), 650);
    // With room for everything, the delete and all 700 study notes come back, 701 in all, and the
    // 1200 decks are still held.
    EXPECT_EQ(persistence.outgoing().nextContentBatch(2000).size(), 701u);
}

// In flight

TEST_F(StoredPersonalSyncTest, AnEntityEditedWhileItsMutationIsOutIsSentAgainOnlyAfterTheAnswer)
{
    const QUuid card = QUuid::createUuid();
    stage(SyncKind::deck, card, std::nullopt, QStringLiteral("1"), titled(QStringLiteral("first")));
    // From here on the row holds a recorded copy of this mutation, apart from its current content.
    const auto m1 = pushOne(card);
    // The text is kept because the resend has to match in its encoding too, not just in its
    // fields.
    const std::string m1Bytes = wire(m1).dump();

    // The edit changes the row's content and gives it a new mutation id, while the record of what
    // was handed out stays.
    stage(SyncKind::deck, card, std::nullopt, QStringLiteral("1"), titled(QStringLiteral("second")));
    // The answer was lost: the next push resends M1 byte for byte.
    const auto resent = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(wire(resent[0]).dump(), m1Bytes);

    // The answer names the first mutation only. The row is settled for that one, but the second
    // edit has still to be sent, so the row must not be removed.
    persistence.outgoing().applyContentResults({answer(m1.clientMutationID, SyncResultText::accepted, 5)});
    const auto kept = row(SyncKind::deck, card);
    ASSERT_TRUE(kept);
    // The row now stands under the id of the second edit, builds on revision 5 and has no hand-out
    // recorded, so the next batch makes a new mutation from it.
    EXPECT_NE(kept.clientMutationId(), m1.clientMutationID);
    EXPECT_EQ(kept.baseRevision(), 5);
    EXPECT_EQ(kept.pushedMutationId(), std::nullopt);
    EXPECT_EQ(known(QStringLiteral("deck"), card).revision(), 5);
    const auto next = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].clientMutationID, kept.clientMutationId());
    // The second edit is sent on top of the revision the first one produced, not on the base the
    // row had when it was staged.
    EXPECT_EQ(wire(next[0])["baseRevision"], 5);
    EXPECT_EQ(next[0].payload, titled(QStringLiteral("second")));
}

TEST_F(StoredPersonalSyncTest, ARecordedMutationThatDoesNotReadIsDroppedAndTheRowBuiltAfresh)
{
    const QUuid deck = QUuid::createUuid();
    stage(SyncKind::deck, deck);
    (void)pushOne(deck);
    // Two ways in which a record can be useless: bytes that are not JSON, and a readable mutation
    // that carries a different id from the one on the row. The second round takes the isEmpty()
    // branch.
    for (const QByteArray &recorded : {QByteArray("not json"), QByteArray()}) {
        // Staging again gives the row content and an id that differ from the recorded mutation, so
        // the batch shows which of the two was used.
        stage(SyncKind::deck, deck, std::nullopt, QStringLiteral("0"), titled(QStringLiteral("later")));
        auto staged = row(SyncKind::deck, deck);
        if (recorded.isEmpty()) {
            // Another mutation's record under this row's pushed id.
            auto other = persistence.outgoing().nextContentBatch(1).front();
            // The id inside the record and the id set on the row are created separately, so they
            // cannot match, although the record itself decodes.
            other.clientMutationID = QUuid::createUuid();
            staged.setPushedMutationData(QByteArray::fromStdString(wire(other).dump()));
            staged.setPushedMutationId(QUuid::createUuid());
        } else {
            staged.setPushedMutationData(recorded);
        }
        context.save();
        const auto batch = persistence.outgoing().nextContentBatch(10);
        ASSERT_EQ(batch.size(), 1u);
        // The fallback takes the row's current id and payload, so the entity is still sent once
        // and with its latest content.
        EXPECT_EQ(batch[0].clientMutationID, staged.clientMutationId());
        EXPECT_EQ(batch[0].payload, titled(QStringLiteral("later")));
        // The handle fetched before the batch shows the new hand-out, which is now recorded under
        // the row's own mutation id.
        EXPECT_EQ(staged.pushedMutationId(), staged.clientMutationId());
    }
}

TEST_F(StoredPersonalSyncTest, DeletesCarryParentsOnlyWhereTheKindKeepsThemAndBaseRevisionsFallBack)
{
    const QUuid deck = QUuid::createUuid(), block = QUuid::createUuid(), note = QUuid::createUuid(),
                parent = QUuid::createUuid();
    // Both deletes are staged with a parent; whether it is sent depends on the kind.
    stage(SyncKind::deck, deck, parent, QStringLiteral("0"), std::nullopt, SyncOp::remove);
    stage(SyncKind::studyNoteBlock, block, parent, QStringLiteral("a0"), std::nullopt, SyncOp::remove);
    stage(SyncKind::note, note, parent);
    // The known revision is added after staging and the row's own base is then cleared, so the 9
    // in the mutation can only come from the lookup.
    insertKnown(QStringLiteral("note"), note, 9);
    row(SyncKind::note, note).setBaseRevision(std::nullopt);
    context.save();
    const auto batch = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(batch.size(), 3u);
    // The delete of a deck drops its parent while the delete of a study note block keeps it. The
    // batch is in staging order, so index 0 is the deck, 1 the block and 2 the note.
    EXPECT_EQ(batch[0].parentID, std::nullopt);
    EXPECT_EQ(batch[0].payload, std::nullopt);
    EXPECT_EQ(batch[1].parentID, parent);
    EXPECT_EQ(batch[2].baseRevision, 9);
}

TEST_F(StoredPersonalSyncTest, AHandedOutMutationIsWhatItsRecordReadsBack)
{
    // Encoded once: numbers of each kind, text beyond ASCII, nesting and an instant off UTC come back
    // from the recorded bytes as they were handed out.
    const std::vector<JSONValue> payloads{
        JSONValue::object({{"n", JSONValue::number(0.1)}, {"i", JSONValue::integer(-9'007'199'254'740'993)},
                           {"big", JSONValue::number(1.8446744073709552e19)}, {"whole", JSONValue::number(3.0)}}),
        JSONValue::object({{"text", JSONValue::string(QStringLiteral("Grüße \"du\" \u2603 \U0001F600"))},
                           {"list", JSONValue::array({JSONValue::boolean(true), JSONValue(), JSONValue::object({})})}}),
    };
    // The clock gets a zone of 5 hours 30 minutes and a fraction of 257 milliseconds, so a lost
    // offset or a rounded time would show when the record is read back.
    now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'257, QTimeZone(5 * 3600 + 1800));
    // The integer in the first payload is one past 2^53 in size, so a trip through a double would
    // change its last digit. The float near 1.8e19 is too large for a signed 64-bit integer and
    // has to stay a float.
    for (const JSONValue &payload : payloads) {
        const QUuid deck = QUuid::createUuid();
        stage(SyncKind::deck, deck, QUuid::createUuid(), QStringLiteral("a0"), payload);
        const auto mutation = pushOne(deck);
        // These are the bytes used if the mutation has to be sent again, so they must read back as
        // what was handed out the first time.
        const auto recorded = row(SyncKind::deck, deck).pushedMutationData();
        ASSERT_TRUE(recorded);
        const auto readBack = SyncJSON::decoder().decode<SyncContentMutationV2>(recorded->toStdString());
        EXPECT_EQ(readBack, mutation);
        // The instants are also compared in milliseconds, which does not depend on the zone in
        // which the time was read back.
        EXPECT_EQ(readBack.updatedAt.toMSecsSinceEpoch(), mutation.updatedAt.toMSecsSinceEpoch());
        EXPECT_EQ(mutation.payload, payload);
    }
}

TEST_F(StoredPersonalSyncTest, ABatchWorkedOutInStepsHandsOutOnlyRowsLeftAsTheyWereRead)
{
    // All three decks are read into the batch; two of them change before it is finished.
    const QUuid edited = QUuid::createUuid(), parked = QUuid::createUuid(), kept = QUuid::createUuid();
    for (const QUuid &deck : {edited, parked, kept})
        stage(SyncKind::deck, deck);
    auto steps = persistence.outgoing().nextContentBatchInSteps(10);
    // Between the steps: nothing unsaved is held, and the window's writes go on.
    EXPECT_FALSE(context.hasChanges());
    // The task exists but has not been waited for, so this edit lands after the rows were read and
    // before the batch is recorded.
    stage(SyncKind::deck, edited, std::nullopt, QStringLiteral("0"), titled(QStringLiteral("edited")));
    row(SyncKind::deck, parked).setTerminalCode(QStringLiteral("rejected"));
    context.save();
    const auto batch = tavrel::testing::waitForTask(std::move(steps));
    // The edited row no longer matches what was read and the parked one may no longer go. Both are
    // left out instead of being sent with old content.
    EXPECT_EQ(entities(batch), (std::vector<QUuid>{kept}));
    EXPECT_FALSE(context.hasChanges());
    // Only the mutation that was handed out is recorded; the two dropped rows stay without a
    // pushed id, as if they had not been picked.
    EXPECT_EQ(row(SyncKind::deck, kept).pushedMutationId(), batch[0].clientMutationID);
    for (const QUuid &deck : {edited, parked})
        EXPECT_EQ(row(SyncKind::deck, deck).pushedMutationId(), std::nullopt);
    // The edited row goes in the next batch as it is now; the batch in steps answers the same.
    const auto next = persistence.outgoing().nextContentBatch(10);
    // Staging again moved the edited deck behind the kept one, which is repeated under its
    // recorded mutation.
    EXPECT_EQ(entities(next), (std::vector<QUuid>{kept, edited}));
    EXPECT_EQ(next[0], batch[0]);
    EXPECT_EQ(next[1].payload, titled(QStringLiteral("edited")));
    // With nothing changed in between, the stepwise call and the direct call give equal batches.
    EXPECT_EQ(tavrel::testing::waitForTask(persistence.outgoing().nextContentBatchInSteps(10)), next);

    // Another scope selected meanwhile: nothing of the batch is handed out or written.
    auto moved = persistence.outgoing().nextContentBatchInSteps(10);
    // The scope changes while the task is pending. Rows read under the old scope must not be sent
    // under the new one, so the whole batch is dropped.
    provider.setSelected(LocalDataScope::anonymous(QUuid::createUuid()));
    EXPECT_TRUE(tavrel::testing::waitForTask(std::move(moved)).empty());
    EXPECT_FALSE(context.hasChanges());
}

// Bad input

TEST_F(StoredPersonalSyncTest, AnUpsertWhosePayloadDoesNotReadIsParkedNeverSentEmpty)
{
    const QUuid broken = QUuid::createUuid(), missing = QUuid::createUuid(), fine = QUuid::createUuid(),
                deleted = QUuid::createUuid();
    stage(SyncKind::deck, broken);
    stage(SyncKind::deck, missing);
    stage(SyncKind::deck, fine);
    stage(SyncKind::deck, deleted, std::nullopt, QStringLiteral("0"), std::nullopt, SyncOp::remove);
    // Cut-off JSON in one row and no payload at all in the other. Both are set directly on the
    // row, since stage() would encode a readable value.
    row(SyncKind::deck, broken).setPayloadData(QByteArray("{\"title\":"));
    row(SyncKind::deck, missing).setPayloadData(std::nullopt);
    context.save();

    // The delete goes without a payload because it needs none; the two upserts are held back,
    // since an empty one would be sent as the content of the entity.
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(10)), (std::vector<QUuid>{fine, deleted}));
    // Asking for the batch has also parked the two rows, and that change is already saved.
    EXPECT_FALSE(context.hasChanges());
    for (const QUuid &id : {broken, missing}) {
        EXPECT_EQ(row(SyncKind::deck, id).terminalCode(), "payload_unreadable");
        const auto issue = persistence.scope().issueRow(QStringLiteral("deck"), id);
        // The issue is what explains the parked row to the user, so it carries a readable message
        // next to the code.
        ASSERT_TRUE(issue);
        EXPECT_EQ(issue.code(), "payload_unreadable");
        EXPECT_EQ(issue.message(), "This change couldn't be read on this device, so it hasn't been sent.");
    }
    // Staged again with readable content, the entity is sent.
    stage(SyncKind::deck, broken);
    // Staging again clears the terminal code and gives the row the newest place. The deck without
    // a payload is not staged again and stays parked.
    EXPECT_EQ(entities(persistence.outgoing().nextContentBatch(10)), (std::vector<QUuid>{fine, deleted, broken}));
}

// Results

TEST_F(StoredPersonalSyncTest, AcceptedAndDuplicateAnswersRemoveTheRowAndRaiseTheKnownRevision)
{
    // The known revision the test expects depends on whether the answer carries one, so that is
    // part of the case.
    struct Case {
        const char *status;
        std::optional<std::int64_t> revision;
    };
    // The third case is an acceptance without a revision: the row still goes, but no known
    // revision is written, as there is no number to store.
    for (const Case &c : {Case{SyncResultText::accepted, 12}, Case{SyncResultText::duplicate, 12},
                          Case{SyncResultText::accepted, std::nullopt}}) {
        const QUuid deck = QUuid::createUuid();
        stage(SyncKind::deck, deck);
        // An older conflict is planted so that the acceptance has something to clear.
        context.insert(initSyncConflict(schema, scope(), QStringLiteral("deck"), deck, 2, QStringLiteral("m"), now).record());
        context.save();
        const auto mutation = pushOne(deck);
        persistence.outgoing().applyContentResults({answer(mutation.clientMutationID, c.status, c.revision)});
        EXPECT_FALSE(row(SyncKind::deck, deck)) << c.status;
        EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("deck"), deck));
        const auto revision = known(QStringLiteral("deck"), deck);
        EXPECT_EQ(bool(revision), c.revision.has_value());
        if (revision) {
            EXPECT_EQ(revision.revision(), 12);
            // This is the first push of the entity, with no earlier revision to build on, so the
            // floor is 0.
            EXPECT_EQ(revision.ownLineageFloor(), 0);
        }
        EXPECT_FALSE(persistence.outgoing().inFlightContentEntities().contains(mutation.clientMutationID));
    }
}

TEST_F(StoredPersonalSyncTest, AnAnswerOfHundredsOfMixedResultsIsAppliedAsOneOrNotAtAll)
{
    // More rows than one read-ahead chunk takes, among them each kind of answer.
    std::vector<QUuid> decks;
    // Staged through the outbox without the helper, which would save 620 times; one save follows
    // the loop.
    for (int i = 0; i < 620; ++i) {
        decks.push_back(QUuid::createUuid());
        outbox.stage({.kind = SyncKind::deck, .entityId = decks.back(), .position = QString::number(i),
                      .payload = titled(QString::number(i))});
    }
    context.save();
    // The special rows are spread from index 3 to index 610, so they do not all fall among the
    // first few hundred results.
    const QUuid chained = decks[3], twice = decks[7], conflicted = decks[550], rejected = decks[560],
                wasConflicted = decks[610];
    // Known revision and base agree at 4, so the coming acceptance continues a chain; the floor
    // checked at the end depends on it.
    insertKnown(QStringLiteral("deck"), chained, 4);
    row(SyncKind::deck, chained).setBaseRevision(4);
    context.insert(initSyncConflict(schema, scope(), QStringLiteral("deck"), wasConflicted, 2, QStringLiteral("m"), now).record());
    context.save();
    const auto batch = persistence.outgoing().nextContentBatch(1000);
    ASSERT_EQ(batch.size(), decks.size());
    // Staged again while out: the answer names both of its mutations.
    stage(SyncKind::deck, twice, std::nullopt, QStringLiteral("7"), titled(QStringLiteral("again")));
    // The id of the second edit, which is answered below although that mutation was not handed
    // out.
    const QUuid twiceAgain = row(SyncKind::deck, twice).clientMutationId();

    std::vector<SyncResultV2DTO> results;
    std::int64_t revision = 100;
    // Only accepted mutations from the batch raise the counter, so decks[0] gets 101 and decks[3]
    // gets 104.
    for (const auto &mutation : batch) {
        if (mutation.entityID == conflicted) {
            auto result = answer(mutation.clientMutationID, SyncResultText::conflict, 9, QStringLiteral("conflict"));
            results.push_back(result);
        } else if (mutation.entityID == rejected) {
            results.push_back(answer(mutation.clientMutationID, SyncResultText::rejected, std::nullopt,
                                     QStringLiteral("schema_validation_failed"), QStringLiteral("bad")));
        } else {
            results.push_back(answer(mutation.clientMutationID, SyncResultText::accepted, ++revision));
        }
        // The second answer for this entity follows directly after the first and carries a much
        // higher revision.
        if (mutation.entityID == twice)
            results.push_back(answer(twiceAgain, SyncResultText::accepted, 90'000));
    }
    // Compared after the failed call, to show that no known revision written for these results was
    // kept.
    const std::int64_t knownBefore = context.count(PersistedKnownRevision::entityName.toString());

    // The fault comes just before the commit, when the results have been worked through, so
    // undoing them has to cover rows, revisions and conflicts alike.
    failAt = S3PersistenceFaultPoint::beforeContentReconcileCommit();
    EXPECT_THROW(persistence.outgoing().applyContentResults(results), InjectedFault);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.count(Outbox::entityName.toString()), std::int64_t(decks.size()));
    EXPECT_EQ(context.count(PersistedKnownRevision::entityName.toString()), knownBefore);
    EXPECT_TRUE(persistence.scope().conflictRow(QStringLiteral("deck"), wasConflicted));
    // The new conflict is undone and the old one is still there, so removals and insertions were
    // both rolled back.
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("deck"), conflicted));
    // Nothing lost, nothing new: the same mutations go again (the one staged again now last).
    const auto byID = [](const std::vector<SyncContentMutationV2> &mutations) {
        std::map<QUuid, SyncContentMutationV2> found;
        for (const auto &mutation : mutations)
            found.emplace(mutation.clientMutationID, mutation);
        return found;
    };
    const auto again = persistence.outgoing().nextContentBatch(1000);
    EXPECT_EQ(again.size(), batch.size());
    // Compared by mutation id and not by position: staging one deck again moved its row to the
    // end, but its recorded mutation is the same as before.
    EXPECT_EQ(byID(again), byID(batch));

    failAt.reset();
    persistence.outgoing().applyContentResults(results);
    EXPECT_FALSE(context.hasChanges());
    // Counts along with the loop that made the answers. Skipped conflicts and rejections used no
    // number, while the two decks checked separately did, so the counter is raised before they are
    // skipped.
    revision = 100;
    for (const QUuid &deck : decks) {
        if (deck == conflicted || deck == rejected)
            continue;
        ++revision;
        if (deck == chained || deck == twice)
            continue;
        EXPECT_FALSE(row(SyncKind::deck, deck));
        ASSERT_TRUE(known(QStringLiteral("deck"), deck));
        EXPECT_EQ(known(QStringLiteral("deck"), deck).revision(), revision);
        EXPECT_EQ(known(QStringLiteral("deck"), deck).ownLineageFloor(), 0);
    }
    EXPECT_FALSE(row(SyncKind::deck, chained));
    // The fourth accepted answer, 100 + 4. The floor stays at 4, the base this push was built on,
    // where the unchained decks have 0.
    EXPECT_EQ(known(QStringLiteral("deck"), chained).revision(), 104);
    EXPECT_EQ(known(QStringLiteral("deck"), chained).ownLineageFloor(), 4);
    // Both answers of the entity staged again: the row stays pending on the later revision.
    EXPECT_EQ(known(QStringLiteral("deck"), twice).revision(), 90'000);
    // The row survives although the second answer names its current id, since that mutation had
    // not been handed out. Its base moves to 90,000, so the next push builds on the later
    // revision.
    EXPECT_EQ(known(QStringLiteral("deck"), twice).ownLineageFloor(), 0);
    EXPECT_EQ(row(SyncKind::deck, twice).baseRevision(), 90'000);
    EXPECT_EQ(row(SyncKind::deck, twice).pushedMutationId(), std::nullopt);
    EXPECT_EQ(row(SyncKind::deck, twice).terminalCode(), std::nullopt);
    EXPECT_EQ(row(SyncKind::deck, conflicted).terminalCode(), "conflict");
    EXPECT_TRUE(persistence.scope().conflictRow(QStringLiteral("deck"), conflicted));
    EXPECT_EQ(row(SyncKind::deck, rejected).terminalCode(), "schema_validation_failed");
    EXPECT_EQ(persistence.scope().issueRow(QStringLiteral("deck"), rejected).message(), "bad");
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("deck"), wasConflicted));
    // Of 620 rows three are left: the deck staged again, the conflicted one and the rejected one.
    EXPECT_EQ(context.count(Outbox::entityName.toString()), 3);
    EXPECT_TRUE(persistence.outgoing().inFlightContentEntities().isEmpty());
}

TEST_F(StoredPersonalSyncTest, AnAnswerAppliedInStepsKeepsTheSharesBeforeAFailureAndTheRestGoAgainUnderTheirIds)
{
    std::vector<QUuid> decks;
    for (int i = 0; i < 1200; ++i) {
        decks.push_back(QUuid::createUuid());
        outbox.stage({.kind = SyncKind::deck, .entityId = decks.back(), .position = QString::number(i),
                      .payload = titled(QString::number(i))});
    }
    context.save();
    const auto batch = persistence.outgoing().nextContentBatch(2000);
    ASSERT_EQ(batch.size(), decks.size());
    // Each mutation is accepted with the same revision 7, so a settled deck can be recognised
    // without tracking numbers.
    const auto accepted = [](const std::vector<SyncContentMutationV2> &mutations) {
        std::vector<SyncResultV2DTO> results;
        for (const auto &mutation : mutations)
            results.push_back(answer(mutation.clientMutationID, SyncResultText::accepted, 7));
        return results;
    };
    // How many leading mutations of `mutations` are settled; the rest must be exactly as handed out.
    const auto settledPrefix = [&](const std::vector<SyncContentMutationV2> &mutations) {
        // A missing outbox row marks a settled mutation. Counting stops at the first row still
        // present, and the loop below then checks that none after it was touched, so the settled
        // ones form one unbroken run from the front.
        std::size_t settled = 0;
        while (settled < mutations.size() && !row(SyncKind::deck, mutations[settled].entityID))
            ++settled;
        for (std::size_t i = settled; i < mutations.size(); ++i) {
            EXPECT_EQ(row(SyncKind::deck, mutations[i].entityID).pushedMutationId(), mutations[i].clientMutationID) << i;
            EXPECT_FALSE(known(QStringLiteral("deck"), mutations[i].entityID)) << i;
        }
        for (std::size_t i = 0; i < settled; ++i)
            EXPECT_EQ(known(QStringLiteral("deck"), mutations[i].entityID).revision(), 7) << i;
        return settled;
    };

    // The second share fails its commit: the first stays applied, the rest as it was handed out.
    failAt = S3PersistenceFaultPoint::beforeContentReconcileCommit();
    // One commit passes and the next one throws, which puts the fault in the second share.
    passesBeforeFailure = 1;
    EXPECT_THROW(tavrel::testing::waitForTask(persistence.outgoing().applyContentResultsInSteps(accepted(batch))),
                 InjectedFault);
    EXPECT_FALSE(context.hasChanges());
    // The size of a share is measured from the result and not assumed, so the test does not depend
    // on the exact number.
    const std::size_t share = settledPrefix(batch);
    ASSERT_GT(share, 0u);
    // Less than a third of 1200 leaves more than two shares after the first. The scope change
    // below needs that, to have a share that is applied and further ones that are not.
    ASSERT_LT(share * 3, batch.size());
    // Nothing lost, nothing new: the rest goes again as it went.
    failAt.reset();
    const auto rest = persistence.outgoing().nextContentBatch(2000);
    // The unsettled mutations come back equal and in the same order, so neither the failed share
    // nor those after it lost their hand-out.
    EXPECT_EQ(rest, std::vector<SyncContentMutationV2>(batch.begin() + std::ptrdiff_t(share), batch.end()));

    // Another scope selected between two shares: the shares after it are not applied.
    auto steps = persistence.outgoing().applyContentResultsInSteps(accepted(rest));
    // The first share is already applied when the call returns its task, so the change falls
    // between the first share and the second.
    provider.setSelected(LocalDataScope::anonymous(QUuid::createUuid()));
    tavrel::testing::waitForTask(std::move(steps));
    // The lookups build their keys from the selected scope, so the first scope has to be selected
    // again before its rows can be checked.
    provider.setSelected(LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11"))));
    // Exactly one more share is settled, the one applied before the change of scope.
    EXPECT_EQ(settledPrefix(rest), share);
    EXPECT_EQ(persistence.outgoing().nextContentBatch(2000),
              std::vector<SyncContentMutationV2>(rest.begin() + std::ptrdiff_t(share), rest.end()));
}

TEST_F(StoredPersonalSyncTest, SettingsAnswersKeepTheirBookkeepingUnderTheFixedSettingsEntity)
{
    outbox.stage(StoredContentOutbox::settingsChange());
    context.save();
    // Recorded under a random id, yet the acceptance below has to clear it: settings are one
    // entity per scope, whatever id a caller passes.
    persistence.scope().recordConflict(QStringLiteral("settings"), QUuid::createUuid(), 1, QStringLiteral("m"),
                               SyncConflictOrigin::pushConflict, std::nullopt, std::nullopt);
    context.save();
    // The staged settings change goes out under the fixed settings id, so that is the id to look
    // for.
    const auto mutation = pushOne(settingsEntityId());
    EXPECT_EQ(mutation.kind, "settings");
    persistence.outgoing().applyContentResults({answer(mutation.clientMutationID, SyncResultText::accepted, 7)});
    EXPECT_EQ(known(QStringLiteral("settings"), settingsEntityId()).revision(), 7);
    EXPECT_EQ(known(QStringLiteral("settings"), settingsEntityId()).entityId(), settingsEntityId());
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("settings"), settingsEntityId()));
    EXPECT_FALSE(persistence.scope().outboxRow(QStringLiteral("settings"), QUuid::createUuid()));
    // A lookup with yet another random id still finds revision 7, because the id is replaced by
    // the fixed one for this kind.
    EXPECT_EQ(persistence.scope().knownServerRevision(QStringLiteral("settings"), QUuid::createUuid()), 7);
}

TEST_F(StoredPersonalSyncTest, KnownRevisionsNeverGoDownAndChainedPushesKeepTheirFloor)
{
    const QUuid deck = QUuid::createUuid();
    stage(SyncKind::deck, deck);
    persistence.outgoing().applyContentResults({answer(pushOne(deck).clientMutationID, SyncResultText::accepted, 4)});
    stage(SyncKind::deck, deck, std::nullopt, QStringLiteral("0"), titled(QStringLiteral("2")));
    // Staging the entity again takes the known revision 4 as its base, so the second push
    // continues the first.
    EXPECT_EQ(pushOne(deck).baseRevision, 4);
    persistence.outgoing().applyContentResults({answer(row(SyncKind::deck, deck).clientMutationId(), SyncResultText::accepted, 6)});
    EXPECT_EQ(known(QStringLiteral("deck"), deck).revision(), 6);
    // The push was built on 4, which was also the known revision, so the chain is unbroken and
    // keeps the floor 0 from its first push.
    EXPECT_EQ(known(QStringLiteral("deck"), deck).ownLineageFloor(), 0);

    // An answer for an older revision leaves the row as it is.
    stage(SyncKind::deck, deck, std::nullopt, QStringLiteral("0"), titled(QStringLiteral("3")));
    persistence.outgoing().applyContentResults({answer(pushOne(deck).clientMutationID, SyncResultText::accepted, 5)});
    // The answer said 5, below the stored 6. Taking it over would make later pushes build on an
    // outdated revision.
    EXPECT_EQ(known(QStringLiteral("deck"), deck).revision(), 6);

    // A push from another base starts a new floor.
    stage(SyncKind::deck, deck, std::nullopt, QStringLiteral("0"), titled(QStringLiteral("4")));
    // The base is forced to 3 while 6 is known, so this push does not continue the known chain.
    row(SyncKind::deck, deck).setBaseRevision(3);
    context.save();
    persistence.outgoing().applyContentResults({answer(pushOne(deck).clientMutationID, SyncResultText::accepted, 8)});
    EXPECT_EQ(known(QStringLiteral("deck"), deck).revision(), 8);
    // The floor moves to the base of the push that broke the chain, 3, while the revision rises to
    // 8 as usual.
    EXPECT_EQ(known(QStringLiteral("deck"), deck).ownLineageFloor(), 3);
}

TEST_F(StoredPersonalSyncTest, AConflictEqualToTheLocalChangeIsAdoptedAndADifferentOneRecorded)
{
    const QUuid same = QUuid::createUuid(), other = QUuid::createUuid(), bare = QUuid::createUuid();
    // All three decks hold the same content, so the different outcomes come only from the answers.
    for (const QUuid &id : {same, other, bare})
        stage(SyncKind::deck, id, std::nullopt, QStringLiteral("2"), JSONValue::object({{"n", JSONValue::integer(1)}}));
    const auto batch = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(batch.size(), 3u);
    // The answer carries revision 30 and the snapshot in it 21, so the checks can tell which one
    // was used.
    const auto conflictWith = [&](const SyncContentMutationV2 &mutation, JSONValue payload, std::optional<QString> code) {
        auto result = answer(mutation.clientMutationID, SyncResultText::conflict, 30, std::move(code));
        SyncConflictSnapshot server;
        server.kind = QStringLiteral("deck");
        server.entityID = mutation.entityID;
        server.serverRevision = 21;
        server.position = QStringLiteral("2");
        server.payload = std::move(payload);
        result.conflict = server;
        return result;
    };
    // A conflict without the server's side and without code or message, to reach the values used
    // when they are missing.
    auto withoutSnapshot = answer(batch[2].clientMutationID, SyncResultText::conflict, 30);
    // The first server payload has 1.0 where the local one has the integer 1, which counts as
    // equal. The second has 2 and is a real difference.
    persistence.outgoing().applyContentResults({conflictWith(batch[0], JSONValue::object({{"n", JSONValue::number(1.0)}}), {}),
                                     conflictWith(batch[1], JSONValue::object({{"n", JSONValue::integer(2)}}),
                                                  QStringLiteral("conflict_v2")),
                                     withoutSnapshot});

    // Both sides hold the same content, so nothing needs deciding: the row is settled as if
    // accepted and no conflict is stored.
    EXPECT_FALSE(row(SyncKind::deck, same));
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("deck"), same));
    // The snapshot's revision 21 is taken, not the 30 of the answer. The floor stays empty, unlike
    // after an accepted push.
    EXPECT_EQ(known(QStringLiteral("deck"), same).revision(), 21);
    EXPECT_EQ(known(QStringLiteral("deck"), same).ownLineageFloor(), std::nullopt);

    EXPECT_EQ(row(SyncKind::deck, other).terminalCode(), "conflict_v2");
    const auto recorded = persistence.scope().conflictRow(QStringLiteral("deck"), other);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded.message(), "conflict_v2") << "the code before the fixed text";
    EXPECT_EQ(recorded.serverRevision(), 21);
    EXPECT_EQ(recorded.resolutionStateRaw(), "unresolved");
    EXPECT_EQ(recorded.originRaw(), "pushConflict");
    ASSERT_TRUE(recorded.localMutationData());
    // The local side is stored with the conflict, so the user's version can be read from it even
    // if the outbox row changes later.
    EXPECT_EQ(decodeLocalMutationSnapshot(*recorded.localMutationData()).payload,
              JSONValue::object({{"n", JSONValue::integer(1)}}));

    const auto noSide = persistence.scope().conflictRow(QStringLiteral("deck"), bare);
    ASSERT_TRUE(noSide);
    // With neither message nor code in the answer, the fixed text is used.
    EXPECT_EQ(noSide.message(), "This item also changed in the cloud.");
    // Without a snapshot the revision falls back to the answer's 30, and the state says that the
    // server's side has still to be fetched.
    EXPECT_EQ(noSide.serverRevision(), 30);
    EXPECT_EQ(noSide.resolutionStateRaw(), "needsRemoteSnapshot");
    EXPECT_EQ(noSide.serverSnapshotData(), std::nullopt);
    EXPECT_EQ(row(SyncKind::deck, bare).terminalCode(), "conflict");
}

TEST_F(StoredPersonalSyncTest, RejectionsBecomeIssuesAndTerminalCodes)
{
    // What the server sends and what has to be stored; both differ only when the server left
    // something out.
    struct Case {
        std::optional<QString> code;
        std::optional<QString> message;
        QString issueCode;
        QString issueMessage;
    };
    // The first case has no code and no message and so shows the defaults for both; the other two
    // must come through unchanged.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, QStringLiteral("rejected"), QStringLiteral("Sync rejected this change.")},
        {QStringLiteral("payload_too_large"),
         QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it."),
         QStringLiteral("payload_too_large"),
         QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it.")},
        {QStringLiteral("schema_validation_failed"), QStringLiteral("bad"), QStringLiteral("schema_validation_failed"),
         QStringLiteral("bad")},
    };
    for (const Case &c : cases) {
        const QUuid deck = QUuid::createUuid();
        stage(SyncKind::deck, deck);
        persistence.outgoing().applyContentResults(
            {answer(pushOne(deck).clientMutationID, SyncResultText::rejected, std::nullopt, c.code, c.message)});
        EXPECT_EQ(row(SyncKind::deck, deck).terminalCode(), c.issueCode);
        const auto issue = persistence.scope().issueRow(QStringLiteral("deck"), deck);
        ASSERT_TRUE(issue);
        EXPECT_EQ(issue.code(), c.issueCode);
        EXPECT_EQ(issue.message(), c.issueMessage);
    }

    // Any other status only clears the hand-out; a rejection found only by entity changes nothing.
    const QUuid deck = QUuid::createUuid();
    stage(SyncKind::deck, deck);
    const auto mutation = pushOne(deck);
    // A status that is none of the handled ones removes only the record of the hand-out. The row
    // stays pending and will be built and sent again.
    persistence.outgoing().applyContentResults({answer(mutation.clientMutationID, "deferred")});
    EXPECT_EQ(row(SyncKind::deck, deck).pushedMutationId(), std::nullopt);
    EXPECT_EQ(row(SyncKind::deck, deck).terminalCode(), std::nullopt);
    // The id is the row's current one, but its hand-out was cleared just before, so the rejection
    // belongs to no mutation that is out and must not park the row.
    persistence.outgoing().applyContentResults({answer(row(SyncKind::deck, deck).clientMutationId(), SyncResultText::rejected)});
    EXPECT_EQ(row(SyncKind::deck, deck).terminalCode(), std::nullopt);
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("deck"), deck));
    // An answer for nothing known is ignored.
    persistence.outgoing().applyContentResults({answer(QUuid::createUuid(), SyncResultText::accepted, 3)});
}

TEST_F(StoredPersonalSyncTest, MediaNotReadyReturnsTheRowToItsLocalImages)
{
    const QUuid note = QUuid::createUuid(), local = QUuid::createUuid(), asset = QUuid::createUuid();
    // Works over the same context and provider as the persistence, so both see the link between
    // the local image and its remote asset.
    StoredMediaSyncMetadata metadata(context, provider);
    metadata.record(local, asset, QStringLiteral("abc"), QStringLiteral("note"), note);
    // The payload names the remote asset, as it would once the image had been uploaded.
    const auto payload = JSONValue::object(
        {{"attachmentID", JSONValue::string(uuidUpperText(asset))}, {"title", JSONValue::string(QStringLiteral("x"))}});
    stage(SyncKind::note, note, QUuid::createUuid(), QString(), payload);
    const auto mutation = pushOne(note);
    persistence.outgoing().applyContentResults({answer(mutation.clientMutationID, SyncResultText::rejected, std::nullopt,
                                            QStringLiteral("media_not_ready"))});
    const auto waiting = row(SyncKind::note, note);
    // The note is neither rejected nor parked: it goes back to waiting for media and is kept out
    // of batches until that is lifted.
    EXPECT_TRUE(waiting.deferredForMedia());
    EXPECT_EQ(waiting.terminalCode(), std::nullopt);
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("note"), note));
    const auto remapped = nlohmann::json::parse(waiting.payloadData()->toStdString());
    // The image reference is turned back from the remote id to the local one, and the link to the
    // remote asset is dropped, so the row no longer depends on an asset the server does not have
    // ready.
    EXPECT_EQ(remapped["attachmentID"], uuidUpperText(local).toStdString());
    EXPECT_EQ(metadata.row(local).remoteAssetId(), std::nullopt);
    EXPECT_TRUE(persistence.outgoing().nextContentBatch(10).empty());
}

TEST_F(StoredPersonalSyncTest, AnsweredEntitiesLeaveTheReStagedKeysUnlessTheirImagesWereNotReady)
{
    const QUuid answered = QUuid::createUuid(), waiting = QUuid::createUuid(), untouched = QUuid::createUuid();
    stage(SyncKind::deck, answered);
    stage(SyncKind::deck, waiting);
    // A key without an outbox row in this test, to show that only answered entities are taken off
    // the list.
    const QString untouchedKey = ScopedKeys::scopedEntityKey(scope(), u"deck", untouched);
    // The list is stored encoded in the sync state row of the scope, so it is written and read
    // through the encoding helpers.
    scopeRow<PersistedSyncState>(context, scope())
        .setRestagedEntityKeysData(encodeRestagedEntityKeys({row(SyncKind::deck, answered).scopedEntityKey(),
                                                             row(SyncKind::deck, waiting).scopedEntityKey(),
                                                             untouchedKey}));
    context.save();
    const auto batch = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(batch.size(), 2u);
    persistence.outgoing().applyContentResults({answer(batch[0].clientMutationID, SyncResultText::accepted, 2),
                                     answer(batch[1].clientMutationID, SyncResultText::rejected, std::nullopt,
                                            QStringLiteral("media_not_ready"))});
    // The accepted deck is done and leaves the list. The one whose images were not ready has still
    // to be sent, so its key stays, as does the one nobody answered.
    EXPECT_EQ(restagedEntityKeys(scopeRow<PersistedSyncState>(context, scope()).restagedEntityKeysData()),
              (QSet<QString>{row(SyncKind::deck, waiting).scopedEntityKey(), untouchedKey}));
}

TEST_F(StoredPersonalSyncTest, SubjectNotFoundWaitsForAParentAndIsReleasedWhenOneIsAccepted)
{
    const QUuid deck = QUuid::createUuid(), note = QUuid::createUuid(), card = QUuid::createUuid(),
                other = QUuid::createUuid();
    // Both parents count as having reached the server, and neither has an outbox row yet. The
    // first answer below depends on exactly this.
    insertKnown(QStringLiteral("deck"), deck, 1);
    insertKnown(QStringLiteral("note"), note, 1);
    insertCard(card, deck, note);
    stage(SyncKind::card, card, deck);
    const auto notFound = [&](const QUuid &mutation) {
        return answer(mutation, SyncResultText::rejected, std::nullopt, QStringLiteral("subject_not_found"));
    };
    // Both parents known and gone from the outbox: the server lacks the subject for good.
    persistence.outgoing().applyContentResults({notFound(pushOne(card).clientMutationID)});
    // There is no parent left whose push could help, so the code is a different one, and the
    // requeue that follows leaves such a row alone.
    EXPECT_EQ(row(SyncKind::card, card).terminalCode(), "subject_not_found_after_parent_sync");
    EXPECT_EQ(persistence.outgoing().requeueParkedContentRows(), 0);

    // A note still in the outbox: the card waits for it, and its acceptance releases the card.
    stage(SyncKind::card, card, deck);
    // Staging the card cleared its code. The note now has an outbox row as well, so there is again
    // a parent to wait for.
    stage(SyncKind::note, note, deck, QString());
    const auto batch = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(entities(batch), (std::vector<QUuid>{note, card}));
    // Only the card is answered here; the note is still out when the rejection is handled.
    persistence.outgoing().applyContentResults({notFound(batch[1].clientMutationID)});
    EXPECT_EQ(row(SyncKind::card, card).terminalCode(), "subject_not_found");
    // Kept to show below that the released card goes under a new id and not as a repeat of the
    // rejected mutation.
    const QUuid parked = row(SyncKind::card, card).clientMutationId();
    // Accepting the note releases the card in the same call: its code, its issue and its old
    // mutation id all go.
    persistence.outgoing().applyContentResults({answer(batch[0].clientMutationID, SyncResultText::accepted, 2)});
    EXPECT_EQ(row(SyncKind::card, card).terminalCode(), std::nullopt);
    EXPECT_NE(row(SyncKind::card, card).clientMutationId(), parked);
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("card"), card));

    // A row without dependencies stays parked.
    stage(SyncKind::settings, other, std::nullopt, QString());
    // The mutation carries the fixed settings id although the row was staged under another, so the
    // push is found by one id and the row below by the other.
    persistence.outgoing().applyContentResults({notFound(pushOne(settingsEntityId()).clientMutationID)});
    EXPECT_EQ(row(QStringLiteral("settings"), other).terminalCode(), "subject_not_found");
}

TEST_F(StoredPersonalSyncTest, RequeueOfParkedContentTakesOnlyRowsWhoseParentsAllReachedTheServer)
{
    const QUuid deck = QUuid::createUuid(), unknownDeck = QUuid::createUuid();
    insertKnown(QStringLiteral("deck"), deck, 1);
    // The name labels a failing case, as the loops print it in their checks.
    struct Case {
        const char *name;
        std::optional<QUuid> parent;
        const char *code;
        SyncOp op;
        bool requeued;
    };
    // Only the first case meets all conditions: an upsert with the plain code whose named parent
    // is known. Each other case breaks one of them.
    const std::vector<Case> cases{
        {"known parent", deck, SyncResultText::subjectNotFound, SyncOp::upsert, true},
        {"unknown parent", unknownDeck, SyncResultText::subjectNotFound, SyncOp::upsert, false},
        {"no parent", std::nullopt, SyncResultText::subjectNotFound, SyncOp::upsert, false},
        {"after parent sync", deck, SyncResultText::subjectNotFoundAfterParentSync, SyncOp::upsert, false},
        {"a delete", deck, SyncResultText::subjectNotFound, SyncOp::remove, false},
    };
    // With no parked rows at all the count is simply 0.
    EXPECT_EQ(persistence.outgoing().requeueParkedContentRows(), 0);
    std::vector<std::pair<QUuid, QUuid>> rows;
    for (const Case &c : cases) {
        const QUuid note = QUuid::createUuid();
        // The row is staged first and parked by hand afterwards, since staging would clear the
        // code again.
        stage(SyncKind::note, note, c.parent, QString(), titled("n"), c.op);
        row(SyncKind::note, note).setTerminalCode(QString::fromLatin1(c.code));
        persistence.scope().recordIssue(QStringLiteral("note"), note, QString::fromLatin1(c.code), QStringLiteral("m"));
        context.save();
        // The mutation id before the requeue, to tell a released row from an untouched one.
        rows.emplace_back(note, row(SyncKind::note, note).clientMutationId());
    }
    EXPECT_EQ(persistence.outgoing().requeueParkedContentRows(), 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto stored = row(SyncKind::note, rows[i].first);
        EXPECT_EQ(stored.terminalCode().has_value(), !cases[i].requeued) << cases[i].name;
        // A requeued row gets a new mutation id, as its old one has already been rejected; a row
        // that stays parked keeps its id.
        EXPECT_EQ(stored.clientMutationId() != rows[i].second, cases[i].requeued) << cases[i].name;
        EXPECT_EQ(bool(persistence.scope().issueRow(QStringLiteral("note"), rows[i].first)), !cases[i].requeued)
            << cases[i].name;
    }
    // A parent that still has an outbox row keeps its child parked.
    const QUuid child = QUuid::createUuid();
    // The deck now has a known revision and also a pending change. The second is enough to keep
    // its children parked, as the parent may not yet be on the server in its latest form.
    stage(SyncKind::deck, unknownDeck);
    insertKnown(QStringLiteral("deck"), unknownDeck, 2);
    stage(SyncKind::note, child, unknownDeck, QString());
    row(SyncKind::note, child).setTerminalCode(QStringLiteral("subject_not_found"));
    context.save();
    EXPECT_EQ(persistence.outgoing().requeueParkedContentRows(), 0) << "the deck is known now but still in the outbox";
    EXPECT_EQ(row(SyncKind::note, child).terminalCode(), "subject_not_found");
    // Once the deck's own row is gone, both of its children go back to the queue.
    context.remove(row(SyncKind::deck, unknownDeck).record());
    context.save();
    // The two are the child staged here and the note from the case with the unknown parent, whose
    // deck has since become known.
    EXPECT_EQ(persistence.outgoing().requeueParkedContentRows(), 2);
    EXPECT_EQ(row(SyncKind::note, child).terminalCode(), std::nullopt);
}

// Faults

TEST_F(StoredPersonalSyncTest, AFailedCommitOfTheAnswersKeepsEveryRowAndTheSameMutationsAreSentAgain)
{
    const QUuid deck = QUuid::createUuid();
    stage(SyncKind::deck, deck);
    const auto first = persistence.outgoing().nextContentBatch(10);
    // First fault: the hook throws before the save. The second, further down, fails the save
    // itself and so raises another type.
    failAt = S3PersistenceFaultPoint::beforeContentReconcileCommit();
    EXPECT_THROW(persistence.outgoing().applyContentResults({answer(first[0].clientMutationID, SyncResultText::accepted, 3)}),
                 InjectedFault);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(SyncKind::deck, deck));
    EXPECT_FALSE(known(QStringLiteral("deck"), deck));

    // The hook has to be off before the next try, or the call would stop there and not reach the
    // failing save.
    failAt.reset();
    container->failNextSave();
    EXPECT_THROW(persistence.outgoing().applyContentResults({answer(first[0].clientMutationID, SyncResultText::accepted, 3)}),
                 store::ObjectStoreError);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(SyncKind::deck, deck));

    // After both failures the row still has its recorded hand-out, so the same mutation goes again
    // and its answer can still be matched.
    EXPECT_EQ(persistence.outgoing().nextContentBatch(10), first);
    persistence.outgoing().applyContentResults({answer(first[0].clientMutationID, SyncResultText::accepted, 3)});
    EXPECT_FALSE(row(SyncKind::deck, deck));
    EXPECT_EQ(known(QStringLiteral("deck"), deck).revision(), 3);

    // An empty answer still consults the hook and saves.
    faultPoints.clear();
    persistence.outgoing().applyContentResults({});
    EXPECT_EQ(faultPoints, (std::vector{S3PersistenceFaultPoint::beforeContentReconcileCommit()}));
}

TEST_F(StoredPersonalSyncTest, AFailedSaveOfABatchRollsItsBookkeepingBack)
{
    const QUuid deck = QUuid::createUuid();
    stage(SyncKind::deck, deck);
    // Fails the save in which the batch records what it handed out.
    container->failNextSave();
    // The failure is not passed on: the batch is still returned, but its record on the row is
    // undone.
    const auto batch = persistence.outgoing().nextContentBatch(10);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(row(SyncKind::deck, deck).pushedMutationId(), std::nullopt);
    // Even without a record the repeated mutation is equal, because it is built from the same
    // unchanged row and its mutation id. This time the record is saved.
    EXPECT_EQ(persistence.outgoing().nextContentBatch(10), batch);
    EXPECT_EQ(row(SyncKind::deck, deck).pushedMutationId(), batch[0].clientMutationID);
}

// Conflicts and issues

TEST_F(StoredPersonalSyncTest, ConflictAndIssueRowsStayOnePerEntityAndScope)
{
    const QUuid deck = QUuid::createUuid();
    // Recorded without a server side; the second conflict below has one, which is why its state is
    // unresolved.
    persistence.scope().recordConflict(QStringLiteral("deck"), deck, 3, QStringLiteral("first"),
                               SyncConflictOrigin::incomingCollision, std::nullopt, std::nullopt);
    const QUuid firstID = persistence.scope().conflictRow(QStringLiteral("deck"), deck).conflictId();
    SyncRemoteSnapshot server;
    server.kind = QStringLiteral("deck");
    server.entityID = deck;
    server.serverRevision = 4;
    persistence.scope().recordConflict(QStringLiteral("deck"), deck, 4, QStringLiteral("second"),
                               SyncConflictOrigin::pushConflict, std::nullopt, server);
    context.save();
    EXPECT_EQ(fetchAll<PersistedSyncConflict>(context).size(), 1u);
    const auto conflict = persistence.scope().conflictRow(QStringLiteral("deck"), deck);
    // A second conflict for the same entity takes the place of the first under a new conflict id,
    // so anything holding the old id no longer finds it.
    EXPECT_NE(conflict.conflictId(), firstID);
    EXPECT_EQ(conflict.message(), "second");
    EXPECT_EQ(conflict.originRaw(), "pushConflict");
    EXPECT_EQ(conflict.resolutionStateRaw(), "unresolved");
    EXPECT_EQ(conflict.createdAt(), now);

    persistence.scope().recordIssue(QStringLiteral("settings"), QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("m1"));
    context.save();
    // Written and looked up under two different random ids; both lead to the one settings entity.
    const QUuid issueID = persistence.scope().issueRow(QStringLiteral("settings"), QUuid::createUuid()).issueId();
    // The clock moves on so that the check on the creation time can tell the second write from the
    // first.
    now = now.addSecs(60);
    persistence.scope().recordIssue(QStringLiteral("settings"), QUuid::createUuid(), QStringLiteral("b"), QStringLiteral("m2"));
    context.save();
    const auto issue = persistence.scope().issueRow(QStringLiteral("settings"), settingsEntityId());
    // Unlike a conflict, an issue is updated in place: the id stays while code, message and time
    // are replaced.
    EXPECT_EQ(issue.issueId(), issueID);
    EXPECT_EQ(issue.code(), "b");
    EXPECT_EQ(issue.message(), "m2");
    EXPECT_EQ(issue.createdAt(), now);
    EXPECT_EQ(issue.entityId(), settingsEntityId());

    // Another scope keeps its own rows.
    provider.setSelected(LocalDataScope::account(QStringLiteral("acct")));
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("deck"), deck));
    persistence.scope().recordIssue(QStringLiteral("settings"), settingsEntityId(), QStringLiteral("c"), QStringLiteral("m3"));
    context.save();
    // One issue for each of the two scopes, although both are for the same settings entity.
    EXPECT_EQ(fetchAll<PersistedSyncIssue>(context).size(), 2u);

    // A fetch that fails records no second row under the key.
    container->failNextFetch(QStringLiteral("PersistedSyncIssue"));
    // If the failed fetch were taken to mean that no row exists, a second one would be inserted
    // under the same key. The count stays at 2 and the new code still arrives in the existing row.
    persistence.scope().recordIssue(QStringLiteral("settings"), settingsEntityId(), QStringLiteral("d"), QStringLiteral("m4"));
    context.save();
    EXPECT_EQ(fetchAll<PersistedSyncIssue>(context).size(), 2u);
    EXPECT_EQ(persistence.scope().issueRow(QStringLiteral("settings"), settingsEntityId()).code(), "d");
}

// The object

TEST_F(StoredPersonalSyncTest, OwnershipFlagScopeGuardAndReStagedMark)
{
    struct Case {
        QString scope;
        bool awaits;
    };
    // Only the leading part of the raw scope decides. The third case contains the same word after
    // the account prefix and must not count.
    for (const Case &c : {Case{QStringLiteral("legacyAmbiguous:") + uuidLowerText(QUuid::createUuid()), true},
                          Case{QStringLiteral("anonymous:") + uuidLowerText(QUuid::createUuid()), false},
                          Case{QStringLiteral("account:legacyAmbiguous:x"), false}}) {
        // The optional is dereferenced without a check, so each scope text in the table has to be
        // one that can be parsed.
        provider.setSelected(*LocalDataScope::fromRawValue(c.scope));
        EXPECT_EQ(persistence.statusStore().awaitsOwnershipDecision(), c.awaits) << c.scope.toStdString();
    }
    const auto taken = provider.syncSnapshot();
    EXPECT_EQ(persistence.statusStore().scopeEpoch(), taken.epoch);
    EXPECT_NO_THROW(persistence.scope().verifyScope(taken));
    // The scope stays the same and only the epoch changes, which is enough to make the earlier
    // snapshot invalid.
    provider.renewEpoch();
    EXPECT_THROW(persistence.scope().verifyScope(taken), OperationCancelled);
    const auto renewed = provider.syncSnapshot();
    // Now the scope itself changes after a fresh snapshot was taken.
    provider.setSelected(LocalDataScope::account(QStringLiteral("other")));
    EXPECT_THROW(persistence.scope().verifyScope(renewed), OperationCancelled);
    // Taken after the last change, so scope and epoch match and the flag set next is the only
    // reason to refuse it.
    auto flagged = provider.syncSnapshot();
    flagged.awaitsOwnershipDecision = true;
    EXPECT_THROW(persistence.scope().verifyScope(flagged), OperationCancelled);

    EXPECT_FALSE(persistence.incoming().takeReStagedFlag());
    // collaborators() sets only the fault hook and the clock, so this is the budget used when none
    // is given.
    EXPECT_EQ(persistence.incoming().journalBudget(), (IncomingSyncJournalBudget{20'000, 67'108'864, 10'000}));
}

TEST_F(StoredPersonalSyncTest, SyncDatesAreReadWithoutInsertingAndWrittenInOneSave)
{
    // Reading a date for a scope without a state row gives an empty value and does not create the
    // row.
    EXPECT_EQ(persistence.statusStore().lastSyncedAt(), std::nullopt);
    EXPECT_EQ(persistence.statusStore().nextAllowedAt(), std::nullopt);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(fetchAll<PersistedSyncState>(context).empty());

    // Each setter saves by itself, so nothing is pending after the two calls.
    persistence.statusStore().setLastSyncedAt(now);
    persistence.statusStore().setNextAllowedAt(now.addSecs(30));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(persistence.statusStore().lastSyncedAt(), now);
    EXPECT_EQ(persistence.statusStore().nextAllowedAt(), now.addSecs(30));
    // A new context sees only what was saved, and the two dates share one row.
    EXPECT_EQ(container->newContext().count(QStringLiteral("PersistedSyncState")), 1);

    // The setter does not throw when its save fails. The change is undone, so the old date is
    // still read, and a second call succeeds.
    container->failNextSave();
    persistence.statusStore().setNextAllowedAt(std::nullopt);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(persistence.statusStore().nextAllowedAt(), now.addSecs(30));
    persistence.statusStore().setNextAllowedAt(std::nullopt);
    EXPECT_EQ(persistence.statusStore().nextAllowedAt(), std::nullopt);

    // A fetch that fails writes nothing rather than a second row for the scope.
    container->failNextFetch(QStringLiteral("PersistedSyncState"));
    // Without a result from the fetch it is unknown whether the row exists. The date is dropped,
    // so the earlier one is still there afterwards.
    persistence.statusStore().setLastSyncedAt(now.addSecs(99));
    EXPECT_EQ(fetchAll<PersistedSyncState>(context).size(), 1u);
    EXPECT_EQ(persistence.statusStore().lastSyncedAt(), now);
}

TEST_F(StoredPersonalSyncTest, StatusCountsTheOutgoingRowsConflictsAndRejections)
{
    const QUuid pending = QUuid::createUuid(), rejected = QUuid::createUuid(), conflicted = QUuid::createUuid(),
                refusedImage = QUuid::createUuid();
    for (const QUuid &id : {pending, rejected, conflicted, refusedImage})
        stage(SyncKind::deck, id);
    // The codes are set by hand on two of the four rows; a row with a terminal code no longer
    // counts as outgoing.
    row(SyncKind::deck, rejected).setTerminalCode(QStringLiteral("rejected"));
    row(SyncKind::deck, conflicted).setTerminalCode(QStringLiteral("conflict"));
    persistence.scope().recordConflict(QStringLiteral("deck"), conflicted, 1, QStringLiteral("m"),
                               SyncConflictOrigin::pushConflict, std::nullopt, std::nullopt);
    // This deck has no terminal code, yet its media_refused issue moves it from the pending count
    // to the rejected one.
    persistence.scope().recordIssue(QStringLiteral("deck"), refusedImage, QStringLiteral("media_refused"), QStringLiteral("m"));
    // A second sign of trouble for a deck that is already parked, to show that it is counted once
    // and not twice.
    persistence.scope().recordIssue(QStringLiteral("deck"), rejected, QStringLiteral("media_unusable"), QStringLiteral("m"));
    context.save();
    const auto status = persistence.statusStore().status();
    // Four rows give 1 pending, 2 rejected (the parked deck and the one with the refused image)
    // and 1 conflict.
    EXPECT_EQ(status.outgoingPending, 1);
    EXPECT_EQ(status.rejectedItems, 2);
    EXPECT_EQ(status.conflicts, 1);
    EXPECT_EQ(status.isBootstrapped, persistence.incoming().isBootstrapped());
    persistence.statusStore().setLastSyncedAt(now);
    EXPECT_EQ(persistence.statusStore().status().lastSyncedAt, now);
}

// Repairs

TEST_F(StoredPersonalSyncTest, ReconcileRebuildsIncompleteNotesFirstAndDropsCardsWhoseNoteIsGone)
{
    const QUuid deck = QUuid::createUuid(), card = QUuid::createUuid(), note = QUuid::createUuid(),
                complete = QUuid::createUuid();
    // The card and its note exist in the store, so complete payloads can be built from them again.
    insertCard(card, deck, note);
    auto noteRow = initNote(schema, scope(), note, deck, encodeNoteDocument(CardContentDocument(), CardDirection::forward));
    context.insert(noteRow.record());
    context.save();
    // The card is staged before its note, and both payloads lack required keys; the note's is not
    // even an object.
    stage(SyncKind::card, card, deck, QStringLiteral("0"), JSONValue::object({{"id", JSONValue::string("x")}}));
    stage(SyncKind::note, note, deck, QString(), JSONValue::array({}));
    // A complete payload taken from the stored card and used for another entity, which gives a
    // parked row that nothing is missing from.
    const auto fullCard = ContentSyncMapper::cardPayload(toDomain(persistence.scope().flashcardRow(card)));
    stage(SyncKind::card, complete, deck, QStringLiteral("0"), fullCard);
    for (const auto &[kind, id] : {std::pair{SyncKind::card, card}, std::pair{SyncKind::note, note},
                                   std::pair{SyncKind::card, complete}})
        row(kind, id).setTerminalCode(QStringLiteral("schema_validation_failed"));
    context.save();

    persistence.outgoing().reconcileContentOutbox();
    EXPECT_FALSE(context.hasChanges());
    const auto rebuiltNote = row(SyncKind::note, note), rebuiltCard = row(SyncKind::card, card);
    EXPECT_EQ(rebuiltNote.terminalCode(), std::nullopt);
    EXPECT_EQ(rebuiltCard.terminalCode(), std::nullopt);
    // The rebuilt note gets the lower generation although it was staged second, so it is sent
    // before the card that needs it.
    EXPECT_LT(rebuiltNote.dirtyGeneration(), rebuiltCard.dirtyGeneration());
    EXPECT_TRUE(StoredSyncScope::payloadHasRequiredKeys(QStringLiteral("note"), rebuiltNote.payloadData()));
    EXPECT_TRUE(StoredSyncScope::payloadHasRequiredKeys(QStringLiteral("card"), rebuiltCard.payloadData()));
    // The content was complete when the server refused it, so building it again would only send
    // the same thing and the row stays parked.
    EXPECT_EQ(row(SyncKind::card, complete).terminalCode(), "schema_validation_failed");

    // A parked card the server knows, whose card and note are gone here, leaves the outbox.
    const QUuid orphan = QUuid::createUuid();
    // Neither this card nor the note named in its payload has a row here, so there is nothing to
    // rebuild it from and no parent it could wait for.
    stage(SyncKind::card, orphan, deck, QStringLiteral("0"),
          JSONValue::object({{"noteID", JSONValue::string(uuidUpperText(QUuid::createUuid()))}}));
    row(SyncKind::card, orphan).setTerminalCode(QStringLiteral("subject_not_found"));
    persistence.scope().recordIssue(QStringLiteral("card"), orphan, QStringLiteral("subject_not_found"), QStringLiteral("m"));
    context.save();
    // The server knows the card, which is part of what lets the row and its issue be dropped.
    insertKnown(QStringLiteral("card"), orphan, 4);
    persistence.outgoing().reconcileContentOutbox();
    EXPECT_FALSE(row(SyncKind::card, orphan));
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("card"), orphan));
}

TEST_F(StoredPersonalSyncTest, AParkedCardWhoseNoteWasDeletedElsewhereComesBackAsAConflict)
{
    const QUuid deck = QUuid::createUuid(), note = QUuid::createUuid(), card = QUuid::createUuid();
    context.insert(initNote(schema, scope(), note, deck, encodeNoteDocument(CardContentDocument(), CardDirection::forward))
                       .record());
    // A snapshot with a deletion time and no payload is the form in which a deleted note is
    // recorded.
    SyncRemoteSnapshot noteDeleted;
    noteDeleted.kind = QStringLiteral("note");
    noteDeleted.entityID = note;
    noteDeleted.serverRevision = 5;
    noteDeleted.deletedAt = now.addSecs(-60);
    persistence.scope().recordConflict(QStringLiteral("note"), note, 5, QStringLiteral("earlier"),
                               SyncConflictOrigin::incomingCollision, std::nullopt, noteDeleted);
    context.save();
    // The card is not inserted into the store; it lives only in the payload of its outbox row,
    // from which it has to be restored. Its direction is not the default one used elsewhere, so
    // the check below can recognise it.
    const Flashcard pending = Flashcard::make(card, deck, note, 0, CardDirection::reverse, {}, std::nullopt,
                                              CardType::basic, CardContentDocument());
    stage(SyncKind::card, card, deck, QStringLiteral("3"), ContentSyncMapper::cardPayload(pending));
    row(SyncKind::card, card).setTerminalCode(QStringLiteral("subject_not_found"));
    persistence.scope().recordIssue(QStringLiteral("card"), card, QStringLiteral("subject_not_found"), QStringLiteral("m"));
    context.save();
    // Known at revision 6 while the note's conflict has 5, so the checks can tell whose revision
    // the new conflict took.
    insertKnown(QStringLiteral("card"), card, 6);

    // Without its deck the card cannot come back: the apply is undone and the row keeps waiting.
    persistence.outgoing().reconcileContentOutbox();
    EXPECT_FALSE(context.hasChanges());
    // Bringing the card back is all or nothing: with no deck for it, no card or conflict is left,
    // and the code and the issue stay so that a later run can try again.
    EXPECT_FALSE(persistence.scope().flashcardRow(card));
    EXPECT_FALSE(persistence.scope().conflictRow(QStringLiteral("card"), card));
    EXPECT_EQ(row(SyncKind::card, card).terminalCode(), "subject_not_found");
    EXPECT_TRUE(persistence.scope().issueRow(QStringLiteral("card"), card));

    // The deck is stored directly and not through the outbox, so it adds no push of its own; the
    // scope id and scoped key are set by hand so that lookups can find it.
    auto deckRow = newDeckRow(schema);
    deckRow.setScopeId(scope());
    deckRow.setScopedKey(ScopedKeys::scopedKey(scope(), deck));
    deckRow.setId(deck);
    context.insert(deckRow.record());
    context.save();
    persistence.outgoing().reconcileContentOutbox();

    EXPECT_FALSE(context.hasChanges());
    const PersistedFlashcard restored = persistence.scope().flashcardRow(card);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored.noteId(), note);
    // The order comes from the outbox position "3"; the card itself was made with order 0.
    EXPECT_EQ(restored.order(), 3);
    EXPECT_EQ(toDomain(restored).direction, CardDirection::reverse);
    const PersistedSyncConflict conflict = persistence.scope().conflictRow(QStringLiteral("card"), card);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict.message(), QStringLiteral("This item was deleted on another device."));
    // The revision is the card's own known one. The server's answer held no snapshot of the card,
    // so its side of the conflict is made up here as a deletion at that revision.
    EXPECT_EQ(conflict.serverRevision(), 6);
    EXPECT_EQ(conflict.originRaw(), rawValue(SyncConflictOrigin::incomingCollision));
    const SyncRemoteSnapshot server = decodeRemoteSnapshot(*conflict.serverSnapshotData());
    EXPECT_TRUE(server.isTombstone());
    EXPECT_EQ(server.serverRevision, 6);
    EXPECT_FALSE(server.payload);
    EXPECT_TRUE(conflict.localMutationData());
    // The row now waits for the user's decision and not for a parent, so the code changes and the
    // old issue is removed.
    EXPECT_EQ(row(SyncKind::card, card).terminalCode(), "conflict");
    EXPECT_FALSE(persistence.scope().issueRow(QStringLiteral("card"), card));
    // The note's own conflict is untouched.
    EXPECT_EQ(persistence.scope().conflictRow(QStringLiteral("note"), note).message(), QStringLiteral("earlier"));
}

// Checks the static rules directly, without a store: which payloads count as equal, which keys a
// kind must have, and which parents can hold a row.
TEST(StoredSyncScopeTables, PayloadEquivalenceAndRequiredKeys)
{
    // Wraps the object in an optional, since the comparison also has to take a missing payload.
    const auto obj = [](JSONValue::Object members) { return std::optional<JSONValue>(JSONValue::object(std::move(members))); };
    // Numbers are compared by value and not by how they are stored; the adoption of an equal
    // conflict relies on this.
    EXPECT_TRUE(StoredSyncScope::payloadsEquivalent(obj({{"n", JSONValue::integer(1)}}),
                                                                  obj({{"n", JSONValue::number(1.0)}})));
    // No payload and a null payload are the same, and so are a null member and a missing one in
    // the next check.
    EXPECT_TRUE(StoredSyncScope::payloadsEquivalent(std::nullopt, JSONValue::null()));
    EXPECT_TRUE(StoredSyncScope::payloadsEquivalent(obj({{"a", JSONValue::null()}}), obj({})));
    EXPECT_FALSE(StoredSyncScope::payloadsEquivalent(obj({{"a", JSONValue::integer(1)}}), obj({})));
    // Arrays of different length differ even when the shorter one matches the start of the longer.
    EXPECT_FALSE(StoredSyncScope::payloadsEquivalent(
        JSONValue::array({JSONValue::integer(1)}), JSONValue::array({JSONValue::integer(1), JSONValue::integer(2)})));
    // A text and a number stay different even when they show the same digit.
    EXPECT_FALSE(StoredSyncScope::payloadsEquivalent(JSONValue::string("1"), JSONValue::integer(1)));

    // A null pointer stands for a row without a payload, which is not the same as one with empty
    // bytes.
    const auto has = [](const char *kind, const char *bytes) {
        return StoredSyncScope::payloadHasRequiredKeys(
            QString::fromLatin1(kind), bytes ? std::optional<QByteArray>(bytes) : std::nullopt);
    };
    // An unknown extra key does no harm; only missing ones count.
    EXPECT_TRUE(has("note", R"({"schemaVersion":1,"id":"a","deckID":"b","noteType":"basic","document":{},"x":1})"));
    // Same note without its noteType, which is enough to make it incomplete.
    EXPECT_FALSE(has("note", R"({"schemaVersion":1,"id":"a","deckID":"b","document":{}})"));
    // A payload that is not an object, cannot be parsed or is missing counts as incomplete and
    // does not raise an error.
    EXPECT_FALSE(has("note", "[]"));
    EXPECT_FALSE(has("note", "{"));
    EXPECT_FALSE(has("note", nullptr));
    EXPECT_FALSE(has("card", R"({"schemaVersion":1,"id":"a","noteID":"n","deckID":"b","templateOrdinal":0,"direction":"forward","cardType":"basic"})"));
    // A kind without required keys passes whatever its payload is, even when there is none.
    EXPECT_TRUE(has("deck", nullptr));

    // The note comes before the deck in the list, and the comparison fixes that order.
    EXPECT_EQ(StoredSyncScope::holdParentKinds(QStringLiteral("card")),
              (std::vector<QString>{QStringLiteral("note"), QStringLiteral("deck")}));
    // A study note has a folder as its parent but is not held by it, so the two tables have to be
    // kept apart.
    EXPECT_TRUE(StoredSyncScope::holdParentKinds(QStringLiteral("studyNote")).empty());
    EXPECT_EQ(StoredSyncScope::parentKind(QStringLiteral("studyNote")), QStringLiteral("folder"));
    EXPECT_EQ(StoredSyncScope::parentKind(QStringLiteral("settings")), std::nullopt);
}

} // namespace
