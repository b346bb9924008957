// Building a review session from a deck of 100,000 cards: half never reviewed, the
// other half reviewed with due dates spread over two months around now. The deck is
// served from memory (states and cards ready), so the figures are the use case's own
// selection, ordering and lookup cost.
#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "ReadOnlyDeckRepository.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"
#include "BenchScale.h"

#include <QHash>
#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

const int cardCount = tavrel::bench::benchSize(100'000);

const QDateTime sessionBenchNow = QDateTime::fromSecsSinceEpoch(1'780'000'000LL, QTimeZone::utc());

QUuid idOf(int n, uint kind)
{
    return QUuid(static_cast<uint>(n), static_cast<ushort>(kind), 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

// One deck kept ready in memory; only the reads session building makes are served.
class ReadyDeckRepository final : public tavrel::testing::ReadOnlyDeckRepository {
public:
    ReadyDeckRepository()
    {
        m_deck = Deck::full(idOf(1, 9), std::nullopt, QStringLiteral("Bench"), QString(), QStringLiteral("book"),
                            DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        m_cards.reserve(cardCount);
        m_states.reserve(cardCount);
        for (int n = 0; n < cardCount; ++n) {
            Flashcard card;
            card.id = idOf(n, 1);
            card.memoryUnitID = idOf(n, 2);
            card.deckId = m_deck.id;
            card.type = static_cast<CardType>(n % 6);
            if (n % 2 == 1) {
                card.reviewState.repetitions = 1 + n % 7;
                card.reviewState.intervalDays = n % 40;
                card.reviewState.lapses = n % 5;
                card.reviewState.lastReviewedAt = sessionBenchNow.addDays(-(n % 40));
                card.reviewState.dueDate = sessionBenchNow.addSecs(static_cast<qint64>((n * 7919) % 5'184'000) - 2'592'000);
            }
            m_byID.insert(card.id, m_cards.size());
            m_states.append(CardSchedulingState::fromCard(card));
            m_cards.append(std::move(card));
        }
        Deck header = m_deck;
        header.precomputedStats = DeckStats::empty();
        m_header = header;
    }

    [[nodiscard]] const QList<CardSchedulingState> &states() const { return m_states; }

    std::optional<Deck> deckMetadata(const QUuid &id) const override
    {
        return id == m_deck.id ? std::optional<Deck>(m_header) : std::nullopt;
    }
    QList<CardSchedulingState> cardSchedulingStates(const QUuid &id) const override
    {
        return id == m_deck.id ? m_states : QList<CardSchedulingState>{};
    }
    QList<Flashcard> cards(const QList<QUuid> &ids) const override
    {
        QList<Flashcard> found;
        found.reserve(ids.size());
        for (const QUuid &id : ids) {
            const auto at = m_byID.constFind(id);
            if (at != m_byID.cend())
                found.append(m_cards[at.value()]);
        }
        return found;
    }

    QList<Folder> fetchFolders() const override { return {}; }
    QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &) const override { return {}; }
    QList<Deck> fetchDecks() const override { return {}; }
    QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &) const override { return {}; }
    std::optional<Deck> fetchDeck(const QUuid &) const override { return std::nullopt; }
    QList<Deck> fetchRecentDecks(qsizetype) const override { return {}; }

    [[nodiscard]] QUuid deckID() const { return m_deck.id; }

private:
    Deck m_deck;
    Deck m_header;
    QList<Flashcard> m_cards;
    QList<CardSchedulingState> m_states;
    QHash<QUuid, qsizetype> m_byID;
};

struct Fixture {
    std::shared_ptr<ReadyDeckRepository> repository = std::make_shared<ReadyDeckRepository>();
    BuildStudySessionUseCase useCase{repository, std::make_shared<FixedDateProvider>(sessionBenchNow)};
};

Fixture &fixture()
{
    static Fixture shared;
    return shared;
}

void runSession(benchmark::State &state, StudyPreset preset, CardOrder order, std::int64_t maxCards,
                const std::optional<std::set<ReviewFilter>> &filters = std::nullopt,
                const CardStatusClassifier &classifier = {})
{
    Fixture &f = fixture();
    StudySessionSettings settings;
    settings.preset = preset;
    settings.cardOrder = order;
    settings.maxCardsPerSession = maxCards;
    settings.maxNewCardsPerSession = 50;
    for (auto _ : state) {
        auto session = f.useCase.execute(f.repository->deckID(), settings, filters, classifier);
        benchmark::DoNotOptimize(session);
    }
    state.SetItemsProcessed(state.iterations() * cardCount);
}

// The everyday session: due cards soonest first, then up to 50 new ones, 20 shown.
void BM_StudySession_StudySmart(benchmark::State &state)
{
    runSession(state, StudyPreset::study, CardOrder::smart, 20);
}
BENCHMARK(BM_StudySession_StudySmart)->Unit(benchmark::kMillisecond);

// Practice weighs every card of the deck and keeps the thousand weakest.
void BM_StudySession_PracticeSmart(benchmark::State &state)
{
    runSession(state, StudyPreset::practice, CardOrder::smart, 1000);
}
BENCHMARK(BM_StudySession_PracticeSmart)->Unit(benchmark::kMillisecond);

// The seeded shuffle of all 100,000 cards.
void BM_StudySession_PracticeRandom(benchmark::State &state)
{
    runSession(state, StudyPreset::practice, CardOrder::random, 1000);
}
BENCHMARK(BM_StudySession_PracticeRandom)->Unit(benchmark::kMillisecond);

// Deck order puts the due-then-new choice back into deck positions.
void BM_StudySession_StudyDeckOrder(benchmark::State &state)
{
    runSession(state, StudyPreset::study, CardOrder::deck, 1000);
}
BENCHMARK(BM_StudySession_StudyDeckOrder)->Unit(benchmark::kMillisecond);

// Status filters with a ready status map (the classifier's own engine time is not counted).
void BM_StudySession_StatusFilters(benchmark::State &state)
{
    CardStatusMap statuses;
    for (const CardSchedulingState &s : fixture().repository->states())
        statuses.insert(s.id, allCases<CardStatus>()[static_cast<std::size_t>(s.reviewState.lapses % 4)]);
    const CardStatusClassifier classifier = [&statuses](const QList<CardSchedulingState> &, const QDateTime &) {
        return statuses;
    };
    runSession(state, StudyPreset::study, CardOrder::smart, 1000,
               std::set{ReviewFilter::failed, ReviewFilter::mastered}, classifier);
}
BENCHMARK(BM_StudySession_StatusFilters)->Unit(benchmark::kMillisecond);

// A study plan's queue of 1,000 memory units looked up in the deck.
void BM_StudySession_PlanItems(benchmark::State &state)
{
    Fixture &f = fixture();
    QList<QUuid> units;
    for (int n = 0; n < 1000; ++n)
        units.append(idOf((n * 97) % cardCount, 2));
    StudySessionSettings settings;
    settings.maxCardsPerSession = 1000;
    for (auto _ : state) {
        auto session = f.useCase.sessionForPlanItems(f.repository->deckID(), units, settings);
        benchmark::DoNotOptimize(session);
    }
    state.SetItemsProcessed(state.iterations() * cardCount);
}
BENCHMARK(BM_StudySession_PlanItems)->Unit(benchmark::kMillisecond);

} // namespace
