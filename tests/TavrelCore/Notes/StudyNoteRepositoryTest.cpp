/*
 * Pins down the in-memory repository that the rename tests run on: what it lists, what it keeps of
 * a given note, and what happens when writes are made to fail. Titles and previews come from
 * blocks, so a note given without blocks lists empty ones whatever its record says. A failed write
 * has to leave documents, observers and the operation log as they were.
 */
#include "Notes/StudyNoteRepository.h"

#include "Foundation/SyncEditBaseline.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

TEST(StudyNoteRepositoryTest, TwinListsGivenNotesWithoutBlocksAndTheDeckAndTagHelpersReadTheList)
{
    StudyNote given = testing::studyNoteWithID(idOf(1));
    given.title = QStringLiteral("never read back");
    given.linkedDeckIDs = {idOf(60)};
    given.tags = {StudyNoteTag::make(QStringLiteral("bio")), StudyNoteTag::make(QStringLiteral("#Bio"))};
    StudyNote replaced = given;
    replaced.linkedDeckIDs.clear();
    StudyNote later = given; // the later note of an id wins
    // Two of the three notes share an identifier, so two are listed.
    const InMemoryStudyNoteRepository store({replaced, later, testing::studyNoteWithID(idOf(2))});

    const QList<StudyNoteSummary> summaries = store.noteSummaries();
    ASSERT_EQ(summaries.size(), 2);
    EXPECT_EQ(summaries[0].id, idOf(1));
    EXPECT_EQ(summaries[0].title, QString());
    EXPECT_EQ(summaries[0].preview, QString());
    EXPECT_EQ(summaries[0].blockCount, 0);
    // With no blocks, the time of the last change is that of the metadata.
    EXPECT_EQ(summaries[0].updatedAt, given.metadataUpdatedAt);
    EXPECT_EQ(store.note(idOf(1))->title, QString());
    EXPECT_TRUE(store.document(idOf(1))->blocks().isEmpty());
    // Only the later record still has deck 60, so finding note 1 by it proves that the later one
    // won.
    EXPECT_EQ(store.summaries(idOf(60)).first().id, idOf(1));
    EXPECT_TRUE(store.summaries(idOf(61)).isEmpty());
    // The twin keeps tags as given; the list of tags in use names each normalised name once.
    EXPECT_EQ(store.allTags(), QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("bio"))});
}

TEST(StudyNoteRepositoryTest, TwinListsSetSummariesFirstAndFailingWritesChangeNothing)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    store->putDocument(testing::studyNoteDocument(idOf(1), {paragraphBlock(idOf(10), QStringLiteral("Held"))}));
    store->putDocument(testing::studyNoteDocument(idOf(2), {paragraphBlock(idOf(20), QStringLiteral("Named"))}));
    StudyNoteSummary set;
    set.id = idOf(2);
    set.title = QStringLiteral("Set");
    store->setSummaries({set});
    const QList<StudyNoteSummary> listed = store->noteSummaries();
    ASSERT_EQ(listed.size(), 2);
    // The set summary replaces the one from note 2's blocks, "Named", and moves ahead of note 1,
    // which was put first.
    EXPECT_EQ(listed[0].title, QStringLiteral("Set"));
    EXPECT_EQ(listed[1].title, QStringLiteral("Held"));

    int heard = 0;
    auto observation = store->observeChanges(idOf(1), [&] { ++heard; });
    const StudyNoteDocument before = *store->document(idOf(1));
    // The failure stays in force until it is cleared, so all four writes below meet it.
    store->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    EXPECT_THROW(store->createNote(testing::studyNoteWithID(idOf(3))), StudyNoteStoreError);
    EXPECT_THROW(store->saveNote(before.note()), StudyNoteStoreError);
    EXPECT_THROW(store->deleteNote(idOf(1)), StudyNoteStoreError);
    EXPECT_THROW(store->applyBlockOperations({StudyNoteBlockOperation::remove(idOf(10))}, idOf(1)), StudyNoteStoreError);
    EXPECT_EQ(*store->document(idOf(1)), before);
    EXPECT_FALSE(store->note(idOf(3)));
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(store->appliedOperations().isEmpty());

    store->setWriteFailure(std::nullopt);
    SyncEditBaseline baseline;
    baseline.setRevision(4, SyncKind::studyNote, idOf(1));
    store->setEditBaseline(idOf(1), baseline);
    EXPECT_EQ(store->editBaseline(idOf(1)), baseline);
    store->deleteNote(idOf(1));
    // One call in all: setting the baseline did not notify the observer, deleting the note did.
    EXPECT_EQ(heard, 1);
    // The baseline goes with its note.
    EXPECT_FALSE(store->editBaseline(idOf(1)));
}

} // namespace
} // namespace tavrel
