// The live container on a library folder, whose media index writes through a store connection of its
// own: the card editor, the study-note editor and an import, each with images, never make one
// connection of the store wait for another's lock. Here any such wait fails at once and is counted.

#include "App/AppContainer.h"
#include "InMemoryAppContainer.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Stores/UserDefaults.h"
#include "StudyNoteFixtures.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/Library/InterchangeImportController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "MediaDecodableImages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

using namespace tavrel;

namespace {

// The index is keyed by the upper-case text of the image's id, so a caller's QUuid has to go
// through uuidUpperText first. An image the index does not hold gives a default record, hence an
// empty set: the checks below then fail plainly instead of crashing.
QSet<QString> storeWaitsOwners(const AppContainer &app, const QUuid &image)
{
    return app.mediaStore().index().records.value(uuidUpperText(image)).owners;
}

} // namespace

// The three stages share one container and build on each other: the deck the card editor fills is
// the one later exported and imported again. The wait count is read once at the very end, so it
// covers them all, the background work of the import included.
TEST(AppContainerStoreWaits, TheEditorsAndAnImportWithImagesNeverMakeOneConnectionWaitForAnother)
{
    // Declared before the container so that it is destroyed after it: the store and media files
    // are closed by the time their folder is deleted.
    QTemporaryDir folder;
    AppContainer::Environment environment;
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] { return UserDefaults::open(path); };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    AppContainer app(folder.filePath(QStringLiteral("Tavrel.store")), folder.filePath(QStringLiteral("Media")),
                     std::nullopt, std::nullopt, nullptr, environment);
    store::ModelContainer &store = *app.persistence()->container();
    // Switched on once the container has opened its store and before the first deck is written, so
    // every write of the test runs under it.
    store.failBusyWaitsAtOnce(true);

    // The card editor: an image imported into a new card, saved with it.
    const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Maps"), QString(),
                                 QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    app.deckRepository()->createDeck(deck);
    const auto editor = app.makeCardEditorViewModel(deck.id, std::nullopt, {});
    ASSERT_TRUE(editor);
    editor->applyEditorBlocks({tavrel::testing::paragraphBlock(QUuid::createUuid(), QStringLiteral("Where?"))},
                              EditorSide::front);
    editor->addImageBlock(mediatest::decodablePng(6, 4), EditorSide::front);
    editor->applyEditorBlocks({tavrel::testing::paragraphBlock(QUuid::createUuid(), QStringLiteral("Here."))},
                              EditorSide::back);
    ASSERT_TRUE(editor->save()) << editor->validationMessage().value_or(QString()).toStdString();
    // Read back through the repository, so the checks see what was stored and not what the editor
    // still holds in memory.
    const QList<Flashcard> cards = app.deckRepository()->fetchDeck(deck.id)->cards;
    ASSERT_EQ(cards.size(), 1);
    const QSet<QUuid> cardImages = cards.front().noteDocument().referencedMediaIDs();
    ASSERT_EQ(cardImages.size(), 1);
    // The owner key is built from the card's noteID, not from its own id. A lookup by card id
    // would ask for a different key.
    EXPECT_TRUE(storeWaitsOwners(app, *cardImages.begin()).contains(MediaOwner::card(cards.front().noteID).key()));

    // The study-note editor: an image imported into a note and written with it.
    const QUuid noteID = QUuid::createUuid();
    const StudyNoteDocument document = tavrel::testing::studyNoteDocument(
        noteID, {tavrel::testing::paragraphBlock(QUuid::createUuid(), QStringLiteral("Rivers"))});
    // The note goes in first and without its blocks. They follow as insert operations addressed by
    // noteID, which need the note to be there.
    app.studyNoteRepository()->createNote(document.note());
    QList<StudyNoteBlockOperation> inserts;
    for (const StudyNoteBlock &block : document.blocks())
        inserts.append(StudyNoteBlockOperation::insert(block));
    app.studyNoteRepository()->applyBlockOperations(inserts, noteID);
    const auto noteEditor = app.makeStudyNoteEditorViewModel(noteID);
    ASSERT_TRUE(noteEditor);
    const std::optional<QUuid> noteImage = noteEditor->importImage(mediatest::decodablePng(3, 5));
    ASSERT_TRUE(noteImage);
    // A copy of the editor's current surface with the image appended, so the write carries the
    // existing paragraph along with the new block.
    CardSideDocument withImage = noteEditor->surface();
    withImage.blocks.push_back(CardBlock{QUuid::createUuid(),
                                         BlockKind::image(ImageBlock{*noteImage, std::nullopt, std::nullopt,
                                                                     BlockAlignment::center, std::nullopt})});
    ASSERT_TRUE(noteEditor->persist(withImage));
    // Stricter than the card's check: the whole set must match, so the note has to be the image's
    // one owner.
    EXPECT_EQ(storeWaitsOwners(app, *noteImage), QSet<QString>{MediaOwner::studyNote(noteID).key()});

    // An import of the pictured deck, read and stored off the main thread while this one waits.
    const ExportDocument exported =
        QCoro::waitFor(app.exportDocument(InterchangeService::ExportScope::deck(deck.id), InterchangeFormat::native));
    const QString path = folder.filePath(QStringLiteral("Maps.tavreldeck"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(exported.data);
    // Closing flushes the bytes to disk before the controller opens the same path for itself.
    file.close();
    const auto controller =
        app.makeInterchangeImportController(app.makeInterchangeService(), app.prepareImport(), app.applyImport());
    controller->handleFileSelection({QUrl::fromLocalFile(path)});
    // The import's results arrive through this thread's event loop, so the wait has to keep
    // pumping events; sleeping here would stall it. The loop also ends after 30 seconds, which is
    // why an assertion on the session follows it.
    QDeadlineTimer patience(30000);
    while (!controller->session() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller->session());
    controller->confirmImport();
    // The same timer is restarted, or the second step would have only what the first left of its
    // 30 seconds.
    patience.setRemainingTime(30000);
    while (!controller->hasSummary() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(controller->hasSummary());
    // The import adds a second deck beside the original and does not merge into it, so both the
    // source and the copy are there to examine.
    ASSERT_EQ(app.deckRepository()->fetchDecksInFolder(std::nullopt).size(), 2);
    int pictured = 0;
    // The listing supplies the ids; the cards come from fetching each deck on its own.
    for (const Deck &held : app.deckRepository()->fetchDecksInFolder(std::nullopt)) {
        const std::optional<Deck> stored = app.deckRepository()->fetchDeck(held.id);
        ASSERT_TRUE(stored);
        for (const Flashcard &card : stored->cards) {
            for (const QUuid &image : card.noteDocument().referencedMediaIDs()) {
                EXPECT_TRUE(storeWaitsOwners(app, image).contains(MediaOwner::card(card.noteID).key()));
                ++pictured;
            }
        }
    }
    // One card with one image in each of two decks makes two. Without this count the loops would
    // also pass if a deck had come back with no cards or no images.
    EXPECT_EQ(pictured, 2) << "the card and its imported copy each show the image";

    // Read after the last write. A wait that some caller swallowed or retried would leave the
    // results above intact and still show here.
    EXPECT_EQ(store.busyWaits(), 0u);
}
