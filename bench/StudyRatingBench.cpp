// A rating in a study session to the view model publishing the next question, in the large library
// opened by the live container as the application opens it: 100,000 cards in 100 decks and 1,000,000
// review events (the shared progress bench library, settled in its scope). Each iteration reveals the
// current card (untimed) and rates it "good"; the time is from the rating until the view model
// announces the next card (indexChanged). Two forms in one run, each over 300 cards of its own deck:
// - CommitBeforeTheNextQuestion: no commit scheduler, as the session ran before: the rating is stored
//   (card state, review event, learning outbox, the engine's scheduling of the memory unit's history),
//   the paused session saved and the next card's hints worked out before the next question is shown;
// - NextQuestionFirst: the review screen's form, whose scheduler runs the commit once the next
//   question can be drawn; the commit and the hints then run untimed, their own time in commitP50Ms
//   and commitP99Ms.
// Counters p50Ms and p99Ms are the median and the 99th percentile of the timed spans.
#include "App/AppContainer.h"
#include "Library/DeckRepository.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "InMemoryAppContainer.h"
#include "ProgressBenchLibrary.h"
// The container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "Stores/UserDefaults.h"
#include "BenchScale.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::bench_support;

constexpr int ratingBenchIterations = 300;

// A copy of the large library, settled in its scope, opened once by the live container.
struct RatingBenchLibrary {
    QTemporaryDir dir;
    QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    std::unique_ptr<AppContainer> app;
    QList<Deck> decks;

    RatingBenchLibrary()
    {
        copySettledProgressBenchLibrary(storeFile);
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = dir.filePath(QStringLiteral("defaults.json"))] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        environment.installationIdentityFile = dir.filePath(QStringLiteral("installation"));
        app = std::make_unique<AppContainer>(storeFile, dir.filePath(QStringLiteral("Media")), std::nullopt,
                                             std::nullopt, nullptr, std::move(environment));
        decks = app->deckRepository()->allDeckMetadata();
    }
};

RatingBenchLibrary &ratingBenchLibrary()
{
    static RatingBenchLibrary library;
    return library;
}

double ratingBenchPercentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void measureRating(benchmark::State &state, int deckIndex, bool nextQuestionFirst)
{
    RatingBenchLibrary &library = ratingBenchLibrary();
    if (library.decks.size() <= deckIndex) {
        state.SkipWithError("the library has too few decks");
        return;
    }
    const QUuid deckID = library.decks.at(deckIndex).id;
    QList<QUuid> cardIDs;
    for (const CardSchedulingState &card : library.app->deckRepository()->cardSchedulingStates(deckID)) {
        if (cardIDs.size() > ratingBenchIterations)
            break;
        cardIDs.push_back(card.id);
    }
    const std::unique_ptr<StudySessionViewModel> session =
        library.app->makeStudySessionViewModel(deckID, std::nullopt, false, false, cardIDs);
    std::vector<std::function<void()>> commits;
    if (nextQuestionFirst) {
        session->setRatingCommitScheduler(
            [&commits](std::function<void()> commit) { commits.push_back(std::move(commit)); });
    }
    QElapsedTimer clock;
    qint64 publishedAt = 0;
    QObject::connect(session.get(), &StudySessionViewModel::indexChanged, session.get(),
                     [&] { publishedAt = clock.nsecsElapsed(); });

    std::vector<double> spans;
    std::vector<double> commitSpans;
    for (auto _ : state) {
        session->reveal();
        if (session->isFinished() || !session->isRevealed()) {
            state.SkipWithError("the session ran out of cards");
            break;
        }
        publishedAt = -1;
        clock.start();
        session->rate(ReviewRating::good);
        const double seconds = double(publishedAt) / 1e9;
        state.SetIterationTime(seconds);
        spans.push_back(seconds * 1e3);
        if (session->failureMessage()) {
            state.SkipWithError("a rating was not stored");
            break;
        }
        if (!commits.empty()) {
            QElapsedTimer commitClock;
            commitClock.start();
            std::vector<std::function<void()>> due;
            due.swap(commits);
            for (const std::function<void()> &commit : due)
                commit();
            commitSpans.push_back(double(commitClock.nsecsElapsed()) / 1e6);
            if (session->failureMessage()) {
                state.SkipWithError("a rating was not stored");
                break;
            }
        }
    }
    state.counters["p50Ms"] = ratingBenchPercentile(spans, 0.5);
    state.counters["p99Ms"] = ratingBenchPercentile(spans, 0.99);
    if (nextQuestionFirst) {
        state.counters["commitP50Ms"] = ratingBenchPercentile(commitSpans, 0.5);
        state.counters["commitP99Ms"] = ratingBenchPercentile(commitSpans, 0.99);
    }
}

void BM_StudyRating_CommitBeforeTheNextQuestion(benchmark::State &state)
{
    measureRating(state, 0, false);
}
BENCHMARK(BM_StudyRating_CommitBeforeTheNextQuestion)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(ratingBenchIterations));

void BM_StudyRating_NextQuestionFirst(benchmark::State &state)
{
    measureRating(state, 1, true);
}
BENCHMARK(BM_StudyRating_NextQuestionFirst)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(ratingBenchIterations));

} // namespace
