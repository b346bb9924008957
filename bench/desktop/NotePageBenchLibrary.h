/*
 * Sets up one set of in-memory stores and hands the same ones to the code that fills them and to
 * the page services that read them. A note put in by storeNote is found by its returned id when
 * the services later build an editor or a card list for it. The services' factories refer back to
 * the library object, so it has to outlive them and stay at the same address.
 */
#pragma once

// The in-memory library the note page benchmarks open their notes over: notes, decks, card origins
// and media, a link directory without targets, and the page services that make a note's editor and
// card view models over them.

#include "Editor/EditorWebFactories.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "Notes/NotePageServices.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "MediaStoreFixtures.h"
#include "StudyNoteFixtures.h"

#include <QQmlEngine>

#include <functional>
#include <memory>

namespace tavrel::bench_support {

class NotePageBenchDirectory final : public StudyNoteLinkDirectory {
public:
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

struct NotePageBenchLibrary {
    // Declared first because the initializers of decks and media read it, and members are
    // initialized in declaration order.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<InMemoryDeckRepository> decks = std::make_shared<InMemoryDeckRepository>(now);
    std::shared_ptr<InMemoryStudyNoteCardOriginStore> origins = std::make_shared<InMemoryStudyNoteCardOriginStore>();
    // Must stay above media, which is built over it; makeServices passes the same storage to the
    // page services, so both work on one set of images.
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    std::shared_ptr<LocalMediaStore> media =
        std::make_shared<LocalMediaStore>(images, std::make_unique<mediatest::ControlledIndex>(), now);
    std::shared_ptr<NotePageBenchDirectory> directory = std::make_shared<NotePageBenchDirectory>();
    // Classifies card status for the card view models; the QML engine is a separate object that
    // the caller passes to makeServices.
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    std::shared_ptr<SystemDateProvider> clock = std::make_shared<SystemDateProvider>();

    // A note of 200 blocks: its title, then a heading every tenth block and paragraphs between.
    QUuid storeNote(const QString &title)
    {
        // A new id per call, so storing the same title twice gives two separate notes.
        const QUuid noteID = QUuid::createUuid();
        QList<CardBlock> blocks{tavrel::testing::headingBlock(QUuid::createUuid(), 1, title)};
        // Starts at 1 because the title is already block 0. Multiples of ten from 10 to 190 give
        // the headings Section 1 to Section 19, and the other 180 are paragraphs: 1 + 19 + 180 =
        // 200.
        for (int i = 1; i < 200; ++i)
            blocks.append(i % 10 == 0
                              ? tavrel::testing::headingBlock(QUuid::createUuid(), 2, QStringLiteral("Section %1").arg(i / 10))
                              : tavrel::testing::paragraphBlock(QUuid::createUuid(),
                                                                QStringLiteral("Paragraph %1: water moves across the "
                                                                               "membrane toward the higher solute "
                                                                               "concentration.").arg(i)));
        notes->putDocument(tavrel::testing::studyNoteDocument(noteID, blocks));
        return noteID;
    }

    // Page services whose editors are web pages of the given engine.
    std::unique_ptr<NotePageServices> makeServices(QQmlEngine &qmlEngine)
    {
        // Both lambdas capture this and read the stores when they are called, not here.
        return std::make_unique<NotePageServices>(
            [this](const QUuid &id) { return StudyNoteEditorViewModel::create(id, notes, media, directory, now); },
            [this](const QUuid &id) {
                return std::make_unique<NoteCardsViewModel>(
                    id, LoadNoteCardsUseCase{decks, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock},
                    CreateCardsFromNoteUseCase{CreateFlashcardUseCase{decks}, origins, now},
                    BuildNoteStudySessionUseCase{decks, origins, clock}, directory, notes);
            },
            images, nullptr, webEngineEditorFactory(qmlEngine));
    }
};

} // namespace tavrel::bench_support
