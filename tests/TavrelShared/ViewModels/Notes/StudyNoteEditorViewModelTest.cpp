/*
 * Runs a note editor view model against an in-memory note store, image storage and media index,
 * then compares the state it reports with what the store holds. Edits enter through the editor's
 * change callback or a persist call, leave as block operations, and are merged with changes
 * another writer made to the same store. The fixture has to store the note before it creates the
 * view model, because creation yields nothing for an unknown note. Failures are switched on and
 * off at the note store or the media index, so one test can watch a failed attempt and its retry.
 */
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/Uuid.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaOwner.h"
#include "Notes/StudyNoteRepository.h"

#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "SignalCounter.h"
#include "StudyNoteFixtures.h"
#include "TestValues.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace tavrel {
namespace {

using signal_testing::SignalCounter;
using testing::headingBlock;
using testing::idOf;
using testing::paragraphBlock;

// Answers link lookups from two plain lists. The view model holds the same shared object, so a
// test can fill the lists after the view model was made. An ID that is in neither list acts as a
// deck or folder the library does not have.
class NoteEditorTestDirectory final : public StudyNoteLinkDirectory {
public:
    QList<StudyNoteLinkTarget> folders;
    QList<StudyNoteLinkTarget> decks;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return folders; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return decks; }
};

// Media ownership follows the attachment IDs found in written blocks, so tests pass the ID that
// importImage returned.
CardBlock noteEditorImageBlock(const QUuid &blockID, const QUuid &attachmentID)
{
    return CardBlock{blockID, BlockKind::image(ImageBlock{attachmentID, std::nullopt, std::nullopt,
                                                          BlockAlignment::center, std::nullopt})};
}

// A note "Cell biology" with two paragraphs, in an in-memory note store, with a media store over an
// in-memory index and a clock the test moves.
class StudyNoteEditorViewModelTest : public ::testing::Test {
protected:
    // Fixed IDs let a test name the same block in the seed, in an edit and in the expected stored
    // result.
    const QUuid noteID = idOf(100);
    const QUuid titleID = idOf(1);
    const QUuid firstID = idOf(2);
    const QUuid secondID = idOf(3);
    // The function taken from this clock follows later changes to its time, so moving it also
    // affects the view model and media store already built. It is declared before both and
    // therefore outlives them.
    mediatest::ManualClock clock;
    std::shared_ptr<InMemoryStudyNoteRepository> notes = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    // Borrowed: the media store owns the object, so this pointer is good only as long as the store
    // lives. Tests use it to make index saves fail.
    mediatest::ControlledIndex *index = nullptr;
    std::shared_ptr<LocalMediaStore> media;
    std::shared_ptr<NoteEditorTestDirectory> directory = std::make_shared<NoteEditorTestDirectory>();
    std::unique_ptr<StudyNoteEditorViewModel> viewModel;
    // Counts reports of block changes that came from another writer. The view model's own writes
    // and metadata saves must leave it alone.
    int storeChanges = 0;

    void SetUp() override
    {
        auto backend = std::make_unique<mediatest::ControlledIndex>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        index = backend.get();
        media = std::make_shared<LocalMediaStore>(images, std::move(backend), clock.function());
        StudyNoteDocument document =
            testing::studyNoteDocument(noteID, {headingBlock(titleID, 1, QStringLiteral("Cell biology")),
                                                paragraphBlock(firstID, QStringLiteral("Cells divide.")),
                                                paragraphBlock(secondID, QStringLiteral("Membranes separate."))});
        // Title and tag are set on a copy of the note, and the document is then rebuilt from that
        // copy with the same blocks.
        StudyNote note = document.note();
        note.title = QStringLiteral("Cell biology");
        note.tags = {StudyNoteTag::make(QStringLiteral("Bio"))};
        notes->putDocument(StudyNoteDocument(note, document.blocks()));
        viewModel = makeViewModel();
        ASSERT_TRUE(viewModel);
    }

    // Null when the note is not in the store, in which case there is nothing to attach the
    // callback to. The callback captures the fixture, so a view model made here must not outlive
    // it.
    std::unique_ptr<StudyNoteEditorViewModel> makeViewModel()
    {
        auto made = StudyNoteEditorViewModel::create(noteID, notes, media, directory, clock.function());
        if (made)
            made->setOnStoreChanged([this] { ++storeChanges; });
        return made;
    }

    // Reads the store again on each call, so a result shows the state at that moment. The note
    // must exist, since value() needs something to unwrap.
    [[nodiscard]] StudyNoteDocument stored() const { return notes->document(noteID).value(); }

    // The editor's content with the block's text replaced.
    [[nodiscard]] CardSideDocument surfaceWith(const QUuid &blockID, const QString &text) const
    {
        // Works on a copy, so the view model changes only when a test hands the result back. The
        // whole block is replaced by a paragraph, which means the heading's ID would turn the
        // heading into one. An ID that matches no block returns the surface as it was.
        CardSideDocument surface = viewModel->surface();
        for (CardBlock &block : surface.blocks) {
            if (block.id == blockID)
                block = paragraphBlock(blockID, text);
        }
        return surface;
    }

    // Another writer changes a block of the stored note.
    void writeElsewhere(const QUuid &blockID, const QString &text)
    {
        // Goes straight to the repository, so the view model hears of it only as an observer. The
        // write is also recorded in appliedOperations(), so tests must count it along with the
        // editor's own.
        notes->applyBlockOperations(
            {StudyNoteBlockOperation::update(blockID, paragraphBlock(blockID, text), clock.now)}, noteID);
    }

    [[nodiscard]] QSet<QString> ownersOf(const QUuid &attachmentID) const
    {
        // The index is keyed by the uppercase UUID text. An attachment without a record gives a
        // default record with no owners, so an empty set does not tell an orphan from an
        // attachment that is gone.
        return media->index().records.value(uuidUpperText(attachmentID)).owners;
    }
};

// Two baselines start out equal to their sources: editorBase to the surface and storeBase to the
// stored document. Later edits are measured against the first and changes by other writers against
// the second.
TEST_F(StudyNoteEditorViewModelTest, StartsFromTheStoredDocumentAndFailsWithoutOne)
{
    EXPECT_EQ(viewModel->title(), QStringLiteral("Cell biology"));
    EXPECT_EQ(viewModel->surface().blocks, stored().cardBlocks());
    EXPECT_EQ(viewModel->editorBase(), viewModel->surface());
    EXPECT_EQ(viewModel->storeBase(), stored());
    // A note has content on the front side only, so the back is an empty document.
    EXPECT_EQ(viewModel->editorDocument(EditorSide::back).blocks.size(), 0U);
    EXPECT_FALSE(StudyNoteEditorViewModel::create(idOf(404), notes, media, directory, clock.function()));
}

TEST_F(StudyNoteEditorViewModelTest, AnEditorChangeIsWrittenAsBlockOperationsAtOnce)
{
    // The clock moves before the edit, so the expected operation must carry the time of the edit
    // and not one read when the view model was made.
    clock.now = clock.now.addSecs(60);
    viewModel->editorDidChangeDocument(surfaceWith(firstID, QStringLiteral("Cells divide by mitosis.")),
                                       EditorSide::front);

    ASSERT_EQ(notes->appliedOperations().size(), 1);
    // The heading and the second paragraph equal the base and yield no operation; only the changed
    // block is written.
    EXPECT_EQ(notes->appliedOperations().first().second,
              QList<StudyNoteBlockOperation>{StudyNoteBlockOperation::update(
                  firstID, paragraphBlock(firstID, QStringLiteral("Cells divide by mitosis.")), clock.now)});
    EXPECT_EQ(stored().cardBlocks(), viewModel->surface().blocks);
    EXPECT_EQ(viewModel->persisted(), stored());
    EXPECT_EQ(viewModel->storeBase(), stored());
    EXPECT_EQ(viewModel->editorBase(), viewModel->surface());
    EXPECT_FALSE(viewModel->editorNeedsReseed());
    // The view model's own write reaches the store's observers during the write and is ignored.
    EXPECT_EQ(storeChanges, 0);

    // A back side has nothing to do with a note.
    viewModel->editorDidChangeDocument(CardSideDocument{{paragraphBlock(idOf(9), QStringLiteral("x"))}},
                                       EditorSide::back);
    EXPECT_EQ(notes->appliedOperations().size(), 1);
}

TEST_F(StudyNoteEditorViewModelTest, UndoingBackToTheSeededContentTouchesNoStore)
{
    // The store moved, but an unchanged surface never looks at it.
    writeElsewhere(secondID, QStringLiteral("Changed elsewhere."));
    EXPECT_EQ(storeChanges, 1);

    // An unforced persist whose surface equals editorBase counts as a success before any
    // comparison with the store. The other writer's change therefore goes unnoticed here and the
    // sync flag stays down.
    EXPECT_TRUE(viewModel->persistSurface(false));
    EXPECT_FALSE(viewModel->needsStoreSync());
    EXPECT_EQ(notes->appliedOperations().size(), 1); // only the other writer's
}

// Text typed after the store has moved on is held back: the sync flag goes up, nothing is written,
// and the typed text stays on the surface. The forced persist then merges both sides, taking the
// first paragraph from the editor and the second from the store.
TEST_F(StudyNoteEditorViewModelTest, AnotherWritersChangeWaitsForTheForcedMergeAndReseedsTheEditor)
{
    writeElsewhere(secondID, QStringLiteral("Membranes separate compartments."));
    ASSERT_EQ(storeChanges, 1);
    EXPECT_TRUE(viewModel->storeHasChanged());

    const CardSideDocument typed = surfaceWith(firstID, QStringLiteral("Cells divide by mitosis."));
    viewModel->editorDidChangeDocument(typed, EditorSide::front);
    EXPECT_TRUE(viewModel->needsStoreSync());
    EXPECT_EQ(notes->appliedOperations().size(), 1); // nothing of the editor's written yet
    EXPECT_EQ(viewModel->surface(), typed);

    // While the flag is set an unchanged surface still takes the full path, and stops again.
    EXPECT_TRUE(viewModel->persistSurface(false));
    EXPECT_EQ(notes->appliedOperations().size(), 1);

    EXPECT_TRUE(viewModel->persistNow());
    EXPECT_FALSE(viewModel->needsStoreSync());
    // One entry is the other writer's update and the second is the merge, which still had the
    // editor's paragraph to write.
    ASSERT_EQ(notes->appliedOperations().size(), 2);
    const QList<CardBlock> merged{headingBlock(titleID, 1, QStringLiteral("Cell biology")),
                                        paragraphBlock(firstID, QStringLiteral("Cells divide by mitosis.")),
                                        paragraphBlock(secondID, QStringLiteral("Membranes separate compartments."))};
    EXPECT_EQ(stored().cardBlocks(), merged);
    EXPECT_EQ(viewModel->surface().blocks, merged);
    // Taking the flag also clears it, so one merge leads to one reseed. It was raised because the
    // merged surface holds text the editor had not shown.
    EXPECT_TRUE(viewModel->takeEditorNeedsReseed());
    EXPECT_FALSE(viewModel->editorNeedsReseed());
    EXPECT_EQ(viewModel->editorBase(), viewModel->surface());
    EXPECT_FALSE(viewModel->storeHasChanged());
}

TEST_F(StudyNoteEditorViewModelTest, AForcedPersistWithoutChangesWritesNothingAndRefreshesOnlyTheStoreBase)
{
    // The folder changes through the note record and not through a block operation, so the stored
    // note differs from persisted() while appliedOperations() stays empty.
    StudyNote renamedElsewhere = stored().note();
    renamedElsewhere.folderID = idOf(77);
    notes->saveNote(renamedElsewhere, std::nullopt);
    viewModel->addTag(QStringLiteral("a::b")); // invalid: nothing saved, no text
    // The failed tag save leaves a status text behind, which gives the successful persist below
    // something to clear.
    notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    viewModel->addTag(QStringLiteral("cells"));
    ASSERT_TRUE(viewModel->statusMessage());
    notes->setWriteFailure(std::nullopt);

    EXPECT_TRUE(viewModel->persistNow());
    EXPECT_TRUE(notes->appliedOperations().isEmpty());
    // The new folder reaches storeBase, while persisted() still shows none. Code that needs the
    // current metadata has to call reloadPersisted().
    EXPECT_EQ(viewModel->storeBase(), stored());
    EXPECT_EQ(viewModel->persisted().note().folderID, std::nullopt); // not reloaded
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);
}

TEST_F(StudyNoteEditorViewModelTest, ADeletedNoteIsLeftAlone)
{
    notes->deleteNote(noteID);
    // The view model still holds the last document it knew. stored() cannot be used from here on,
    // as the note is gone.
    const StudyNoteDocument before = viewModel->persisted();

    // Persisting into a deleted note reports success and writes nothing, so a late edit does not
    // bring the note back.
    EXPECT_TRUE(viewModel->persist(surfaceWith(firstID, QStringLiteral("Typed after deletion."))));
    EXPECT_FALSE(viewModel->storeHasChanged());
    viewModel->reloadPersisted();
    EXPECT_EQ(viewModel->persisted(), before);
    EXPECT_TRUE(notes->appliedOperations().isEmpty());
}

TEST_F(StudyNoteEditorViewModelTest, AFailedWriteKeepsTheEditAndItsBaselinesForTheNextAttempt)
{
    SignalCounter statusChanges(viewModel.get(), &StudyNoteEditorViewModel::statusMessageChanged);
    // Both baselines are copied before the failure. If editorBase moved to the typed text although
    // nothing was stored, the retry would find the surface unchanged and the edit would never be
    // written.
    const StudyNoteDocument storeBase = viewModel->storeBase();
    const CardSideDocument editorBase = viewModel->editorBase();
    const CardSideDocument typed = surfaceWith(firstID, QStringLiteral("Cells divide by mitosis."));
    notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));

    EXPECT_FALSE(viewModel->persist(typed));
    EXPECT_EQ(viewModel->statusMessage(),
              QStringLiteral("This note could not be saved on this device. Your latest changes are still on screen."));
    EXPECT_EQ(viewModel->surface(), typed);
    EXPECT_EQ(viewModel->editorBase(), editorBase);
    EXPECT_EQ(viewModel->storeBase(), storeBase);
    // The writing state has to end on the failure path as well.
    EXPECT_FALSE(viewModel->isWriting());

    notes->setWriteFailure(std::nullopt);
    // No force is needed for the retry: the surface still differs from editorBase, and that alone
    // starts a write.
    EXPECT_TRUE(viewModel->persistSurface(false));
    EXPECT_EQ(stored().cardBlocks(), typed.blocks);
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);
    // One signal for the text appearing and one for it going away.
    EXPECT_EQ(statusChanges.count(), 2);
}

TEST_F(StudyNoteEditorViewModelTest, AnImageMovesFromTheDraftOwnerToTheNoteWhenWrittenAndLeavesWithItsBlock)
{
    // The import puts the attachment under the draft owner, so it has an owner before any stored
    // block refers to it.
    const std::optional<QUuid> imported = viewModel->importImage(mediatest::decodablePng(4, 3));
    ASSERT_TRUE(imported);
    const QString noteOwner = MediaOwner::studyNote(noteID).key();
    const QString draftOwner = MediaOwner::studyNoteDraft(noteID).key();
    EXPECT_EQ(ownersOf(*imported), QSet<QString>{draftOwner});
    EXPECT_EQ(viewModel->draftMediaIDs(), QSet<QUuid>{*imported});

    CardSideDocument withImage = viewModel->surface();
    withImage.blocks.push_back(noteEditorImageBlock(idOf(4), *imported));
    ASSERT_TRUE(viewModel->persist(withImage));
    // A successful write hands the attachment from the draft to the note. The ID leaves the draft
    // set and enters the committed set in the same call.
    EXPECT_EQ(ownersOf(*imported), QSet<QString>{noteOwner});
    EXPECT_TRUE(viewModel->draftMediaIDs().isEmpty());
    EXPECT_EQ(viewModel->committedMediaIDs(), QSet<QUuid>{*imported});
    EXPECT_EQ(viewModel->imageData(*imported), mediatest::decodablePng(4, 3));

    // Removing the block and persisting again takes away the note's ownership, which was the last
    // one.
    withImage.blocks.pop_back();
    ASSERT_TRUE(viewModel->persist(withImage));
    EXPECT_TRUE(ownersOf(*imported).isEmpty());
    EXPECT_TRUE(viewModel->committedMediaIDs().isEmpty());
}

TEST_F(StudyNoteEditorViewModelTest, AnImageNeverWrittenIsLetGoAtCloseAndPurgedFiveMinutesLater)
{
    const std::optional<QUuid> imported = viewModel->importImage(mediatest::decodablePng(2, 2));
    ASSERT_TRUE(imported);

    viewModel->discardDraftMedia();
    EXPECT_TRUE(viewModel->draftMediaIDs().isEmpty());
    EXPECT_TRUE(ownersOf(*imported).isEmpty());
    EXPECT_TRUE(media->attachment(*imported)); // orphaned just now: kept

    // The test's five minutes are 5 x 60 = 300 seconds, so 301 puts the orphan just past them. The
    // second call has no draft left to let go and only purges.
    clock.now = clock.now.addSecs(301);
    viewModel->discardDraftMedia();
    EXPECT_FALSE(media->attachment(*imported));
}

TEST_F(StudyNoteEditorViewModelTest, AFailedMediaReconciliationIsRepeatedByTheNextWrite)
{
    const std::optional<QUuid> imported = viewModel->importImage(mediatest::decodablePng(2, 2));
    ASSERT_TRUE(imported);
    CardSideDocument withImage = viewModel->surface();
    withImage.blocks.push_back(noteEditorImageBlock(idOf(4), *imported));
    // Only the media index fails. The note store still accepts the blocks, so persist returns true
    // although the attachment does not count as committed yet.
    index->failSaves = true;
    ASSERT_TRUE(viewModel->persist(withImage));
    EXPECT_TRUE(viewModel->committedMediaIDs().isEmpty());
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt); // not reported

    index->failSaves = false;
    // surfaceWith starts from the current surface, which already contains the image block. This
    // write changes text only, yet the image becomes committed, because ownership is worked out
    // again from the whole document.
    ASSERT_TRUE(viewModel->persist(surfaceWith(firstID, QStringLiteral("Another edit."))));
    EXPECT_EQ(viewModel->committedMediaIDs(), QSet<QUuid>{*imported});
    EXPECT_EQ(ownersOf(*imported), QSet<QString>{MediaOwner::studyNote(noteID).key()});
}

TEST_F(StudyNoteEditorViewModelTest, AnImageThatCannotBeStoredShowsItsTextAndStaysOutOfTheDrafts)
{
    EXPECT_EQ(viewModel->importImage(QByteArray()), std::nullopt);
    EXPECT_EQ(viewModel->statusMessage(), QStringLiteral("That image could not be added to this note."));
    EXPECT_TRUE(viewModel->draftMediaIDs().isEmpty());
    // An unknown ID gives no value, which differs from empty image data.
    EXPECT_EQ(viewModel->imageData(idOf(55)), std::nullopt);
}

TEST_F(StudyNoteEditorViewModelTest, TagsAreSavedOnlyWhenValidAndNew)
{
    SignalCounter announcements(viewModel.get(), &StudyNoteEditorViewModel::noteChanged);
    // A metadata save stamps this field with the clock's time. With the clock moved on, an
    // unchanged stamp shows that no save took place.
    const QDateTime savedAt = stored().note().metadataUpdatedAt;
    clock.now = clock.now.addSecs(5);
    // The first two reduce to the stored tag "Bio" once the hash sign, spaces and case are set
    // aside. "#" and the blank text leave no name at all, and the last two contain a double colon
    // or an inner hash sign, which a tag may not have.
    for (const QString &text : {QStringLiteral("#bio"), QStringLiteral("  # BIO "), QStringLiteral("#"),
                                QStringLiteral("   "), QStringLiteral("cell::division"), QStringLiteral("a#b")}) {
        SCOPED_TRACE(text.toStdString());
        viewModel->addTag(text);
        EXPECT_EQ(stored().note().metadataUpdatedAt, savedAt);
    }
    viewModel->removeTag(QStringLiteral("chemistry"));
    EXPECT_EQ(announcements.count(), 0);

    viewModel->addTag(QStringLiteral("#Mitosis"));
    EXPECT_EQ(stored().note().tags, (QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("Bio")),
                                                         StudyNoteTag::make(QStringLiteral("Mitosis"))}));
    EXPECT_EQ(stored().note().metadataUpdatedAt, clock.now);
    EXPECT_EQ(viewModel->tags(), stored().note().tags);
    // Removal ignores case too: "bio" takes out "Bio".
    viewModel->removeTag(QStringLiteral("bio"));
    EXPECT_EQ(viewModel->tags(), QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("Mitosis"))});
    // One announcement for the tag added and one for the tag removed; the refused texts made none.
    EXPECT_EQ(announcements.count(), 2);
    // Metadata saves are not block changes.
    EXPECT_FALSE(viewModel->storeHasChanged());
    EXPECT_EQ(storeChanges, 0);
}

TEST_F(StudyNoteEditorViewModelTest, MetadataSavesCarryTheStoredEditBaselineAndKeepTheNoteOnFailure)
{
    SyncEditBaseline baseline;
    baseline.setRevision(7, SyncKind::studyNote, noteID);
    // The baseline is put into the store behind the view model, which picks it up only with the
    // reload below.
    notes->setEditBaseline(noteID, baseline);
    viewModel->reloadPersisted();
    EXPECT_EQ(viewModel->metadataBaseline(), baseline);

    SignalCounter announcements(viewModel.get(), &StudyNoteEditorViewModel::noteChanged);
    viewModel->moveToFolder(std::nullopt); // already in no folder
    EXPECT_EQ(announcements.count(), 0);

    notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    StudyNoteProperties properties = viewModel->properties();
    properties.course = QStringLiteral("Biology 101");
    // A failed metadata save drops the new value, so the course stays unset. Block text behaves
    // differently: it remains on the surface after a failed write.
    viewModel->setProperties(properties);
    EXPECT_EQ(viewModel->statusMessage(),
              QStringLiteral("This note could not be saved on this device. Your latest changes are still on screen."));
    EXPECT_EQ(viewModel->properties().course, std::nullopt);
    EXPECT_EQ(announcements.count(), 0);

    notes->setWriteFailure(std::nullopt);
    viewModel->setProperties(properties);
    viewModel->moveToFolder(idOf(70));
    EXPECT_EQ(stored().note().properties.course, QStringLiteral("Biology 101"));
    EXPECT_EQ(stored().note().folderID, idOf(70));
    EXPECT_EQ(viewModel->statusMessage(), std::nullopt);
    // The saved properties and the folder move announce once each. The failed save and the move to
    // the folder the note was already in add nothing.
    EXPECT_EQ(announcements.count(), 2);
}

TEST_F(StudyNoteEditorViewModelTest, LinkedDecksAndFoldersComeFromTheDirectory)
{
    directory->decks = {{idOf(50), QStringLiteral("Anatomy")}, {idOf(51), QStringLiteral("Botany")}};
    directory->folders = {{idOf(70), QStringLiteral("Semester 1")}};
    viewModel->toggleLinkedDeck(idOf(51));
    viewModel->toggleLinkedDeck(idOf(52)); // no longer in the library
    viewModel->toggleLinkedDeck(idOf(50));
    // A deck the directory does not know is still linked and stored. It is merely left out of
    // linkedDeckTargets(), which follows the order of the note's links, 51 before 50, and not that
    // of the directory.
    EXPECT_EQ(stored().note().linkedDeckIDs, (QList<QUuid>{idOf(51), idOf(52), idOf(50)}));
    EXPECT_EQ(viewModel->linkedDeckTargets(), (QList<StudyNoteLinkTarget>{directory->decks[1], directory->decks[0]}));
    EXPECT_TRUE(viewModel->isDeckLinked(idOf(52)));
    // A second toggle unlinks the deck and leaves the others in their order.
    viewModel->toggleLinkedDeck(idOf(51));
    EXPECT_EQ(stored().note().linkedDeckIDs, (QList<QUuid>{idOf(52), idOf(50)}));

    EXPECT_EQ(viewModel->folderTarget(), std::nullopt);
    viewModel->moveToFolder(idOf(70));
    EXPECT_EQ(viewModel->folderTarget(), directory->folders.first());
    // The move is accepted although the directory has no folder 71; there is just no target to
    // show for it.
    viewModel->moveToFolder(idOf(71));
    EXPECT_EQ(viewModel->folderTarget(), std::nullopt);
}

TEST_F(StudyNoteEditorViewModelTest, TagSuggestionsLeaveOutTheNotesOwnTags)
{
    StudyNoteDocument other =
        testing::studyNoteDocument(idOf(101), {paragraphBlock(idOf(20), QStringLiteral("Other"))});
    StudyNote otherNote = other.note();
    otherNote.tags = {StudyNoteTag::make(QStringLiteral("bio")), StudyNoteTag::make(QStringLiteral("Exam"))};
    notes->putDocument(StudyNoteDocument(otherNote, other.blocks()));

    // The other note offers "bio" and "Exam". The first is left out because it equals the note's
    // own "Bio" apart from case.
    EXPECT_EQ(viewModel->tagSuggestions(), QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("Exam"))});
}

TEST_F(StudyNoteEditorViewModelTest, RenamingMergesTheUnsavedTextOntoTheRenamedNote)
{
    StudyNoteDocument linking =
        testing::studyNoteDocument(idOf(101), {paragraphBlock(idOf(20), QStringLiteral("See [[Cell biology]]."))});
    notes->putDocument(linking);
    // setSurface does not persist, so this text exists only in the view model when the rename
    // reaches the store.
    viewModel->setSurface(surfaceWith(secondID, QStringLiteral("Unsaved text.")));

    // The result counts other notes whose links were rewritten. Note 101 links to the old title,
    // which makes 1.
    EXPECT_EQ(viewModel->rename(QStringLiteral("Cytology")), 1);
    EXPECT_EQ(viewModel->title(), QStringLiteral("Cytology"));
    EXPECT_EQ(stored().title(), QStringLiteral("Cytology"));
    // Index 2 is the second paragraph, after the heading and the first paragraph.
    EXPECT_EQ(stored().cardBlocks()[2], paragraphBlock(secondID, QStringLiteral("Unsaved text.")));
    EXPECT_EQ(viewModel->persisted(), stored());
    EXPECT_EQ(notes->document(idOf(101))->cardBlocks().front(),
              paragraphBlock(idOf(20), QStringLiteral("See [[Cytology]].")));
    EXPECT_EQ(storeChanges, 0);

    notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    EXPECT_EQ(viewModel->rename(QStringLiteral("Histology")), std::nullopt) << "a failure is not 0 notes";
    EXPECT_EQ(viewModel->title(), QStringLiteral("Cytology"));
    EXPECT_TRUE(viewModel->statusMessage());
}

TEST_F(StudyNoteEditorViewModelTest, ARenameWhoseMergeOfTheUnsavedTextFailsKeepsTheFailureText)
{
    viewModel->setSurface(surfaceWith(secondID, QStringLiteral("Unsaved text.")));
    // The rename's own write goes through; every write after it fails.
    const auto failLaterWrites = notes->observeChanges(
        noteID, [this] { notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed)); });

    // No other note links here, hence 0. An empty result would mean that the rename itself had
    // failed.
    EXPECT_EQ(viewModel->rename(QStringLiteral("Cytology")), 0) << "the rename itself was stored";
    EXPECT_EQ(viewModel->title(), QStringLiteral("Cytology"));
    EXPECT_EQ(viewModel->statusMessage(),
              QStringLiteral("This note could not be saved on this device. Your latest changes are still on screen."));
    // The unsaved text survives on the surface while the store keeps the old paragraph, so a later
    // persist still has an edit to write.
    EXPECT_EQ(viewModel->surface().blocks[2], paragraphBlock(secondID, QStringLiteral("Unsaved text.")));
    EXPECT_EQ(stored().cardBlocks()[2], paragraphBlock(secondID, QStringLiteral("Membranes separate.")));
}

TEST_F(StudyNoteEditorViewModelTest, ATitleLinksCouldNotNameIsRefusedWithItsOwnText)
{
    StudyNoteDocument linking =
        testing::studyNoteDocument(idOf(101), {paragraphBlock(idOf(20), QStringLiteral("See [[Cell biology]]."))});
    notes->putDocument(linking);
    const StudyNoteDocument before = stored();

    // The hash sign gets the title refused before anything is stored, so both this note and the
    // link in note 101 stay as they were.
    EXPECT_EQ(viewModel->rename(QStringLiteral("C# basics")), std::nullopt);
    EXPECT_EQ(viewModel->statusMessage(), QStringLiteral("A note title can't contain #, |, [[ or ]], or end with ]."));
    EXPECT_EQ(viewModel->title(), QStringLiteral("Cell biology"));
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(notes->document(idOf(101))->cardBlocks().front(), linking.cardBlocks().front());

    // Single brackets inside a title are not on the refused list. This one fails because it ends
    // with a closing bracket.
    EXPECT_EQ(viewModel->createNoteFromLink(QStringLiteral("List[0]")), std::nullopt);
    EXPECT_EQ(viewModel->statusMessage(), QStringLiteral("A note title can't contain #, |, [[ or ]], or end with ]."));
    // The seeded note and the linking one; the refused title created no third.
    EXPECT_EQ(notes->noteSummaries().size(), 2);
}

TEST_F(StudyNoteEditorViewModelTest, ANoteFromALinkLandsInTheSameFolder)
{
    viewModel->moveToFolder(idOf(70));
    const std::optional<QUuid> created = viewModel->createNoteFromLink(QStringLiteral("Mitosis"));
    ASSERT_TRUE(created);
    EXPECT_EQ(notes->note(*created)->folderID, idOf(70));
    // A title that exists apart from case returns the note made before and creates no duplicate.
    EXPECT_EQ(viewModel->createNoteFromLink(QStringLiteral("mitosis")), created);

    // The failure needs a title not used yet, since an existing one is answered with its note.
    notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    EXPECT_EQ(viewModel->createNoteFromLink(QStringLiteral("Meiosis")), std::nullopt);
    EXPECT_EQ(viewModel->statusMessage(), QStringLiteral("That note could not be created."));
}

TEST_F(StudyNoteEditorViewModelTest, ProjectionsReadThePersistedDocument)
{
    // The seeded note has a single heading and therefore a single section.
    EXPECT_EQ(viewModel->outlineSections().size(), 1);
    // Any block of a section selects all of it, heading included, so the ID of a paragraph is
    // enough. An ID that is not in the note selects nothing.
    EXPECT_EQ(viewModel->blocksInSection(secondID), (QSet<QUuid>{titleID, firstID, secondID}));
    EXPECT_TRUE(viewModel->blocksInSection(idOf(99)).isEmpty());
    const std::optional<StudyNoteExcerpt> excerpt = viewModel->excerpt(QList<QUuid>{secondID});
    ASSERT_TRUE(excerpt);
    EXPECT_EQ(excerpt->sourceBlockIDs, QList<QUuid>{secondID});
    EXPECT_TRUE(viewModel->clozeDrafts().isEmpty());
}

TEST_F(StudyNoteEditorViewModelTest, AChangeReportedFromAnotherThreadIsHandledOnTheMainThread)
{
    std::thread writer([this] { writeElsewhere(secondID, QStringLiteral("From another thread.")); });
    // The join ensures the write is finished before the check, so a count of 0 means the report
    // was queued and not run on the writer's thread.
    writer.join();
    EXPECT_EQ(storeChanges, 0);
    // No event loop runs in the test body, so the queued report has to be delivered by hand.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(storeChanges, 1);

    // A report still queued when the view model goes finds nothing.
    std::thread lateWriter([this] { writeElsewhere(secondID, QStringLiteral("Too late.")); });
    lateWriter.join();
    // The view model goes after the report was queued and before it is delivered. The count
    // staying at 1 shows that the callback is not reached any more.
    viewModel.reset();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(storeChanges, 1);
}

} // namespace
} // namespace tavrel
