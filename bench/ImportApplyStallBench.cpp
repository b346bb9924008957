// A confirmed import of 10,000 and 100,000 cards stored through the import controller off the main
// thread (pinned scope, pool thread, one save with its outbox rows), while a 1 ms timer on the main
// loop records the longest gap between its ticks: the window's longest stall during the import.
// Beside it the same save made on the main thread, whose whole length is the stall it would cause.
// Then a rating committed on the main connection in the middle of an import on a thread of its own:
// written in short saves as the app's apply writes it, in one save as the bulk write does, and no
// import at all, the rating's baseline.
#include "ImportApplyStall.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "BenchScale.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

const LocalDataScope applyStallScope = LocalDataScope::account(QStringLiteral("bench"));

std::shared_ptr<const store::Schema> applyStallSchema()
{
    static const auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
    return schema;
}

store::ContainerOptions applyStallOptions()
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    return options;
}

QDateTime applyStallNow()
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
}

// 50 decks in 5 folders, the cards spread evenly, as an imported package gives them.
struct ApplyStallContent {
    QList<Folder> folders;
    QList<Deck> decks;
    QList<Flashcard> cards;
    explicit ApplyStallContent(int cardCount)
    {
        for (int f = 0; f < 5; ++f) {
            Folder folder;
            folder.id = QUuid::createUuid();
            folder.name = QStringLiteral("Folder %1").arg(f);
            folder.symbolName = QStringLiteral("folder.fill");
            folders.append(folder);
        }
        for (int d = 0; d < 50; ++d)
            decks.append(Deck::full(QUuid::createUuid(), folders[d % 5].id, QStringLiteral("Deck %1").arg(d), QString(),
                                    QStringLiteral("book"), DeckAccent::green, SchedulerDescriptor::fsrs6(),
                                    std::nullopt, {}));
        cards.reserve(cardCount);
        for (int i = 0; i < cardCount; ++i) {
            const CardSide front = CardSide::withText(QStringLiteral("Question %1 about cells and atoms").arg(i));
            const CardSide back = CardSide::withText(QStringLiteral("Answer %1").arg(i));
            cards.append(Flashcard::make(QUuid::createUuid(), decks[i % 50].id, std::nullopt, 0, CardDirection::forward,
                                         {}, std::nullopt, CardType::basic,
                                         CardContentDocument::fromLegacySides(front, back), {}, ReviewState{}));
        }
    }
};

// What the interchange service's save step does with a pinned context: one createContent with the
// outbox, checking for a cancel first.
ImportSummary applyStallSave(store::ModelContext context, const persistence::SelectedScope &scope,
                             const ApplyStallContent &content, const ImportApplyObserver &observer)
{
    StoredContentOutbox outbox(context, scope, applyStallNow);
    LocalDeckRepository::Collaborators with;
    with.outbox = &outbox;
    with.now = applyStallNow;
    LocalDeckRepository repository(context, scope, with);
    if (observer.progress)
        observer.progress(0.1);
    if (observer.isCancelled && observer.isCancelled())
        throw OperationCancelled();
    repository.createContent(content.folders, content.decks, content.cards);
    if (observer.progress)
        observer.progress(1.0);
    return ImportSummary{content.folders.front().name, int(content.decks.size()), int(content.cards.size()), {}, {}};
}

struct ApplyStallStore {
    QTemporaryDir dir;
    std::shared_ptr<store::ModelContainer> container = store::ModelContainer::open(
        store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store"))), applyStallSchema(), nullptr,
        applyStallOptions());
};

void BM_ImportApplyMainThreadStall(benchmark::State &state)
{
    const ApplyStallContent content(int(state.range(0)));
    double longestGap = 0;
    double applyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ApplyStallStore store;
        LocalDataScopeProvider selection(applyStallScope);
        QThreadPool pool;
        PinnedScopeRunner runner(store.container, selection, pool);
        PinnedImportApply apply = [&content](PinnedScope &scope, const ImportSession &, const ImportApplyObserver &observer) {
            return applyStallSave(scope.context, scope.provider, content, observer);
        };
        InterchangeImportController controller(std::make_shared<bench::BenchSessionInterchange>(), {},
                                               pinnedImportApplier(runner, std::move(apply)));
        // The controller needs a session to confirm: one read through its on-the-spot path.
        QTemporaryDir files;
        bench::selectBenchImportFile(controller, files);
        state.ResumeTiming();

        const bench::MainThreadStall stall = bench::confirmImportTimingMainThread(controller);
        applyMs = stall.elapsedMs;
        longestGap = std::max(longestGap, stall.longestGapMs);
        if (!stall.succeeded)
            state.SkipWithError("the import failed");
    }
    state.counters["cards"] = double(state.range(0));
    state.counters["longest_main_step_ms"] = longestGap;
    state.counters["apply_ms"] = applyMs;
}
BENCHMARK(BM_ImportApplyMainThreadStall)->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(100'000))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));

// The same save on the main context: the window would wait for all of it.
void BM_ImportApplyOnMainThread(benchmark::State &state)
{
    const ApplyStallContent content(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ApplyStallStore store;
        FixedSelectedScope scope(applyStallScope.rawValue());
        state.ResumeTiming();
        benchmark::DoNotOptimize(applyStallSave(store.container->mainContext(), scope, content, {}));
    }
    state.counters["cards"] = double(state.range(0));
}
BENCHMARK(BM_ImportApplyOnMainThread)->Arg(tavrel::bench::benchSize(10'000))->Arg(tavrel::bench::benchSize(100'000))->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));


// The rating's import: none, the app's apply (steps of 5,000 cards fed to the write in short saves),
// or one save of everything.
enum class RatingBeside { noImport = 0, steppedImport = 1, oneSaveImport = 2 };

// A rating of a kept card on the main connection, made once the import on its own thread has
// handed over half its steps (the one-save import: 300 ms after it began writing); the main loop's
// longest gap from the start of the import to its end, and the rating's commit time. A rating that
// fails (the store stayed locked past the busy timeout) is counted.
void BM_ImportRatingBesideImport(benchmark::State &state)
{
    const auto mode = RatingBeside(state.range(1));
    const ApplyStallContent content(int(state.range(0)));
    constexpr qsizetype stepCards = 5'000;
    double ratingMs = 0;
    double longestGap = 0;
    double importMs = 0;
    int ratingFailures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ApplyStallStore store;
        FixedSelectedScope scope(applyStallScope.rawValue());
        StoredContentOutbox outbox(store.container->mainContext(), scope, applyStallNow);
        LocalDeckRepository::Collaborators with;
        with.outbox = &outbox;
        with.now = applyStallNow;
        LocalDeckRepository learner(store.container->mainContext(), scope, with);
        const Deck kept = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Kept"), QString(),
                                     QStringLiteral("book"), DeckAccent::green, SchedulerDescriptor::fsrs6(),
                                     std::nullopt, {});
        const Flashcard keptCard = Flashcard::make(QUuid::createUuid(), kept.id, std::nullopt, 0, CardDirection::forward,
                                                   {}, std::nullopt, CardType::basic,
                                                   CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q")),
                                                                                        CardSide::withText(QStringLiteral("A"))),
                                                   {}, ReviewState{});
        learner.createDeckWithCards(kept, {keptCard});
        std::atomic<qsizetype> stepsHanded{0};
        std::atomic_bool writing{false};
        std::atomic_bool finished{false};
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        std::thread importer;
        if (mode != RatingBeside::noImport) {
            importer = std::thread([&] {
                store::ModelContext context = store.container->newContext();
                StoredContentOutbox importOutbox(context, scope, applyStallNow);
                LocalDeckRepository::Collaborators importWith;
                importWith.outbox = &importOutbox;
                importWith.now = applyStallNow;
                LocalDeckRepository repository(context, scope, importWith);
                try {
                    if (mode == RatingBeside::oneSaveImport) {
                        writing = true;
                        repository.createContent(content.folders, content.decks, content.cards);
                    } else {
                        qsizetype from = 0;
                        QSet<QUuid> decksGiven;
                        repository.createContentInSteps(content.folders, [&]() -> std::optional<DeckRepository::ContentStep> {
                            writing = true;
                            if (from >= content.cards.size())
                                return std::nullopt;
                            DeckRepository::ContentStep step;
                            step.cards = content.cards.mid(from, stepCards);
                            for (const Flashcard &card : step.cards) {
                                if (decksGiven.contains(card.deckId))
                                    continue;
                                decksGiven.insert(card.deckId);
                                step.decks.append(*std::find_if(content.decks.cbegin(), content.decks.cend(),
                                                                [&](const Deck &deck) { return deck.id == card.deckId; }));
                            }
                            from += step.cards.size();
                            ++stepsHanded;
                            return step;
                        });
                    }
                } catch (const std::exception &) {
                }
                finished = true;
            });
        }
        bench::MainLoopGaps gaps;
        gaps.start();
        const qsizetype halfSteps = (content.cards.size() / stepCards + 1) / 2;
        bool rated = false;
        QElapsedTimer sinceWriting;
        while (!rated || (mode != RatingBeside::noImport && !finished)) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (rated)
                continue;
            bool due = mode == RatingBeside::noImport;
            if (mode == RatingBeside::steppedImport)
                due = stepsHanded >= std::max<qsizetype>(1, halfSteps) || finished;
            if (mode == RatingBeside::oneSaveImport && writing) {
                if (!sinceWriting.isValid())
                    sinceWriting.start();
                due = sinceWriting.elapsed() >= 300 || finished;
            }
            if (!due)
                continue;
            gaps.mark();
            QElapsedTimer rating;
            rating.start();
            try {
                ReviewState reviewed;
                reviewed.repetitions = 1;
                reviewed.intervalDays = 1;
                reviewed.lastReviewedAt = applyStallNow();
                reviewed.dueDate = applyStallNow().addDays(1);
                learner.saveReviewState(reviewed, keptCard.id, kept.id);
            } catch (const std::exception &) {
                ++ratingFailures;
            }
            ratingMs = std::max(ratingMs, double(rating.nsecsElapsed()) / 1e6);
            gaps.mark();
            rated = true;
        }
        gaps.stop();
        if (importer.joinable())
            importer.join();
        importMs = double(clock.nsecsElapsed()) / 1e6;
        longestGap = std::max(longestGap, gaps.longestMilliseconds());
        state.PauseTiming();
        // Every step checked: the import stored all of its cards (none for the baseline).
        const qsizetype expected = mode == RatingBeside::noImport ? 1 : content.cards.size() + 1;
        if (store.container->mainContext().count(QStringLiteral("PersistedFlashcard")) != expected)
            state.SkipWithError("the import did not store every card");
        if (learner.deckCard(kept.id, keptCard.id)->reviewState.intervalDays != 1 && ratingFailures == 0)
            state.SkipWithError("the rating was not stored");
        state.ResumeTiming();
    }
    state.counters["cards"] = double(state.range(0));
    state.counters["rating_commit_ms"] = ratingMs;
    state.counters["rating_failures"] = ratingFailures;
    state.counters["longest_main_step_ms"] = longestGap;
    state.counters["import_ms"] = importMs;
}
BENCHMARK(BM_ImportRatingBesideImport)
    ->ArgsProduct({{tavrel::bench::benchSize(10'000), tavrel::bench::benchSize(100'000)}, {0, 1, 2}})
    ->ArgNames({"cards", "import"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(1));

} // namespace
