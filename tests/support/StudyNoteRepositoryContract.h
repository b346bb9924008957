/*
 * Seeds a repository through its public calls and then checks what it reads back, so a store is
 * judged only by its answers. The tests get the repository from the suite's fixture, fill it with
 * `addNote` or `createNote`, and compare notes, documents and summaries with literal values.
 * `marked` picks the expected value where the two stores differ. Titles are expected to come from
 * the first block, and block edits are expected to leave the metadata instant alone. A test
 * becomes part of the suite only through the registration list at the end.
 */
#pragma once

// The behaviour every StudyNoteRepository shows, written once and run on the in-memory twin and on the
// stored repository: a test binary instantiates it with a fixture type that offers
//   StudyNoteRepository &repository();
//   static constexpr bool isStored;  // which column of a marked row holds
// Where the twin is allowed to differ, the row names both answers (`stored` / `twin`).

#include "Foundation/SyncEditBaseline.h"
#include "Notes/StudyNoteRepository.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QUuid>

namespace tavrel::contract {

// The trailing Z in the literals makes these UTC instants, so comparisons do not depend on the
// machine's time zone. Text that does not parse gives an invalid QDateTime rather than a failure
// here.
inline QDateTime noteContractInstant(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// Only `metadataUpdatedAt` is set; `createdAt` stays as `studyNoteWithID` gives it, which the save
// test relies on. Notes made with the default instant tie with each other, so their order in a
// list falls to the id.
inline StudyNote noteContractNote(const QUuid &id, const char *updatedAt = "2026-03-01T08:00:00.000Z")
{
    StudyNote note = tavrel::testing::studyNoteWithID(id);
    note.metadataUpdatedAt = noteContractInstant(updatedAt);
    return note;
}

// Keeps the order of the summaries, so comparing the result with a literal list checks the sorting
// as well as the membership.
inline QList<QUuid> noteContractIDs(const QList<StudyNoteSummary> &summaries)
{
    QList<QUuid> ids;
    for (const StudyNoteSummary &summary : summaries)
        ids.append(summary.id);
    return ids;
}

template <typename Fixture>
class StudyNoteRepositoryContract : public ::testing::Test {
protected:
    // Declared before `repo`, whose initialiser calls into it: members are built in declaration
    // order, and swapping the two would use an unbuilt fixture. The fixture must keep the
    // repository at one address, since `repo` is a reference to it.
    Fixture fixture;
    StudyNoteRepository &repo = fixture.repository();

    // A stored answer or the twin's, as the row marks them.
    template <typename T>
    static T marked(T stored, T twin)
    {
        // Both answers are built before one is chosen, so neither argument may rest on something
        // only one store can do. They must also deduce to the same type, which is why an optional
        // answer is wrapped on both sides.
        return Fixture::isStored ? std::move(stored) : std::move(twin);
    }

    // Creates the note first and inserts its blocks afterwards, because block operations aimed at
    // a missing note are dropped. The returned note is the one handed to `createNote`, not one
    // read back, so it does not carry the title derived from the blocks.
    StudyNote addNote(const QUuid &id, QList<CardBlock> blocks = {}, const char *updatedAt = "2026-03-01T08:00:00.000Z")
    {
        const StudyNote note = noteContractNote(id, updatedAt);
        repo.createNote(note);
        QList<StudyNoteBlockOperation> inserts;
        // One key per block, in the order of the list. With no blocks the loop is skipped and an
        // empty batch is still applied, which a repository has to accept.
        const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blocks.size());
        for (qsizetype i = 0; i < blocks.size(); ++i)
            inserts.append(StudyNoteBlockOperation::insert(StudyNoteBlock{id, keys[i], blocks[i], note.createdAt}));
        repo.applyBlockOperations(inserts, id);
        return note;
    }
};

// Has to stand before the first TYPED_TEST_P, which adds its name to the state declared here.
TYPED_TEST_SUITE_P(StudyNoteRepositoryContract);

using tavrel::testing::idOf;
using tavrel::testing::paragraphBlock;

TYPED_TEST_P(StudyNoteRepositoryContract, AnEmptyStoreHoldsNothing)
{
    // The base class depends on the type parameter, so its members are found only through
    // `this->`; the local reference lets the rest of the body use the plain name.
    StudyNoteRepository &repo = this->repo;
    EXPECT_TRUE(repo.noteSummaries().isEmpty());
    // Passing nullopt is not the same as passing nothing: it asks for the notes outside any
    // folder, while the call without an argument lists them all.
    EXPECT_TRUE(repo.noteSummaries(std::nullopt).isEmpty());
    EXPECT_FALSE(repo.note(idOf(1)));
    EXPECT_FALSE(repo.document(idOf(1)));
    EXPECT_FALSE(repo.editBaseline(idOf(1)));
    // Writes aimed at no note change nothing and report nothing.
    repo.saveNote(noteContractNote(idOf(1)), std::nullopt);
    repo.deleteNote(idOf(1));
    repo.applyBlockOperations({StudyNoteBlockOperation::insert(
                                  tavrel::testing::studyNoteBlock(idOf(1), "a0", paragraphBlock(idOf(10), "x")))},
                              idOf(1));
    // The insert above must neither bring a note into being nor leave a block behind that would
    // make one appear.
    EXPECT_TRUE(repo.noteSummaries().isEmpty());
    EXPECT_FALSE(repo.document(idOf(1)));
}

TYPED_TEST_P(StudyNoteRepositoryContract, SummariesComeNewestFirstWithTitlesFromTheFirstBlock)
{
    StudyNoteRepository &repo = this->repo;
    // Equal instants: by upper-case id text, so 0000000A before 0000000B.
    this->addNote(idOf(0xB));
    // Added after 0xB on purpose: a store that listed ties in order of insertion would fail the
    // comparison below.
    this->addNote(idOf(0xA));
    // Old metadata, but a block edited later than anything else.
    const StudyNote late = this->addNote(idOf(3), {}, "2026-01-01T08:00:00.000Z");
    // The block's instant, 1 April, lifts note 3 above the two notes of 1 March although its own
    // metadata says 1 January.
    repo.applyBlockOperations({StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(
                                  idOf(3), "a0", tavrel::testing::headingBlock(idOf(30), 1, QStringLiteral("Cells")),
                                  noteContractInstant("2026-04-01T08:00:00.000Z")))},
                              idOf(3));

    const QList<StudyNoteSummary> summaries = repo.noteSummaries();
    EXPECT_EQ(noteContractIDs(summaries), (QList<QUuid>{idOf(3), idOf(0xA), idOf(0xB)}));
    EXPECT_EQ(summaries[0].title, QStringLiteral("Cells"));
    EXPECT_EQ(summaries[0].blockCount, 1);
    EXPECT_EQ(summaries[0].updatedAt, noteContractInstant("2026-04-01T08:00:00.000Z"));
    EXPECT_EQ(repo.note(idOf(3))->metadataUpdatedAt, late.metadataUpdatedAt) << "block edits leave the metadata";
    // A note without blocks.
    EXPECT_EQ(summaries[1].title, QString());
    EXPECT_EQ(summaries[1].preview, QString());
    EXPECT_EQ(summaries[1].blockCount, 0);
    EXPECT_EQ(summaries[1].updatedAt, noteContractInstant("2026-03-01T08:00:00.000Z"));
    EXPECT_EQ(repo.note(idOf(3))->title, QStringLiteral("Cells"));
    EXPECT_EQ(repo.document(idOf(3))->note().title, QStringLiteral("Cells"));
    EXPECT_TRUE(repo.document(idOf(0xA))->blocks().isEmpty());
}

TYPED_TEST_P(StudyNoteRepositoryContract, FolderListsHoldExactlyTheirNotes)
{
    StudyNoteRepository &repo = this->repo;
    StudyNote filed = noteContractNote(idOf(1));
    // The test creates no folder with this id, so a repository has to take it as plain data rather
    // than demand an existing folder.
    filed.folderID = idOf(50);
    repo.createNote(filed);
    repo.createNote(noteContractNote(idOf(2)));
    EXPECT_EQ(noteContractIDs(repo.noteSummaries(idOf(50))), QList<QUuid>{idOf(1)});
    EXPECT_EQ(noteContractIDs(repo.noteSummaries(std::nullopt)), QList<QUuid>{idOf(2)}) << "unfiled only";
    // A folder id that no note carries gives an empty list, not an error.
    EXPECT_TRUE(repo.noteSummaries(idOf(51)).isEmpty());
}

// The stored store reads the three blocks after the title for the preview; the twin reads them all.
TYPED_TEST_P(StudyNoteRepositoryContract, APreviewReadsTheBlocksAfterTheTitle)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1), {paragraphBlock(idOf(10), QStringLiteral("Title")), paragraphBlock(idOf(11), QStringLiteral("one")),
                            paragraphBlock(idOf(12), QStringLiteral("two")), paragraphBlock(idOf(13), QStringLiteral("three")),
                            paragraphBlock(idOf(14), QStringLiteral("four"))});
    const StudyNoteSummary summary = repo.noteSummaries().first();
    EXPECT_EQ(summary.title, QStringLiteral("Title"));
    // The count covers all five blocks, the title included, and is not cut to the blocks read for
    // the preview.
    EXPECT_EQ(summary.blockCount, 5);
    EXPECT_EQ(summary.preview, this->marked(QStringLiteral("one two three"), QStringLiteral("one two three four")));
}

TYPED_TEST_P(StudyNoteRepositoryContract, CreatingKeepsTheFirstNoteAndSavingNeverCreates)
{
    StudyNoteRepository &repo = this->repo;
    StudyNote first = noteContractNote(idOf(1));
    first.linkedDeckIDs = {idOf(60)};
    repo.createNote(first);
    StudyNote second = first;
    second.linkedDeckIDs = {idOf(61)};
    repo.createNote(second);
    // The second create under a held id is dropped whole: the links stay at deck 60 and are
    // neither replaced by 61 nor merged with it.
    EXPECT_EQ(repo.note(idOf(1))->linkedDeckIDs, QList<QUuid>{idOf(60)});
    // Looks the note up by linked deck; a result of one also shows that the repeated create added
    // no second entry.
    EXPECT_EQ(repo.summaries(idOf(60)).size(), 1);

    repo.saveNote(noteContractNote(idOf(2)), std::nullopt);
    EXPECT_FALSE(repo.note(idOf(2)));
    EXPECT_EQ(repo.noteSummaries().size(), 1);
}

TYPED_TEST_P(StudyNoteRepositoryContract, SavingWritesTheCallersMetadata)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1), {paragraphBlock(idOf(10), QStringLiteral("Kept title"))}, "2026-03-05T08:00:00.000Z");
    // Differs from the stored note in nearly every field, so the checks below can tell which
    // fields are taken from the caller and which are kept.
    StudyNote saved = noteContractNote(idOf(1), "2026-02-01T08:00:00.000Z"); // earlier than stored
    saved.title = QStringLiteral("ignored");
    saved.folderID = idOf(50);
    saved.createdAt = noteContractInstant("2026-02-20T08:00:00.000Z");
    saved.properties.course = QStringLiteral("Biology");
    // Four tags go in. The stored store keeps only "Physics": the same word in lower case, the one
    // holding "::" and the empty one are left out. The twin hands back all four.
    saved.tags = {StudyNoteTag::make(QStringLiteral("Physics")), StudyNoteTag::make(QStringLiteral("physics")),
                  StudyNoteTag::make(QStringLiteral("a::b")), StudyNoteTag::make(QString())};
    repo.saveNote(saved, std::nullopt);

    const StudyNote stored = *repo.note(idOf(1));
    // The caller's title is passed over, because the title is read from the first block.
    EXPECT_EQ(stored.title, QStringLiteral("Kept title"));
    EXPECT_EQ(stored.folderID, idOf(50));
    // The caller's instant wins even though 1 February is earlier than the stored 5 March; saving
    // does not compare the two and keep the newer.
    EXPECT_EQ(stored.metadataUpdatedAt, noteContractInstant("2026-02-01T08:00:00.000Z"));
    EXPECT_EQ(stored.properties.course, QStringLiteral("Biology"));
    EXPECT_EQ(stored.tags, this->marked(QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("Physics"))}, saved.tags));
    // The stored store keeps the `createdAt` given at creation, while the twin takes the one in
    // the save.
    EXPECT_EQ(stored.createdAt, this->marked(tavrel::testing::studyNoteWithID(idOf(1)).createdAt, saved.createdAt));
    EXPECT_EQ(repo.noteSummaries(idOf(50)).first().tags, stored.tags);
}

TYPED_TEST_P(StudyNoteRepositoryContract, BlockEditsApplyInOrder)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1), {paragraphBlock(idOf(10), QStringLiteral("First")), paragraphBlock(idOf(11), QStringLiteral("Second"))});
    const QDateTime moved = noteContractInstant("2026-03-02T08:00:00.000Z");
    const QDateTime edited = noteContractInstant("2026-03-03T08:00:00.000Z");
    // The batch depends on its order: block 12 has to be inserted before the move can find it.
    // "Zz" sorts ahead of keys starting with "a" because upper-case letters come before lower-case
    // ones in character order, so the blocks end as 12, 10, 11.
    repo.applyBlockOperations(
        {StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a5", paragraphBlock(idOf(12), "Third"))),
         StudyNoteBlockOperation::move(idOf(12), FractionalOrderKey::validated(u"Zz"), moved),
         StudyNoteBlockOperation::update(idOf(11), paragraphBlock(idOf(11), QStringLiteral("Retyped")), edited),
         // Blocks the note does not hold are passed over.
         StudyNoteBlockOperation::update(idOf(99), paragraphBlock(idOf(99), QStringLiteral("Nowhere")), edited),
         StudyNoteBlockOperation::move(idOf(98), FractionalOrderKey::first(), edited),
         StudyNoteBlockOperation::remove(idOf(97))},
        idOf(1));

    const StudyNoteDocument document = *repo.document(idOf(1));
    // An assertion that ends the test, since the checks below index up to the third block.
    ASSERT_EQ(document.blocks().size(), 3);
    EXPECT_EQ(document.blocks()[0].id(), idOf(12));
    EXPECT_EQ(document.blocks()[0].orderKey.rawValue(), QStringLiteral("Zz"));
    // A move stamps the block with its own instant, as an update does, although the content stays
    // the same.
    EXPECT_EQ(document.blocks()[0].updatedAt, moved);
    EXPECT_EQ(document.blocks()[2].block, paragraphBlock(idOf(11), QStringLiteral("Retyped")));
    EXPECT_EQ(document.blocks()[2].updatedAt, edited);
    // The title follows the order: block 12 now comes first, so its text replaces "First".
    EXPECT_EQ(document.note().title, QStringLiteral("Third"));
    EXPECT_EQ(document.note().metadataUpdatedAt, noteContractNote(idOf(1)).metadataUpdatedAt);

    // An insert of a held id replaces the block; one naming another note keeps the call's note in the
    // stored store, its own in the twin.
    repo.applyBlockOperations({StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(
                                  idOf(2), "a0", paragraphBlock(idOf(10), QStringLiteral("Replaced")), edited))},
                              idOf(1));
    const StudyNoteBlock replaced = repo.document(idOf(1))->blocks()[1];
    EXPECT_EQ(replaced.block, paragraphBlock(idOf(10), QStringLiteral("Replaced")));
    // The insert brings its own key along, "a0", which still falls between "Zz" and the key of
    // block 11, so the replaced block stays at index 1.
    EXPECT_EQ(replaced.orderKey, FractionalOrderKey::first());
    EXPECT_EQ(replaced.noteID, this->marked(idOf(1), idOf(2)));
    EXPECT_EQ(repo.document(idOf(1))->blocks().size(), 3);

    repo.applyBlockOperations({StudyNoteBlockOperation::remove(idOf(10)), StudyNoteBlockOperation::remove(idOf(11)),
                               StudyNoteBlockOperation::remove(idOf(12))},
                              idOf(1));
    EXPECT_TRUE(repo.document(idOf(1))->blocks().isEmpty());
    EXPECT_EQ(repo.note(idOf(1))->title, QString());
}

TYPED_TEST_P(StudyNoteRepositoryContract, DeletingANoteTakesItsBlocks)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1), {paragraphBlock(idOf(10), QStringLiteral("Gone"))});
    this->addNote(idOf(2), {paragraphBlock(idOf(20), QStringLiteral("Kept"))});
    repo.deleteNote(idOf(1));
    EXPECT_FALSE(repo.note(idOf(1)));
    EXPECT_FALSE(repo.document(idOf(1)));
    EXPECT_EQ(noteContractIDs(repo.noteSummaries()), QList<QUuid>{idOf(2)});
    // A block id is free again once its note is gone.
    this->addNote(idOf(3), {paragraphBlock(idOf(10), QStringLiteral("Again"))});
    // Block id 10 was used by the deleted note; the title shows that the new insert took effect
    // rather than meeting a leftover block.
    EXPECT_EQ(repo.note(idOf(3))->title, QStringLiteral("Again"));
}

TYPED_TEST_P(StudyNoteRepositoryContract, ObserversHearTheirNoteUntilReleased)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1), {paragraphBlock(idOf(10), QStringLiteral("Title"))});
    this->addNote(idOf(2));
    // Declared before the observations, whose handlers hold it by reference, so it is destroyed
    // after them.
    QStringList heard;
    // The handler reads the repository while it is being notified. The new title is found only if
    // the write is already visible, and the read must not block on the write that caused the call.
    auto observation = repo.observeChanges(idOf(1), [&] { heard.append(repo.document(idOf(1))->note().title); });
    ASSERT_TRUE(observation);
    auto other = repo.observeChanges(idOf(2), [&] { heard.append(QStringLiteral("other")); });

    repo.applyBlockOperations({StudyNoteBlockOperation::update(idOf(10), paragraphBlock(idOf(10), QStringLiteral("New")),
                                                               noteContractInstant("2026-03-02T08:00:00.000Z"))},
                              idOf(1));
    EXPECT_EQ(heard, QStringList{QStringLiteral("New")}) << "heard once, after the write";
    // Saves back exactly what was read: a save is announced even when no field differs.
    repo.saveNote(*repo.note(idOf(1)), std::nullopt);
    EXPECT_EQ(heard.size(), 2);
    // A note that does not exist yet is not announced when it is created.
    auto unborn = repo.observeChanges(idOf(3), [&] { heard.append(QStringLiteral("created")); });
    repo.createNote(noteContractNote(idOf(3)));
    EXPECT_EQ(heard.size(), 2);

    observation.reset();
    repo.saveNote(*repo.note(idOf(1)), std::nullopt);
    repo.deleteNote(idOf(1));
    EXPECT_EQ(heard.size(), 2) << "nothing after the release";
    // The observer of note 2 stayed silent through the writes to the other notes, and now hears
    // the deletion of its own.
    repo.deleteNote(idOf(2));
    EXPECT_EQ(heard.last(), QStringLiteral("other"));
}

TYPED_TEST_P(StudyNoteRepositoryContract, AHandlerMayReleaseItsOwnObservation)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1));
    int calls = 0;
    // Both handles exist before the first handler is made, because it captures them by reference
    // and resets them while it runs.
    std::shared_ptr<StudyNoteChangeObservation> observation;
    std::shared_ptr<StudyNoteChangeObservation> second;
    // Resetting the handle inside its own call must not destroy the running handler, so a
    // repository has to keep the callable alive until it returns.
    observation = repo.observeChanges(idOf(1), [&] {
        ++calls;
        observation.reset();
        second.reset(); // released before its turn in the same post
    });
    // Adds 100 so that a wrong call shows in the total: 101 would mean this handler ran as well.
    // The expected 1 also needs the handlers to run in the order they were registered.
    second = repo.observeChanges(idOf(1), [&] { calls += 100; });
    repo.saveNote(noteContractNote(idOf(1)), std::nullopt);
    EXPECT_EQ(calls, 1);
    repo.saveNote(noteContractNote(idOf(1)), std::nullopt);
    EXPECT_EQ(calls, 1);
}

// The stored store answers an empty baseline for a note the server never saw; the twin knows none.
TYPED_TEST_P(StudyNoteRepositoryContract, ANeverPushedNoteHasAnEmptyBaselineWhereThereIsAnOutbox)
{
    StudyNoteRepository &repo = this->repo;
    this->addNote(idOf(1));
    EXPECT_EQ(repo.editBaseline(idOf(1)), this->marked(std::optional(SyncEditBaseline{}), std::optional<SyncEditBaseline>()));
    // For a note that does not exist both stores answer nothing, so in the stored store an empty
    // baseline still tells that the note is there.
    EXPECT_FALSE(repo.editBaseline(idOf(2)));
    // A save with a baseline writes as one without.
    StudyNote saved = noteContractNote(idOf(1));
    saved.folderID = idOf(50);
    repo.saveNote(saved, SyncEditBaseline{});
    EXPECT_EQ(repo.note(idOf(1))->folderID, idOf(50));
}

// A new TYPED_TEST_P must be named here too; GoogleTest checks the list against the defined tests
// and stops on a missing or unknown name.
REGISTER_TYPED_TEST_SUITE_P(StudyNoteRepositoryContract, AnEmptyStoreHoldsNothing,
                            SummariesComeNewestFirstWithTitlesFromTheFirstBlock, FolderListsHoldExactlyTheirNotes,
                            APreviewReadsTheBlocksAfterTheTitle, CreatingKeepsTheFirstNoteAndSavingNeverCreates,
                            SavingWritesTheCallersMetadata, BlockEditsApplyInOrder, DeletingANoteTakesItsBlocks,
                            ObserversHearTheirNoteUntilReleased, AHandlerMayReleaseItsOwnObservation,
                            ANeverPushedNoteHasAnEmptyBaselineWhereThereIsAnOutbox);

} // namespace tavrel::contract
