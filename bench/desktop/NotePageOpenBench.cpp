// The time from opening a note page (its view model, editor page, session and card view model) to
// the editor's "ready" with the note seeded, for a note of 200 blocks, against the 300 ms goal;
// BM_EditorStartToReady beside it in the same run is the bare editor's start. One page per
// repetition, medians reported: each start takes a fresh page process, whose launch is noisy.
#include "Editor/EditorWebFactories.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"
#include "Notes/NotePageServices.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "NotePageBenchLibrary.h"
#include "WebEnginePageFixture.h"
#include "../BenchScale.h"

#include <QElapsedTimer>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

void BM_NotePageOpenToReady(benchmark::State &state)
{
    bench_support::NotePageBenchLibrary library;
    const QUuid noteID = library.storeNote(QStringLiteral("Osmosis"));

    QQmlEngine qmlEngine;
    const std::unique_ptr<NotePageServices> servicesOwner = library.makeServices(qmlEngine);
    NotePageServices &services = *servicesOwner;
    for (auto _ : state) {
        QObject page;
        QElapsedTimer elapsed;
        elapsed.start();
        NotePageModel *model = services.openPage(uuidUpperText(noteID), 0, &page);
        if (!model) {
            state.SkipWithError("the page could not be opened");
            return;
        }
        model->appear();
        auto window = testing_support::windowShowing(model->host()->webView(), 1180, 760);
        if (!testing_support::runEventsUntil([&] { return model->isReady(); }, 20000)) {
            state.SkipWithError("the editor never became ready");
            return;
        }
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) / 1e9);
        if (model->wordCount() == 0)
            state.SkipWithError("the note was not loaded");
        delete model;
        testing_support::runEventsUntil([&] { return services.closingHostCount() == 0; }, 20000);
    }
}
BENCHMARK(BM_NotePageOpenToReady)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(tavrel::bench::benchIterations(1))
    ->Repetitions(tavrel::bench::benchRepetitions(15))
    ->ReportAggregatesOnly(true);

} // namespace
