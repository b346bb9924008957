// The progress panel's analytics over a large library and a long history:
// 100,000 cards in 100 decks and 1,000,000 review events (10,000 sessions of
// 100 reviews each over the last 90 days, one introduction per card). Statuses
// come from the SM-2 rule on each card's review state, so the figures are the
// analytics' own cost plus the reads of the in-memory stores. A second run
// without any history shows what the pass over the library alone costs, and a
// third run reads the history alone: the baseline of the first.
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "ProgressAnalyticsBenchSetup.h"
#include "Study/DeckStudyPlanStore.h"
#include "BenchScale.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

using namespace tavrel;

namespace {

constexpr int analyticsDeckCount = 100;
const int analyticsCardsPerDeck = tavrel::bench::benchSize(1'000); // 100,000 cards in all
const int sessionCount = tavrel::bench::benchSize(10'000);
constexpr int reviewsPerSession = 100; // 1,000,000 review events in all
constexpr qint64 day = 86'400;

const QDateTime analyticsBenchNow = QDateTime::fromSecsSinceEpoch(1'773'223'200LL, QTimeZone::utc()); // 2026-03-11 10:00

// A history read back as the store would hand it: already in time order, copied per read.
class PreparedHistory final : public bench_support::ReadOnlyBenchHistory {
public:
    explicit PreparedHistory(std::vector<ReviewEvent> events) : m_events(std::move(events)) {}

    [[nodiscard]] std::vector<ReviewEvent> reviewEvents(const std::optional<QUuid> &) const override
    {
        return m_events;
    }

private:
    std::vector<ReviewEvent> m_events;
};

// The same history as its summaries alone, summarised once beforehand, as a stored history keeps
// them in columns: the analytics then fold the summaries without any copy of the full events.
class SummarisedHistory final : public bench_support::ReadOnlyBenchHistory {
public:
    explicit SummarisedHistory(const std::vector<ReviewEvent> &events)
    {
        m_summaries.reserve(events.size());
        for (const ReviewEvent &event : events)
            m_summaries.push_back(ReviewEventSummary::of(event));
    }

    [[nodiscard]] std::vector<ReviewEventSummary> reviewSummaries() const override { return m_summaries; }
    void forEachReviewSummary(const std::function<void(const ReviewEventSummary &)> &visit) const override
    {
        for (const ReviewEventSummary &summary : m_summaries)
            visit(summary);
    }

private:
    std::vector<ReviewEventSummary> m_summaries;
};

struct Library {
    std::shared_ptr<InMemoryDeckRepository> decks;
    std::vector<QUuid> memoryUnits;
};

const Library &largeLibrary()
{
    static const Library library = [] {
        Library built{std::make_shared<InMemoryDeckRepository>([] { return analyticsBenchNow; }), {}};
        std::mt19937 random(7);
        for (int d = 0; d < analyticsDeckCount; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            built.decks->createDeck(deck);
            QList<Flashcard> cards;
            cards.reserve(analyticsCardsPerDeck);
            for (int c = 0; c < analyticsCardsPerDeck; ++c) {
                ReviewState state;
                if (random() % 5 != 0) { // one card in five is still new
                    state.lastReviewedAt = analyticsBenchNow.addSecs(-static_cast<qint64>(random() % 60) * day);
                    state.intervalDays = static_cast<std::int64_t>(random() % 40);
                    state.lapses = static_cast<std::int64_t>(random() % 4);
                    state.dueDate = analyticsBenchNow.addSecs(static_cast<qint64>(random() % (30 * day)) - 10 * day);
                }
                Flashcard card = Flashcard::make(
                    QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                    CardType::basic,
                    CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1").arg(c)),
                                                         CardSide::withText(QStringLiteral("Answer %1").arg(c))),
                    {}, state);
                built.memoryUnits.push_back(card.memoryUnitID);
                cards.append(std::move(card));
            }
            built.decks->createCards(cards);
        }
        return built;
    }();
    return library;
}

std::vector<ReviewEvent> longHistory(const std::vector<QUuid> &units)
{
    std::mt19937 random(11);
    std::vector<ReviewEvent> events;
    events.reserve(static_cast<std::size_t>(sessionCount) * reviewsPerSession);
    const QDateTime start = analyticsBenchNow.addSecs(-90 * day);
    std::size_t introduced = 0;
    for (int s = 0; s < sessionCount; ++s) {
        const QUuid session = QUuid::createUuid();
        QDateTime at = start.addSecs(static_cast<qint64>(s) * (90 * day / sessionCount));
        for (int r = 0; r < reviewsPerSession; ++r) {
            ReviewEvent event;
            event.id = QUuid::createUuid();
            // Each card is introduced once, the rest are repeat reviews of introduced cards.
            const bool introduction = introduced < units.size() && r % 10 == 0;
            event.memoryUnitID = introduction ? units[introduced++] : units[random() % std::max<std::size_t>(introduced, 1)];
            event.sessionID = session;
            event.rating = random() % 10 == 0 ? ReviewRating::again : ReviewRating::good;
            if (!introduction)
                event.previousState.lastReviewedAt = at.addSecs(-3 * day);
            event.resultingState.lastReviewedAt = at;
            event.occurredAt = at;
            events.push_back(std::move(event));
            at = at.addSecs(3 + static_cast<qint64>(random() % 28));
        }
    }
    return events;
}

LoadProgressAnalyticsUseCase analytics(std::shared_ptr<LearningHistoryStore> history)
{
    const Library &library = largeLibrary();
    auto clock = std::make_shared<FixedDateProvider>(analyticsBenchNow);
    const QTimeZone zone("Europe/Berlin");
    auto progress = std::make_shared<InMemoryProgressRepository>(library.decks, clock, LocalProgressCalendar(zone));
    return bench_support::benchProgressAnalytics(library.decks, progress, std::move(history), clock, zone);
}

void BM_ProgressAnalytics_100kCards_1MReviews(benchmark::State &state)
{
    const LoadProgressAnalyticsUseCase useCase =
        analytics(std::make_shared<PreparedHistory>(longHistory(largeLibrary().memoryUnits)));
    for (auto _ : state)
        benchmark::DoNotOptimize(useCase.execute());
}
BENCHMARK(BM_ProgressAnalytics_100kCards_1MReviews)->Unit(benchmark::kMillisecond);

// The first figure over a history that hands out its summaries without copying the events: the
// analytics' own pass over the library and the million summaries.
void BM_ProgressAnalytics_100kCards_1MReviewSummaries(benchmark::State &state)
{
    const LoadProgressAnalyticsUseCase useCase =
        analytics(std::make_shared<SummarisedHistory>(longHistory(largeLibrary().memoryUnits)));
    for (auto _ : state)
        benchmark::DoNotOptimize(useCase.execute());
}
BENCHMARK(BM_ProgressAnalytics_100kCards_1MReviewSummaries)->Unit(benchmark::kMillisecond);

// The baseline of the first figure: only the history read the analytics make (a copy of
// the million events, freed again), without any analytics.
void BM_ProgressAnalytics_HistoryReadOnly_1MReviews(benchmark::State &state)
{
    const PreparedHistory history(longHistory(largeLibrary().memoryUnits));
    for (auto _ : state)
        benchmark::DoNotOptimize(history.reviewEvents(std::nullopt));
}
BENCHMARK(BM_ProgressAnalytics_HistoryReadOnly_1MReviews)->Unit(benchmark::kMillisecond);

void BM_ProgressAnalytics_100kCards_NoHistory(benchmark::State &state)
{
    const LoadProgressAnalyticsUseCase useCase = analytics(std::make_shared<PreparedHistory>(std::vector<ReviewEvent>{}));
    for (auto _ : state)
        benchmark::DoNotOptimize(useCase.execute());
}
BENCHMARK(BM_ProgressAnalytics_100kCards_NoHistory)->Unit(benchmark::kMillisecond);

} // namespace
