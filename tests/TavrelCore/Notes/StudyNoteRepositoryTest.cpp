#include "Notes/StudyNoteRepository.h"

#include "Foundation/SyncEditBaseline.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

TEST(StudyNoteRepositoryTest, TwinListsNotesNewestFirstAndFiltersThem)
{
    InMemoryStudyNoteRepository store;
    const QDateTime base = testing::studyNoteWithID(idOf(1)).createdAt;
    for (int id : {1, 2, 3}) {
        StudyNote note = testing::studyNoteWithID(idOf(id));
        note.metadataUpdatedAt = base.addSecs(id == 3 ? 10 : 20);
        note.folderID = id == 1 ? std::optional<QUuid>(idOf(50)) : std::nullopt;
        note.linkedDeckIDs = id == 2 ? QList<QUuid>{idOf(60)} : QList<QUuid>{};
        note.tags = {StudyNoteTag::make(QStringLiteral("bio")), StudyNoteTag::make(QStringLiteral("#Bio"))};
        store.saveDocument(note);
    }
    QList<QUuid> order;
    for (const StudyNoteSummary &summary : store.noteSummaries())
        order.append(summary.id);
    EXPECT_EQ(order, (QList<QUuid>{idOf(1), idOf(2), idOf(3)}));
    EXPECT_EQ(store.noteSummaries(idOf(50)).size(), 1);
    EXPECT_EQ(store.noteSummaries(std::nullopt).size(), 2);
    EXPECT_EQ(store.summaries(idOf(60)).first().id, idOf(2));
    EXPECT_TRUE(store.summaries(idOf(61)).isEmpty());
    EXPECT_EQ(store.allTags(), QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("bio"))});
}

TEST(StudyNoteRepositoryTest, TwinReportsChangesDuringTheWriteAndFailsWithoutWriting)
{
    auto store = std::make_shared<InMemoryStudyNoteRepository>();
    const QUuid note = idOf(1);
    store->putDocument(testing::studyNoteDocument(note, {paragraphBlock(idOf(10), QStringLiteral("Title"))}));

    QStringList seenTitles;
    auto observation = store->observeChanges(note, [&] { seenTitles.append(store->document(note)->title()); });
    auto other = store->observeChanges(idOf(2), [&] { seenTitles.append(QStringLiteral("other")); });
    store->applyBlockOperations({StudyNoteBlockOperation::update(idOf(10), paragraphBlock(idOf(10), QStringLiteral("New")), {})}, note);
    EXPECT_EQ(seenTitles, QStringList{"New"}); // read inside the post, after the write

    const StudyNoteDocument before = *store->document(note);
    struct RefusedCase {
        const char *name;
        QList<StudyNoteBlockOperation> operations;
        QUuid noteID;
        StudyNoteStoreError error;
    };
    const std::vector<RefusedCase> cases{
        {"a missing block after a valid insert",
         {StudyNoteBlockOperation::insert(testing::studyNoteBlock(note, "a5", paragraphBlock(idOf(11), "x"))),
          StudyNoteBlockOperation::move(idOf(12), FractionalOrderKey::first(), {})},
         note,
         StudyNoteStoreError(StudyNoteStoreError::Kind::blockMissing, idOf(12))},
        {"a block inserted twice",
         {StudyNoteBlockOperation::insert(testing::studyNoteBlock(note, "a5", paragraphBlock(idOf(10), "x")))},
         note,
         StudyNoteStoreError(StudyNoteStoreError::Kind::duplicateBlock, idOf(10))},
        {"a missing note", {}, idOf(9), StudyNoteStoreError(StudyNoteStoreError::Kind::noteMissing, idOf(9))},
    };
    for (const RefusedCase &row : cases) {
        SCOPED_TRACE(row.name);
        try {
            store->applyBlockOperations(row.operations, row.noteID);
            ADD_FAILURE() << "accepted";
        } catch (const StudyNoteStoreError &error) {
            EXPECT_EQ(error, row.error);
        }
        EXPECT_EQ(*store->document(note), before);
    }

    store->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    EXPECT_THROW(store->saveNote(before.note()), StudyNoteStoreError);
    EXPECT_THROW(store->deleteNote(note), StudyNoteStoreError);
    EXPECT_EQ(*store->document(note), before);
    EXPECT_EQ(seenTitles.size(), 1);

    store->setWriteFailure(std::nullopt);
    observation.reset(); // released: no more reports
    store->saveNote(before.note());
    EXPECT_EQ(seenTitles.size(), 1);
    store->deleteNote(note);
    EXPECT_FALSE(store->document(note));
    EXPECT_FALSE(store->editBaseline(note));
}

} // namespace
} // namespace tavrel
