// A tab switch in the notes workspace between two open notes of 200 blocks each, from the tab's
// selection to the new page's editor "ready" with its note seeded (goal under 300 ms, the rich
// editor's own target). The whole section is on screen: the old page's last capture and close run
// while the new page starts, as they do for the user; between switches the closing editor is let
// finish, untimed, and so is the spare editor page that the next switch takes (the user reads a
// note for longer than a page takes to start). One switch per repetition, medians reported.
// Argument 0 turns the spare off, so every page starts a cold editor: the baseline.
#include "Editor/EditorWebFactories.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Foundation/Uuid.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"
#include "Notes/NotePageServices.h"
#include "Notes/NoteWorkspaceController.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/NotesListViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "NotePageBenchLibrary.h"
#include "WebEnginePageFixture.h"
#include "../BenchScale.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace tavrel;

void BM_NoteTabSwitchToReady(benchmark::State &state)
{
    bench_support::NotePageBenchLibrary library;
    const auto now = library.now;
    const auto &notes = library.notes;
    const auto &directory = library.directory;
    const QUuid osmosis = library.storeNote(QStringLiteral("Osmosis"));
    const QUuid diffusion = library.storeNote(QStringLiteral("Diffusion"));

    QQmlEngine qmlEngine;
    qmlEngine.addImportPath(QStringLiteral("qrc:/"));
    const std::unique_ptr<NotePageServices> servicesOwner = library.makeServices(qmlEngine);
    NotePageServices &services = *servicesOwner;
    const bool keepsSpare = state.range(0) != 0;
    services.setKeepsSparePage(keepsSpare);
    // Between switches: the old page closed and, with a spare kept, the next one started.
    const auto settled = [&] {
        return services.closingHostCount() == 0 && (!keepsSpare || services.isSparePageReady());
    };
    NoteWorkspaceController workspace(
        std::make_unique<NotesListViewModel>(notes, NotesListViewModel::Scope::allNotes(), now), directory,
        [](const QUuid &, double) { return std::make_unique<QObject>(); },
        [](const QDateTime &when) { return when.toString(Qt::ISODate); });

    qmlEngine.rootContext()->setContextProperty(QStringLiteral("benchWorkspace"), &workspace);
    qmlEngine.rootContext()->setContextProperty(QStringLiteral("benchPages"), &services);
    QQmlComponent component(&qmlEngine);
    component.setData("import QtQuick\nimport Tavrel.Desktop\n"
                      "NotesWorkspace { width: 1180; height: 760; workspace: benchWorkspace; notePages: benchPages }",
                      QUrl(QStringLiteral("qrc:/note-tab-switch-bench.qml")));
    std::unique_ptr<QQuickItem> section(qobject_cast<QQuickItem *>(component.create()));
    if (!section) {
        state.SkipWithError(component.errorString().toUtf8().constData());
        return;
    }
    auto window = testing_support::windowShowing(section.get(), 1180, 760);
    auto *pageLoader = section->property("pageLoader").value<QObject *>();
    // The page shown for the note, once its editor is ready.
    const auto readyPage = [pageLoader](const QUuid &noteID) {
        auto *page = pageLoader->property("item").value<QObject *>();
        return page && QUuid::fromString(page->property("noteId").toString()) == noteID && page->property("isReady").toBool();
    };
    workspace.openNote(osmosis);
    workspace.openNote(diffusion);
    if (!testing_support::runEventsUntil([&] { return readyPage(diffusion); }, 20000)) {
        state.SkipWithError("the first page never became ready");
        return;
    }
    testing_support::runEventsUntil(settled, 20000);
    QUuid shown = diffusion;
    qint64 switchCallNanos = 0;
    for (auto _ : state) {
        const QUuid next = shown == osmosis ? diffusion : osmosis;
        QElapsedTimer elapsed;
        elapsed.start();
        workspace.selectTab(uuidUpperText(next));
        // The old page gone and the new one made, on the main thread; the rest is the editor's start.
        switchCallNanos += elapsed.nsecsElapsed();
        if (!testing_support::runEventsUntil([&] { return readyPage(next); }, 20000)) {
            state.SkipWithError("the page never became ready");
            return;
        }
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
        shown = next;
        testing_support::runEventsUntil(settled, 20000);
    }
    state.counters["switch_call_ms"] = double(switchCallNanos) / 1e6 / double(state.iterations());
    section.reset();
    testing_support::runEventsUntil([&] { return services.closingHostCount() == 0; }, 20000);
}
BENCHMARK(BM_NoteTabSwitchToReady)
    ->ArgName("spare")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(1))
    ->Repetitions(tavrel::bench::benchRepetitions(15))
    ->ReportAggregatesOnly(true);

} // namespace
