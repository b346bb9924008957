/*
 * Checks how the local side of a sync conflict is kept as a separate new entity when the user
 * wants both versions. A test builds a local snapshot with localSide, hands it to
 * steps.saveLocalCopy through copy or copyFailure, then reads back the stored rows and the outbox
 * rows staged for upload. The database context, the scope and the clock come from the base fixture
 * and are shared by the helpers, which save what they insert at once, so pending changes seen
 * after a failure come from the copy itself. A derived fixture adds a deck, a note and two cards
 * for the note and card cases.
 */
#include "StoredConflictStepsFixture.h"

#include "StudyNoteFixtures.h"
#include "TestValues.h"
#include "ThrownError.h"

#include "Calendar/CalendarRecords.h"
#include "Library/LibraryEntities.h"
#include "Notes/FractionalOrderKey.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"

#include <algorithm>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::testing;

namespace {

// Offsets in whole seconds from one fixed instant, so a time can be rebuilt in an assertion and
// compared for equality after it was stored: -3600 is an hour before the base.
QDateTime conflictCopyAt(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(1'772'000'000 + seconds, Qt::UTC); }

// The texts are read as Latin-1, so pass plain ASCII; the bytes of a UTF-8 character would come
// out as several characters.
CardContentDocument conflictCopyDocument(const char *front, const char *back)
{
    return CardContentDocument::fromLegacySides(CardSide::withText(QString::fromLatin1(front)),
                                                CardSide::withText(QString::fromLatin1(back)));
}

// The texts of the card's own content columns (without its note's), front then back.
QStringList conflictCopyCardSides(const PersistedFlashcard &row)
{
    // No note sides are passed, so the result shows what the card row itself stores and a note's
    // text can't cover for an empty column. The fixed forward direction keeps the stored order: a
    // reverse card shows its already swapped sides.
    const CardContentDocument own =
        cardDocument(std::nullopt, std::nullopt, row.frontData(), row.backData(), CardDirection::forward);
    return {own.front.plainText(), own.back.plainText()};
}

} // namespace

// Base for the copy tests. Its helpers write real rows with encoded documents and payloads,
// because the copy steps decode them again.
class StoredSyncConflictCopiesTest : public StoredConflictStepsFixture {
protected:
    // Only an identifier until a test passes it to insertFolder; tests without a stored parent
    // folder may still use it as a parent reference.
    const QUuid parentID = QUuid::createUuid();

    // The copy as the resolve transaction runs it: saved, or rolled back with the error thrown on.
    void copy(const SyncLocalMutationSnapshot &local, const QString &kind)
    {
        unit([&] { steps.saveLocalCopy(local, kind); });
    }

    // Calls the step directly instead of through unit, because unit would roll back before the
    // context could be inspected. The flag is written only when a SyncError is caught, so a caller
    // that asserts on it starts it at the opposite of the expected value. Exceptions of other
    // types pass through to the test.
    SyncError::Kind copyFailure(const SyncLocalMutationSnapshot &local, const QString &kind, bool &changedBeforeRollback)
    {
        try {
            steps.saveLocalCopy(local, kind);
        } catch (const SyncError &error) {
            // Must be read before the rollback, which discards the pending changes it reports.
            changedBeforeRollback = context.hasChanges();
            context.rollback();
            return error.kind();
        }
        // Non-fatal on purpose of the return type: a fatal assertion can't be used in a function
        // that returns a value. The kind returned below differs from the decoding kind the callers
        // expect, so their comparison fails too.
        ADD_FAILURE() << "the copy did not fail";
        context.rollback();
        return SyncError::Kind::server;
    }

    // A copy gets an identifier the test can't know, so it is found by leaving out the one row
    // that was there before. Works for row types with an id(), and only while a single earlier row
    // exists.
    template <typename Row>
    std::vector<Row> rowsOtherThan(const QUuid &id)
    {
        std::vector<Row> rows;
        for (auto &row : fetchAll<Row>(context))
            if (row.id() != id)
                rows.push_back(row);
        return rows;
    }

    // Stores a card that already has review progress and a memory unit of its own, so a test can
    // tell a reset or renewed value from one carried over. The note's document is turned to the
    // card's direction: "Femur"/"Thigh bone" is stored for a reverse card as "Thigh bone", then
    // "Femur".
    PersistedFlashcard storeCard(const QUuid &id, const PersistedDeck &deck, const PersistedNote &note,
                                 const CardContentDocument &noteDocument, CardDirection direction, std::int64_t order)
    {
        const Flashcard card = Flashcard::make(id, deck.id(), note.id(), 1, direction, {}, QUuid::createUuid(),
                                               CardType::typedAnswer, noteDocument.oriented(direction), {},
                                               ReviewState{3, 6, 2.1, 1, conflictCopyAt(-86400), conflictCopyAt(86400)});
        auto row = initFlashcard(schema, card, order, scope());
        auto review = initReviewState(schema, card.reviewState, scope());
        // The relations are set before the insert, so the first save already writes the card
        // together with its review state, deck and note.
        row.setReviewState(review);
        row.setDeck(deck);
        row.setNote(note);
        context.insert(row.record());
        context.save();
        return row;
    }

    // The document is written in its encoded form, since copying a card reads the text back from
    // the note. Saving here keeps this row out of a later hasChanges check.
    PersistedNote storeNote(const QUuid &id, const QUuid &deck, const CardContentDocument &document)
    {
        auto row = initNote(schema, scope(), id, deck, encodeNoteDocument(document, CardDirection::forward));
        context.insert(row.record());
        context.save();
        return row;
    }

    // The note type is fixed to the same typed answer type that storeCard gives its cards, which
    // lets the tests expect one type throughout.
    JSONValue notePayload(const QUuid &note, const QUuid &deck, const CardContentDocument &document)
    {
        return ContentSyncMapper::notePayload(note, deck, QStringLiteral("typedAnswer"), document);
    }

    // The order key is stored as given, without a check for siblings, so a test can put two blocks
    // under one key. The returned row still refers to the stored record: setters called on it take
    // effect with the next save.
    PersistedStudyNoteBlock storeBlock(const QUuid &note, const CardBlock &block, const char *key)
    {
        const EncodedStudyNoteBlock encoded = EncodedStudyNoteBlock::encode(block);
        auto row = PersistedStudyNoteBlock::create(schema);
        // The key joins scope and block identifier, so a copied block needs a new identifier to
        // get a key of its own.
        row.setScopedKey(ScopedKeys::scopedKey(scope(), block.id));
        row.setScopeId(scope());
        row.setId(block.id);
        row.setNoteId(note);
        row.setOrderKey(QString::fromLatin1(key));
        row.setBlockType(encoded.blockType);
        row.setPayloadData(encoded.payloadData);
        row.setUpdatedAt(conflictCopyAt(0));
        context.insert(row.record());
        context.save();
        return row;
    }

    // The query asks for no order, so callers that care about the sequence sort the keys
    // themselves.
    std::vector<PersistedStudyNoteBlock> blocksOf(const QUuid &note)
    {
        return fetchAll<PersistedStudyNoteBlock>(
            context, where<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::noteId, note));
    }
};

// The parent comes from the snapshot, and the text position is turned into the folder's integer
// order. What is staged is that integer written out again, not the original text, so the row and
// its upload agree.
TEST_F(StoredSyncConflictCopiesTest, AFolderCopyIsANewFolderBesideItWithTheSuffixAndThePositionAsOrder)
{
    insertFolder(parentID);
    Folder local;
    local.name = QStringLiteral("Biology");
    local.symbolName = QStringLiteral("leaf.fill");
    local.accent = DeckAccent::aqua;
    local.archivedAt = conflictCopyAt(-3600);
    const JSONValue payload = ContentSyncMapper::folderPayload(local);
    // Pins the payload's name for the aqua accent first, because the row and the staged payload
    // are compared with this name further down.
    ASSERT_EQ(*payload.member(QStringLiteral("accent"))->stringValue(), u"teal");

    // A position that doesn't read as a 64-bit number counts as 0: "a0" and the empty text give 0,
    // and so does the 20-digit number, which overflows. Signs are understood, so "+4" gives order
    // 4 and is staged as "4", while "-2" stays "-2".
    const struct {
        const char *position;
        std::int64_t order;
        const char *staged;
    } cases[] = {{"3", 3, "3"}, {"a0", 0, "0"}, {"", 0, "0"}, {"-2", -2, "-2"}, {"+4", 4, "4"},
                 {"99999999999999999999", 0, "0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.position);
        // No folder is stored under this identifier, so everything in the copy has to come from
        // the snapshot.
        const QUuid conflicting = QUuid::createUuid();
        auto side = localSide(QStringLiteral("folder"), conflicting, QStringLiteral("upsert"), payload, parentID);
        side.position = QString::fromLatin1(c.position);

        copy(side, QStringLiteral("folder"));

        const auto copies = rowsOtherThan<PersistedFolder>(parentID);
        ASSERT_EQ(copies.size(), 1u);
        const PersistedFolder &row = copies.front();
        EXPECT_NE(row.id(), conflicting);
        EXPECT_EQ(row.scopeId(), scope());
        EXPECT_EQ(row.scopedKey(), ScopedKeys::scopedKey(scope(), row.id()));
        // Compared as UTF-8 bytes: the three escaped bytes are the em dash, so a hyphen or a
        // wrongly decoded dash would fail here.
        EXPECT_EQ(row.name().toUtf8(), QByteArray("Biology \xE2\x80\x94 Local copy"));
        EXPECT_EQ(row.parentId(), parentID);
        EXPECT_EQ(row.order(), c.order);
        EXPECT_EQ(row.symbolName(), u"leaf.fill");
        EXPECT_EQ(row.accentRaw(), u"teal");
        EXPECT_EQ(row.archivedAt(), conflictCopyAt(-3600));
        EXPECT_TRUE(row.decks().empty());

        const Outbox staged = outboxRow(QStringLiteral("folder"), row.id());
        ASSERT_TRUE(staged);
        EXPECT_EQ(staged.op(), u"upsert");
        EXPECT_EQ(staged.parentId(), parentID);
        EXPECT_EQ(staged.position(), QString::fromLatin1(c.staged));
        EXPECT_FALSE(staged.deferredForMedia());
        // The upload has to carry the suffixed name as well, or the cloud would hold the copy
        // under a different name from this device.
        EXPECT_EQ(*payloadOf(staged)->member(QStringLiteral("name"))->stringValue(), row.name());
        EXPECT_EQ(*payloadOf(staged)->member(QStringLiteral("accent"))->stringValue(), u"teal");
        // Only the copy is staged; the conflicting folder gets no upload from this step.
        EXPECT_FALSE(outboxRow(QStringLiteral("folder"), conflicting));

        // The cases share one database. A copy left over would make rowsOtherThan return two rows
        // in the next round.
        context.remove(staged.record());
        context.remove(row.record());
        context.save();
    }
}

TEST_F(StoredSyncConflictCopiesTest, AnEmptyFolderNameStillGetsTheSuffix)
{
    // The payload has no name at all, and no parent is stored, so the copy is the only folder in
    // the database.
    copy(localSide(QStringLiteral("folder"), QUuid::createUuid(), QStringLiteral("upsert"), JSONValue::object({})),
         QStringLiteral("folder"));

    const auto copies = fetchAll<PersistedFolder>(context);
    ASSERT_EQ(copies.size(), 1u);
    // 15 bytes but 13 characters: two spaces, ten characters for "Local copy", and one dash that
    // takes three bytes in UTF-8.
    EXPECT_EQ(copies.front().name().toUtf8().size(), 15);
    EXPECT_EQ(copies.front().name(), QStringLiteral(" \u2014 Local copy"));
}

TEST_F(StoredSyncConflictCopiesTest, ADeckCopyKeepsItsSchedulerAndAccentWithoutCards)
{
    // The folder has to be stored beforehand, since the copy is checked for its link to the folder
    // row as well as for the folder's identifier.
    const PersistedFolder folder = insertFolder(parentID);
    const QUuid conflicting = QUuid::createUuid();
    Deck local;
    local.title = QStringLiteral("Anatomy");
    local.subtitle = QStringLiteral("Bones");
    local.symbolName = QStringLiteral("brain");
    local.accent = DeckAccent::orange;
    local.scheduler = SchedulerDescriptor{SchedulerAlgorithmID::fsrs, 5};
    auto side = localSide(QStringLiteral("deck"), conflicting, QStringLiteral("upsert"),
                          ContentSyncMapper::deckPayload(local), parentID);
    side.position = QStringLiteral("7");

    copy(side, QStringLiteral("deck"));

    const auto copies = fetchAll<PersistedDeck>(context);
    ASSERT_EQ(copies.size(), 1u);
    const PersistedDeck &row = copies.front();
    EXPECT_NE(row.id(), conflicting);
    EXPECT_EQ(row.title(), QStringLiteral("Anatomy \u2014 Local copy"));
    EXPECT_EQ(row.subtitle(), u"Bones");
    EXPECT_EQ(row.symbolName(), u"brain");
    // The orange accent is stored under the raw name "warm", so a comparison with the enum's own
    // name would fail.
    EXPECT_EQ(row.accentRaw(), u"warm");
    EXPECT_EQ(row.folderId(), parentID);
    EXPECT_EQ(row.order(), 7);
    EXPECT_EQ(row.domainContractVersion(), 1);
    EXPECT_EQ(row.schedulerAlgorithmRaw(), u"fsrs");
    EXPECT_EQ(row.schedulerAlgorithmVersion(), 5);
    // The deck is copied alone; its cards stay with the conflicting deck and none are made for the
    // copy.
    EXPECT_TRUE(row.cards().empty());

    const Outbox staged = outboxRow(QStringLiteral("deck"), row.id());
    ASSERT_TRUE(staged);
    EXPECT_EQ(staged.parentId(), parentID);
    EXPECT_EQ(staged.position(), u"7");
    EXPECT_EQ(*payloadOf(staged)->member(QStringLiteral("title"))->stringValue(), row.title());

    // Filed in its folder like any deck: the cloud's removal of the folder leaves it, as it leaves
    // every deck, which goes by a deletion of its own.
    EXPECT_EQ(row.folder().id(), parentID);
    // Applies the cloud's deletion of the parent to show that the copy survives it and keeps its
    // folder identifier. The deck is fetched again afterwards instead of relying on the row read
    // earlier.
    apply(tombstone(QStringLiteral("folder"), folder.id()));
    ASSERT_EQ(fetchAll<PersistedDeck>(context).size(), 1U);
    EXPECT_EQ(fetchAll<PersistedDeck>(context).front().folderId(), parentID);
}

// Adds one note with a forward and a reverse card in the same deck. Their orders, 4 and 9, differ
// so that a copied card can be matched to the card it came from.
class StoredSyncConflictNoteCopyTest : public StoredSyncConflictCopiesTest {
protected:
    const QUuid deckID = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    const CardContentDocument document = conflictCopyDocument("Femur", "Thigh bone");
    PersistedDeck deck;
    PersistedNote note;
    PersistedFlashcard forwardCard;
    PersistedFlashcard reverseCard;

    void SetUp() override
    {
        // Deck, then note, then cards: each later row is linked to the earlier ones. None of this
        // stages an outbox row, which the failure tests rely on when they expect the outbox to be
        // empty.
        deck = insertDeck(deckID);
        note = storeNote(noteID, deckID, document);
        forwardCard = storeCard(QUuid::createUuid(), deck, note, document, CardDirection::forward, 4);
        reverseCard = storeCard(QUuid::createUuid(), deck, note, document, CardDirection::reverse, 9);
    }
};

TEST_F(StoredSyncConflictNoteCopyTest, ANoteCopyIsANewNoteInTheDeckWithAFreshCopyOfEachCard)
{
    // Differs from the stored note in its back text, so the assertions show that the copied cards
    // take their text from the conflict's local side and not from the note row or the old cards.
    const CardContentDocument edited = conflictCopyDocument("Femur", "Longest bone");
    copy(localSide(QStringLiteral("note"), noteID, QStringLiteral("upsert"), notePayload(noteID, deckID, edited), deckID),
         QStringLiteral("note"));

    const auto notes = rowsOtherThan<PersistedNote>(noteID);
    ASSERT_EQ(notes.size(), 1u);
    const PersistedNote &copied = notes.front();
    EXPECT_EQ(copied.deckId(), deckID);
    EXPECT_EQ(decodeNoteDocument(copied.documentData()), edited);
    // The copy starts without provenance data.
    EXPECT_EQ(copied.provenanceData(), std::nullopt);

    const Outbox stagedNote = outboxRow(QStringLiteral("note"), copied.id());
    ASSERT_TRUE(stagedNote);
    EXPECT_EQ(stagedNote.op(), u"upsert");
    EXPECT_EQ(stagedNote.parentId(), deckID);
    // A note is staged with an empty position; only its cards carry one.
    EXPECT_EQ(stagedNote.position(), u"");
    EXPECT_FALSE(stagedNote.deferredForMedia());
    // The payload is compared with one built for the new identifier, so leaving the conflicting
    // note's identifier inside it would fail.
    EXPECT_EQ(payloadOf(stagedNote), ContentSyncMapper::notePayload(copied.id(), deckID, QStringLiteral("typedAnswer"), edited));

    const auto cards = fetchAll<PersistedFlashcard>(
        context, where<PersistedFlashcard>(PersistedFlashcard::Property::noteId, copied.id()));
    ASSERT_EQ(cards.size(), 2u);
    for (const PersistedFlashcard &card : cards) {
        const bool reversed = card.directionRaw() == u"reverse";
        // The direction is enough to find the source, as the note has exactly one card for each
        // direction.
        const PersistedFlashcard &source = reversed ? reverseCard : forwardCard;
        SCOPED_TRACE(reversed ? "reverse" : "forward");
        EXPECT_NE(card.id(), forwardCard.id());
        EXPECT_NE(card.id(), reverseCard.id());
        // Checked for presence first: a missing memory unit would also differ from the source's
        // and let the next comparison pass.
        ASSERT_TRUE(card.memoryUnitId());
        // A memory unit shared with the source would tie the copy's learning state to the original
        // card.
        EXPECT_NE(card.memoryUnitId(), source.memoryUnitId());
        EXPECT_EQ(card.order(), source.order());
        EXPECT_EQ(card.deckId(), deckID);
        EXPECT_EQ(card.typeRaw(), u"typedAnswer");
        EXPECT_EQ(card.templateOrdinal(), 1);
        // The relation is checked in addition to the identifier column that the query used, since
        // the two are set separately.
        EXPECT_EQ(card.note().id(), copied.id());
        EXPECT_EQ(card.deck().id(), deckID);
        EXPECT_EQ(conflictCopyCardSides(card), reversed ? QStringList({QStringLiteral("Longest bone"), QStringLiteral("Femur")})
                                                        : QStringList({QStringLiteral("Femur"), QStringLiteral("Longest bone")}));
        ASSERT_TRUE(card.reviewState());
        // The source cards have review progress, so this equality shows that the copy starts as
        // new.
        EXPECT_EQ(toDomain(card.reviewState()), ReviewState::newState());

        const Outbox stagedCard = outboxRow(QStringLiteral("card"), card.id());
        ASSERT_TRUE(stagedCard);
        EXPECT_EQ(stagedCard.op(), u"upsert");
        EXPECT_EQ(stagedCard.parentId(), deckID);
        // The position of a card is its order in decimal, here "4" or "9".
        EXPECT_EQ(stagedCard.position(), QString::number(source.order()));
    }
    // The conflicting note and its cards stay as they were until the cloud's version is applied.
    EXPECT_EQ(fetchAll<PersistedFlashcard>(context).size(), 4u);
}

// The document and the deck are checked ahead of the first write, so a refused copy leaves no
// pending change even before the rollback. In the last case the payload is complete and was built
// with a deck, yet the copy fails: the deck must come from the snapshot's parent.
TEST_F(StoredSyncConflictNoteCopyTest, ANoteCopyWithoutAReadableDocumentOrDeckFailsBeforeWritingAnything)
{
    const struct {
        const char *name;
        std::optional<JSONValue> payload;
        std::optional<QUuid> parent;
    } cases[] = {
        {"no payload", std::nullopt, deckID},
        {"payload not an object", JSONValue::string(QStringLiteral("note")), deckID},
        {"no document", JSONValue::object({{QStringLiteral("noteType"), JSONValue::string(QStringLiteral("basic"))}}), deckID},
        {"document unreadable", JSONValue::object({{QStringLiteral("document"), JSONValue::integer(5)}}), deckID},
        {"no deck", notePayload(noteID, deckID, document), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto side = localSide(QStringLiteral("note"), noteID, QStringLiteral("upsert"), JSONValue::object({}), c.parent);
        // Set separately from localSide so that the absent payload of the first case can be
        // expressed as well.
        side.payload = c.payload;
        // Starts as true, so the check below passes only if the helper really caught the error and
        // cleared the flag.
        bool changed = true;
        EXPECT_EQ(copyFailure(side, QStringLiteral("note"), changed), SyncError::Kind::decoding);
        EXPECT_FALSE(changed);
        EXPECT_EQ(fetchAll<PersistedNote>(context).size(), 1u);
        EXPECT_TRUE(fetchAll<Outbox>(context).empty());
    }
}

// The missing deck is an error only once a card has to be copied into it. The stored note has two
// cards and fails; the cardless note further down names the same deck and is copied.
TEST_F(StoredSyncConflictNoteCopyTest, ANoteCopyIntoADeckNoLongerHereFailsAtItsFirstCardUnlessItHasNone)
{
    const QUuid goneDeck = QUuid::createUuid();
    bool changed = false;
    EXPECT_EQ(copyFailure(localSide(QStringLiteral("note"), noteID, QStringLiteral("upsert"),
                                    notePayload(noteID, goneDeck, document), goneDeck),
                          QStringLiteral("note"), changed),
              SyncError::Kind::decoding);
    // One note and two cards are what SetUp stored, so the rollback removed whatever the copy had
    // begun.
    EXPECT_EQ(fetchAll<PersistedNote>(context).size(), 1u);
    EXPECT_EQ(fetchAll<PersistedFlashcard>(context).size(), 2u);
    EXPECT_TRUE(fetchAll<Outbox>(context).empty());

    // Without cards and without a "noteType" the copy is a basic note.
    const QUuid cardless = QUuid::createUuid();
    // No card refers to this new note identifier, which makes the copy cardless. The payload is
    // taken out as an object so that one of its members can be removed.
    JSONValue::Object untyped = *notePayload(cardless, goneDeck, document).objectValue();
    untyped.erase(QStringLiteral("noteType"));
    copy(localSide(QStringLiteral("note"), cardless, QStringLiteral("upsert"), JSONValue::object(untyped), goneDeck),
         QStringLiteral("note"));
    const auto notes = fetchAll<PersistedNote>(context);
    // The note from SetUp and the copy; no row was ever stored for the cardless note itself.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(outboxRowsOfKind(QStringLiteral("note")).size(), 1u);
    EXPECT_TRUE(outboxRowsOfKind(QStringLiteral("card")).empty());
    const auto staged = outboxRowsOfKind(QStringLiteral("note")).front();
    EXPECT_EQ(*payloadOf(staged)->member(QStringLiteral("noteType"))->stringValue(), u"basic");
}

TEST_F(StoredSyncConflictNoteCopyTest, ACardCopyIsASecondCardOfTheSameNoteAndDeck)
{
    // The payload is empty, so the copy is built from the stored card and its note, not from the
    // snapshot's content.
    copy(localSide(QStringLiteral("card"), reverseCard.id(), QStringLiteral("upsert"), JSONValue::object({}), deckID),
         QStringLiteral("card"));

    const auto cards = fetchAll<PersistedFlashcard>(
        context, where<PersistedFlashcard>(PersistedFlashcard::Property::noteId, noteID));
    ASSERT_EQ(cards.size(), 3u);
    // Both original cards belong to this note too, so the copy is the one that is neither of them.
    const auto copied = std::find_if(cards.begin(), cards.end(), [&](const PersistedFlashcard &card) {
        return card.id() != forwardCard.id() && card.id() != reverseCard.id();
    });
    // Has to hold before the iterator is dereferenced below.
    ASSERT_NE(copied, cards.end());
    EXPECT_EQ(copied->deckId(), deckID);
    EXPECT_EQ(copied->note().id(), noteID);
    EXPECT_EQ(copied->directionRaw(), u"reverse");
    EXPECT_EQ(copied->order(), 9);
    // The note's document with its sides exchanged, as the copied card is a reverse one.
    EXPECT_EQ(conflictCopyCardSides(*copied), QStringList({QStringLiteral("Thigh bone"), QStringLiteral("Femur")}));
    EXPECT_NE(copied->memoryUnitId(), reverseCard.memoryUnitId());
    EXPECT_TRUE(outboxRow(QStringLiteral("card"), copied->id()));
    EXPECT_FALSE(outboxRow(QStringLiteral("note"), noteID)) << "the note itself is not staged";
}

TEST_F(StoredSyncConflictNoteCopyTest, ACardCopyOverAnUnreadableNoteDocumentGetsEmptySides)
{
    // Saved before the copy runs. The forward card's own columns still hold "Femur" and "Thigh
    // bone", so the empty sides expected below show that a copy takes its text from the note's
    // document and doesn't fall back to the source card.
    note.setDocumentData(QByteArray("not a document"));
    context.save();

    copy(localSide(QStringLiteral("card"), forwardCard.id(), QStringLiteral("upsert"), JSONValue::object({}), deckID),
         QStringLiteral("card"));

    const auto copies = fetchAll<PersistedFlashcard>(context);
    ASSERT_EQ(copies.size(), 3u);
    for (const PersistedFlashcard &card : copies) {
        // With three cards in all, skipping the two originals leaves exactly the copy to be
        // checked.
        if (card.id() != forwardCard.id() && card.id() != reverseCard.id()) {
            EXPECT_EQ(conflictCopyCardSides(card), QStringList({QString(), QString()}));
        }
    }
}

TEST_F(StoredSyncConflictNoteCopyTest, ACardCopyOfACardNotHereFails)
{
    bool changed = true;
    // A card copy needs the stored card as its source, unlike a folder or deck copy, which is made
    // from the snapshot alone.
    EXPECT_EQ(copyFailure(localSide(QStringLiteral("card"), QUuid::createUuid()), QStringLiteral("card"), changed),
              SyncError::Kind::decoding);
    EXPECT_FALSE(changed);
}

TEST_F(StoredSyncConflictCopiesTest, AStudyNoteCopyHasItsReadableBlocksEachUnderItsOwnKey)
{
    const QUuid studyNote = QUuid::createUuid();
    StudyNote local = studyNoteWithID(studyNote);
    // The payload gets a folder and a linked deck of its own. The folder must lose to the
    // snapshot's parent, while the linked deck must come through unchanged.
    local.linkedDeckIDs = {QUuid::createUuid()};
    local.folderID = QUuid::createUuid();
    storeBlock(studyNote, headingBlock(QUuid::createUuid(), 1, QStringLiteral("Cells")), "a0");
    // Two blocks that sync left under one key, and one whose payload no longer reads.
    storeBlock(studyNote, paragraphBlock(QUuid::createUuid(), QStringLiteral("Nucleus")), "a1");
    storeBlock(studyNote, paragraphBlock(QUuid::createUuid(), QStringLiteral("Membrane")), "a1");
    // The payload is broken through the returned row after storeBlock has saved it, which is why
    // another save follows.
    storeBlock(studyNote, paragraphBlock(QUuid::createUuid(), QStringLiteral("Lost")), "a2").setPayloadData(QByteArray("{"));
    context.save();
    // Moves the clock so that the copy's metadata time can be told from the creation time, which
    // is kept from the original.
    now = now.addSecs(90);

    copy(localSide(QStringLiteral("studyNote"), studyNote, QStringLiteral("upsert"),
                   ContentSyncMapper::studyNotePayload(local), parentID),
         QStringLiteral("studyNote"));

    const auto notes = fetchAll<PersistedStudyNote>(context);
    ASSERT_EQ(notes.size(), 1u);
    const PersistedStudyNote &copied = notes.front();
    EXPECT_NE(copied.id(), studyNote);
    EXPECT_EQ(copied.folderId(), parentID) << "this device's parent before the payload's folder";
    EXPECT_EQ(decodeLinkedDeckIds(copied.linkedDeckIdsData()), local.linkedDeckIDs);
    EXPECT_EQ(copied.createdAt(), local.createdAt);
    EXPECT_EQ(copied.metadataUpdatedAt(), now);
    const Outbox stagedNote = outboxRow(QStringLiteral("studyNote"), copied.id());
    ASSERT_TRUE(stagedNote);
    EXPECT_EQ(stagedNote.parentId(), parentID);
    EXPECT_EQ(stagedNote.position(), u"");
    // The staged note payload has no title member.
    EXPECT_EQ(payloadOf(stagedNote)->member(QStringLiteral("title")), nullptr);

    auto blocks = blocksOf(copied.id());
    // Four blocks are stored and the unreadable one is skipped without failing the copy, which
    // leaves three.
    ASSERT_EQ(blocks.size(), 3u);
    std::vector<QString> keys;
    for (const auto &block : blocks) {
        keys.push_back(block.orderKey());
        const auto mapped = toDomain(block);
        ASSERT_TRUE(mapped);
        // The decoded block has to answer to the new row's identifier, not to that of the block it
        // was copied from.
        EXPECT_EQ(mapped->id(), block.id());
        const Outbox staged = outboxRow(QStringLiteral("studyNoteBlock"), block.id());
        ASSERT_TRUE(staged);
        // The staged block points to the copied note; naming the conflicting note would attach it
        // there.
        EXPECT_EQ(staged.parentId(), copied.id());
        EXPECT_EQ(staged.position(), block.orderKey());
    }
    // The second of the two blocks under "a1" goes after the first: the copy has no other block there.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys[0], u"a0");
    EXPECT_EQ(keys[1], u"a1");
    EXPECT_GT(keys[2], u"a1");
    EXPECT_EQ(blocksOf(studyNote).size(), 4u) << "the conflicting note keeps its blocks";
}

// A snapshot position is tried first and an empty one gives way to the key in the payload;
// likewise a missing parent is filled in from the payload. If a block of the note already holds
// the key, the copy gets a new one just behind it.
TEST_F(StoredSyncConflictCopiesTest, ABlockCopyJoinsItsNoteUnderAKeyNoSiblingHolds)
{
    const QUuid studyNote = QUuid::createUuid();
    const QUuid blockID = QUuid::createUuid();
    const CardBlock content = paragraphBlock(blockID, QStringLiteral("Mitosis"));
    storeBlock(studyNote, content, "a1");
    storeBlock(studyNote, paragraphBlock(QUuid::createUuid(), QStringLiteral("Meiosis")), "a2");
    const JSONValue payload = ContentSyncMapper::studyNoteBlockPayload(studyNoteBlock(studyNote, "a1", content));

    // The payload's key "a1" is held by the original block, so the copy lands between "a1" and
    // "a2". "a5" is free and is used as it is. "a2" belongs to the last sibling, so the copy goes
    // somewhere after it. Conditions are used because the exact text of a generated key is not
    // part of the rule.
    const struct {
        const char *name;
        const char *position;
        std::optional<QUuid> parent;
        std::function<bool(const QString &)> key;
    } cases[] = {
        {"the payload's key, held by the block itself", "", std::nullopt,
         [](const QString &key) { return key > u"a1" && key < u"a2"; }},
        {"this device's position, free", "a5", studyNote, [](const QString &key) { return key == u"a5"; }},
        {"this device's position, held by a sibling", "a2", studyNote, [](const QString &key) { return key > u"a2"; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto side = localSide(QStringLiteral("studyNoteBlock"), blockID, QStringLiteral("upsert"), payload, c.parent);
        side.position = QString::fromLatin1(c.position);

        copy(side, QStringLiteral("studyNoteBlock"));

        const auto outbox = outboxRowsOfKind(QStringLiteral("studyNoteBlock"));
        ASSERT_EQ(outbox.size(), 1u);
        // The outbox row names the copy, which saves searching among the note's blocks.
        const auto copied = persistence.incoming().appliers().studyNoteBlockRow(outbox.front().entityId());
        ASSERT_TRUE(copied);
        EXPECT_NE(copied.id(), blockID);
        EXPECT_EQ(copied.noteId(), studyNote);
        EXPECT_TRUE(c.key(copied.orderKey())) << copied.orderKey().toStdString();
        EXPECT_EQ(outbox.front().position(), copied.orderKey());
        EXPECT_EQ(outbox.front().parentId(), studyNote);
        EXPECT_EQ(toDomain(copied)->block.kind, content.kind);
        // The copy and its outbox row have to go before the next case: a remaining block would be
        // one more sibling holding a key, and the outbox would no longer have a single row.
        context.remove(outbox.front().record());
        context.remove(copied.record());
        context.save();
    }
}

TEST_F(StoredSyncConflictCopiesTest, ABlockCopyWithoutAValidKeyFails)
{
    const QUuid studyNote = QUuid::createUuid();
    const CardBlock content = paragraphBlock(QUuid::createUuid(), QStringLiteral("Mitosis"));
    auto side = localSide(QStringLiteral("studyNoteBlock"), content.id, QStringLiteral("upsert"),
                          ContentSyncMapper::studyNoteBlockPayload(studyNoteBlock(studyNote, "a1", content)), studyNote);
    // The payload still holds the valid key "a1", yet the copy fails: only an empty position gives
    // way to the payload's key, an invalid one doesn't.
    side.position = QStringLiteral("not a key!");
    bool changed = true;
    EXPECT_EQ(copyFailure(side, QStringLiteral("studyNoteBlock"), changed), SyncError::Kind::decoding);
    EXPECT_FALSE(changed);

    side.payload = JSONValue::object({});
    EXPECT_EQ(copyFailure(side, QStringLiteral("studyNoteBlock"), changed), SyncError::Kind::decoding);
}

// Calendar payloads contain the entity's own identifier, so a copy has to change it in the payload
// as well as in the row. An exception also takes its parent from the schedule named in its
// payload.
TEST_F(StoredSyncConflictCopiesTest, CalendarCopiesCarryTheirNewIdentifierAndAnExceptionItsSchedule)
{
    const QUuid event = QUuid::createUuid();
    PersonalCalendarEvent local;
    local.id = event;
    local.title = QStringLiteral("Exam");
    local.date = LocalDate{2026, 3, 14};
    local.type = PersonalCalendarEventType::deadline;
    local.colorToken = CalendarColorToken::red;
    copy(localSide(QStringLiteral("calendarEvent"), event, QStringLiteral("upsert"),
                   ContentSyncMapper::calendarEventPayload(local)),
         QStringLiteral("calendarEvent"));

    const auto events = fetchAll<PersistedPersonalCalendarEvent>(context);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events.front().id(), event);
    EXPECT_EQ(events.front().title(), u"Exam");
    const Outbox stagedEvent = outboxRow(QStringLiteral("calendarEvent"), events.front().id());
    ASSERT_TRUE(stagedEvent);
    EXPECT_EQ(stagedEvent.parentId(), std::nullopt);
    EXPECT_EQ(stagedEvent.position(), u"");
    // The payload writes identifiers in upper case without braces, so Qt's default text form has
    // to be converted for the comparison.
    EXPECT_EQ(*payloadOf(stagedEvent)->member(QStringLiteral("id"))->stringValue(),
              events.front().id().toString(QUuid::WithoutBraces).toUpper());

    const QUuid schedule = QUuid::createUuid();
    ClassScheduleException exception;
    exception.id = QUuid::createUuid();
    exception.scheduleID = schedule;
    exception.originalDate = LocalDate{2026, 3, 5};
    // No parent is passed here; the schedule expected on the row and on its outbox entry can only
    // come from the payload.
    copy(localSide(QStringLiteral("classScheduleException"), exception.id, QStringLiteral("upsert"),
                   ContentSyncMapper::classScheduleExceptionPayload(exception)),
         QStringLiteral("classScheduleException"));
    const auto exceptions = fetchAll<PersistedClassScheduleException>(context);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions.front().scheduleId(), schedule);
    const Outbox stagedException = outboxRow(QStringLiteral("classScheduleException"), exceptions.front().id());
    ASSERT_TRUE(stagedException);
    EXPECT_EQ(stagedException.parentId(), schedule);

    bool changed = true;
    // An array can't be read as a schedule. The two copies above are already saved, so the flag
    // speaks for this failed copy alone.
    EXPECT_EQ(copyFailure(localSide(QStringLiteral("classSchedule"), schedule, QStringLiteral("upsert"),
                                    JSONValue::array({})),
                          QStringLiteral("classSchedule"), changed),
              SyncError::Kind::decoding);
    EXPECT_FALSE(changed);
}

// Settings and activity events can't sensibly exist twice under a new identifier, so their local
// side is put aside as a recovery row and nothing is uploaded.
TEST_F(StoredSyncConflictCopiesTest, KindsWithoutACopyOfTheirOwnKeepARecoveryCopyAndStageNothing)
{
    const JSONValue settings = JSONValue::object({{QStringLiteral("dailyGoal"), JSONValue::integer(30)}});
    const QUuid event = QUuid::createUuid();
    copy(localSide(QStringLiteral("settings"), settingsEntityId(), QStringLiteral("upsert"), settings),
         QStringLiteral("settings"));
    copy(localSide(QStringLiteral("activityEvent"), event, QStringLiteral("upsert"), std::nullopt),
         QStringLiteral("activityEvent"));

    EXPECT_TRUE(fetchAll<Outbox>(context).empty());
    auto copies = fetchAll<PersistedSyncRecoveryCopy>(context);
    ASSERT_EQ(copies.size(), 2u);
    // Rows come back in no set order; sorting by kind puts the activity event at index 0 and the
    // settings at index 1.
    std::sort(copies.begin(), copies.end(), [](const auto &lhs, const auto &rhs) { return lhs.kind() < rhs.kind(); });
    EXPECT_EQ(copies[0].kind(), u"activityEvent");
    // Unlike the other copies, a recovery copy keeps the identifier of the entity it was taken
    // from.
    EXPECT_EQ(copies[0].entityId(), event);
    // A local side without a payload is still recorded, with the column left empty.
    EXPECT_EQ(copies[0].payloadData(), std::nullopt);
    EXPECT_EQ(copies[1].kind(), u"settings");
    EXPECT_EQ(copies[1].entityId(), settingsEntityId());
    EXPECT_EQ(copies[1].scopeId(), scope());
    EXPECT_EQ(copies[1].createdAt(), now);
    ASSERT_TRUE(copies[1].payloadData());
    // Parsed before comparing, so that only the content counts and not how the JSON text is laid
    // out.
    EXPECT_EQ(JSONValue::fromJSONText(copies[1].payloadData()->toStdString()), settings);
    EXPECT_NE(copies[0].recoveryId(), copies[1].recoveryId());
}
