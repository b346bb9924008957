// The command palette's universal search over a large in-memory library:
// how soon the first page of card hits is ready, and what a walk over every
// card costs when few or no cards match.
#include "Library/InMemoryDeckRepository.h"
#include "Notes/StudyNoteRepository.h"
#include "Search/UniversalSearch.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

using namespace tavrel;

namespace {

constexpr int deckCount = 200;
constexpr int cardsPerDeck = 500; // 100,000 cards in all

Flashcard benchCard(const QUuid &deckID, int number)
{
    // One card in a thousand mentions "mitochondria"; every card says "question".
    const QString front = number % 1000 == 999
        ? QStringLiteral("Question %1: what do mitochondria produce?").arg(number)
        : QStringLiteral("Question %1: name the term defined on page %2").arg(number).arg(number % 300);
    const QString back = QStringLiteral("Answer %1, explained in two short sentences of plain text.").arg(number);
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                           CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(back)));
}

const UniversalSearchUseCase &searchOverLargeLibrary()
{
    static const UniversalSearchUseCase search = [] {
        auto library = std::make_shared<InMemoryDeckRepository>();
        int number = 0;
        for (int d = 0; d < deckCount; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            library->createDeck(deck);
            QList<Flashcard> cards;
            cards.reserve(cardsPerDeck);
            for (int c = 0; c < cardsPerDeck; ++c)
                cards.append(benchCard(deck.id, number++));
            library->createCards(cards);
        }
        return UniversalSearchUseCase{library, std::make_shared<InMemoryStudyNoteRepository>()};
    }();
    return search;
}

void runSearch(benchmark::State &state, const QString &raw, qsizetype limit)
{
    const UniversalSearchUseCase &search = searchOverLargeLibrary();
    qsizetype hits = 0;
    for (auto _ : state) {
        const UniversalSearchResults results = search(raw, limit);
        hits = results.cards.size();
        benchmark::DoNotOptimize(results);
    }
    state.counters["cardHits"] = static_cast<double>(hits);
}

// Every card matches: the first page comes from the first deck.
void BM_UniversalSearch_First20_Dense(benchmark::State &state)
{
    runSearch(state, QStringLiteral("question"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_First20_Dense)->Unit(benchmark::kMillisecond);

// One card in a thousand matches: the first page needs about 20,000 cards.
void BM_UniversalSearch_First20_Sparse(benchmark::State &state)
{
    runSearch(state, QStringLiteral("Mitochondria"), UniversalSearchUseCase::groupLimit);
}
BENCHMARK(BM_UniversalSearch_First20_Sparse)->Unit(benchmark::kMillisecond);

// Exhaustion: no limit, so every one of the 100,000 cards is read.
void BM_UniversalSearch_Exhaustion_Sparse(benchmark::State &state)
{
    runSearch(state, QStringLiteral("mitochondria"), std::numeric_limits<qsizetype>::max());
}
BENCHMARK(BM_UniversalSearch_Exhaustion_Sparse)->Unit(benchmark::kMillisecond);

void BM_UniversalSearch_Exhaustion_NoMatch(benchmark::State &state)
{
    runSearch(state, QStringLiteral("photosynthesis"), std::numeric_limits<qsizetype>::max());
}
BENCHMARK(BM_UniversalSearch_Exhaustion_NoMatch)->Unit(benchmark::kMillisecond);

// A deck filter loads the cards of one deck only.
void BM_UniversalSearch_DeckFilter(benchmark::State &state)
{
    runSearch(state, QStringLiteral("deck:\"Deck 199\" photosynthesis"), std::numeric_limits<qsizetype>::max());
}
BENCHMARK(BM_UniversalSearch_DeckFilter)->Unit(benchmark::kMillisecond);

} // namespace
