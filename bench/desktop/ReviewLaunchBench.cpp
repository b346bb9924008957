// A review launched from a deck page to its first card drawn, in the large library: 100,000 cards in
// 100 decks of 1,000 (one in five new, the rest reviewed and partly due) and 1,000,000 review events,
// opened once by the live container with the web engine's card readers. Each iteration presents the
// launch through the review presenter, as the window does, and waits for the shown window's first
// frame with the first card's front drawn by its reader; goal under 300 ms. Counters: sheetMs, the
// time to the first frame that shows the sheet (busy while its session is prepared), cardMs, the time
// until the sheet holds the session's first card (the rest is the reader drawing it), nextCardMs, the
// time from rating that card to its successor drawn by the same reader (untimed), and mainBlockMs,
// the longest the main thread went without handling events during a launch, firstLaunchMs, the
// untimed first launch after start, whose readers the window's hidden slot prepared while the window
// idled, prepareMs, the time from that slot's creation to both readers' pages drawn (the slot waits
// its delay first), and prepareBlockMs, the longest main-thread stall meanwhile. Every wait runs the
// event loop as the application's does, so that what the window lets go (a closed sheet and its
// views) is deleted before the next launch. Two forms in one run:
// - Live: the application's presenter, whose session is prepared off the main thread while the sheet
//   already shows;
// - BuiltBeforeTheSheet: the same presenter over the container's synchronous factory, the session
//   built on the main thread before the sheet shows (what the live form did before);
// - LiveReadersMadeByTheFirstSheet: the live form without the window's hidden reader slot, the
//   baseline of firstLaunchMs (what the first review did before).
// Later launches find their readers warm, as the application's do after its first review. Last in
// the run, a rating to its next question drawn, timed over many ratings (see its own comment).
#include "App/AppContainer.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"
#include "Editor/StudyRendererPool.h"
#include "Library/DeckRepository.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "Review/WindowFullScreenAdapter.h"
#include "Notes/NoteCardUseCases.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "InMemoryAppContainer.h"
#include "ProgressBenchLibrary.h"
#include "QuickItemLookup.h"
#include "WebEnginePageFixture.h"
#include "../BenchScale.h"

#include <QAbstractEventDispatcher>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace tavrel;
using namespace tavrel::bench_support;

// A copy of the large library whose registry makes its scope the settled, selected one.
struct ReviewLaunchLibrary {
    QTemporaryDir dir;
    QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));

    ReviewLaunchLibrary()
    {
        copySettledProgressBenchLibrary(storeFile);
    }

    [[nodiscard]] std::unique_ptr<AppContainer> open(QQmlEngine &engine) const
    {
        AppContainer::Environment environment;
        environment.openUserDefaults = [path = dir.filePath(QStringLiteral("defaults.json"))] {
            return UserDefaults::open(path);
        };
        environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
        environment.makeStudyReaderHost = webEngineReaderHostFactory(engine);
        return std::make_unique<AppContainer>(storeFile, dir.filePath(QStringLiteral("Media")), std::nullopt,
                                              std::nullopt, nullptr, std::move(environment));
    }
};

// Made once per process, whichever benchmark of this file runs first.
const ReviewLaunchLibrary &reviewLaunchLibrary()
{
    static const ReviewLaunchLibrary library;
    return library;
}

// The longest stretch between two turns of the event loop while it is being watched.
class ReviewLaunchStallWatch {
public:
    ReviewLaunchStallWatch()
    {
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &m_context,
                         [this] { note(); });
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &m_context,
                         [this] { note(); });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_last = 0;
    }
    void note()
    {
        if (!m_clock.isValid())
            return;
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    [[nodiscard]] double longestMs() const { return double(m_longest) / 1e6; }

private:
    QObject m_context;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Runs the event loop until the condition holds, checking it every millisecond; false once `limit`
// passes 20 s. A loop of its own, not processEvents: only inside one are the objects the window
// deletes later really deleted, as in the application.
bool runReviewLaunchLoopUntil(const std::function<bool()> &condition, const QElapsedTimer &limit)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition() || limit.elapsed() > 20'000)
            loop.quit();
    });
    poll.start();
    loop.exec();
    return condition();
}

// One turn of the event loop: a sheet just closed is deleted with its views.
void settleReviewLaunchLoop()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

enum class ReviewLaunchForm { live, builtBeforeTheSheet };
// Whether the window's hidden slot prepares the readers, or the first sheet makes them.
enum class ReviewLaunchReaders { preparedByTheWindow, madeByTheFirstSheet };

// The presenter as the window makes it, or the same over the synchronous factory alone.
std::unique_ptr<ReviewPresenter> reviewLaunchPresenter(AppContainer &app, const QString &defaultsFile,
                                                       ReviewLaunchForm form)
{
    if (form == ReviewLaunchForm::live)
        return ReviewPresenter::make(app, UserDefaults::open(defaultsFile), [] {}, {});
    ReviewPresenter::Dependencies deps;
    deps.makeSession = [&app](const ReviewLaunch &launch) {
        return app.makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
    };
    deps.rendererPool = &app.studyRenderers();
    deps.progressRefreshNotifier = &app.progressRefreshNotifier();
    deps.sessionEnd = &app.sessionEndAdvertising();
    deps.loadSourceNote = [sourceNotes = LoadCardSourceNoteUseCase{app.studyNoteCardOriginStore(),
                                                                   app.studyNoteRepository()}](
                              const QUuid &cardID) { return sourceNotes.execute(cardID); };
    deps.now = [&app] { return app.now(); };
    return std::make_unique<ReviewPresenter>(std::move(deps));
}

void measureReviewLaunch(benchmark::State &state, ReviewLaunchForm form,
                         ReviewLaunchReaders readers = ReviewLaunchReaders::preparedByTheWindow)
{
    const ReviewLaunchLibrary &library = reviewLaunchLibrary();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const std::unique_ptr<AppContainer> app = library.open(engine);
    const QList<Deck> decks = app->deckRepository()->allDeckMetadata();
    if (decks.size() != progressBenchDecks) {
        state.SkipWithError("the library's scope was not selected");
        return;
    }
    const std::unique_ptr<ReviewPresenter> presenter =
        reviewLaunchPresenter(*app, library.dir.filePath(QStringLiteral("defaults.json")), form);

    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    engine.rootContext()->setContextProperty(QStringLiteral("benchReviews"), presenter.get());
    QQmlComponent component(&engine);
    QByteArray content = "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                         "Item { anchors.fill: parent\n"
                         " Loader { active: !!benchReviews.sheet\n"
                         "  sourceComponent: ReviewSessionSheet { model: benchReviews.sheet } }\n";
    if (readers == ReviewLaunchReaders::preparedByTheWindow)
        content += " ReviewReaderParking { reviews: benchReviews }\n";
    component.setData(content + "}", QUrl(QStringLiteral("qrc:/review-launch-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    ReviewLaunchStallWatch prepareStalls;
    QElapsedTimer preparing;
    preparing.start();
    auto *root = qobject_cast<QQuickItem *>(component.create());
    root->setParentItem(window.contentItem());

    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    const auto frontShown = [&presenter] {
        ReviewSheetModel *sheet = presenter->sheet();
        RichCardReaderHost *front = sheet ? sheet->frontReader() : nullptr;
        return sheet && sheet->hasCard() && front && front->isShowingSide(sheet->frontSide(), QStringLiteral("light"));
    };
    // Runs the loop until the condition holds and a frame was drawn after it; false after 20 s.
    const auto drawnAfter = [&](const std::function<bool()> &condition) {
        QElapsedTimer limit;
        limit.start();
        if (!runReviewLaunchLoopUntil(condition, limit))
            return false;
        drawn = false;
        window.requestUpdate();
        return runReviewLaunchLoopUntil([&drawn] { return drawn; }, limit);
    };

    // The window idles after start until its hidden slot has both readers' pages drawn.
    const auto readersPrepared = [&presenter] {
        RichCardReaderHost *front = presenter->preparedFrontReader();
        RichCardReaderHost *back = presenter->preparedBackReader();
        const QString theme = QStringLiteral("light");
        return front && back && front->isShowing(StudyRendererPool::warmUpSide(), theme) &&
               back->isShowing(StudyRendererPool::warmUpSide(), theme);
    };
    prepareStalls.start();
    if (readers == ReviewLaunchReaders::preparedByTheWindow) {
        QElapsedTimer limit;
        limit.start();
        if (!runReviewLaunchLoopUntil(readersPrepared, limit)) {
            state.SkipWithError("the window prepared no readers");
            return;
        }
    }
    const bool prepared = readers == ReviewLaunchReaders::preparedByTheWindow;
    const double prepareMs = prepared ? double(preparing.nsecsElapsed()) / 1e6 : 0.0;
    const double prepareBlockMs = prepared ? prepareStalls.longestMs() : 0.0;

    QElapsedTimer firstLaunch;
    firstLaunch.start();
    presenter->present(ReviewLaunch::forDeckPage(decks.front().id, {}), true);
    if (!drawnAfter(frontShown)) {
        state.SkipWithError("the first launch drew no card");
        return;
    }
    const double firstLaunchMs = double(firstLaunch.nsecsElapsed()) / 1e6;
    presenter->close();
    settleReviewLaunchLoop();

    ReviewLaunchStallWatch stalls;
    std::size_t deckIndex = 1;
    double sheetSeconds = 0;
    double cardSeconds = 0;
    double nextCardSeconds = 0;
    double longestStall = 0;
    for (auto _ : state) {
        const QUuid deck = decks.at(qsizetype(deckIndex++ % decks.size())).id;
        QElapsedTimer clock;
        clock.start();
        stalls.start();
        presenter->present(ReviewLaunch::forDeckPage(deck, {}), true);
        const bool sheetShown = drawnAfter([&presenter] { return presenter->sheet() != nullptr; });
        sheetSeconds += double(clock.nsecsElapsed()) / 1e9;
        if (sheetShown)
            runReviewLaunchLoopUntil([&presenter] { return presenter->sheet()->hasCard(); }, clock);
        cardSeconds += double(clock.nsecsElapsed()) / 1e9;
        if (!sheetShown || !drawnAfter(frontShown)) {
            state.SkipWithError("the launch drew no card");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        longestStall = std::max(longestStall, stalls.longestMs());
        state.PauseTiming();
        if (StudySessionViewModel *session = presenter->sheet()->viewModel(); session && session->cardCount() > 1) {
            QElapsedTimer next;
            next.start();
            session->reveal();
            session->rate(ReviewRating::good);
            if (drawnAfter(frontShown))
                nextCardSeconds += double(next.nsecsElapsed()) / 1e9;
        }
        presenter->close();
        settleReviewLaunchLoop();
        state.ResumeTiming();
    }
    state.counters["sheetMs"] = benchmark::Counter(sheetSeconds * 1e3 / double(state.iterations()));
    state.counters["cardMs"] = benchmark::Counter(cardSeconds * 1e3 / double(state.iterations()));
    state.counters["nextCardMs"] = benchmark::Counter(nextCardSeconds * 1e3 / double(state.iterations()));
    state.counters["mainBlockMs"] = longestStall;
    state.counters["firstLaunchMs"] = firstLaunchMs;
    state.counters["prepareMs"] = prepareMs;
    state.counters["prepareBlockMs"] = prepareBlockMs;
    delete root;
}

// The baseline of the first launch: the first sheet makes the readers and waits for their pages.
// First in the run, so that its web engine starts cold, as in an application just started.
void BM_ReviewLaunch_DeckPageToFirstCard_1kDeckIn100kLibrary_LiveReadersMadeByTheFirstSheet(benchmark::State &state)
{
    measureReviewLaunch(state, ReviewLaunchForm::live, ReviewLaunchReaders::madeByTheFirstSheet);
}
void BM_ReviewLaunch_DeckPageToFirstCard_1kDeckIn100kLibrary_Live(benchmark::State &state)
{
    measureReviewLaunch(state, ReviewLaunchForm::live);
}
void BM_ReviewLaunch_DeckPageToFirstCard_1kDeckIn100kLibrary_BuiltBeforeTheSheet(benchmark::State &state)
{
    measureReviewLaunch(state, ReviewLaunchForm::builtBeforeTheSheet);
}

// The value below which `fraction` of the sorted samples lie (nearest rank).
double reviewNextQuestionPercentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto rank = std::size_t(std::ceil(fraction * double(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

// A rating to the frame that shows the next card's question, in the same library and window as the
// launches above: 150 ratings over the decks' Study sessions, each after the card's answer was drawn
// and a short pause (the learner reading it). Drawn is the first frame synchronised after the reader
// that holds the question shows the sheet's new front and the card view lays it out, swapped on
// screen. Each step is checked, untimed: the sheet holds the card that came after the rated one and
// the page on screen shows that card's question. The process draws the next question ahead unless
// TAVREL_REVIEW_ONE_QUESTION_READER is set, which gives today's path of one reader, the baseline;
// the two are paired as two processes. Counters: p50Ms, p99Ms, meanMs and maxMs of the ratings, and
// readyP50Ms and readyP99Ms, the part until the reader held the question (the rest is the frame).
void BM_ReviewLaunch_RatingToNextQuestionDrawn_In100kLibrary(benchmark::State &state)
{
    constexpr int ratingCount = 150;
    constexpr int readingPauseMs = 60;
    const ReviewLaunchLibrary &library = reviewLaunchLibrary();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    const std::unique_ptr<AppContainer> app = library.open(engine);
    const QList<Deck> decks = app->deckRepository()->allDeckMetadata();
    if (decks.size() != progressBenchDecks) {
        state.SkipWithError("the library's scope was not selected");
        return;
    }
    const std::unique_ptr<ReviewPresenter> presenter = reviewLaunchPresenter(
        *app, library.dir.filePath(QStringLiteral("defaults.json")), ReviewLaunchForm::live);

    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    engine.rootContext()->setContextProperty(QStringLiteral("benchReviews"), presenter.get());
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                      "Item { anchors.fill: parent\n"
                      " Loader { active: !!benchReviews.sheet\n"
                      "  sourceComponent: ReviewSessionSheet { model: benchReviews.sheet; reduceMotion: true } }\n"
                      " ReviewReaderParking { reviews: benchReviews; prepareDelay: 0 }\n}",
                      QUrl(QStringLiteral("qrc:/review-next-question-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    root->setParentItem(window.contentItem());

    // Frames by the number of the synchronisation they drew, timed when swapped (on the render
    // thread where there is one).
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> syncs = 0;
    std::atomic<qint64> swappedSync = 0;
    std::atomic<qint64> swappedAt = 0;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { ++syncs; }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        swappedAt = clock.nsecsElapsed();
        swappedSync = syncs.load();
    }, Qt::DirectConnection);

    const QString theme = QStringLiteral("light");
    const auto readersPrepared = [&presenter, &theme] {
        RichCardReaderHost *front = presenter->preparedFrontReader();
        RichCardReaderHost *back = presenter->preparedBackReader();
        RichCardReaderHost *spare = presenter->preparedSpareFrontReader();
        const CardSideDocument &side = StudyRendererPool::warmUpSide();
        return front && back && front->isShowing(side, theme) && back->isShowing(side, theme) &&
               (!spare || spare->isShowing(side, theme));
    };
    // The sheet's question in the reader that holds it, and that reader's view on the card showing it.
    const auto questionShown = [&presenter, &window, &theme] {
        ReviewSheetModel *sheet = presenter->sheet();
        RichCardReaderHost *front = sheet ? sheet->frontReader() : nullptr;
        if (!sheet || !sheet->hasCard() || !front || !front->isShowingSide(sheet->frontSide(), theme))
            return false;
        QQuickItem *view = testing_support::findQuickItemNamed(window.contentItem(),
                                                               QStringLiteral("frontReaderView"));
        return view && view->property("host").value<QObject *>() == front && view->property("showing").toBool() &&
               front->webView() && qobject_cast<QQuickItem *>(front->webView())->parentItem() &&
               qobject_cast<QQuickItem *>(front->webView())->parentItem()->parentItem() == view;
    };
    const auto backShown = [&presenter, &theme] {
        ReviewSheetModel *sheet = presenter->sheet();
        return sheet && sheet->backReader()->isShowingSide(sheet->backSide(), theme);
    };
    // The first frame synchronised from now on, once swapped: its time in nanoseconds, or -1.
    const auto nextFrameSwapped = [&](const QElapsedTimer &limit) -> qint64 {
        const qint64 after = syncs.load();
        window.requestUpdate();
        if (!runReviewLaunchLoopUntil([&] { return swappedSync.load() > after; }, limit))
            return -1;
        return swappedAt.load();
    };

    QElapsedTimer limit;
    limit.start();
    if (!runReviewLaunchLoopUntil(readersPrepared, limit)) {
        state.SkipWithError("the window prepared no readers");
        return;
    }
    std::vector<double> samples;
    std::vector<double> ready;
    std::size_t deckIndex = 0;
    for (auto _ : state) {
        while (int(samples.size()) < ratingCount && deckIndex < std::size_t(decks.size())) {
            presenter->present(ReviewLaunch::forDeckPage(decks.at(qsizetype(deckIndex++)).id, {}), true);
            limit.restart();
            if (!runReviewLaunchLoopUntil([&] { return presenter->sheet()->hasCard() && questionShown(); }, limit)) {
                state.SkipWithError("the launch drew no card");
                return;
            }
            StudySessionViewModel *session = presenter->sheet()->viewModel();
            while (int(samples.size()) < ratingCount && session->session() &&
                   session->index() + 1 < session->cardCount()) {
                const Flashcard next = session->session()->cards.at(session->index() + 1);
                session->reveal();
                limit.restart();
                runReviewLaunchLoopUntil(backShown, limit);
                testing_support::runEventsFor(readingPauseMs);

                limit.restart();
                const qint64 ratedAt = clock.nsecsElapsed();
                session->rate(ReviewRating::good);
                if (!runReviewLaunchLoopUntil(questionShown, limit)) {
                    state.SkipWithError("the next question was never drawn");
                    return;
                }
                ready.push_back(double(clock.nsecsElapsed() - ratedAt) / 1e6);
                const qint64 drawnAt = nextFrameSwapped(limit);
                if (drawnAt < 0) {
                    state.SkipWithError("no frame showed the next question");
                    return;
                }
                samples.push_back(double(drawnAt - ratedAt) / 1e6);

                // Untimed: the question drawn is the next card's.
                ReviewSheetModel *sheet = presenter->sheet();
                const QString expected = RichCardReaderHost::previewTexts(next.document.front).join(QLatin1Char('\n'));
                const QString pageText = testing_support::evaluateInWebView(
                                             qobject_cast<QQuickItem *>(sheet->frontReader()->webView()),
                                             QStringLiteral("document.querySelector('#reader').innerText"))
                                             .value_or(QVariant())
                                             .toString()
                                             .trimmed();
                if (sheet->cardIDText() != next.id.toString(QUuid::WithoutBraces) || pageText != expected) {
                    state.SkipWithError("the question shown is not the next card's");
                    return;
                }
            }
            presenter->close();
            settleReviewLaunchLoop();
        }
        state.SetIterationTime(reviewNextQuestionPercentile(samples, 0.5) / 1e3);
    }
    if (int(samples.size()) < ratingCount) {
        state.SkipWithError("the decks held too few cards");
        return;
    }
    double total = 0;
    for (const double sample : samples)
        total += sample;
    state.counters["p50Ms"] = reviewNextQuestionPercentile(samples, 0.5);
    state.counters["p99Ms"] = reviewNextQuestionPercentile(samples, 0.99);
    state.counters["meanMs"] = total / double(samples.size());
    state.counters["maxMs"] = *std::max_element(samples.begin(), samples.end());
    state.counters["readyP50Ms"] = reviewNextQuestionPercentile(ready, 0.5);
    state.counters["readyP99Ms"] = reviewNextQuestionPercentile(ready, 0.99);
    state.counters["ratings"] = double(samples.size());
    state.counters["drawsAhead"] = presenter->preparedSpareFrontReader() ? 1 : 0;
}

} // namespace

BENCHMARK(BM_ReviewLaunch_DeckPageToFirstCard_1kDeckIn100kLibrary_LiveReadersMadeByTheFirstSheet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_ReviewLaunch_DeckPageToFirstCard_1kDeckIn100kLibrary_Live)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_ReviewLaunch_DeckPageToFirstCard_1kDeckIn100kLibrary_BuiltBeforeTheSheet)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_ReviewLaunch_RatingToNextQuestionDrawn_In100kLibrary)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(1));
