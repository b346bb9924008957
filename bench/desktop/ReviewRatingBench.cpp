// A rating from the review sheet to its durable commit, on a stored library of 100,000 cards (100
// decks of 1,000 new cards) opened by the live container: each iteration reveals the current card of
// a running session and rates it (the engine's scheduling, the review event and card state written
// and committed, the paused session kept), goal p99 under 5 ms; beside one raw SQLite row insert
// and commit of the same size in a WAL file with the store's synchronous setting, in the same run.
// The user defaults live in the temporary folder, never in the user's own file, and what the event
// loop would run after a rating (the defaults' file write) runs between iterations, untimed.
#include "../BenchSQLite.h"

#include "App/AppContainer.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Study/StudySessionViewModel.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::bench;

constexpr int ratingBenchDecks = 100;
const int ratingBenchCardsPerDeck = tavrel::bench::benchSize(1'000);

struct RatingBenchLibrary {
    QTemporaryDir folder;
    std::unique_ptr<AppContainer> container;
    std::vector<QUuid> decks;
};

RatingBenchLibrary &ratingBenchLibrary()
{
    static RatingBenchLibrary library = [] {
        RatingBenchLibrary made;
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = made.folder.filePath(QStringLiteral("Tavrel.json"))] {
            return UserDefaults::open(path);
        };
        made.container = std::make_unique<AppContainer>(made.folder.filePath(QStringLiteral("Library.store")),
                                                        made.folder.filePath(QStringLiteral("Media")), std::nullopt,
                                                        std::nullopt, nullptr, std::move(environment));
        QList<Deck> decks;
        QList<Flashcard> cards;
        for (int d = 0; d < ratingBenchDecks; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            deck.symbolName = QStringLiteral("book.fill");
            decks.append(deck);
            made.decks.push_back(deck.id);
            for (int c = 0; c < ratingBenchCardsPerDeck; ++c)
                cards.append(Flashcard::make(
                    QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                    CardType::basic,
                    CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Question %1").arg(c)),
                                                         CardSide::withText(QStringLiteral("Answer %1").arg(c)))));
        }
        made.container->deckRepository()->createContent({}, decks, cards);
        return made;
    }();
    return library;
}

double ratingBenchSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ratingBenchPercentiles(benchmark::State &state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) {
        return samples[std::min(samples.size() - 1, std::size_t(share * double(samples.size())))];
    };
    state.counters["p50_ms"] = at(0.50) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
}

void BM_ReviewRating_RateToDurableCommit(benchmark::State &state)
{
    RatingBenchLibrary &library = ratingBenchLibrary();
    std::size_t deckIndex = 0;
    std::unique_ptr<StudySessionViewModel> session;
    std::vector<double> samples;
    for (auto _ : state) {
        if (!session || session->isFinished()) {
            state.PauseTiming();
            session = library.container->makeStudySessionViewModel(library.decks[deckIndex++ % library.decks.size()]);
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        session->reveal();
        session->rate(ReviewRating::good);
        const double seconds = ratingBenchSeconds(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        if (session->failureMessage())
            state.SkipWithError("the rating was not saved");
        QCoreApplication::processEvents();
    }
    ratingBenchPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ReviewRating_RateToDurableCommit)->UseManualTime()->Iterations(tavrel::bench::benchIterations(500))->Unit(benchmark::kMicrosecond);

void ratingBenchExec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "sqlite error";
        sqlite3_free(message);
        throw std::runtime_error(text);
    }
}

// The floor: one row of about a review's size inserted and committed on its own.
void BM_ReviewRating_RawSqliteInsertCommit(benchmark::State &state)
{
    QTemporaryDir folder;
    sqlite3 *db = nullptr;
    sqlite3_open(folder.filePath(QStringLiteral("raw.sqlite")).toUtf8().constData(), &db);
    ratingBenchExec(db, "PRAGMA journal_mode=WAL");
    ratingBenchExec(db, "PRAGMA synchronous=NORMAL");
    ratingBenchExec(db, "CREATE TABLE reviews (id BLOB PRIMARY KEY, occurredAt INTEGER, payload BLOB)");
    sqlite3_stmt *insert = benchPrepare(db, "INSERT INTO reviews VALUES (randomblob(16), ?1, randomblob(900))");
    std::vector<double> samples;
    qint64 n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ratingBenchExec(db, "BEGIN");
        sqlite3_bind_int64(insert, 1, ++n);
        benchStepDone(insert);
        ratingBenchExec(db, "COMMIT");
        const double seconds = ratingBenchSeconds(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    benchExpectTableRows(db, "reviews", n);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    ratingBenchPercentiles(state, std::move(samples));
}
BENCHMARK(BM_ReviewRating_RawSqliteInsertCommit)->UseManualTime()->Iterations(tavrel::bench::benchIterations(500))->Unit(benchmark::kMicrosecond);

} // namespace
