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

#include "MediaStoreFixtures.h"
#include "StudyNoteFixtures.h"
#include "WebEnginePageFixture.h"

#include <QElapsedTimer>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

namespace {

using namespace tavrel;

class NotePageBenchDirectory final : public StudyNoteLinkDirectory {
public:
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

void BM_NotePageOpenToReady(benchmark::State &state)
{
    auto now = [] { return QDateTime::currentDateTimeUtc(); };
    auto notes = std::make_shared<InMemoryStudyNoteRepository>();
    auto decks = std::make_shared<InMemoryDeckRepository>(now);
    auto origins = std::make_shared<InMemoryStudyNoteCardOriginStore>();
    auto images = std::make_shared<InMemoryImageStorage>();
    auto media = std::make_shared<LocalMediaStore>(images, std::make_unique<mediatest::ControlledIndex>(), now);
    auto directory = std::make_shared<NotePageBenchDirectory>();
    auto engine = std::make_shared<BridgedLearningEngine>();
    auto clock = std::make_shared<SystemDateProvider>();
    const QUuid noteID = QUuid::createUuid();
    QList<CardBlock> blocks;
    for (int i = 0; i < 200; ++i)
        blocks.append(i % 10 == 0 ? tavrel::testing::headingBlock(QUuid::createUuid(), 2, QStringLiteral("Section %1").arg(i / 10))
                                  : tavrel::testing::paragraphBlock(QUuid::createUuid(),
                                                            QStringLiteral("Paragraph %1: water moves across the membrane "
                                                                           "from low to high solute concentration.").arg(i)));
    notes->putDocument(tavrel::testing::studyNoteDocument(noteID, blocks));

    QQmlEngine qmlEngine;
    NotePageServices services(
        [&](const QUuid &id) { return StudyNoteEditorViewModel::create(id, notes, media, directory, now); },
        [&](const QUuid &id) {
            return std::make_unique<NoteCardsViewModel>(
                id, LoadNoteCardsUseCase{decks, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock},
                CreateCardsFromNoteUseCase{CreateFlashcardUseCase{decks}, origins, now},
                BuildNoteStudySessionUseCase{decks, origins, clock}, directory, notes);
        },
        images, nullptr, webEngineEditorFactory(qmlEngine));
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
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace
