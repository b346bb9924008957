// The in-memory deck repository, which the previews and the view-model benchmarks read through, and
// the preview's progress repository over it. Reads are measured over 100,000 cards in 1,000 decks and
// 200 folders, over 10,000 cards in the same decks and folders, and over 10,000 cards in a tenth of
// them: growth should stay near linear. Writing every card of a deck is measured at 1,000 and 10,000
// cards.
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "StorePacks/MockProgressRepository.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

#include <algorithm>
#include <map>
#include <memory>

using namespace tavrel;

namespace {

const QDateTime deckTwinNow(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());

Flashcard deckTwinCard(const QUuid &deckID, int i)
{
    ReviewState state;
    if (i % 3 != 0) { // a third never reviewed
        state.repetitions = 2;
        state.intervalDays = i % 40;
        state.lastReviewedAt = deckTwinNow.addDays(-(i % 30));
        state.dueDate = deckTwinNow.addDays(i % 11 - 5);
    }
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Front %1").arg(i)),
                                                                CardSide::withText(QStringLiteral("Back %1").arg(i))),
                           {}, state);
}

// Cards spread evenly over the decks, 5 decks a folder; every other folder sits in the one before it,
// every tenth folder and every twentieth deck is archived.
struct DeckTwinLibrary {
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([] { return deckTwinNow; });
    QList<QUuid> cardIDs; // every card, in creation order

    DeckTwinLibrary(int cardCount, int deckCount)
    {
        const int cardsPerDeck = cardCount / deckCount;
        const int folderCount = deckCount / 5;
        QList<Folder> folders;
        for (int f = 0; f < folderCount; ++f) {
            Folder folder{QUuid::createUuid(), std::nullopt, QStringLiteral("Folder %1").arg(f),
                          QStringLiteral("folder"), DeckAccent::blue, std::nullopt, {}};
            if (f % 2 == 1)
                folder.parentFolderId = folders.back().id;
            folders.append(folder);
        }
        QList<Deck> decks;
        QList<Flashcard> cards;
        for (int d = 0; d < deckCount; ++d) {
            const Deck deck = Deck::full(QUuid::createUuid(), folders.at(d / 5).id, QStringLiteral("Deck %1").arg(d),
                                         QString(), QStringLiteral("book"), DeckAccent::green,
                                         SchedulerDescriptor::fsrs6(), std::nullopt, {});
            decks.append(deck);
            for (int i = 0; i < cardsPerDeck; ++i) {
                cards.append(deckTwinCard(deck.id, d * cardsPerDeck + i));
                cardIDs.append(cards.back().id);
            }
        }
        repository->createContent(folders, decks, cards);
        for (int f = 0; f < folderCount; f += 10)
            repository->archiveFolder(folders.at(f).id, deckTwinNow.addSecs(-f));
        for (int d = 3; d < deckCount; d += 20)
            repository->archiveDeck(decks.at(d).id, deckTwinNow.addSecs(-d));
    }
};

// The library of the benchmark's two arguments: cards, decks.
DeckTwinLibrary &deckTwinLibrary(const benchmark::State &state)
{
    static std::map<std::pair<int, int>, std::unique_ptr<DeckTwinLibrary>> libraries;
    const std::pair<int, int> shape{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    auto &library = libraries[shape];
    if (!library)
        library = std::make_unique<DeckTwinLibrary>(shape.first, shape.second);
    return *library;
}

void deckTwinShapes(benchmark::internal::Benchmark *benchmark)
{
    using tavrel::bench::benchSize;
    // At least five decks at the small size: each five decks share a folder.
    benchmark->Args({benchSize(10'000), benchSize(100, 5)})
        ->Args({benchSize(10'000), benchSize(1'000, 10)})
        ->Args({benchSize(100'000), benchSize(1'000, 10)})
        ->Unit(benchmark::kMillisecond);
}

void BM_DeckTwinFetchFolders(benchmark::State &state)
{
    const DeckRepository &repository = *deckTwinLibrary(state).repository;
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.fetchFolders());
}
BENCHMARK(BM_DeckTwinFetchFolders)->Apply(deckTwinShapes);

void BM_DeckTwinFetchDecks(benchmark::State &state)
{
    const DeckRepository &repository = *deckTwinLibrary(state).repository;
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.fetchDecks());
}
BENCHMARK(BM_DeckTwinFetchDecks)->Apply(deckTwinShapes);

void BM_DeckTwinArchivedItems(benchmark::State &state)
{
    const DeckRepository &repository = *deckTwinLibrary(state).repository;
    for (auto _ : state)
        benchmark::DoNotOptimize(repository.archivedItems());
}
BENCHMARK(BM_DeckTwinArchivedItems)->Apply(deckTwinShapes);

// 10,000 ids asked for: every tenth card of the library at 100,000 cards, every card at 10,000.
void BM_DeckTwinCardsByIds(benchmark::State &state)
{
    const DeckTwinLibrary &library = deckTwinLibrary(state);
    QList<QUuid> wanted;
    const qsizetype step = std::max<qsizetype>(1, library.cardIDs.size() / tavrel::bench::benchSize(10'000));
    for (qsizetype i = 0; i < library.cardIDs.size(); i += step)
        wanted.append(library.cardIDs.at(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(library.repository->cards(wanted));
}
BENCHMARK(BM_DeckTwinCardsByIds)->Apply(deckTwinShapes);

// Every card of one deck saved once, as a bulk edit does card by card.
void BM_DeckTwinUpdateEveryCard(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    InMemoryDeckRepository repository([] { return deckTwinNow; });
    const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Edited"), QString(),
                                 QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt,
                                 {});
    QList<Flashcard> cards;
    for (int i = 0; i < count; ++i)
        cards.append(deckTwinCard(deck.id, i));
    repository.createDeckWithCards(deck, cards);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const CardContentDocument edited = CardContentDocument::fromLegacySides(
            CardSide::withText(QStringLiteral("Edited %1").arg(++round)), CardSide::withText(QStringLiteral("Back")));
        for (Flashcard &card : cards)
            card.document = edited;
        state.ResumeTiming();
        for (const Flashcard &card : cards)
            repository.updateFlashcard(card);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_DeckTwinUpdateEveryCard)->Arg(tavrel::bench::benchSize(1'000))->Arg(tavrel::bench::benchSize(10'000))->Unit(benchmark::kMillisecond);

void BM_DeckTwinMockProgressStats(benchmark::State &state)
{
    const DeckTwinLibrary &library = deckTwinLibrary(state);
    const MockProgressRepository progress(library.repository, std::make_shared<FixedDateProvider>(deckTwinNow),
                                          DailyGoal{40, 26}, {}, LocalProgressCalendar(QTimeZone::utc()));
    for (auto _ : state)
        benchmark::DoNotOptimize(progress.stats());
}
BENCHMARK(BM_DeckTwinMockProgressStats)->Args({tavrel::bench::benchSize(100'000), tavrel::bench::benchSize(1'000, 10)})->Unit(benchmark::kMillisecond);

} // namespace
