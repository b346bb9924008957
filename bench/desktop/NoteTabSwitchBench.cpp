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

#include "MediaStoreFixtures.h"
#include "StudyNoteFixtures.h"
#include "WebEnginePageFixture.h"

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

class NoteTabSwitchBenchDirectory final : public StudyNoteLinkDirectory {
public:
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

// A note of 200 blocks: a heading every tenth block, paragraphs between.
QUuid storeTabSwitchBenchNote(InMemoryStudyNoteRepository &notes, const QString &title)
{
    const QUuid noteID = QUuid::createUuid();
    QList<CardBlock> blocks{tavrel::testing::headingBlock(QUuid::createUuid(), 1, title)};
    for (int i = 1; i < 200; ++i)
        blocks.append(i % 10 == 0 ? tavrel::testing::headingBlock(QUuid::createUuid(), 2, QStringLiteral("Section %1").arg(i / 10))
                                  : tavrel::testing::paragraphBlock(QUuid::createUuid(),
                                                                    QStringLiteral("Paragraph %1: water moves across the "
                                                                                   "membrane toward the higher solute "
                                                                                   "concentration.").arg(i)));
    notes.putDocument(tavrel::testing::studyNoteDocument(noteID, blocks));
    return noteID;
}

void BM_NoteTabSwitchToReady(benchmark::State &state)
{
    auto now = [] { return QDateTime::currentDateTimeUtc(); };
    auto notes = std::make_shared<InMemoryStudyNoteRepository>();
    auto decks = std::make_shared<InMemoryDeckRepository>(now);
    auto origins = std::make_shared<InMemoryStudyNoteCardOriginStore>();
    auto images = std::make_shared<InMemoryImageStorage>();
    auto media = std::make_shared<LocalMediaStore>(images, std::make_unique<mediatest::ControlledIndex>(), now);
    auto directory = std::make_shared<NoteTabSwitchBenchDirectory>();
    auto engine = std::make_shared<BridgedLearningEngine>();
    auto clock = std::make_shared<SystemDateProvider>();
    const QUuid osmosis = storeTabSwitchBenchNote(*notes, QStringLiteral("Osmosis"));
    const QUuid diffusion = storeTabSwitchBenchNote(*notes, QStringLiteral("Diffusion"));

    QQmlEngine qmlEngine;
    qmlEngine.addImportPath(QStringLiteral("qrc:/"));
    NotePageServices services(
        [&](const QUuid &id) { return StudyNoteEditorViewModel::create(id, notes, media, directory, now); },
        [&](const QUuid &id) {
            return std::make_unique<NoteCardsViewModel>(
                id, LoadNoteCardsUseCase{decks, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock},
                CreateCardsFromNoteUseCase{CreateFlashcardUseCase{decks}, origins, now},
                BuildNoteStudySessionUseCase{decks, origins, clock}, directory, notes);
        },
        images, nullptr, webEngineEditorFactory(qmlEngine));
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
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

} // namespace
