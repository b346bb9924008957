/*
 * Drives the appliers that write incoming sync envelopes for notes, study notes, their blocks,
 * card origins and activity events into an in-memory store, then checks the rows, links and errors
 * that result. A test seeds rows, builds an envelope and runs it through a unit of work that saves
 * on success and rolls back on a throw, then reads the outcome through the same context. Besides
 * the store, the appliers carry state between calls: the set of changed study note ids and a flag
 * that a parent row was inserted. The take calls empty that state, so their order within a test
 * matters.
 */
#include "CardContent/JSONValueCoding.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteRecords.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncErrors.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

// The text must be a well-formed UUID, because QUuid::fromString gives a null id for anything else
// and two bad literals would then compare equal.
QUuid uuid(const char *text) { return QUuid::fromString(QLatin1String(text)); }

// Times are whole seconds in UTC counted from one fixed base, so at(1) and at(60) are 59 seconds
// apart and do not depend on the clock or time zone of the machine.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1'772'000'000 + seconds, Qt::UTC); }

// The value with one member of its object replaced (or added).
JSONValue withMember(const JSONValue &value, const char *key, JSONValue member)
{
    // The value must hold an object, since objectValue() is dereferenced without a test. The
    // object is copied, so the value passed in keeps its own members.
    JSONValue::Object object = *value.objectValue();
    object.insert_or_assign(QString::fromLatin1(key), std::move(member));
    return JSONValue::object(std::move(object));
}

// The appliers of a persistence over an in-memory store, called as the apply loop calls them: one
// envelope, then one save (or a rollback when the applier throws).
class IncomingNoteAppliersTest : public ::testing::Test {
protected:
    // Members are built in declaration order and each one uses those above it: the schema opens
    // the container, the container gives the context, and the persistence takes the context and
    // the provider. Reordering them would hand an unbuilt member to a constructor.
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{LocalDataScope::anonymous(uuid("6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11"))};
    StoredPersonalSync persistence{context, provider, {}};
    // A reference into the persistence above. Tests call it directly for lookups and bookkeeping,
    // and go through unit() when the apply has to be saved or rolled back as a whole.
    StoredIncomingAppliers &appliers = persistence.incoming().appliers();

    // The ids differ visibly in their first and last digits, which keeps failure messages
    // readable. None of them has a row until a test creates one, and several tests rely on noteB
    // or the deck being absent.
    const QUuid noteA = uuid("0a000000-0000-4000-8000-00000000000a");
    const QUuid noteB = uuid("0b000000-0000-4000-8000-00000000000b");
    const QUuid deck = uuid("0d000000-0000-4000-8000-00000000000d");

    // Helpers that seed rows must use this scope for their ids and keys, because the appliers look
    // rows up by scoped key and would not find rows stored under another scope.
    QString scope() const { return provider.selectedScopeId(); }

    // Builds an upsert when given a payload: deletedAt stays unset. Parent and position are left
    // out by default, which makes an applier fall back to what the payload says, or fail where it
    // has no fallback.
    static RawSyncEnvelope envelope(const char *kind, const QUuid &entity, std::optional<JSONValue> payload,
                                    std::optional<QUuid> parent = std::nullopt,
                                    std::optional<QString> position = std::nullopt)
    {
        RawSyncEnvelope e;
        e.kind = QString::fromLatin1(kind);
        e.entityID = entity;
        e.payload = std::move(payload);
        e.parentID = parent;
        e.position = std::move(position);
        return e;
    }
    // Carries neither payload nor parent, so an applier has only the entity id to find what it
    // must delete.
    static RawSyncEnvelope tombstone(const char *kind, const QUuid &entity)
    {
        RawSyncEnvelope e = envelope(kind, entity, std::nullopt);
        e.deletedAt = at(900);
        return e;
    }

    // One unit of work as the apply loop runs it: apply, then save; a throwing applier rolls
    // everything back and rethrows.
    void applyNote(const RawSyncEnvelope &e) { unit([&] { appliers.applyNote(e); }); }
    void applyStudyNote(const RawSyncEnvelope &e) { unit([&] { appliers.applyStudyNote(e); }); }
    void applyBlock(const RawSyncEnvelope &e) { unit([&] { appliers.applyStudyNoteBlock(e); }); }
    void applyOrigin(const RawSyncEnvelope &e) { unit([&] { appliers.applyStudyNoteCardOrigin(e); }); }
    void applyActivity(const RawSyncEnvelope &e) { unit([&] { appliers.applyActivityEvent(e); }); }

    // Rollback drops just the unsaved changes. The seeding helpers below save before they return,
    // so their rows survive a unit that throws.
    template <typename F>
    void unit(F &&f)
    {
        try {
            f();
        } catch (...) {
            context.rollback();
            throw;
        }
        // Reached only when the applier returned normally, so a unit that threw never saves part
        // of its work.
        context.save();
    }

    // Turns a thrown SyncError into its kind, and gives nullopt when nothing was thrown. A
    // comparison with a kind therefore fails when the applier accepts input it had to refuse.
    // Exceptions of other types pass through and fail the test.
    template <typename F>
    static std::optional<SyncError::Kind> syncErrorOf(F &&f)
    {
        try {
            f();
        } catch (const SyncError &error) {
            return error.kind();
        }
        return std::nullopt;
    }

    // The note carries one deck, one tag and two different times, at(1) for creation and at(2) for
    // metadata, so a test can tell whether an applier mixed the times up or dropped a list.
    static StudyNote studyNote(const QUuid &id, std::optional<QUuid> folder = std::nullopt)
    {
        StudyNote note;
        note.id = id;
        note.folderID = folder;
        note.linkedDeckIDs = {uuid("0d000000-0000-4000-8000-00000000000d")};
        note.tags = {StudyNoteTag::make(QStringLiteral("Biology"))};
        note.properties = StudyNoteProperties::empty();
        note.createdAt = at(1);
        note.metadataUpdatedAt = at(2);
        return note;
    }

    // Encodes through the real mapper, so the payload has the shape that the appliers read. The
    // order key is validated here, which is why tests of bad keys replace the member in the
    // finished JSON instead of passing the key in.
    static JSONValue blockPayload(const QUuid &block, const QUuid &note, const char *orderKey = "a0",
                                  const char *text = "Cells")
    {
        const StudyNoteBlock value{note, FractionalOrderKey::validated(QString::fromLatin1(orderKey)),
                                   CardBlock{block, BlockKind::heading(2, ParagraphContent::plain(QString::fromLatin1(text)))},
                                   at(3)};
        return ContentSyncMapper::studyNoteBlockPayload(value);
    }

    // Counts across the whole store without a filter on scope or id, so an expected zero also
    // rules out rows written under a wrong key.
    template <typename Row>
    std::int64_t rows() { return context.count(Row::entityName.toString()); }

    PersistedStudyNoteBlock blockRow(const QUuid &id) { return appliers.studyNoteBlockRow(id); }

    // A card of the note in the scope, with a review-state row.
    QUuid insertCard(const QUuid &note, std::optional<QUuid> memoryUnit = std::nullopt)
    {
        // A random id lets one test add several cards to the same note without a clash. The id is
        // returned for tests that must recognise the card later.
        const QUuid id = QUuid::createUuid();
        const Flashcard card = Flashcard::make(id, deck, note, 0, CardDirection::forward, {}, memoryUnit,
                                               CardType::basic, CardContentDocument());
        PersistedFlashcard row = initFlashcard(schema, card, 0, scope());
        // Clears the memory unit on the row itself, so that a card made without one has none in
        // the store whatever the steps above filled in. The retirement test depends on this: three
        // cards, of which two name a unit, must leave two retired units.
        if (!memoryUnit)
            row.setMemoryUnitId(std::nullopt);
        PersistedReviewState state = initReviewState(schema, ReviewState(), scope());
        // The link is set before the insert, and only the card's record is inserted. The review
        // state reaches the store through the card, and tests count its rows to see that it also
        // leaves with the card.
        row.setReviewState(state);
        context.insert(row.record());
        context.save();
        return id;
    }

    // Writes the row directly, without an applier, so no deck row has to exist and no parent
    // insert is noted.
    void insertNoteRow(const QUuid &id, const QByteArray &document, std::optional<QByteArray> provenance = {})
    {
        PersistedNote row = initNote(schema, scope(), id, deck, document);
        row.setProvenanceData(provenance);
        context.insert(row.record());
        context.save();
    }

    // Sets just the scope, key and id, enough for a note applier to find the deck as a parent.
    void insertDeckRow()
    {
        PersistedDeck row = newDeckRow(schema);
        row.setScopeId(scope());
        row.setScopedKey(ScopedKeys::scopedKey(scope(), deck));
        row.setId(deck);
        context.insert(row.record());
        context.save();
    }

    // Adds one row of each of three types for the entity: an outbox entry, a sync issue and a
    // conflict. One call thus makes bookkeepingRows return 3, and a full discard brings it back to
    // 0.
    void insertBookkeeping(const QString &kind, const QUuid &entity)
    {
        const QString key = ScopedKeys::scopedEntityKey(scope(), kind, entity);
        PersistedContentOutboxEntry outbox = PersistedContentOutboxEntry::create(schema);
        // The outbox key is set by hand, while the issue and the conflict are initialised from
        // scope, kind and entity. The three must end up with the same key, since bookkeepingRows
        // searches by it in each table.
        outbox.setScopedEntityKey(key);
        outbox.setScopeId(scope());
        outbox.setClientMutationId(QUuid::createUuid());
        outbox.setKind(kind);
        outbox.setEntityId(entity);
        outbox.setOp(QStringLiteral("upsert"));
        outbox.setPosition(QString());
        outbox.setUpdatedAt(at(0));
        outbox.setDeferredForMedia(false);
        outbox.setDirtyGeneration(1);
        context.insert(outbox.record());
        context.insert(initSyncIssue(schema, scope(), QUuid::createUuid(), kind, entity, QStringLiteral("c"),
                                     QStringLiteral("m"), at(0))
                           .record());
        context.insert(initSyncConflict(schema, scope(), kind, entity, 3, QStringLiteral("m"), at(0)).record());
        context.save();
    }

    // The sum does not tell which table a row came from, so tests compare with 0 or 3: 1 or 2
    // would mean that a discard missed a table or took too much.
    std::int64_t bookkeepingRows(const QString &kind, const QUuid &entity)
    {
        const QString key = ScopedKeys::scopedEntityKey(scope(), kind, entity);
        using O = PersistedContentOutboxEntry;
        using I = PersistedSyncIssue;
        using C = PersistedSyncConflict;
        return std::int64_t(fetchAll<O>(context, where<O>(O::Property::scopedEntityKey, key)).size() +
                            fetchAll<I>(context, where<I>(I::Property::scopedEntityKey, key)).size() +
                            fetchAll<C>(context, where<C>(C::Property::scopedEntityKey, key)).size());
    }
};

// Card notes -------------------------------------------------------------------------------------

TEST_F(IncomingNoteAppliersTest, CardNoteTombstoneDeletesTheNoteItsCardsAndTheirReviewStates)
{
    insertNoteRow(noteA, QByteArray("{}"));
    insertCard(noteA);
    insertCard(noteA);
    insertCard(noteA);
    // This card names noteB, which has no row of its own. It must survive, which shows that the
    // deletion selects cards by note id rather than clearing the table.
    const QUuid other = insertCard(noteB);

    applyNote(tombstone("note", noteA));

    EXPECT_FALSE(appliers.noteRow(noteA));
    EXPECT_EQ(rows<PersistedFlashcard>(), 1);
    EXPECT_EQ(rows<PersistedReviewState>(), 1);
    const auto kept = fetchAll<PersistedFlashcard>(context);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().id(), other);
}

TEST_F(IncomingNoteAppliersTest, CardNoteTombstoneRetiresTheMemoryUnitsOfItsCards)
{
    const QUuid unitOne = uuid("a1000000-0000-4000-8000-0000000000a1");
    const QUuid unitTwo = uuid("a2000000-0000-4000-8000-0000000000a2");
    insertNoteRow(noteA, QByteArray("{}"));
    const QUuid cardOne = insertCard(noteA, unitOne);
    const QUuid cardTwo = insertCard(noteA, unitTwo);
    // The third card has no memory unit, so it is deleted like the others but must leave no
    // retired row: three cards in, two retired units out.
    insertCard(noteA);

    applyNote(tombstone("note", noteA));

    EXPECT_EQ(rows<PersistedFlashcard>(), 0);
    EXPECT_EQ(rows<PersistedReviewState>(), 0);
    EXPECT_FALSE(appliers.noteRow(noteA));
    EXPECT_EQ(rows<PersistedRetiredMemoryUnit>(), 2);
    ASSERT_TRUE(appliers.retiredMemoryUnitRow(unitOne));
    // The retired row keeps the id of a card that no longer exists, so the applier has to read
    // card and unit before it deletes the card.
    EXPECT_EQ(appliers.retiredMemoryUnitRow(unitOne).cardId(), cardOne);
    ASSERT_TRUE(appliers.retiredMemoryUnitRow(unitTwo));
    EXPECT_EQ(appliers.retiredMemoryUnitRow(unitTwo).cardId(), cardTwo);
}

TEST_F(IncomingNoteAppliersTest, CardNoteTombstoneWithoutItsNoteRowStillDeletesTheCardsThatNameIt)
{
    // No note row is inserted, so the cards can be found only through the note id they store. An
    // applier that stopped at the missing note would leave both behind.
    insertCard(noteA);
    insertCard(noteA);

    applyNote(tombstone("note", noteA));

    EXPECT_EQ(rows<PersistedFlashcard>(), 0);
    EXPECT_EQ(rows<PersistedReviewState>(), 0);
}

TEST_F(IncomingNoteAppliersTest, CardNotePayloadsThatDoNotReadAreDecodingErrors)
{
    const JSONValue document = JSONValue::encoding(CardContentDocument());
    // The first five cases name a deck that has no row, yet expect a decoding error and not
    // AwaitingParent: the payload is judged before the parent is looked up. The last case has a
    // good document but no parent, and a card note cannot take its deck from elsewhere.
    const struct {
        const char *name;
        std::optional<JSONValue> payload;
        std::optional<QUuid> parent;
    } cases[] = {
        {"absent payload", std::nullopt, deck},
        {"not an object", JSONValue::string(QStringLiteral("x")), deck},
        {"document null", JSONValue::object({{"document", JSONValue::null()}}), deck},
        {"no document", JSONValue::object({{"title", JSONValue::string(QStringLiteral("t"))}}), deck},
        {"document not a document", JSONValue::object({{"document", JSONValue::integer(3)}}), deck},
        {"no deck", JSONValue::object({{"document", document}}), std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(syncErrorOf([&] { applyNote(envelope("note", noteA, c.payload, c.parent)); }),
                  SyncError::Kind::decoding)
            << c.name;
    }
    EXPECT_EQ(rows<PersistedNote>(), 0);
}

TEST_F(IncomingNoteAppliersTest, CardNoteWhoseDeckIsMissingAwaitsItsParentAndWritesNothing)
{
    const JSONValue payload = JSONValue::object({{"document", JSONValue::encoding(CardContentDocument())}});
    EXPECT_THROW(applyNote(envelope("note", noteA, payload, deck)), AwaitingParent);
    EXPECT_EQ(rows<PersistedNote>(), 0);
    // Holds after the rollback in unit(), so the next envelope starts from a context with nothing
    // pending.
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingNoteAppliersTest, CardNoteInsertReleasesRowsAwaitingAParentAndAnUpdateReplacesOnlyItsDocument)
{
    using Journal = PersistedIncomingSyncEnvelope;
    const QString awaiting = rawValue(IncomingApplyStatus::awaitingParent);
    // Seeds a journal row that is already waiting, so there is something to release once a parent
    // arrives. It is a card row, unrelated to the note by id: the release works on the waiting
    // status.
    context.insert(initIncomingSyncEnvelope(schema, scope(), QStringLiteral("delta:1"), 1, QByteArray("{}"),
                                            QStringLiteral("card"), QStringLiteral("required"), awaiting, at(0))
                       .record());
    context.save();
    CardContentDocument first;
    first.front.blocks = {CardBlock{QUuid::createUuid(), BlockKind::heading(1, ParagraphContent::plain(QStringLiteral("Q")))}};
    const auto payload = [](const CardContentDocument &document) {
        return JSONValue::object({{"document", JSONValue::encoding(document)}, {"noteType", JSONValue::string(QStringLiteral("basic"))}});
    };
    // Without the deck row the apply below would throw AwaitingParent instead of inserting the
    // note.
    insertDeckRow();

    applyNote(envelope("note", noteA, payload(first), deck));

    PersistedNote row = appliers.noteRow(noteA);
    ASSERT_TRUE(row);
    EXPECT_EQ(row.scopedKey(), ScopedKeys::scopedKey(scope(), noteA));
    EXPECT_EQ(row.deckId(), deck);
    EXPECT_EQ(decodeNoteDocument(row.documentData()), first);
    EXPECT_EQ(row.provenanceData(), std::nullopt);
    // The insert notes the parent; the apply loop releases the waiting rows once it runs dry.
    EXPECT_TRUE(appliers.takeParentInserted());
    EXPECT_EQ(fetchAll<Journal>(context).front().statusRaw(), awaiting);
    // Called outside unit(), so the change of status needs the explicit save below. The result is
    // the number of rows released, here the one seeded above.
    EXPECT_EQ(appliers.releaseAwaitingParentRows(), 1);
    context.save();
    const auto journal = fetchAll<Journal>(context);
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal.front().statusRaw(), rawValue(IncomingApplyStatus::pending));

    // An update replaces the document whole and keeps the provenance.
    row.setProvenanceData(QByteArray("{\"source\":\"import\"}"));
    context.save();
    // The second document fills only the back, while the first filled only the front. If the
    // applier merged the two, the old heading would remain in front and the comparison with second
    // would fail.
    CardContentDocument second;
    second.back.blocks = {CardBlock{QUuid::createUuid(), BlockKind::heading(2, ParagraphContent::plain(QStringLiteral("A")))}};
    applyNote(envelope("note", noteA, payload(second), deck));
    row = appliers.noteRow(noteA);
    EXPECT_EQ(decodeNoteDocument(row.documentData()), second);
    EXPECT_EQ(row.provenanceData(), QByteArray("{\"source\":\"import\"}"));
    EXPECT_EQ(rows<PersistedNote>(), 1);
    // The flag was taken after the insert, and an update must not raise it again: the parent was
    // there before, so no row can have been waiting for it.
    EXPECT_FALSE(appliers.takeParentInserted());
}

// Study notes ------------------------------------------------------------------------------------

TEST_F(IncomingNoteAppliersTest, BlockBeforeItsNoteIsAnOrphanUntilTheNoteArrives)
{
    const QUuid first = uuid("b1000000-0000-4000-8000-0000000000b1");
    const QUuid second = uuid("b2000000-0000-4000-8000-0000000000b2");
    applyBlock(envelope("studyNoteBlock", first, blockPayload(first, noteA)));

    // The row stores the note's id but has no link to a note. That id is what lets the note's
    // later upsert find the block and attach it.
    PersistedStudyNoteBlock orphan = blockRow(first);
    ASSERT_TRUE(orphan);
    EXPECT_EQ(orphan.noteId(), noteA);
    EXPECT_FALSE(orphan.note());
    EXPECT_EQ(orphan.blockType(), QStringLiteral("heading"));
    EXPECT_EQ(orphan.updatedAt(), at(3));

    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(studyNote(noteA))));
    ASSERT_TRUE(blockRow(first).note());
    EXPECT_EQ(blockRow(first).note().id(), noteA);

    // A block of a note that is here is linked as it arrives; the note's next upsert keeps the link.
    applyBlock(envelope("studyNoteBlock", second, blockPayload(second, noteA, "a1")));
    // Compares the record id and not only the note's id: the next upsert must change the existing
    // note row in place, because a delete and reinsert would give the block a new record to point
    // to.
    const auto linked = blockRow(second).note().record().id();
    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(studyNote(noteA))));
    EXPECT_EQ(blockRow(second).note().record().id(), linked);
    EXPECT_EQ(appliers.studyNoteRow(noteA).blocks().size(), 2u);
}

TEST_F(IncomingNoteAppliersTest, BlockOrderKeyComesFromAValidPositionElseFromThePayload)
{
    // A readable position wins over the payload, so a1 over a0 stores a1. A position that is
    // malformed, empty or absent falls back to a0. The payload's key must be valid in any case:
    // a10 or an empty key is a decoding error even when the position a1 could have been used.
    const struct {
        const char *position; // nullptr: absent
        const char *payloadKey;
        const char *stored;   // nullptr: decoding
    } cases[] = {
        {"a1", "a0", "a1"},  {"!", "a0", "a0"},    {"", "a0", "a0"},     {nullptr, "a0", "a0"},
        {"a1", "a10", nullptr}, {nullptr, "a10", nullptr}, {"a1", "", nullptr},
    };
    for (const auto &c : cases) {
        // A fresh id for each case keeps an earlier row from hiding a failed insert or showing up
        // where no row is expected.
        const QUuid block = QUuid::createUuid();
        const JSONValue payload = withMember(blockPayload(block, noteA), "orderKey",
                                             JSONValue::string(QString::fromLatin1(c.payloadKey)));
        std::optional<QString> position;
        if (c.position)
            position = QString::fromLatin1(c.position);
        const auto e = envelope("studyNoteBlock", block, payload, std::nullopt, position);
        const std::string name = std::string(c.position ? c.position : "(none)") + " / " + c.payloadKey;
        if (!c.stored) {
            EXPECT_EQ(syncErrorOf([&] { applyBlock(e); }), SyncError::Kind::decoding) << name;
            EXPECT_FALSE(blockRow(block)) << name;
            continue;
        }
        applyBlock(e);
        ASSERT_TRUE(blockRow(block)) << name;
        EXPECT_EQ(blockRow(block).orderKey(), QString::fromLatin1(c.stored)) << name;
    }
}

TEST_F(IncomingNoteAppliersTest, PayloadNamingAnotherIdThanItsEnvelopeIsDecodingAndWritesNothing)
{
    const QUuid block = uuid("b1000000-0000-4000-8000-0000000000b1");
    const QUuid other = uuid("b9000000-0000-4000-8000-0000000000b9");
    // Keeps the rest of the payload for the right id and swaps in the nested block of another, so
    // a check of the outer id alone would let it pass.
    const JSONValue wrongBlockID = withMember(blockPayload(block, noteA), "block",
                                              blockPayload(other, noteA).objectValue()->at(QStringLiteral("block")));
    const ActivityEvent event{other, ActivityEvent::Kind::created, QStringLiteral("t"), QStringLiteral("d"), at(5), 2};
    const StudyNoteCardOrigin origin{other, noteA, std::nullopt, at(5)};
    // The first five cases carry a readable payload for another id, the last four have no payload
    // or one of the wrong shape. The functions capture the locals by reference and must run before
    // the test returns, as the loop below does.
    const struct {
        const char *name;
        std::function<void()> apply;
    } cases[] = {
        {"study note", [&] { applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(studyNote(noteB)))); }},
        {"block", [&] { applyBlock(envelope("studyNoteBlock", block, blockPayload(other, noteA))); }},
        {"block whose own id differs", [&] { applyBlock(envelope("studyNoteBlock", block, wrongBlockID)); }},
        {"card origin", [&] { applyOrigin(envelope("studyNoteCardOrigin", block, ContentSyncMapper::studyNoteCardOriginPayload(origin))); }},
        {"activity", [&] { applyActivity(envelope("activityEvent", block, JSONValue::encoding(ActivityEventSyncPayload(event)))); }},
        {"study note without payload", [&] { applyStudyNote(envelope("studyNote", noteA, std::nullopt)); }},
        {"block not a block", [&] { applyBlock(envelope("studyNoteBlock", block, JSONValue::integer(1))); }},
        {"activity without payload", [&] { applyActivity(envelope("activityEvent", block, std::nullopt)); }},
        {"origin without payload", [&] { applyOrigin(envelope("studyNoteCardOrigin", block, std::nullopt)); }},
    };
    for (const auto &c : cases)
        EXPECT_EQ(syncErrorOf(c.apply), SyncError::Kind::decoding) << c.name;
    EXPECT_EQ(rows<PersistedStudyNote>() + rows<PersistedStudyNoteBlock>() + rows<PersistedStudyNoteCardOrigin>() +
                  rows<PersistedActivityEvent>(),
              0);
}

TEST_F(IncomingNoteAppliersTest, BlockMovedToAnotherNoteRecordsBothNotes)
{
    const QUuid block = uuid("b1000000-0000-4000-8000-0000000000b1");
    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(studyNote(noteA))));
    applyBlock(envelope("studyNoteBlock", block, blockPayload(block, noteA)));
    // The note and its block both record noteA, and the set holds it once. Taking it here empties
    // the set, so the check after the move sees only what the move recorded.
    EXPECT_EQ(appliers.takeChangedStudyNoteIDs(), (QSet<QUuid>{noteA}));

    // The envelope's parent names the owner over the payload's note.
    applyBlock(envelope("studyNoteBlock", block, blockPayload(block, noteA, "a0", "Moved"), noteB));

    // The old owner is recorded as well as the new one, since it has lost a block. The applier
    // must read the row's previous note id before it overwrites it.
    EXPECT_EQ(appliers.takeChangedStudyNoteIDs(), (QSet<QUuid>{noteA, noteB}));
    const PersistedStudyNoteBlock row = blockRow(block);
    EXPECT_EQ(row.noteId(), noteB);
    EXPECT_FALSE(row.note()); // B is not here: the block is an orphan again
    // The old link has to be cleared even though the new note has no row to link to. Otherwise the
    // block would name B by id and still appear among the blocks of A.
    EXPECT_TRUE(appliers.studyNoteRow(noteA).blocks().empty());
    EXPECT_EQ(decodeStudyNoteBlockPayload(row.payloadData()),
              std::optional(CardBlock{block, BlockKind::heading(2, ParagraphContent::plain(QStringLiteral("Moved")))}));
}

TEST_F(IncomingNoteAppliersTest, FailedApplyStillRecordsTheStudyNote)
{
    EXPECT_THROW(applyStudyNote(envelope("studyNote", noteA, std::nullopt)), SyncError);
    // The id is recorded although the payload could not be read and the unit was rolled back. The
    // set lives outside the store, so a rollback does not undo it.
    EXPECT_EQ(appliers.changedStudyNoteIDs(), (QSet<QUuid>{noteA}));
}

TEST_F(IncomingNoteAppliersTest, StudyNoteTombstoneDeletesItsBlocksWithTheirBookkeepingAndTheNote)
{
    const QUuid attached = uuid("b1000000-0000-4000-8000-0000000000b1");
    const QUuid orphan = uuid("b2000000-0000-4000-8000-0000000000b2");
    const QUuid otherNotes = uuid("b3000000-0000-4000-8000-0000000000b3");
    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(studyNote(noteA))));
    applyBlock(envelope("studyNoteBlock", attached, blockPayload(attached, noteA)));
    // noteB has no row, so this block is an orphan of another note. It guards against a tombstone
    // that deletes every unlinked block instead of those that name noteA.
    applyBlock(envelope("studyNoteBlock", otherNotes, blockPayload(otherNotes, noteB)));
    const QString blockKind = QStringLiteral("studyNoteBlock");
    insertBookkeeping(blockKind, attached);
    insertBookkeeping(blockKind, otherNotes);
    // An orphan of the note (its note link empty) goes too: blocks are found by their note id.
    applyBlock(envelope("studyNoteBlock", orphan, blockPayload(orphan, noteA, "a1")));
    // The block was linked on arrival because its note is present, so the link is emptied by hand
    // to get an orphan next to an existing note.
    blockRow(orphan).setNote(PersistedStudyNote());
    context.save();
    // The applies above recorded noteA and noteB. Without the clear, the check after the tombstone
    // would find both.
    appliers.clearChangedStudyNoteIDs();

    applyStudyNote(tombstone("studyNote", noteA));

    EXPECT_FALSE(appliers.studyNoteRow(noteA));
    EXPECT_FALSE(blockRow(attached));
    EXPECT_FALSE(blockRow(orphan));
    EXPECT_EQ(bookkeepingRows(blockKind, attached), 0);
    EXPECT_TRUE(blockRow(otherNotes));
    EXPECT_EQ(bookkeepingRows(blockKind, otherNotes), 3);
    EXPECT_EQ(appliers.takeChangedStudyNoteIDs(), (QSet<QUuid>{noteA}));

    // Gone already: still recorded, nothing fails.
    applyStudyNote(tombstone("studyNote", noteA));
    EXPECT_EQ(appliers.changedStudyNoteIDs(), (QSet<QUuid>{noteA}));
}

TEST_F(IncomingNoteAppliersTest, StudyNoteUpsertTakesItsFolderFromTheParentElseThePayloadAndKeepsCreatedAt)
{
    const QUuid folder = uuid("f1000000-0000-4000-8000-0000000000f1");
    const QUuid parent = uuid("f2000000-0000-4000-8000-0000000000f2");
    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(studyNote(noteA, folder))));
    PersistedStudyNote row = appliers.studyNoteRow(noteA);
    ASSERT_TRUE(row);
    // The scoped key is the scope id, a bar and the note's UUID in lower case without braces.
    // Spelling it out pins the stored format, which a comparison through ScopedKeys would not.
    EXPECT_EQ(row.scopedKey(), scope() + QStringLiteral("|0a000000-0000-4000-8000-00000000000a"));
    EXPECT_EQ(row.folderId(), folder);
    EXPECT_EQ(row.createdAt(), at(1));
    EXPECT_EQ(decodeLinkedDeckIds(row.linkedDeckIdsData()), QList<QUuid>{deck});
    EXPECT_EQ(decodeStudyNoteTags(row.tagsData()), QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("Biology"))});

    StudyNote changed = studyNote(noteA, folder);
    changed.createdAt = at(50);
    changed.metadataUpdatedAt = at(60);
    changed.tags = {};
    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(changed), parent));
    row = appliers.studyNoteRow(noteA);
    EXPECT_EQ(row.folderId(), parent);
    // The payload now says at(50), but the row keeps the at(1) of its first insert, while the
    // metadata time moves on to at(60).
    EXPECT_EQ(row.createdAt(), at(1));
    EXPECT_EQ(row.metadataUpdatedAt(), at(60));
    EXPECT_TRUE(decodeStudyNoteTags(row.tagsData()).isEmpty());

    // With neither parent nor payload folder the row must lose its folder. Absence means no
    // folder, not that the earlier one is kept.
    changed.folderID = std::nullopt;
    applyStudyNote(envelope("studyNote", noteA, ContentSyncMapper::studyNotePayload(changed)));
    EXPECT_EQ(appliers.studyNoteRow(noteA).folderId(), std::nullopt);
    EXPECT_EQ(rows<PersistedStudyNote>(), 1);
}

// Card origins and activity ----------------------------------------------------------------------

TEST_F(IncomingNoteAppliersTest, CardOriginUpsertsByCardAndItsTombstoneDeletesByCard)
{
    const QUuid card = uuid("c1000000-0000-4000-8000-0000000000c1");
    const QUuid block = uuid("b1000000-0000-4000-8000-0000000000b1");
    applyOrigin(envelope("studyNoteCardOrigin", card,
                         ContentSyncMapper::studyNoteCardOriginPayload({card, noteA, block, at(4)})));
    // The second origin differs in note, block and time. The block goes from a value to none, so
    // the upsert must overwrite with absence too, and the row count stays 1 because the card is
    // the key.
    applyOrigin(envelope("studyNoteCardOrigin", card,
                         ContentSyncMapper::studyNoteCardOriginPayload({card, noteB, std::nullopt, at(7)})));

    const PersistedStudyNoteCardOrigin row = appliers.studyNoteCardOriginRow(card);
    ASSERT_TRUE(row);
    EXPECT_EQ(rows<PersistedStudyNoteCardOrigin>(), 1);
    EXPECT_EQ(toDomain(row), (StudyNoteCardOrigin{card, noteB, std::nullopt, at(7)}));
    // Origins name study notes, but applying them does not mark those notes as changed.
    EXPECT_TRUE(appliers.changedStudyNoteIDs().isEmpty());

    applyOrigin(tombstone("studyNoteCardOrigin", card));
    EXPECT_EQ(rows<PersistedStudyNoteCardOrigin>(), 0);
}

TEST_F(IncomingNoteAppliersTest, ActivityKindIsTakenOnlyWhenItNamesAKindExactly)
{
    // Matching is case-sensitive: GoalReached and the unknown levelUp are both stored as reviewed,
    // not refused, so an event of an unknown kind still gets its row.
    const struct {
        const char *kind;
        const char *stored;
    } cases[] = {{"goalReached", "goalReached"}, {"GoalReached", "reviewed"}, {"levelUp", "reviewed"}, {"streak", "streak"}};
    for (const auto &c : cases) {
        // The payload is filled field by field with a free string as its kind, because an
        // ActivityEvent takes its kind from the enum and could not carry an unknown name.
        ActivityEventSyncPayload payload;
        payload.id = QUuid::createUuid();
        payload.kind = QString::fromLatin1(c.kind);
        payload.title = QStringLiteral("Goal");
        payload.detail = QStringLiteral("20 cards");
        payload.date = at(8);
        payload.count = 20;
        applyActivity(envelope("activityEvent", payload.id, JSONValue::encoding(payload)));
        const PersistedActivityEvent row = appliers.activityEventRow(payload.id);
        ASSERT_TRUE(row) << c.kind;
        EXPECT_EQ(row.kindRaw(), QString::fromLatin1(c.stored)) << c.kind;
        EXPECT_EQ(row.count(), 20) << c.kind;
    }
}

TEST_F(IncomingNoteAppliersTest, ActivityUpdateOverwritesTheRowAndItsTombstoneDeletesIt)
{
    const QUuid id = uuid("e1000000-0000-4000-8000-0000000000e1");
    ActivityEventSyncPayload payload;
    payload.id = id;
    payload.kind = QStringLiteral("created");
    payload.title = QStringLiteral("Deck");
    payload.detail = QStringLiteral("made");
    payload.date = at(8);
    payload.count = 3;
    applyActivity(envelope("activityEvent", id, JSONValue::encoding(payload)));
    payload.kind = QStringLiteral("mastered");
    payload.title = QStringLiteral("Deck 2");
    // Goes from 3 to none, so the update must clear the stored count rather than skip the absent
    // field.
    payload.count = std::nullopt;
    applyActivity(envelope("activityEvent", id, JSONValue::encoding(payload)));

    const PersistedActivityEvent row = appliers.activityEventRow(id);
    ASSERT_TRUE(row);
    EXPECT_EQ(rows<PersistedActivityEvent>(), 1);
    EXPECT_EQ(row.kindRaw(), QStringLiteral("mastered"));
    EXPECT_EQ(row.title(), QStringLiteral("Deck 2"));
    EXPECT_EQ(row.count(), std::nullopt);

    applyActivity(tombstone("activityEvent", id));
    applyActivity(tombstone("activityEvent", id)); // gone already: no failure
    EXPECT_EQ(rows<PersistedActivityEvent>(), 0);
}

TEST_F(IncomingNoteAppliersTest, DiscardingBookkeepingForgetsOnlyThatEntitysRows)
{
    const QUuid card = uuid("c1000000-0000-4000-8000-0000000000c1");
    // The three seeded sets share the kind or the id pairwise with the one discarded, so a discard
    // that matched on only one of them would remove rows that must stay.
    insertBookkeeping(QStringLiteral("card"), card);
    insertBookkeeping(QStringLiteral("card"), noteA);
    insertBookkeeping(QStringLiteral("note"), card);

    appliers.discardSyncBookkeeping(QStringLiteral("card"), card);
    appliers.discardSyncBookkeeping(QStringLiteral("deck"), deck); // nothing there: no failure
    // The discards run directly on the appliers and not through unit(), so the test saves them
    // itself.
    context.save();

    EXPECT_EQ(bookkeepingRows(QStringLiteral("card"), card), 0);
    EXPECT_EQ(bookkeepingRows(QStringLiteral("card"), noteA), 3);
    EXPECT_EQ(bookkeepingRows(QStringLiteral("note"), card), 3);

    // Settings rows live under the one fixed settings entity, whichever id the caller names.
    insertBookkeeping(QStringLiteral("settings"), settingsEntityId());
    // Passes the card's id on purpose: the rows stored under settingsEntityId() must go all the
    // same.
    appliers.discardSyncBookkeeping(QStringLiteral("settings"), card);
    context.save();
    EXPECT_EQ(bookkeepingRows(QStringLiteral("settings"), settingsEntityId()), 0);
}

} // namespace
