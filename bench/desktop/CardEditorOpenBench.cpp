// Opening the card editor's page as a sheet does, from the asking to a page that is ready and shows
// the card (both sides seeded and a flush answered): the first opening in a process (each
// repetition a new process, which starts the web engine too) and a later one, with a page made
// fresh at the asking against one prepared ahead while the window sat idle. A fresh start's time is
// also split into its steps: making the profile and view, the page process and navigation, the
// document received and parsed, the editor script run up to a built editor, and the channel's
// handshake up to "ready".
#include "CardEditorOpenBench.h"

#include "CardContent/CardContentDocument.h"
#include "Editor/EditorBridge.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/PreparedEditorPage.h"
#include "Editor/WebEngineEditor.h"

#include "WebEnginePageFixture.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace tavrel;

// The user's way from the window to a deck's New card: the prepared page has this long.
constexpr int cardEditorOpenIdleMilliseconds = 1500;

EditorMediaSchemeHandler::ImageLoader cardEditorOpenNoImages()
{
    return EditorMediaSchemeHandler::workerLoader([](QUuid) { return std::optional<QByteArray>(); });
}

CardSideDocument cardEditorOpenSide(const QString &text)
{
    CardSideDocument side;
    side.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(text))});
    return side;
}

// Opens one editor as a sheet does: the prepared page when there is one, else a new one; shows it
// and waits until it is ready and has answered a flush of the seeded card. The time from asking,
// in milliseconds; nothing when the page never got there.
std::optional<double> openCardEditor(QQmlEngine &engine, QQuickWindow &window, PreparedEditorPage *prepared,
                                     std::unique_ptr<EditorWebView> &opened)
{
    QElapsedTimer clock;
    clock.start();
    bool ready = false;
    std::optional<PreparedEditorPage::Taken> taken = prepared ? prepared->take(cardEditorOpenNoImages()) : std::nullopt;
    if (taken) {
        opened = std::move(taken->editor);
        ready = taken->isReady;
    } else {
        opened = webEngineEditorFactory(engine)(cardEditorOpenNoImages());
    }
    EditorBridge &bridge = opened->bridge();
    bridge.setOnReady([&ready](double) { ready = true; });
    auto *view = qobject_cast<QQuickItem *>(opened->webView());
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(724, 420));
    if (!testing_support::runEventsUntil([&] { return ready; }, 20000))
        return std::nullopt;
    bridge.initializeSide(EditorSide::front, cardEditorOpenSide(QStringLiteral("Where are proteins made?")), bridge.documentRevision());
    bridge.initializeSide(EditorSide::back, cardEditorOpenSide(QStringLiteral("At the ribosomes")), bridge.documentRevision());
    bridge.activateSide(EditorSide::front);
    bool flushed = false;
    QCoro::connect(bridge.flushDocument(), &window, [&flushed](const FlushedEditorDocument &) { flushed = true; });
    if (!testing_support::runEventsUntil([&] { return flushed; }, 20000))
        return std::nullopt;
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

std::unique_ptr<QQuickWindow> cardEditorOpenWindow()
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1180, 760);
    window->show();
    return window;
}

// One opening in a new process; its time in milliseconds.
std::optional<double> firstOpenInNewProcess(bool prepares)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--card-editor-first-open=%1").arg(prepares ? QStringLiteral("prepared") : QStringLiteral("fresh"))});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    bool parsed = false;
    const double milliseconds = QString::fromUtf8(child.readAllStandardOutput()).trimmed().section(QLatin1Char(' '), -1).toDouble(&parsed);
    return parsed ? std::optional(milliseconds) : std::nullopt;
}

void BM_CardEditorFirstOpen(benchmark::State &state)
{
    const bool prepares = state.range(0) != 0;
    for (auto _ : state) {
        const std::optional<double> milliseconds = firstOpenInNewProcess(prepares);
        if (!milliseconds) {
            state.SkipWithError("the child process opened no editor");
            return;
        }
        state.SetIterationTime(*milliseconds / 1000);
    }
    state.SetLabel(prepares ? "prepared while idle" : "made at the asking");
}
BENCHMARK(BM_CardEditorFirstOpen)
    ->ArgName("prepared")->Arg(0)->Arg(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(7))->ReportAggregatesOnly(true);

void BM_CardEditorReopen(benchmark::State &state)
{
    const bool prepares = state.range(0) != 0;
    QQmlEngine engine;
    auto window = cardEditorOpenWindow();
    PreparedEditorPage prepared(webEngineEditorFactory(engine));
    // An opening and closing first, as the sheet was opened before.
    {
        std::unique_ptr<EditorWebView> first;
        openCardEditor(engine, *window, nullptr, first);
    }
    for (auto _ : state) {
        if (prepares)
            prepared.prepare();
        testing_support::runEventsFor(cardEditorOpenIdleMilliseconds);
        std::unique_ptr<EditorWebView> opened;
        const std::optional<double> milliseconds = openCardEditor(engine, *window, prepares ? &prepared : nullptr, opened);
        if (!milliseconds) {
            state.SkipWithError("the page never got ready");
            return;
        }
        state.SetIterationTime(*milliseconds / 1000);
    }
    state.SetLabel(prepares ? "prepared while idle" : "made at the asking");
}
BENCHMARK(BM_CardEditorReopen)
    ->ArgName("prepared")->Arg(0)->Arg(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(7))->ReportAggregatesOnly(true);

// Where a fresh start's time goes, each step in milliseconds from the asking.
void BM_CardEditorFreshStartSteps(benchmark::State &state)
{
    QQmlEngine engine;
    auto window = cardEditorOpenWindow();
    std::map<std::string, double> totals;
    for (auto _ : state) {
        const double askedAt = static_cast<double>(QDateTime::currentMSecsSinceEpoch());
        QElapsedTimer clock;
        clock.start();
        std::optional<double> pageReady;
        WebEngineEditor editor(engine, EditorMediaSchemeHandler(cardEditorOpenNoImages()), WebEngineEditor::Options{});
        const double made = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        editor.bridge().setOnReady([&](double milliseconds) { pageReady = milliseconds; });
        editor.webView()->setParentItem(window->contentItem());
        editor.webView()->setSize(QSizeF(724, 420));
        if (!testing_support::runEventsUntil([&] { return pageReady.has_value(); }, 20000)) {
            state.SkipWithError("the page never reported ready");
            return;
        }
        const double heard = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(heard / 1000);
        const std::optional<QVariant> timing = testing_support::evaluateInWebView(editor.webView(), QStringLiteral(
            "(() => { const n = performance.getEntriesByType('navigation')[0];"
            " const built = performance.getEntriesByName('tavrel-editor-built')[0];"
            " return { origin: performance.timeOrigin, response: n.responseEnd, interactive: n.domInteractive,"
            " built: built ? built.startTime : -1 }; })()"));
        if (!timing) {
            state.SkipWithError("the page's timing could not be read");
            return;
        }
        const QVariantMap steps = timing->toMap();
        // The page's clock starts at its navigation: everything before is the view and the process.
        const double origin = steps.value(QStringLiteral("origin")).toDouble() - askedAt;
        totals["1 made"] += made;
        totals["2 navigationStart"] += origin;
        totals["3 documentReceived"] += origin + steps.value(QStringLiteral("response")).toDouble();
        // Parsed, the deferred script runs: fetched, compiled and run up to a built editor.
        totals["4 documentParsed"] += origin + steps.value(QStringLiteral("interactive")).toDouble();
        totals["5 editorBuilt"] += origin + steps.value(QStringLiteral("built")).toDouble();
        totals["6 pageReady"] += origin + *pageReady;
        totals["7 hostHeard"] += heard;
        totals["pageOwnMs"] += *pageReady;
    }
    for (const auto &[name, total] : totals)
        state.counters[name] = benchmark::Counter(total / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CardEditorFreshStartSteps)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(7))->ReportAggregatesOnly(true);

} // namespace

namespace tavrel::bench {

int runCardEditorFirstOpen(const QString &mode)
{
    QQmlEngine engine;
    auto window = cardEditorOpenWindow();
    const bool prepares = mode == QLatin1String("prepared");
    PreparedEditorPage prepared(webEngineEditorFactory(engine));
    // As the application does once its window is up.
    testing_support::runEventsUntil([&] { return window->isExposed(); }, 5000);
    if (prepares) {
        // Reported beside the opening: the main thread's share of starting the page (the web
        // engine's own start included, this being the process's first page).
        QElapsedTimer preparing;
        preparing.start();
        prepared.prepare();
        QTextStream(stderr) << "prepare on the main thread " << static_cast<double>(preparing.nsecsElapsed()) / 1e6 << " ms" << Qt::endl;
    }
    testing_support::runEventsFor(cardEditorOpenIdleMilliseconds);
    std::unique_ptr<EditorWebView> opened;
    const std::optional<double> milliseconds = openCardEditor(engine, *window, prepares ? &prepared : nullptr, opened);
    if (!milliseconds)
        return 1;
    QTextStream(stdout) << "opened " << *milliseconds << Qt::endl;
    return 0;
}

} // namespace tavrel::bench
