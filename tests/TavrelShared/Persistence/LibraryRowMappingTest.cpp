#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/DecodingError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"

#include <nlohmann/json.hpp>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

class LibraryRowMappingTest : public PersistenceTest {};

// Matching is exact and case sensitive, and the stored names are not the enumerator names. "teal"
// reads as aqua and "warm" as orange, while "aqua" and "orange" are not stored names and land on
// the blue fallback. Renaming an enumerator must therefore leave the stored texts alone.
TEST_F(LibraryRowMappingTest, RawTextsReadExactlyWithTheirFallbacks)
{
    const struct {
        const char *text;
        DeckAccent accent;
    } accents[] = {{"teal", DeckAccent::aqua},  {"aqua", DeckAccent::blue},  {"warm", DeckAccent::orange},
                   {"orange", DeckAccent::blue}, {"Teal", DeckAccent::blue}, {"pink", DeckAccent::pink},
                   {"", DeckAccent::blue}};
    for (const auto &c : accents) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readDeckAccent(QString::fromLatin1(c.text)), c.accent);
    }
    // One space or one capital is enough to miss: "basicReverse" is recognised, but "basic
    // Reverse" and "BasicReverse" both fall back to basic.
    const struct {
        const char *text;
        CardType type;
    } types[] = {{"basicReverse", CardType::basicReverse}, {"basic Reverse", CardType::basic},
                 {"BasicReverse", CardType::basic},        {"cloze", CardType::cloze}};
    for (const auto &c : types) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readCardType(QString::fromLatin1(c.text)), c.type);
    }
    EXPECT_EQ(readCardDirection(QStringLiteral("reverse")), CardDirection::reverse);
    EXPECT_EQ(readCardDirection(QStringLiteral("Reverse")), CardDirection::forward);
    EXPECT_EQ(readCardDirection(std::nullopt), CardDirection::forward);

    // Algorithm and version fall back independently. "FSRS" is not recognised because of its case,
    // so it reads as sm2, yet its version 6 is kept; a recognised "fsrs" without a version gets
    // version 1.
    const struct {
        std::optional<QString> algorithm;
        std::optional<std::int64_t> version;
        SchedulerDescriptor expected;
    } schedulers[] = {
        {std::nullopt, std::nullopt, {SchedulerAlgorithmID::sm2, 1}},
        {QStringLiteral("FSRS"), 6, {SchedulerAlgorithmID::sm2, 6}},
        {QStringLiteral("fsrs"), std::nullopt, {SchedulerAlgorithmID::fsrs, 1}},
        {QStringLiteral("fsrs"), 6, {SchedulerAlgorithmID::fsrs, 6}},
    };
    for (const auto &c : schedulers) {
        SCOPED_TRACE(c.algorithm.value_or(QStringLiteral("<absent>")).toStdString());
        auto deck = PersistedDeck::create(schema);
        deck.setSchedulerAlgorithmRaw(c.algorithm);
        deck.setSchedulerAlgorithmVersion(c.version);
        EXPECT_EQ(schedulerConfiguration(deck), c.expected);
    }
}

TEST_F(LibraryRowMappingTest, ReviewStatesKeepTheirStoredEaseAndReadItFloored)
{
    // The instant ends in 250 milliseconds, so the comparisons below fail if a conversion drops
    // the fraction. In UTC, addDays(10) is also free of daylight saving shifts.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    ReviewState state{3, 10, 1.1, 1, at, at.addDays(10)};
    auto row = initReviewState(schema, state, scope);
    context.insert(row.record());
    context.save();
    EXPECT_EQ(row.scopeId(), scope);
    // The column keeps 1.1 as given, and the floor of 1.3 applies only when the row is read into a
    // domain value. Flooring on write would lose the original number.
    EXPECT_EQ(row.easeFactor(), 1.1);
    EXPECT_EQ(toDomain(row), (ReviewState{3, 10, 1.3, 1, at, at.addDays(10)}));

    // Updating overwrites the review values of the existing row, including clearing what the new
    // state leaves unset, but must not touch the scope the row belongs to.
    updateReviewState(row, ReviewState::newState());
    context.save();
    EXPECT_EQ(toDomain(row), ReviewState::newState());
    EXPECT_EQ(row.scopeId(), scope);
}

TEST_F(LibraryRowMappingTest, FoldersAndDecksReadTheirColumns)
{
    const QUuid folderId = QUuid::createUuid();
    auto folder = PersistedFolder::create(schema);
    folder.setId(folderId);
    folder.setName(QStringLiteral("F"));
    folder.setSymbolName(QStringLiteral("folder"));
    folder.setAccentRaw(QStringLiteral("warm"));
    const Folder read = toDomain(folder, {});
    EXPECT_EQ(read.id, folderId);
    EXPECT_EQ(read.parentFolderId, std::nullopt);
    EXPECT_EQ(read.accent, DeckAccent::orange);

    auto deck = PersistedDeck::create(schema);
    deck.setId(QUuid::createUuid());
    deck.setFolderId(folderId);
    deck.setTitle(QStringLiteral("D"));
    deck.setAccentRaw(QStringLiteral("teal"));
    // The two deck readers fill complementary parts. With stats, the numbers are carried over and
    // the card list stays empty; with cards, precomputedStats stays absent, so a caller can tell
    // which form it holds.
    const DeckStats stats{4, 1, 2, 1};
    const Deck summary = toDomainWithStats(deck, stats);
    EXPECT_EQ(summary.folderId, folderId);
    EXPECT_EQ(summary.accent, DeckAccent::aqua);
    EXPECT_EQ(summary.precomputedStats, stats);
    EXPECT_TRUE(summary.cards.isEmpty());
    const Deck full = toDomainWithCards(deck, {});
    EXPECT_EQ(full.precomputedStats, std::nullopt);
    // Neither scheduler column was set on this deck, so both fallbacks apply at once: sm2 and
    // version 1.
    EXPECT_EQ(full.scheduler, (SchedulerDescriptor{SchedulerAlgorithmID::sm2, 1}));
}

} // namespace

namespace {

class LibraryCardRowTest : public PersistenceTest {
protected:
    // Must stay declared before documentBA, whose initialiser reads it; members are initialised in
    // declaration order.
    CardContentDocument documentAB = CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("A")),
                                                                          CardSide::withText(QStringLiteral("B")));
    // The note's sides exchanged: front B, back A, the blocks keeping their identities.
    CardContentDocument documentBA = documentAB.oriented(CardDirection::reverse);

    static QByteArray sideBytes(const char *text)
    {
        return QByteArray::fromStdString(nlohmann::json(CardSide::withText(QString::fromLatin1(text))).dump());
    }

    // Builds a readable basic card with A on the front and B on the back, leaving note, direction,
    // document, tags and scheduler state unset. The row is not inserted here, so a test can change
    // columns first and must insert it itself. The default id is evaluated per call, which gives
    // separate calls separate ids and scoped keys.
    PersistedFlashcard card(const QUuid &id = QUuid::createUuid())
    {
        auto row = PersistedFlashcard::create(schema);
        row.setScopeId(scope);
        row.setScopedKey(ScopedKeys::scopedKey(scope, id));
        row.setId(id);
        row.setDeckId(QUuid::createUuid());
        row.setOrder(0);
        row.setTypeRaw(QStringLiteral("basic"));
        row.setFrontData(sideBytes("A"));
        row.setBackData(sideBytes("B"));
        row.setOptionsData("[]");
        return row;
    }

    // Unlike card(), this inserts the row it makes, so the note is already in the context when a
    // card is linked to it.
    PersistedNote noteWith(const CardContentDocument &document)
    {
        auto note = initNote(schema, scope, QUuid::createUuid(), QUuid::createUuid(),
                             encodeNoteDocument(document, CardDirection::forward));
        context.insert(note.record());
        return note;
    }
};

// The sources are tried in the order of the test's name. Only a note's document is turned for a
// reverse card; a card's own document is returned as stored, even when the direction is "reverse".
TEST_F(LibraryCardRowTest, TheCardsDocumentComesFromItsNoteItsOwnColumnOrItsLegacySides)
{
    struct Case {
        const char *name;
        std::optional<QString> direction;
        bool withNote;
        std::optional<QByteArray> ownDocument;
        QByteArray front;
        CardContentDocument expected;
    };
    const QByteArray ownAB = encodeNoteDocument(documentAB, CardDirection::forward);
    // The front "x" is a marker: in the cases that carry it, reading the legacy sides by mistake
    // would show x instead of A or B. In the last case only the front is unreadable, and the back
    // must still arrive as B, so the sides are decoded separately.
    const Case cases[] = {
        {"reverse with a note reads the note's sides exchanged", QStringLiteral("reverse"), true, std::nullopt,
         sideBytes("x"), documentBA},
        {"a capitalised direction reads forward", QStringLiteral("Reverse"), true, std::nullopt, sideBytes("x"),
         documentAB},
        {"reverse without a note reads its own document as stored", QStringLiteral("reverse"), false, ownAB,
         sideBytes("x"), documentAB},
        {"an unreadable own document falls to the legacy sides", std::nullopt, false, QByteArray("{"), sideBytes("A"),
         documentAB},
        {"an unreadable front is one empty text block", std::nullopt, false, std::nullopt, QByteArray("\x01"),
         CardContentDocument::fromLegacySides(CardSide::withText(QString()), CardSide::withText(QStringLiteral("B")))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto row = card();
        row.setDirectionRaw(c.direction);
        row.setDocumentData(c.ownDocument);
        row.setFrontData(c.front);
        context.insert(row.record());
        if (c.withNote)
            row.setNote(noteWith(documentAB));
        // Comparing with documentAB works for the legacy cases only because converting equal sides
        // twice gives equal documents.
        EXPECT_EQ(toDomain(row).document, c.expected);
        // Nothing was saved, so this drops the card and any note of this case before the next one
        // starts.
        context.rollback();
    }
}

// Reading a damaged card must not throw. Without their own columns, the note and memory unit ids
// both become the card's id and the ordinal becomes 0. Zero-length tag and scheduler bytes, like
// options that are not JSON, give empty or absent values.
TEST_F(LibraryCardRowTest, AbsentAndUnreadableColumnsReadAsTheirFallbacks)
{
    const QUuid id = QUuid::createUuid();
    auto row = card(id);
    row.setTypeRaw(QStringLiteral("basic Reverse"));
    row.setTagsData(QByteArray());
    row.setSchedulerStateData(QByteArray());
    row.setOptionsData("not json");
    context.insert(row.record());
    const Flashcard read = toDomain(row);
    EXPECT_EQ(read.noteID, id);
    EXPECT_EQ(read.memoryUnitID, id);
    EXPECT_EQ(read.templateOrdinal, 0);
    EXPECT_EQ(read.type, CardType::basic);
    EXPECT_TRUE(read.tags.isEmpty());
    EXPECT_TRUE(read.options.isEmpty());
    EXPECT_EQ(read.schedulerState, std::nullopt);
    EXPECT_EQ(read.reviewState, ReviewState::newState());
    // The scheduling view must agree with the full card on the same fallbacks, or scheduling would
    // track a different memory unit.
    const CardSchedulingState scheduling = toSchedulingState(row);
    EXPECT_EQ(scheduling.memoryUnitID, id);
    EXPECT_EQ(scheduling.reviewState, ReviewState::newState());

    // Once a review row is linked it replaces the new-state fallback. The ease floor applies
    // through the card too: 1.1 reads as 1.3 while the linked row still holds 1.1.
    auto state = initReviewState(schema, ReviewState{2, 3, 1.1, 0, std::nullopt, std::nullopt}, scope);
    row.setReviewState(state);
    EXPECT_EQ(toDomain(row).reviewState.easeFactor, 1.3);
    EXPECT_EQ(state.easeFactor(), 1.1);
}

TEST_F(LibraryCardRowTest, ADecksCardsReadInAStableOrder)
{
    auto deck = PersistedDeck::create(schema);
    deck.setId(QUuid::createUuid());
    deck.setOrder(0);
    deck.setTitle(QStringLiteral("D"));
    deck.setSubtitle(QString());
    deck.setSymbolName(QStringLiteral("s"));
    deck.setAccentRaw(QStringLiteral("blue"));
    context.insert(deck.record());
    std::vector<QUuid> ids;
    // The second and fourth cards tie on order 1 and must come out in the order they were added.
    // Orders 3, 1, 2, 1 therefore read back as indexes 1, 3, 2, 0.
    for (const std::int64_t order : {3, 1, 2, 1}) {
        auto row = card();
        row.setOrder(order);
        context.insert(row.record());
        deck.addToCards(row);
        ids.push_back(row.id());
    }
    QList<QUuid> read;
    for (const auto &c : toDomain(deck).cards)
        read << c.id;
    EXPECT_EQ(read, (QList<QUuid>{ids[1], ids[3], ids[2], ids[0]}));
}

} // namespace

namespace {

TEST_F(LibraryCardRowTest, NewCardRowsCarryLegacySidesAndASchedulerStateAndRefuseUnwritableValues)
{
    const QUuid id = QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    const QString anonymous = QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");
    CardContentDocument document = documentAB;
    // A code block has no legacy form: the back becomes one empty text block.
    document.back.blocks = {CardBlock{QUuid::createUuid(), BlockKind::codeBlock(std::nullopt, QStringLiteral("x"))}};
    const Flashcard flashcard = Flashcard::make(id, QUuid::createUuid(), std::nullopt, 0, CardDirection::forward, {},
                                                std::nullopt, CardType::basic, document, {},
                                                ReviewState{4, 9, 2.2, 1, std::nullopt, std::nullopt});
    auto row = initFlashcard(schema, flashcard, 7, anonymous);
    context.insert(row.record());
    context.save();
    // The id was parsed from upper-case text, but the key holds it in lower case after the scope
    // and a bar. Changing the case would make the same card produce a different key.
    EXPECT_EQ(row.scopedKey(), anonymous + "|e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The document itself is not written to the card row, only its legacy sides. That is why the
    // code block is gone after reading back, and the back comes out as empty text.
    EXPECT_EQ(row.documentData(), std::nullopt);
    EXPECT_EQ(row.domainContractVersion(), 1);
    EXPECT_EQ(row.order(), 7);
    EXPECT_EQ(row.directionRaw(), "forward");
    EXPECT_EQ(toDomain(row).document,
              CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("A")), CardSide::withText(QString())));
    const auto state = toDomain(row).schedulerState;
    ASSERT_TRUE(state);
    // The stored scheduler state is derived from the card's review state, so the two descriptions
    // of its progress agree from the start.
    EXPECT_EQ(*state, SchedulerState::legacySM2(flashcard.reviewState));

    Flashcard unwritable = flashcard;
    unwritable.id = QUuid::createUuid();
    // A lone surrogate is not valid UTF-16 and has no UTF-8 form, so the side cannot be written as
    // JSON. The call has to throw instead of storing altered text.
    unwritable.document = CardContentDocument::fromLegacySides(CardSide::withText(QString(QChar(0xD800))),
                                                                CardSide::withText(QStringLiteral("B")));
    EXPECT_THROW((void)initFlashcard(schema, unwritable, 0, anonymous), EncodingError);
    // The good document is put back so that the tag is the only possible cause of the second
    // throw.
    unwritable.document = documentAB;
    unwritable.tags = {CardTag::make(QUuid::createUuid(), QString(QChar(0xDC00)))};
    EXPECT_THROW((void)initFlashcard(schema, unwritable, 0, anonymous), EncodingError);
    // The earlier row was saved, so a pending change here would mean that a refused card had left
    // something behind in the context.
    EXPECT_FALSE(context.hasChanges());
}

} // namespace
