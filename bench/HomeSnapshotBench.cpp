// The home snapshot over a large library: 100,000 cards in 500 decks, 1,000,000
// review events spread over three years up to today (a streak of about 1,100
// days to walk), 1,000 activity entries and a half-done session to resume.
// The deck summaries come from the in-memory library, which counts every
// card at each read, so the figure includes that counting.
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/HomeSnapshot.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Study/ResumableSessionStore.h"
#include "BenchScale.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

constexpr int deckCount = 500;
// The deck count stays fixed and only the cards in each deck scale: 500 decks of 200 make the
// 100,000 cards.
const int cardsPerDeck = tavrel::bench::benchSize(200);
const qint64 reviewEventCount = tavrel::bench::benchSize<qint64>(1'000'000);
const int activityCount = tavrel::bench::benchSize(1'000);
constexpr qint64 historyDays = 3 * 365;

// The members are initialised in the order they are declared, and each uses earlier ones: the
// clock needs now, and the progress repository needs decks and clock. The decks' lambda keeps
// this, so the fixture must stay where it was built.
struct HomeFixture {
    // A fixed moment, 17:00 UTC, so due cards and the streak do not depend on the day the
    // benchmark runs.
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(18, 0), QTimeZone("Europe/Berlin")).toUTC();
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(now);
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    std::shared_ptr<InMemoryProgressRepository> progress = std::make_shared<InMemoryProgressRepository>(
        decks, clock, LocalProgressCalendar(QTimeZone("Europe/Berlin")));
    std::shared_ptr<InMemoryResumableSessionStore> sessions = std::make_shared<InMemoryResumableSessionStore>();

    HomeFixture()
    {
        QUuid resumeDeck;
        for (int d = 0; d < deckCount; ++d) {
            const QUuid deckID = QUuid::createUuid();
            QList<Flashcard> cards;
            cards.reserve(cardsPerDeck);
            for (int c = 0; c < cardsPerDeck; ++c) {
                Flashcard card;
                card.id = QUuid::createUuid();
                card.memoryUnitID = card.id;
                card.noteID = card.id;
                card.deckId = deckID;
                // A mix of new, due, learning and mastered cards.
                if (c % 4 != 0) {
                    // The three remainders run independently: reviewed 0 to 29 days ago, an
                    // interval of 0 to 39 days, due from 5 days ago to 5 days ahead. Card 6 was
                    // reviewed 6 days ago and is due tomorrow. Every fourth card keeps its default
                    // state.
                    card.reviewState.lastReviewedAt = now.addDays(-(c % 30));
                    card.reviewState.intervalDays = c % 40;
                    card.reviewState.dueDate = now.addDays((c % 11) - 5);
                }
                cards.append(card);
            }
            const Deck deck = Deck::full(deckID, std::nullopt, QStringLiteral("Deck %1").arg(d), QString(),
                                         QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(),
                                         std::nullopt, {});
            decks->createDeckWithCards(deck, cards);
            if (d == deckCount / 2)
                resumeDeck = deckID;
        }

        // 94,608,000,000 ms, too large for 32 bits; historyDays being a qint64 keeps the product
        // in 64.
        const qint64 spanMs = historyDays * 24 * 3600 * 1000;
        const QDateTime first = now.addMSecs(-spanMs);
        // At full size the events lie 94,608 ms apart, about 913 a day, and the last falls one
        // step before now. They touch 1,096 Berlin dates. A much smaller count would leave days
        // without a review and break the streak.
        for (qint64 i = 0; i < reviewEventCount; ++i)
            progress->recordReview(first.addMSecs(spanMs / reviewEventCount * i));

        for (int i = 0; i < activityCount; ++i) {
            // One activity every ten minutes going back from now, so 1,000 of them reach almost
            // seven days.
            progress->recordActivity({QUuid::createUuid(), ActivityEvent::Kind::reviewed,
                                      QStringLiteral("Reviewed %1 cards").arg(i % 50 + 1),
                                      QStringLiteral("Deck %1").arg(i % deckCount), now.addSecs(-600LL * i),
                                      i % 50 + 1});
        }

        ResumableSession session;
        session.deckId = resumeDeck;
        session.deckTitle = QStringLiteral("Deck %1").arg(deckCount / 2);
        // These are fresh ids, not cards of the deck; 7 of the 20 count as done.
        for (int i = 0; i < 20; ++i)
            session.cardIds.append(QUuid::createUuid());
        session.completedCount = 7;
        session.updatedAt = now;
        sessions->save(session);
    }
};

void BM_HomeSnapshot(benchmark::State &state)
{
    // Static, so the library is built once even though the benchmark function may be called
    // several times to settle the iteration count.
    static const HomeFixture fixture;
    const LoadHomeUseCase loadHome{fixture.decks, fixture.progress, fixture.sessions};
    for (auto _ : state) {
        HomeSnapshot snapshot = loadHome.execute(fixture.now);
        benchmark::DoNotOptimize(snapshot);
        // The streak may be one day short of the 1,096 dates and still pass. A lost session or a
        // broken streak reports an error, because the snapshot would then have done less work than
        // the benchmark means to time.
        if (!snapshot.resumableSession || snapshot.dayStreak < historyDays)
            state.SkipWithError("unexpected snapshot");
    }
    state.counters["cards"] = deckCount * cardsPerDeck;
    state.counters["reviewEvents"] = static_cast<double>(reviewEventCount);
}
BENCHMARK(BM_HomeSnapshot)->Unit(benchmark::kMillisecond);

} // namespace
