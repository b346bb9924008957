/*
 * Checks how a store pack is turned into a deck of the local library, and how packs are listed and
 * looked up, using in-memory stores. The fixture shares a pack, a deck store, a pack store and a
 * record of past imports with the use case under test. A test runs the use case and then reads the
 * stores directly to see what was written. A test that needs other contents swaps a store in two
 * places, the fixture member and the use case's own pointer, or the two would look at different
 * objects.
 */
#include "Library/LibraryFixtures.h"

#include "Foundation/DomainValidationError.h"
#include "Library/InMemoryDeckRepository.h"
#include "StorePacks/StorePackRepository.h"
#include "StorePacks/StorePackUseCases.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::testing;
using Kind = StorePackImportResult::Kind;

namespace {

StorePackCard packCard(const char *front, const char *back)
{
    return StorePackCard{CardType::basic, CardSide::withText(QString::fromUtf8(front)),
                         CardSide::withText(QString::fromUtf8(back)), {}};
}

// The id is fixed, so repeated calls give equal packs. Tests that need another pack copy this one
// and set a new id, because packs are looked up by id.
StorePack algorithmsPack()
{
    return StorePack{QUuid::fromString(QStringLiteral("C6CC6001-5E2F-4B77-8000-000000000002")),
                     QStringLiteral("Algorithms Basics"),
                     QStringLiteral("VeviroVer"),
                     StorePackCategory::computerScience,
                     QStringLiteral("Beginner"),
                     QStringLiteral("arrow.triangle.branch"),
                     DeckAccent::purple,
                     {},
                     {packCard("Big-O of binary search?", "O(log n)"), packCard("Stable sort?", "Merge sort")}};
}

class StorePackImportTest : public ::testing::Test {
protected:
    // Declaration order matters: members are initialised from top to bottom, so the pack must
    // exist before the repository that lists it, and the three stores before the use case that
    // receives them.
    StorePack pack = algorithmsPack();
    std::shared_ptr<InMemoryDeckRepository> decks = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<LocalStorePackRepository> packs =
        std::make_shared<LocalStorePackRepository>(QList<StorePack>{pack});
    std::shared_ptr<InMemoryStorePackImportStore> imports = std::make_shared<InMemoryStorePackImportStore>();
    // Assigning a new object to decks or packs later does not reach the use case, whose
    // deckRepository or storePackRepository then has to be set as well.
    ImportStorePackUseCase importPack{packs, decks, imports};
};

TEST_F(StorePackImportTest, ImportBuildsAFreshUnfiledDeckOfNewCards)
{
    const StorePackImportResult result = importPack.execute(pack.id);
    ASSERT_EQ(result.kind, Kind::imported);
    const Deck &deck = *result.deck;
    EXPECT_EQ(deck.title, pack.title);
    // The last part is the display title of the pack's category, so computerScience shows up as
    // "Computer Science".
    EXPECT_EQ(deck.subtitle, QStringLiteral("Imported local sample · Computer Science"));
    EXPECT_EQ(deck.symbolName, pack.symbolName);
    EXPECT_EQ(deck.accent, DeckAccent::purple);
    EXPECT_EQ(deck.scheduler, SchedulerDescriptor::fsrs6());
    EXPECT_FALSE(deck.folderId.has_value());
    // The returned deck has to equal the stored one, and the import record has to map the pack's
    // id to that deck's id.
    EXPECT_EQ(decks->fetchDeck(deck.id), deck);
    EXPECT_EQ(imports->imports.value(pack.id), deck.id);

    // An assertion rather than an expectation, because the code below indexes the cards and must
    // not run on a shorter list.
    ASSERT_EQ(deck.cards.size(), 2);
    for (qsizetype i = 0; i < deck.cards.size(); ++i) {
        SCOPED_TRACE(i);
        const Flashcard &card = deck.cards.at(i);
        // A basic pack card becomes a note with a single card, so note, memory unit and card share
        // one id, with template ordinal 0.
        EXPECT_EQ(card.noteID, card.id);
        EXPECT_EQ(card.memoryUnitID, card.id);
        EXPECT_EQ(card.deckId, deck.id);
        EXPECT_EQ(card.templateOrdinal, 0);
        EXPECT_EQ(card.direction, CardDirection::forward);
        EXPECT_TRUE(card.tags.isEmpty());
        EXPECT_EQ(card.reviewState, ReviewState::newState());
        EXPECT_FALSE(card.schedulerState.has_value());
        EXPECT_EQ(card.document,
                  CardContentDocument::fromLegacySides(pack.cards.at(i).front, pack.cards.at(i).back));
    }
    EXPECT_NE(deck.cards.at(0).id, deck.cards.at(1).id);
}

TEST_F(StorePackImportTest, SecondImportFindsTheFirstUntilItsDeckIsGone)
{
    // Copies the deck out, since the result that holds it is a temporary destroyed at the end of
    // this statement.
    const Deck first = *importPack.execute(pack.id).deck;
    EXPECT_EQ(importPack.execute(pack.id), StorePackImportResult::alreadyImported(first));
    EXPECT_EQ(decks->storedDecks().size(), 1);

    struct Row {
        const char *label;
        std::function<void(const QUuid &)> removeDeck;
    } const rows[] = {
        {"deleted", [&](const QUuid &id) { decks->deleteDeck(id); }},
        {"archived", [&](const QUuid &id) { decks->archiveDeck(id, QDateTime::currentDateTimeUtc()); }},
    };
    // Follows the newest deck. The second row has to archive the deck made by the first row's
    // import, as the original one is deleted by then.
    QUuid current = first.id;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        row.removeDeck(current);
        const StorePackImportResult again = importPack.execute(pack.id);
        // The record still names the removed deck at this point. The import has to look past it,
        // build a deck with a new id and overwrite the record.
        ASSERT_EQ(again.kind, Kind::imported);
        EXPECT_NE(again.deck->id, current);
        EXPECT_EQ(imports->imports.value(pack.id), again.deck->id);
        current = again.deck->id;
    }
}

TEST_F(StorePackImportTest, TitleClashWithAnUnfiledDeckOnly)
{
    // Matching ignores letter case, outer spaces and accents, so " ÁLGORITHMS BASICS " clashes
    // with "Algorithms Basics". The same title inside a folder is no clash, because imported decks
    // are unfiled.
    struct Row {
        const char *title;
        bool inFolder;
        Kind expected;
    } const rows[] = {
        {"algorithms basics", false, Kind::localDeckTitleConflict},
        {" ÁLGORITHMS BASICS ", false, Kind::localDeckTitleConflict},
        {"Algorithms Basics", true, Kind::imported},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        // Gives each row an empty library. With the old store or import records left in place, the
        // deck counts below would depend on earlier rows.
        decks = std::make_shared<InMemoryDeckRepository>();
        importPack.deckRepository = decks;
        InMemoryDeckRepository &store = *decks;
        imports->imports.clear();
        std::optional<QUuid> folderID;
        if (row.inFolder) {
            const Folder f = folder(QStringLiteral("CS"));
            store.createFolder(f);
            folderID = f.id;
        }
        store.createDeck(deck(QString::fromUtf8(row.title), folderID));
        EXPECT_EQ(importPack.execute(pack.id).kind, row.expected);
        // The seeded deck is there in either case: a conflict leaves that 1 deck, and an import
        // adds its own, making 2.
        EXPECT_EQ(store.storedDecks().size(), row.expected == Kind::imported ? 2 : 1);
        EXPECT_EQ(imports->imports.contains(pack.id), row.expected == Kind::imported);
    }
}

TEST_F(StorePackImportTest, FailuresBecomeUnavailableWithoutARecord)
{
    EXPECT_EQ(importPack.execute(QUuid::createUuid()), StorePackImportResult::unavailable());

    // A pack whose card fails validation.
    StorePack broken = pack;
    // This pack has two good cards and one with a blank back. A single bad card makes the whole
    // import unavailable, with no deck of the two good ones left behind.
    broken.id = QUuid::createUuid();
    broken.title = QStringLiteral("Broken");
    broken.cards.append(packCard("Front only", " "));
    // A pack with an empty title.
    StorePack untitled = pack;
    untitled.id = QUuid::createUuid();
    untitled.title = QStringLiteral("  ");
    // The intact pack stays in the list, so its failure further down can come from the deck store
    // and not from the lookup.
    packs = std::make_shared<LocalStorePackRepository>(QList<StorePack>{pack, broken, untitled});
    importPack.storePackRepository = packs;
    EXPECT_EQ(importPack.execute(broken.id).kind, Kind::unavailable);
    EXPECT_EQ(importPack.execute(untitled.id).kind, Kind::unavailable);

    // A store error.
    decks->setWriteHook([](QStringView operation) {
        // Throws for this one operation. The use case has to turn the exception into an
        // unavailable result instead of letting it escape.
        if (operation == u"createDeck")
            throw std::runtime_error("disk full");
    });
    EXPECT_EQ(importPack.execute(pack.id).kind, Kind::unavailable);

    // After four failed attempts there is neither a deck nor an import record, so a later attempt
    // would not be taken for a repeat.
    EXPECT_TRUE(decks->storedDecks().isEmpty());
    EXPECT_TRUE(imports->imports.isEmpty());
}

TEST(StorePackCatalogueTest, ListAndDetailComeFromTheRepository)
{
    const StorePack first = algorithmsPack();
    StorePack second = first;
    second.id = QUuid::createUuid();
    second.category = StorePackCategory::languages;
    auto packs = std::make_shared<LocalStorePackRepository>(QList<StorePack>{first, second});
    EXPECT_EQ(LoadStorePacksUseCase{packs}.execute(), (QList<StorePack>{first, second}));
    EXPECT_EQ(LoadStorePackDetailUseCase{packs}.execute(second.id), second);
    EXPECT_EQ(LoadStorePackDetailUseCase{packs}.execute(QUuid::createUuid()), std::nullopt);

    const QStringList titles{QStringLiteral("Mathematics"), QStringLiteral("Computer Science"),
                             QStringLiteral("Physics"), QStringLiteral("Languages")};
    QStringList actual;
    for (StorePackCategory category : allCases<StorePackCategory>())
        actual.append(title(category));
    EXPECT_EQ(actual, titles);
    // The raw value is the display text, not the name of the enumerator, hence "computerScience"
    // is not recognised.
    EXPECT_EQ(fromRawValue<StorePackCategory>(u"Computer Science"), StorePackCategory::computerScience);
    EXPECT_EQ(fromRawValue<StorePackCategory>(u"computerScience"), std::nullopt);
}

} // namespace
