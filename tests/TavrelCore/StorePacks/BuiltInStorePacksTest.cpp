/*
 * These tests pin down the store packs that ship with the library and the ways to reach them. The
 * first walks the built-in list against a hand-written table, so catalogue order and pack contents
 * are part of what is checked. The others read the shared list from several threads, look packs up
 * by id, turn category text into enum values, and import one pack into an in-memory deck
 * repository.
 */
#include "Library/InMemoryDeckRepository.h"
#include "StorePacks/StorePackRepository.h"
#include "StorePacks/StorePackUseCases.h"

#include <gtest/gtest.h>

#include <QSet>

#include <memory>
#include <thread>
#include <vector>

using namespace tavrel;

TEST(BuiltInStorePacks, FourPacksInCatalogueOrderWithTheirPreviews)
{
    const LocalStorePackRepository repository(LocalStorePackRepository::builtInPacks());
    const QList<StorePack> packs = repository.allPacks();
    // Fatal on purpose: the loop below indexes rows by pack position, so a fifth pack would read
    // past the end of the four-row table.
    ASSERT_EQ(packs.size(), 4);
    const struct Row {
        const char *id;
        const char *title;
        StorePackCategory category;
        const char *difficulty;
        const char *symbolName;
        DeckAccent accent;
        // Together these two pin the card order: the front of the first card and the back of the
        // last.
        const char *firstFront;
        const char *lastBack;
    } rows[] = {
        {"C6CC6001-5E2F-4B77-8000-000000000001", "Calculus Essentials", StorePackCategory::mathematics, "Foundation",
         "function", DeckAccent::blue, "Derivative of xⁿ", "cos(x)"},
        {"C6CC6001-5E2F-4B77-8000-000000000002", "Algorithms Basics", StorePackCategory::computerScience, "Beginner",
         "arrow.triangle.branch", DeckAccent::purple, "What does binary search require?", "A priority queue."},
        {"C6CC6001-5E2F-4B77-8000-000000000003", "Physics Formulas", StorePackCategory::physics, "Intermediate", "atom",
         DeckAccent::aqua, "Newton's second law", "V = I·R"},
        {"C6CC6001-5E2F-4B77-8000-000000000004", "German Vocabulary Starter", StorePackCategory::languages, "Beginner",
         "character.book.closed", DeckAccent::orange, "Guten Morgen", "Please / you're welcome"},
    };
    // Gathers preview card ids across all the packs, so a repeat between two packs shows up as
    // well as one inside a pack.
    QSet<QUuid> previewIDs;
    for (qsizetype i = 0; i < packs.size(); ++i) {
        const Row &row = rows[i];
        const StorePack &pack = packs.at(i);
        SCOPED_TRACE(row.title);
        EXPECT_EQ(pack.id, QUuid::fromString(QLatin1String(row.id)));
        EXPECT_EQ(pack.title, QString::fromUtf8(row.title));
        EXPECT_EQ(pack.author, QStringLiteral("VeviroVer"));
        EXPECT_EQ(pack.category, row.category);
        EXPECT_EQ(pack.difficulty, QString::fromUtf8(row.difficulty));
        EXPECT_EQ(pack.symbolName, QString::fromUtf8(row.symbolName));
        EXPECT_EQ(pack.accent, row.accent);
        EXPECT_EQ(pack.preview.highlights.size(), 3);
        EXPECT_FALSE(pack.preview.summary.isEmpty());

        // The size must hold before front() and back() below, which have no valid result on an
        // empty list.
        ASSERT_EQ(pack.cards.size(), 3);
        for (const StorePackCard &card : pack.cards) {
            EXPECT_EQ(card.type, CardType::basic);
            EXPECT_TRUE(card.options.isEmpty());
            ASSERT_EQ(card.front.blocks.size(), 1u);
            ASSERT_EQ(card.back.blocks.size(), 1u);
        }
        // Decoded as UTF-8 because some expected texts hold characters outside ASCII, such as the
        // superscript in "xⁿ" and the dot in "V = I·R".
        EXPECT_EQ(pack.cards.front().front, CardSide::withText(QString::fromUtf8(row.firstFront)));
        EXPECT_EQ(pack.cards.back().back, CardSide::withText(QString::fromUtf8(row.lastBack)));

        // The preview shows the first two cards' sides under ids of their own.
        ASSERT_EQ(pack.preview.cards.size(), 2);
        for (qsizetype c = 0; c < 2; ++c) {
            EXPECT_EQ(pack.preview.cards.at(c).front, pack.cards.at(c).front);
            EXPECT_EQ(pack.preview.cards.at(c).back, pack.cards.at(c).back);
            EXPECT_FALSE(pack.preview.cards.at(c).id.isNull());
            previewIDs.insert(pack.preview.cards.at(c).id);
        }
    }
    // Four packs with two preview cards each give 4 × 2 = 8 ids. A set drops duplicates, so a
    // smaller size means that two preview cards share an id.
    EXPECT_EQ(previewIDs.size(), 8);
    EXPECT_EQ(packs.at(0).preview.summary,
              QStringLiteral("Core derivative and integral ideas for a quick local study set."));
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(packs.at(3).preview.highlights,
              (QStringList{QStringLiteral("Greetings"), QStringLiteral("Daily words"), QStringLiteral("Useful phrases")}));
}

TEST(BuiltInStorePacks, TheCatalogueIsBuiltOnceForEveryThread)
{
    // Concurrent first uses elsewhere and a later read here all see the same packs, preview ids included.
    std::vector<QList<StorePack>> reads(4);
    {
        std::vector<std::thread> threads;
        // The vector already has its four elements, so nothing reallocates while threads run. Each
        // lambda refers to its own element, not to the loop variable, and therefore no two threads
        // write to the same list.
        for (QList<StorePack> &read : reads)
            threads.emplace_back([&read] { read = LocalStorePackRepository::builtInPacks(); });
        // Joining comes before the comparisons, since reading a list while its thread may still be
        // assigning it would be a data race.
        for (std::thread &thread : threads)
            thread.join();
    }
    for (const QList<StorePack> &read : reads)
        EXPECT_EQ(read, LocalStorePackRepository::builtInPacks());
    // Equal addresses show that both calls return a reference to one object, which equal contents
    // alone would not prove.
    EXPECT_EQ(&LocalStorePackRepository::builtInPacks(), &LocalStorePackRepository::builtInPacks());
    // A pack that went through a repository must hash like the one in the shared list.
    EXPECT_EQ(qHash(LocalStorePackRepository::builtInPacks().at(1)),
              qHash(LocalStorePackRepository(LocalStorePackRepository::builtInPacks()).allPacks().at(1)));
}

TEST(BuiltInStorePacks, LookupByIdAndByCategoryText)
{
    const LocalStorePackRepository builtIn(LocalStorePackRepository::builtInPacks());
    const auto physics = builtIn.pack(QUuid::fromString(QStringLiteral("C6CC6001-5E2F-4B77-8000-000000000003")));
    ASSERT_TRUE(physics);
    EXPECT_EQ(physics->title, QStringLiteral("Physics Formulas"));
    // This id is one past the last built-in pack, ending in 5 where the catalogue stops at 4. A
    // miss gives an empty optional.
    EXPECT_EQ(builtIn.pack(QUuid::fromString(QStringLiteral("C6CC6001-5E2F-4B77-8000-000000000005"))), std::nullopt);

    const LocalStorePackRepository empty({});
    EXPECT_TRUE(empty.allPacks().isEmpty());
    EXPECT_EQ(empty.pack(physics->id), std::nullopt);

    // Matching is exact: a change of letter case, a missing inner space or an added leading space
    // each gives no category.
    const struct {
        const char16_t *text;
        std::optional<StorePackCategory> category;
    } texts[] = {
        {u"Computer Science", StorePackCategory::computerScience},
        {u"computer science", std::nullopt},
        {u"ComputerScience", std::nullopt},
        {u"Languages", StorePackCategory::languages},
        {u" Physics", std::nullopt},
    };
    for (const auto &row : texts) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        EXPECT_EQ(fromRawValue<StorePackCategory>(row.text), row.category);
    }
}

TEST(BuiltInStorePacks, ImportingTheAlgorithmsPackMakesADeckOfItsThreeCards)
{
    auto packs = std::make_shared<LocalStorePackRepository>(LocalStorePackRepository::builtInPacks());
    auto decks = std::make_shared<InMemoryDeckRepository>();
    const ImportStorePackUseCase importPack(packs, decks, std::make_shared<InMemoryStorePackImportStore>());
    const StorePackImportResult result =
        importPack.execute(QUuid::fromString(QStringLiteral("C6CC6001-5E2F-4B77-8000-000000000002")));
    // Checked fatally because the lines below dereference result.deck.
    ASSERT_EQ(result.kind, StorePackImportResult::Kind::imported);
    EXPECT_EQ(result.deck->title, QStringLiteral("Algorithms Basics"));
    // The subtitle ends in the category's display text, "Computer Science" with its space, not the
    // enumerator's spelling.
    EXPECT_EQ(result.deck->subtitle, QStringLiteral("Imported local sample · Computer Science"));
    EXPECT_EQ(result.deck->accent, DeckAccent::purple);
    ASSERT_EQ(result.deck->cards.size(), 3);
    // Index 2 is the pack's last card, so the import has kept the card order.
    EXPECT_EQ(result.deck->cards.at(2).document.back.previewText(), QStringLiteral("A priority queue."));
}
