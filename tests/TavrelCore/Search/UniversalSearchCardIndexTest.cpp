// The index of card texts the universal search shares between threads: a deck is read by one thread
// at a time and the others take its texts; and a search or a fill given the decks' texts loads no deck.
#include "Library/LibraryFixtures.h"

#include "LoadRecordingDeckRepository.h"

#include "Library/InMemoryDeckRepository.h"
#include "Notes/StudyNoteRepository.h"
#include "Search/UniversalSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

std::shared_ptr<const UniversalSearchIndexedDeck> indexedDeckAt(std::int64_t revision, const char *text)
{
    UniversalSearchIndexedDeck deck{revision, {}};
    deck.cards.push_back(UniversalSearchIndexedCard::make(QUuid::createUuid(), CardType::basic,
                                                          QString::fromUtf8(text), QString(), {}));
    return std::make_shared<const UniversalSearchIndexedDeck>(std::move(deck));
}

TEST(UniversalSearchCardIndexTest, ADeckIsReadByOneThreadAndTakenByTheOthers)
{
    UniversalSearchCardIndex index;
    const QUuid deckID = QUuid::createUuid();
    std::promise<void> readStarted;
    std::promise<void> mayFinish;
    std::shared_future<void> finishing = mayFinish.get_future().share();
    std::atomic_int reads = 0;
    auto first = std::async(std::launch::async, [&] {
        return index.findOrRead(deckID, 7, [&] {
            ++reads;
            readStarted.set_value();
            finishing.wait();
            return indexedDeckAt(7, "Osmosis");
        });
    });
    readStarted.get_future().wait();
    // Asked while the first thread reads: this one waits for its texts instead of reading.
    auto second = std::async(std::launch::async, [&] {
        return index.findOrRead(deckID, 7, [&] {
            ++reads;
            return indexedDeckAt(7, "read twice");
        });
    });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    mayFinish.set_value();
    const auto firstDeck = first.get();
    EXPECT_EQ(second.get(), firstDeck);
    EXPECT_EQ(reads.load(), 1);
    EXPECT_EQ(index.find(deckID, 7), firstDeck);
    EXPECT_EQ(index.find(deckID, 8), nullptr);
}

TEST(UniversalSearchCardIndexTest, AFailedOrStoppedReadFilesNothing)
{
    UniversalSearchCardIndex index;
    const QUuid deckID = QUuid::createUuid();
    // A read that gives nothing or throws files nothing and leaves the deck to the next reader.
    EXPECT_EQ(index.findOrRead(deckID, 1, [] { return std::shared_ptr<const UniversalSearchIndexedDeck>(); }), nullptr);
    EXPECT_THROW((void)index.findOrRead(deckID, 1,
                                        []() -> std::shared_ptr<const UniversalSearchIndexedDeck> {
                                            throw std::runtime_error("store gone");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(index.deckCount(), 0);
    const auto read = index.findOrRead(deckID, 1, [] { return indexedDeckAt(1, "Cells"); });
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(index.find(deckID, 1), read);

    // A thread stopped while it waits for another's read gives up with nothing.
    const QUuid busyDeck = QUuid::createUuid();
    std::promise<void> readStarted;
    std::promise<void> mayFinish;
    auto reader = std::async(std::launch::async, [&] {
        return index.findOrRead(busyDeck, 3, [&] {
            readStarted.set_value();
            mayFinish.get_future().wait();
            return indexedDeckAt(3, "Acids");
        });
    });
    readStarted.get_future().wait();
    std::stop_source stop;
    auto waiter = std::async(std::launch::async, [&] {
        return index.findOrRead(busyDeck, 3, [] { return indexedDeckAt(3, "not read"); }, stop.get_token());
    });
    stop.request_stop();
    EXPECT_EQ(waiter.get(), nullptr);
    mayFinish.set_value();
    EXPECT_NE(reader.get(), nullptr);
}

// A token already stopped. Made out of line: GCC 12 at -Og with the sanitizers takes a stop source
// built inside a test body for uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
[[gnu::noinline]] std::stop_token searchIndexTestStoppedToken()
{
    std::stop_source source;
    source.request_stop();
    return source.get_token();
}
#pragma GCC diagnostic pop

class UniversalSearchDeckTextsTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> library = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<LoadRecordingDeckRepository> recorded = std::make_shared<LoadRecordingDeckRepository>(library);
    std::shared_ptr<UniversalSearchCardIndex> index = std::make_shared<UniversalSearchCardIndex>();
    QHash<QUuid, std::int64_t> revisions;
    int revisionReads = 0;
    QList<QUuid> textReads;
    bool textsReadable = true;
    Deck biology = addDeck(QStringLiteral("Biology"), {"Cells divide", "What is a cell?"});
    Deck chemistry = addDeck(QStringLiteral("Chemistry"), {"Cell voltage", "Acids"});

    UniversalSearchUseCase search{
        recorded, std::make_shared<InMemoryStudyNoteRepository>(), index,
        [this](const QUuid &deckID) {
            ++revisionReads;
            return std::optional(revisions.value(deckID, 1));
        },
        [this](const QUuid &deckID) -> std::optional<std::vector<UniversalSearchIndexedCard>> {
            textReads.append(deckID);
            if (!textsReadable)
                return std::nullopt;
            std::vector<UniversalSearchIndexedCard> texts;
            const std::optional<Deck> loaded = library->fetchDeck(deckID);
            for (const Flashcard &card : loaded->cards)
                texts.push_back(UniversalSearchIndexedCard::make(card.id, card.type, card.document.front.previewText(),
                                                                 card.document.back.previewText(), card.tags));
            return texts;
        }};
    UniversalSearchUseCase everyDeckRead{library, std::make_shared<InMemoryStudyNoteRepository>()};

    Deck addDeck(const QString &title, QList<const char *> fronts) { return storedDeck(*library, title, fronts); }
};

TEST_F(UniversalSearchDeckTextsTest, TheFirstSearchReadsTheDecksTextsAndLoadsNoDeck)
{
    const UniversalSearchResults first = search.execute(QStringLiteral("cell"), 20);
    EXPECT_EQ(first, everyDeckRead.execute(QStringLiteral("cell"), 20));
    EXPECT_EQ(first.cards.size(), 3);
    EXPECT_TRUE(recorded->loadedDecks.isEmpty());
    EXPECT_EQ(textReads, (QList<QUuid>{biology.id, chemistry.id}));

    // Only a deck whose revision moved is read again.
    textReads.clear();
    revisions[chemistry.id] = 2;
    EXPECT_EQ(search.execute(QStringLiteral("acid"), 20), everyDeckRead.execute(QStringLiteral("acid"), 20));
    EXPECT_EQ(textReads, QList<QUuid>{chemistry.id});
    EXPECT_TRUE(recorded->loadedDecks.isEmpty());
}

TEST_F(UniversalSearchDeckTextsTest, DecksWhoseTextsCannotBeReadAreLoaded)
{
    textsReadable = false;
    EXPECT_EQ(search.execute(QStringLiteral("cell"), 20), everyDeckRead.execute(QStringLiteral("cell"), 20));
    EXPECT_EQ(recorded->loadedDecks, (QList<QUuid>{biology.id, chemistry.id}));
    // Filed from the loaded cards all the same.
    EXPECT_EQ(index->deckCount(), 2);
}

TEST_F(UniversalSearchDeckTextsTest, AFillAheadLeavesTheSearchNothingToRead)
{
    const auto fill = [&](const std::stop_token &stop) {
        for (const QUuid &deckID : search.decksToIndex())
            UniversalSearchUseCase::fillIndexWithDeck(*index, deckID, search.deckRevision, search.deckTexts, stop);
    };
    fill(searchIndexTestStoppedToken());
    EXPECT_EQ(index->deckCount(), 0);

    fill({});
    EXPECT_EQ(index->deckCount(), 2);
    textReads.clear();
    EXPECT_EQ(search.execute(QStringLiteral("cell"), 20), everyDeckRead.execute(QStringLiteral("cell"), 20));
    EXPECT_TRUE(textReads.isEmpty());
    EXPECT_TRUE(recorded->loadedDecks.isEmpty());

    // A deck gone from the library leaves the index with the next fill.
    library->deleteDeck(chemistry.id);
    EXPECT_EQ(search.decksToIndex(), QList<QUuid>{biology.id});
    EXPECT_EQ(index->deckCount(), 1);
}

// A search over the active decks a fill ahead of it read walks them as read: neither the deck list nor
// any revision is read again, and it finds what a search that reads every deck finds.
TEST_F(UniversalSearchDeckTextsTest, ASearchOverTheDecksAFillReadReadsThemOnce)
{
    revisions[chemistry.id] = 4;
    const UniversalSearchUseCase::ActiveDecks decks = search.activeDecks();
    EXPECT_EQ(decks.revisions, (QList<std::optional<std::int64_t>>{1, 4}));
    EXPECT_EQ(recorded->metadataReads, 1);
    EXPECT_EQ(revisionReads, 2);
    for (const char *raw : {"cell", "deck:chem cell", "acids"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(search.execute(QString::fromUtf8(raw), 20, decks), everyDeckRead.execute(QString::fromUtf8(raw), 20));
    }
    EXPECT_EQ(recorded->metadataReads, 1);
    EXPECT_EQ(revisionReads, 2);
    EXPECT_EQ(index->deckCount(), 2);
}

} // namespace
