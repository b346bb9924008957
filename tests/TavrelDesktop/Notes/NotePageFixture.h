#pragma once

// One library for the note page's tests: the in-memory note store, deck store, card origins and
// media store, a link directory the test fills, and the page services over them with the small
// note editor page (the last one made is kept). The pages' dates are read now, in UTC, in United
// States English.

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "Notes/NotePageServices.h"
#include "Notes/StudyNoteRepository.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "MediaStoreFixtures.h"
#include "NoteEditorTestPage.h"
#include "StudyNoteCardOriginFixtures.h"
#include "StudyNoteFixtures.h"

#include <memory>

namespace tavrel::notepagetest {

class NotePageTestDirectory final : public StudyNoteLinkDirectory {
public:
    QList<StudyNoteLinkTarget> decks;
    QList<StudyNoteLinkTarget> folders;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return folders; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return decks; }
};

struct NotePageLibrary {
    std::shared_ptr<SystemDateProvider> clock = std::make_shared<SystemDateProvider>();
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([] { return QDateTime::currentDateTimeUtc(); });
    std::shared_ptr<testing::FailingWriteOriginStore> origins = [] {
        auto store = std::make_shared<testing::FailingWriteOriginStore>();
        store->failsWrites = false;
        return store;
    }();
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    std::shared_ptr<LocalMediaStore> media = std::make_shared<LocalMediaStore>(
        images, std::make_unique<mediatest::ControlledIndex>(), [] { return QDateTime::currentDateTimeUtc(); });
    std::shared_ptr<NotePageTestDirectory> directory = std::make_shared<NotePageTestDirectory>();
    std::shared_ptr<BridgedLearningEngine> engine = std::make_shared<BridgedLearningEngine>();
    std::shared_ptr<StudyNoteEditorSessionRegistry> registry = std::make_shared<StudyNoteEditorSessionRegistry>();
    bool pagesAnnounceThemselves = true;
    // Off by default, so that `lastPage` is the page of the last opening; set before makeServices().
    bool keepsSparePage = false;
    NoteEditorTestPage *lastPage = nullptr;
    int madePageCount = 0;
    std::unique_ptr<NotePageServices> services = makeServices();

    // With `realEditor`, the pages are the real editor bundle in web views of the page's engine.
    std::unique_ptr<NotePageServices> makeServices(bool realEditor = false)
    {
        EditorWebViewFactory testPages = [this](const EditorMediaSchemeHandler::ImageLoader &) -> std::unique_ptr<EditorWebView> {
            auto page = std::make_unique<NoteEditorTestPage>(pagesAnnounceThemselves);
            lastPage = page.get();
            ++madePageCount;
            return page;
        };
        auto made = std::make_unique<NotePageServices>(
            [this](const QUuid &noteID) {
                return StudyNoteEditorViewModel::create(noteID, notes, media, directory,
                                                        [] { return QDateTime::currentDateTimeUtc(); });
            },
            [this](const QUuid &noteID) {
                auto now = [] { return QDateTime::currentDateTimeUtc(); };
                return std::make_unique<NoteCardsViewModel>(
                    noteID, LoadNoteCardsUseCase{decks, origins, ClassifyCardStatusUseCase{engine, 0.9}, clock},
                    CreateCardsFromNoteUseCase{CreateFlashcardUseCase{decks}, origins, now},
                    BuildNoteStudySessionUseCase{decks, origins, clock}, directory, notes);
            },
            images, registry, realEditor ? EditorWebViewFactory{} : testPages);
        made->setKeepsSparePage(keepsSparePage);
        made->setDates([] {
            return NoteDateContext{QDateTime::currentDateTimeUtc(), QTimeZone::utc(),
                                   QLocale(QLocale::English, QLocale::UnitedStates)};
        });
        return made;
    }

    // A note of paragraphs (the first its title), edited now.
    void putNote(const QUuid &noteID, const QStringList &paragraphs)
    {
        QList<CardBlock> blocks;
        for (const QString &text : paragraphs)
            blocks.append(testing::paragraphBlock(QUuid::createUuid(), text));
        StudyNoteDocument document = testing::studyNoteDocument(noteID, blocks);
        QList<StudyNoteBlock> dated = document.blocks();
        for (StudyNoteBlock &block : dated)
            block.updatedAt = QDateTime::currentDateTimeUtc();
        document.setBlocks(dated);
        notes->putDocument(document);
    }

    QUuid addDeck(const QString &name)
    {
        const QUuid id = QUuid::createUuid();
        decks->createDeck(Deck::full(id, std::nullopt, name, QString(), QStringLiteral("book"), DeckAccent::blue,
                                     SchedulerDescriptor::fsrs6(), std::nullopt, {}));
        directory->decks.append({id, name});
        return id;
    }
};

} // namespace tavrel::notepagetest
