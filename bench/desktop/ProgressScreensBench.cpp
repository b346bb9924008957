// The progress screens built to their first frame in a shown offscreen window, each beside its empty
// form in the same run: the progress panel over full analytics (goal under 100 ms) and the sync
// conflicts sheet over 1,000 conflicts and 500 rejected items (goal under 200 ms). Each iteration
// builds the screen anew over state of its own, as the shell does when it is shown.
#include "Progress/ProgressSheets.h"
#include "Progress/SyncConflictsSheetModel.h"
#include "ProgressScreensFixtures.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

// Builds `qml` into a shown window until its first frame is drawn, once per iteration, and destroys
// it before the next.
void measureProgressScreen(benchmark::State &state, const QByteArray &qml, QQmlEngine &engine)
{
    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/progress-bench.qml")));
    if (component.isError()) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    bool drawn = false;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QObject *made = component.create();
        if (auto *item = qobject_cast<QQuickItem *>(made))
            item->setParentItem(window.contentItem());
        else if (made)
            made->setParent(&window);
        drawn = false;
        window.requestUpdate();
        while (!drawn)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        delete made;
        QCoreApplication::processEvents();
    }
}

void measureProgressPanel(benchmark::State &state, bool full)
{
    tavrel::testing::ProgressPanelScreen screen;
    screen.show(full ? tavrel::testing::progressScreensFullAnalytics() : ProgressAnalytics::empty(), full ? 7 : 0);
    QCoreApplication::processEvents();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchProgress"), screen.progress.get());
    measureProgressScreen(state,
                          "import QtQuick\nimport Tavrel.Desktop\n"
                          "ProgressPanelView { width: 936; height: 760; progress: benchProgress }",
                          engine);
}

void BM_ProgressPanelToFirstFrame_Empty(benchmark::State &state) { measureProgressPanel(state, false); }
void BM_ProgressPanelToFirstFrame_FullAnalytics(benchmark::State &state) { measureProgressPanel(state, true); }

// The sheet's own model is made inside the timed part: the lists are read as the sheet is built.
void measureConflictsSheet(benchmark::State &state, const QString &scenario)
{
    const auto twin = std::make_shared<InMemorySyncConflictRepository>();
    tavrel::testing::fillProgressScreensConflicts(*twin, scenario);
    ProgressSheets sheets(nullptr, [twin] { return std::make_unique<SyncConflictListViewModel>(twin, [] {}); });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("benchSheets"), &sheets);
    measureProgressScreen(state,
                          "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                          "Item { width: 1180; height: 760\n"
                          "  SyncConflictsSheet { id: sheet; parent: Overlay.overlay; model: benchSheets.makeConflictsSheet();"
                          " isPresented: true }\n"
                          "  Component.onDestruction: { const m = sheet.model; sheet.model = null; if (m) m.destroy() } }",
                          engine);
    state.counters["conflicts"] = double(twin->conflictSummaries().size());
    state.counters["rejected"] = double(twin->issueSummaries().size());
}

void BM_ConflictsSheetToFirstFrame_Empty(benchmark::State &state) { measureConflictsSheet(state, QStringLiteral("empty")); }
void BM_ConflictsSheetToFirstFrame_1000ConflictsAnd500Rejected(benchmark::State &state)
{
    measureConflictsSheet(state, QStringLiteral("bulk"));
}

} // namespace

BENCHMARK(BM_ProgressPanelToFirstFrame_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_ProgressPanelToFirstFrame_FullAnalytics)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_ConflictsSheetToFirstFrame_Empty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(10));
BENCHMARK(BM_ConflictsSheetToFirstFrame_1000ConflictsAnd500Rejected)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(10));
