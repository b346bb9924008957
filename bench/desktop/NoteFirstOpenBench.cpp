// The first note page of a process, from the asking to the editor's "ready" with the note seeded
// (what the notes section's first opening waits for), each repetition in a new process, so the web
// engine starts cold too. Against it, the same first page once the spare editor page that the
// application starts after its window shows has had the learner's way to the notes section to start.
// Run as a whole process too (the child mode "--note-page-first-open=cold" or "=spare"), each
// prints the opening's own milliseconds.
#include "NoteFirstOpenBench.h"

#include "Foundation/Uuid.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"
#include "Notes/NotePageServices.h"

#include "NotePageBenchLibrary.h"
#include "WebEnginePageFixture.h"
#include "../BenchScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTextStream>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

// From the window's showing to the click on Notes: the spare has this long to start.
constexpr int noteFirstOpenIdleMilliseconds = 1500;

std::optional<double> noteFirstOpenInNewProcess(bool spare)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--note-page-first-open=%1").arg(spare ? QStringLiteral("spare") : QStringLiteral("cold"))});
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return std::nullopt;
    bool parsed = false;
    const double milliseconds =
        QString::fromUtf8(child.readAllStandardOutput()).trimmed().section(QLatin1Char(' '), -1).toDouble(&parsed);
    return parsed ? std::optional(milliseconds) : std::nullopt;
}

void BM_NotePageFirstOpen(benchmark::State &state)
{
    const bool spare = state.range(0) != 0;
    for (auto _ : state) {
        const std::optional<double> milliseconds = noteFirstOpenInNewProcess(spare);
        if (!milliseconds) {
            state.SkipWithError("the child process opened no note page");
            return;
        }
        state.SetIterationTime(*milliseconds / 1000);
    }
    state.SetLabel(spare ? "spare started after the window showed" : "cold web engine and page");
}
BENCHMARK(BM_NotePageFirstOpen)
    ->ArgName("spare")->Arg(0)->Arg(1)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(7))->ReportAggregatesOnly(true);

} // namespace

namespace tavrel::bench {

int runNotePageFirstOpen(const QString &mode)
{
    bench_support::NotePageBenchLibrary library;
    const QUuid noteID = library.storeNote(QStringLiteral("Osmosis"));
    QQmlEngine engine;
    const std::unique_ptr<NotePageServices> services = library.makeServices(engine);
    QQuickWindow window;
    window.resize(1180, 760);
    window.show();
    testing_support::runEventsUntil([&] { return window.isExposed(); }, 5000);
    // As the shell does once its window is up.
    if (mode == QLatin1String("spare"))
        services->prepareSparePage(nullptr);
    testing_support::runEventsFor(noteFirstOpenIdleMilliseconds);

    QObject page;
    QElapsedTimer clock;
    clock.start();
    NotePageModel *model = services->openPage(uuidUpperText(noteID), 0, &page);
    if (!model)
        return 1;
    model->appear();
    QQuickItem *view = model->host()->webView();
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(760, 600));
    if (!testing_support::runEventsUntil([&] { return model->isReady(); }, 30000) || model->wordCount() == 0)
        return 1;
    QTextStream(stdout) << "opened " << static_cast<double>(clock.nsecsElapsed()) / 1e6 << Qt::endl;
    delete model;
    testing_support::runEventsUntil([&] { return services->closingHostCount() == 0; }, 20000);
    return 0;
}

} // namespace tavrel::bench
