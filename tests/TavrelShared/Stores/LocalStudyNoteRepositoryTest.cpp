// The stored study notes beyond what every note repository shows: the outbox rows each write stages,
// the all-or-nothing commit with its fault points, order keys renumbered once they grow too long, rows
// that do not read, and change notices kept to their own library.

#include "Stores/LocalStudyNoteRepository.h"

#include "Foundation/DecodingError.h"
#include "Foundation/SyncEditBaseline.h"
#include "ObjectStoreErrorCode.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Persistence/Models/StudyNoteStoreChanges.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncJSON.h"

#include "SettingsStoreFixture.h"
#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::idOf;
using tavrel::testing::paragraphBlock;

namespace stored_note_tests {

// Minutes count from 08:00 UTC, so storedNoteInstant(30) is 08:30 UTC. Giving each edit its own
// minute lets a check tell which edit's time a block or note ended up with.
QDateTime storedNoteInstant(int minute)
{
    return QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs).addSecs(minute * 60);
}

// The attachment is what matters here: a block that refers to one is staged as deferred for media,
// while a plain paragraph is not.
CardBlock storedNoteImage(const QUuid &id)
{
    ImageBlock image;
    image.attachmentID = idOf(777);
    return CardBlock{id, BlockKind::image(image)};
}

// A text that UTF-8 cannot carry.
QString unwritableNoteText() { return QString(QChar(0xD800)); }

// Holds the outbox columns as plain values rather than a row handle, so that a copy taken before
// an edit can still be compared after the edit has rewritten the row. The payload is empty for a
// staged delete.
struct StagedNoteRow {
    QString op;
    std::optional<QUuid> parentId;
    QString position;
    bool deferredForMedia = false;
    std::int64_t generation = 0;
    std::optional<QByteArray> payload;
};

// The store fixture is a base class and so is constructed before the repository member, which
// needs its context, scope and outbox. GoogleTest builds a new fixture object for each test, so
// ids such as idOf(1) can be used again from one test to the next.
class LocalStudyNoteRepositoryTest : public ::testing::Test, protected tavrel::testing::SettingsStoreFixture {
protected:
    // Takes the fixture's hooks, where the contract fixture passes empty ones. Setting faultAt
    // makes a commit fail at the chosen point, and syncWorthyCommits counts the commits that went
    // through.
    LocalStudyNoteRepository notes{context, scope, {&outbox, hooks()}};

    // Creates the note and then inserts its blocks in a second call, so a note with blocks takes
    // two commits. Tests that count commits, notices or staged rows therefore read their starting
    // figures after this returns. The returned note carries the creation time that its blocks take
    // as their update time.
    StudyNote addNote(const QUuid &id, const QList<CardBlock> &blocks = {})
    {
        const StudyNote note = tavrel::testing::studyNoteWithID(id);
        notes.createNote(note);
        QList<StudyNoteBlockOperation> inserts;
        const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blocks.size());
        // One key is made for each block, so keys[i] stays in range, and the keys ascend, so the
        // blocks keep the order of the list. Three blocks get a0, a1 and a2.
        for (qsizetype i = 0; i < blocks.size(); ++i)
            inserts.append(StudyNoteBlockOperation::insert(StudyNoteBlock{id, keys[i], blocks[i], note.createdAt}));
        // With no blocks this passes an empty list, which commits nothing, so addNote(id) leaves
        // just the note's own upsert in the outbox.
        notes.applyBlockOperations(inserts, id);
        return note;
    }

    // The pending outbox row of the entity; none when nothing is staged for it.
    std::optional<StagedNoteRow> staged(const char *kind, const QUuid &id)
    {
        using Entry = PersistedContentOutboxEntry;
        // Filters by kind and entity id but not by scope. That is enough while only one scope
        // writes to the outbox; the repositories made for other scopes below are given none.
        const auto rows = fetchAll<Entry>(context, where<Entry>(Entry::Property::kind, QString::fromLatin1(kind))
                                                       && where<Entry>(Entry::Property::entityId, id));
        if (rows.empty())
            return std::nullopt;
        // Taking the first row relies on an entity having a single pending row: later changes to
        // the same entity are merged into it instead of adding another.
        const Entry &row = rows.front();
        return StagedNoteRow{row.op(),   row.parentId(), row.position(), row.deferredForMedia(), row.dirtyGeneration(),
                             row.payloadData()};
    }
    // Counts the rows of notes and blocks together, so an unchanged figure means that nothing new
    // was staged for either kind.
    std::size_t stagedRows() { return fetchAll<PersistedContentOutboxEntry>(context).size(); }

    // Looks the row up by the key that joins scope and id. If there is none, the handle returned
    // tests as false. Changes made through the handle go straight to the row, past the
    // repository's checks, and need context.save() to be stored.
    PersistedStudyNoteBlock blockRow(const QUuid &id)
    {
        return fetchFirst<PersistedStudyNoteBlock>(
            context, where<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::scopedKey,
                                                    ScopedKeys::scopedKey(scope.selectedScopeId(), id)));
    }
    // Gives the stored columns themselves, so a test can see bytes that the repository would read
    // as empty metadata.
    PersistedStudyNote noteRow(const QUuid &id)
    {
        return fetchFirst<PersistedStudyNote>(
            context, where<PersistedStudyNote>(PersistedStudyNote::Property::scopedKey,
                                               ScopedKeys::scopedKey(scope.selectedScopeId(), id)));
    }
    // Reads through the repository, so a block whose stored key is malformed is missing from the
    // list. The note must exist, because the document is dereferenced without a check.
    QStringList orderKeys(const QUuid &noteID)
    {
        QStringList keys;
        const std::optional<StudyNoteDocument> document = notes.document(noteID); // kept: the loop borrows its blocks
        for (const StudyNoteBlock &block : document->blocks())
            keys.append(block.orderKey.rawValue());
        return keys;
    }
};

// Takes one note through create, save, block insert and delete, and reads the outbox after each
// step, since a later step replaces the pending row of the one before.
TEST_F(LocalStudyNoteRepositoryTest, EveryWriteStagesItsEntitiesForSync)
{
    StudyNote note = tavrel::testing::studyNoteWithID(idOf(1));
    note.folderID = idOf(50);
    notes.createNote(note);
    EXPECT_EQ(staged("studyNote", idOf(1))->op, QStringLiteral("upsert"));
    EXPECT_EQ(staged("studyNote", idOf(1))->parentId, idOf(50));

    // The saved payload carries the tags as stored: only the valid ones, each name once.
    note.tags = {StudyNoteTag::make(QStringLiteral("Physics")), StudyNoteTag::make(QStringLiteral("physics")),
                 StudyNoteTag::make(QStringLiteral("a::b")), StudyNoteTag::make(QString())};
    notes.saveNote(note, std::nullopt);
    const QByteArray payload = *staged("studyNote", idOf(1))->payload;
    EXPECT_TRUE(payload.contains("Physics"));
    EXPECT_FALSE(payload.contains("a::b"));
    // Four tags go in and one comes out. "physics" differs from "Physics" only in case, so the
    // first spelling stays, and "a::b" and the empty name are dropped as invalid.
    EXPECT_EQ(decodeStudyNoteTags(noteRow(idOf(1)).tagsData()), QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("Physics"))});

    notes.applyBlockOperations({StudyNoteBlockOperation::insert(
                                    tavrel::testing::studyNoteBlock(idOf(1), "a0", paragraphBlock(idOf(10), "Text"))),
                                StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a1", storedNoteImage(idOf(11))))},
                               idOf(1));
    const StagedNoteRow paragraph = *staged("studyNoteBlock", idOf(10));
    EXPECT_EQ(paragraph.op, QStringLiteral("upsert"));
    EXPECT_EQ(paragraph.parentId, idOf(1));
    EXPECT_EQ(paragraph.position, QStringLiteral("a0"));
    EXPECT_FALSE(paragraph.deferredForMedia);
    EXPECT_TRUE(staged("studyNoteBlock", idOf(11))->deferredForMedia) << "an image block waits for its media";
    EXPECT_EQ(blockRow(idOf(11)).blockType(), QStringLiteral("image"));

    // Deleting a two-block note: three deletes, the note's first, and one notice.
    int heard = 0;
    // The token is kept in a variable because it holds the observation. It is taken after the
    // inserts, so the count covers the delete alone.
    auto observation = notes.observeChanges(idOf(1), [&] { ++heard; });
    notes.deleteNote(idOf(1));
    const StagedNoteRow noteDelete = *staged("studyNote", idOf(1));
    EXPECT_EQ(noteDelete.op, QStringLiteral("delete"));
    // A delete still names the parent: folder 50 for the note and note 1 for each block, although
    // the rows those ids came from are gone by now.
    EXPECT_EQ(noteDelete.parentId, idOf(50));
    for (const QUuid &block : {idOf(10), idOf(11)}) {
        const StagedNoteRow blockDelete = *staged("studyNoteBlock", block);
        EXPECT_EQ(blockDelete.op, QStringLiteral("delete"));
        EXPECT_EQ(blockDelete.parentId, idOf(1));
        EXPECT_EQ(blockDelete.position, QString());
        EXPECT_FALSE(blockDelete.payload);
        // Generations grow as changes are staged, so a lower number on the note than on either
        // block shows that the note's delete was staged ahead of theirs.
        EXPECT_LT(noteDelete.generation, blockDelete.generation);
    }
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(fetchAll<PersistedStudyNoteBlock>(context).empty());
}

// Stored as the encoder's failure, not as an absent column: an absent column would erase the stored
// decks, tags or properties.
TEST_F(LocalStudyNoteRepositoryTest, MetadataThatCannotBeWrittenFailsTheWriteAndKeepsTheStoredNote)
{
    // Decks, tags and a course are all filled in, so the comparison with the stored note below
    // would show the loss of any one of them.
    StudyNote stored = tavrel::testing::studyNoteWithID(idOf(1));
    stored.linkedDeckIDs = {idOf(60)};
    stored.tags = {StudyNoteTag::make(QStringLiteral("cells"))};
    stored.properties.course = QStringLiteral("Biology");
    notes.createNote(stored);
    int heard = 0;
    auto observation = notes.observeChanges(idOf(1), [&] { ++heard; });
    const int commitsBefore = syncWorthyCommits;
    const std::int64_t stagedBefore = stagedChanges();

    // The function pointer takes the lambdas below because they capture nothing; a lambda that
    // captured would not convert.
    struct UnwritableCase {
        const char *name;
        void (*spoil)(StudyNote &);
    };
    // Each case spoils one column that is encoded separately, so a failure in either encoder has
    // to stop the whole write and not just its own column.
    const UnwritableCase cases[] = {
        {"a tag", [](StudyNote &note) { note.tags = {StudyNoteTag{unwritableNoteText(), QStringLiteral("x")}}; }},
        {"a property", [](StudyNote &note) { note.properties.topic = unwritableNoteText(); }},
    };
    for (const UnwritableCase &row : cases) {
        SCOPED_TRACE(row.name);
        StudyNote saved = stored;
        // The folder and the time are valid changes made beside the spoiled field. If the save set
        // plain columns before finding that the metadata cannot be encoded, and left them set, the
        // stored note would now show folder 50.
        saved.folderID = idOf(50);
        saved.metadataUpdatedAt = storedNoteInstant(30);
        row.spoil(saved);
        EXPECT_THROW(notes.saveNote(saved, std::nullopt), EncodingError);
        EXPECT_EQ(*notes.note(idOf(1)), stored);
        EXPECT_EQ(heard, 0);
        EXPECT_EQ(syncWorthyCommits, commitsBefore);
        EXPECT_EQ(stagedChanges(), stagedBefore);

        // A new id takes the same spoiled note through creation, where a failure must leave no row
        // behind rather than an old row unchanged.
        saved.id = idOf(2);
        EXPECT_THROW(notes.createNote(saved), EncodingError);
        EXPECT_FALSE(notes.note(idOf(2)));
        // A half-built row left pending in the context would be written by the next save, even one
        // made for another note, so the context must hold no changes.
        EXPECT_FALSE(context.hasChanges());
    }
}

// Two moves fall on either side of the limit: a key of exactly 64 characters is kept, and one of
// 65 makes the call rewrite the keys of the whole note.
TEST_F(LocalStudyNoteRepositoryTest, AKeyPastSixtyFourCharactersRenumbersTheNoteInItsOrder)
{
    const StudyNote note = addNote(idOf(1), {paragraphBlock(idOf(10), "A"), paragraphBlock(idOf(11), "B"),
                                             paragraphBlock(idOf(12), "C")});
    // 64 characters leave every key as it is.
    const QString longest = QStringLiteral("a0") + QString(62, QLatin1Char('V'));
    // "a0" and 62 more characters make 64. The key sorts after "a0" and before "a1", so block 12
    // moves from the end to between 10 and 11.
    notes.applyBlockOperations({StudyNoteBlockOperation::move(idOf(12), FractionalOrderKey::validated(longest),
                                                              storedNoteInstant(5))},
                               idOf(1));
    EXPECT_EQ(orderKeys(idOf(1)), (QStringList{QStringLiteral("a0"), longest, QStringLiteral("a1")}));

    const qsizetype stagedBefore = qsizetype(stagedRows());
    // 2 + 63 = 65 characters, one past the limit. It starts with the whole of the 64-character key
    // and is longer, so it sorts just behind it, and block 11 lands after block 12.
    const QString tooLong = QStringLiteral("a0") + QString(63, QLatin1Char('V'));
    notes.applyBlockOperations({StudyNoteBlockOperation::move(idOf(11), FractionalOrderKey::validated(tooLong),
                                                              storedNoteInstant(9))},
                               idOf(1));
    const StudyNoteDocument document = *notes.document(idOf(1));
    // Order before renumbering: 10 (a0), 12 (a0V..62), 11 (a0V..63).
    EXPECT_EQ(orderKeys(idOf(1)), (QStringList{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_EQ(document.blocks()[1].id(), idOf(12));
    EXPECT_EQ(document.blocks()[2].id(), idOf(11));
    // Block 10 already had a0 and keeps it. None of the three update times comes from the
    // renumbering: 10 has its creation time, 12 the first move's and 11 the second move's.
    EXPECT_EQ(document.blocks()[0].updatedAt, note.createdAt);
    EXPECT_EQ(document.blocks()[1].updatedAt, storedNoteInstant(5)) << "renumbering keeps the update time";
    EXPECT_EQ(document.blocks()[2].updatedAt, storedNoteInstant(9));
    EXPECT_EQ(staged("studyNoteBlock", idOf(12))->position, QStringLiteral("a1"));
    EXPECT_EQ(staged("studyNoteBlock", idOf(11))->position, QStringLiteral("a2"));
    EXPECT_EQ(qsizetype(stagedRows()), stagedBefore) << "the blocks' pending rows are rewritten, none added";
    // The note's metadata time orders the listing, so a change to block keys alone must not move
    // the note up.
    EXPECT_EQ(notes.note(idOf(1))->metadataUpdatedAt, note.metadataUpdatedAt);
}

// A stored key that is not a valid order key hides its block from the document but does not delete
// it, and an edit to a different block is enough to bring it back.
TEST_F(LocalStudyNoteRepositoryTest, AMalformedKeyDropsItsBlockUntilTheNextEditRenumbers)
{
    addNote(idOf(1), {paragraphBlock(idOf(10), "A"), paragraphBlock(idOf(11), "B")});
    // The bad key is written through the row itself, because the repository's operations take keys
    // that have already been validated.
    PersistedStudyNoteBlock damaged = blockRow(idOf(11));
    damaged.setOrderKey(QStringLiteral("!bad"));
    context.save();

    EXPECT_EQ(notes.document(idOf(1))->blocks().size(), 1);
    EXPECT_EQ(notes.noteSummaries().first().blockCount, 2) << "the count holds every row";

    notes.applyBlockOperations({StudyNoteBlockOperation::update(idOf(10), paragraphBlock(idOf(10), "A2"), storedNoteInstant(1))},
                               idOf(1));
    // The malformed key sorts by its bytes: "!" before "a".
    EXPECT_EQ(orderKeys(idOf(1)), (QStringList{QStringLiteral("a0"), QStringLiteral("a1")}));
    // Block 11, hidden until now, comes back first and takes a0, which pushes block 10 from a0 to
    // a1.
    EXPECT_EQ(notes.document(idOf(1))->blocks()[0].id(), idOf(11));
}

// Operations take effect in the order of the list, and each block is staged by how it ends: 12
// ends deleted, 10 ends stored.
TEST_F(LocalStudyNoteRepositoryTest, ABlockInsertedAndDeletedInOneCallLeavesOnlyItsDelete)
{
    addNote(idOf(1), {paragraphBlock(idOf(10), "A")});
    notes.applyBlockOperations({StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a5", paragraphBlock(idOf(12), "New"))),
                                StudyNoteBlockOperation::remove(idOf(12)), StudyNoteBlockOperation::remove(idOf(10)),
                                StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a3", paragraphBlock(idOf(10), "Back")))},
                               idOf(1));
    EXPECT_FALSE(blockRow(idOf(12)));
    // Block 12 was never saved, yet its delete is staged all the same. Its insert leaves no upsert
    // beside it.
    EXPECT_EQ(staged("studyNoteBlock", idOf(12))->op, QStringLiteral("delete"));
    // The second insert brings its own key, so block 10 comes back at a3 and not at its old a0.
    EXPECT_EQ(blockRow(idOf(10)).orderKey(), QStringLiteral("a3"));
    EXPECT_EQ(staged("studyNoteBlock", idOf(10))->op, QStringLiteral("upsert")) << "deleted, then upserted again";
}

// Three calls fail for different reasons: encoding, the store's unique key and the commit itself.
// The state is compared once after all of them, so something left by any one call would show.
TEST_F(LocalStudyNoteRepositoryTest, AFailingOperationLeavesNothingOfItsCall)
{
    addNote(idOf(1), {paragraphBlock(idOf(10), "A")});
    addNote(idOf(2), {paragraphBlock(idOf(20), "Other note")});
    // The document is copied out, so it keeps the state from before the failing calls whatever
    // happens to the rows.
    const StudyNoteDocument before = *notes.document(idOf(1));
    const std::size_t stagedBefore = stagedRows();
    int heard = 0;
    auto observation = notes.observeChanges(idOf(1), [&] { ++heard; });

    // A block that cannot be encoded, in the third operation.
    EXPECT_THROW(notes.applyBlockOperations(
                     {StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a5", paragraphBlock(idOf(11), "B"))),
                      StudyNoteBlockOperation::update(idOf(10), paragraphBlock(idOf(10), "A2"), storedNoteInstant(1)),
                      StudyNoteBlockOperation::update(idOf(10), paragraphBlock(idOf(10), unwritableNoteText()), storedNoteInstant(2))},
                     idOf(1)),
                 EncodingError);
    // Another note's block id: the store's unique key refuses it (pasted copies get fresh ids).
    EXPECT_EQ(store::testing::codeOf([&] {
                  // The removal of block 10 comes ahead of the refused insert, so it has already
                  // been applied when the error is raised and has to be undone with it.
                  notes.applyBlockOperations({StudyNoteBlockOperation::remove(idOf(10)),
                                              StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(
                                                  idOf(1), "a5", paragraphBlock(idOf(20), "Pasted")))},
                                             idOf(1));
              }),
              store::ObjectStoreError::Code::uniqueViolation);
    // A failing commit.
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(notes.applyBlockOperations({StudyNoteBlockOperation::remove(idOf(10))}, idOf(1)), std::runtime_error);
    // The fault stays set until it is cleared, and would go on failing every later commit of this
    // test.
    faultAt.reset();

    EXPECT_EQ(*notes.document(idOf(1)), before);
    EXPECT_EQ(notes.document(idOf(2))->blocks().size(), 1);
    EXPECT_EQ(stagedRows(), stagedBefore);
    EXPECT_EQ(heard, 0);
    // The reads above go through this same context, so they alone would not show whether changes
    // are still waiting in it; this does.
    EXPECT_FALSE(context.hasChanges());
}

// One edit is saved twice, with a fault first on one side of the save and then on the other, to
// show which side decides whether the caller sees a failure.
TEST_F(LocalStudyNoteRepositoryTest, TheCommitRunsItsFaultPointsAndThenTheCallbackAndNotice)
{
    addNote(idOf(1));
    int heard = 0;
    auto observation = notes.observeChanges(idOf(1), [&] { ++heard; });
    const int commits = syncWorthyCommits;
    StudyNote saved = tavrel::testing::studyNoteWithID(idOf(1));
    saved.folderID = idOf(50);

    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(notes.saveNote(saved, std::nullopt), std::runtime_error);
    // The read uses the context the failed save worked in, so finding no folder means that the
    // change was rolled back there and not merely kept from the disk.
    EXPECT_EQ(notes.note(idOf(1))->folderID, std::nullopt);
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(syncWorthyCommits, commits);

    // This fault does not reach the caller. The note is already stored, so saveNote returns
    // normally, and the commit callback and the notice each still run once.
    faultAt = S3DomainCommitFaultPoint::afterSave;
    notes.saveNote(saved, std::nullopt);
    EXPECT_EQ(notes.note(idOf(1))->folderID, idOf(50));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(syncWorthyCommits, commits + 1);
    faultAt.reset();

    // An edit list for a note that is not stored saves nothing; an empty one neither.
    notes.applyBlockOperations({StudyNoteBlockOperation::remove(idOf(10))}, idOf(9));
    notes.applyBlockOperations({}, idOf(1));
    // The count is still one above the start, from the afterSave save alone; neither of the two
    // calls above reached a commit.
    EXPECT_EQ(syncWorthyCommits, commits + 1);
    // Block ids the note does not hold still save, and the note's observers hear it.
    notes.applyBlockOperations({StudyNoteBlockOperation::remove(idOf(10))}, idOf(1));
    // Note 1 has no blocks at all, so the removal changes no block row and still counts as a
    // commit. The notice is the second, after the one from the saved folder.
    EXPECT_EQ(syncWorthyCommits, commits + 2);
    EXPECT_EQ(heard, 2);
}

// Damages one metadata column and one block payload, then checks that the neighbours of each still
// read: the decks beside the tags, and the later blocks beside the first.
TEST_F(LocalStudyNoteRepositoryTest, RowsThatDoNotDecodeReadAsNothingAndStayAsStored)
{
    addNote(idOf(1), {paragraphBlock(idOf(10), "Broken"), paragraphBlock(idOf(11), "Next"),
                      paragraphBlock(idOf(12), "Preview")});
    StudyNote metadata = tavrel::testing::studyNoteWithID(idOf(1));
    metadata.linkedDeckIDs = {idOf(60)};
    metadata.tags = {StudyNoteTag::make(QStringLiteral("cells"))};
    notes.saveNote(metadata, std::nullopt);
    // Both rows are changed through their handles and stored by the one save below, since the
    // repository would encode whatever it was given into readable bytes.
    PersistedStudyNote row = noteRow(idOf(1));
    row.setTagsData(QByteArray("not json"));
    PersistedStudyNoteBlock broken = blockRow(idOf(10));
    broken.setPayloadData(QByteArray("{\"type\":"));
    context.save();

    const StudyNoteSummary summary = notes.noteSummaries().first();
    EXPECT_TRUE(summary.tags.isEmpty());
    EXPECT_EQ(summary.linkedDeckIDs, QList<QUuid>{idOf(60)});
    // Block 10 at a0 does not read and is passed over, so block 11 gives the title and block 12
    // the preview. The count still takes in all three rows.
    EXPECT_EQ(summary.title, QStringLiteral("Next")) << "the next block of the first four that reads";
    EXPECT_EQ(summary.preview, QStringLiteral("Preview"));
    EXPECT_EQ(summary.blockCount, 3);
    EXPECT_TRUE(notes.note(idOf(1))->tags.isEmpty());
    EXPECT_EQ(noteRow(idOf(1)).tagsData(), QByteArray("not json")) << "nothing rewritten";

    // A move of the unreadable block saves its key but stages nothing for it.
    const std::optional<StagedNoteRow> before = staged("studyNoteBlock", idOf(10));
    notes.applyBlockOperations({StudyNoteBlockOperation::move(idOf(10), FractionalOrderKey::validated(u"a5"), storedNoteInstant(3))},
                               idOf(1));
    EXPECT_EQ(blockRow(idOf(10)).orderKey(), QStringLiteral("a5"));
    // The store and the outbox now differ on purpose: the block's row says a5 while the pending
    // row keeps its earlier position, as no payload can be built from the damaged bytes.
    EXPECT_EQ(staged("studyNoteBlock", idOf(10))->position, before->position);
}

// Enough notes that the listing decodes them together: each summary still carries its own note's
// figures, and its title and preview come from the first blocks in key order, then id order, however
// the rows were inserted.
TEST_F(LocalStudyNoteRepositoryTest, AListingOfManyNotesGivesEachNoteItsOwnLeadingBlocksAndMetadata)
{
    // Ids are spaced so that none collide: notes run from 1000 to 1039, decks from 5000 to 5039,
    // and each note has ten block ids to itself, of which it uses at most eight.
    constexpr int noteCount = 40;
    for (int n = 0; n < noteCount; ++n) {
        const QUuid noteID = idOf(1000 + n);
        StudyNote note = tavrel::testing::studyNoteWithID(noteID);
        note.tags = {StudyNoteTag::make(QStringLiteral("tag%1").arg(n))};
        note.linkedDeckIDs = {idOf(5000 + n)};
        note.metadataUpdatedAt = storedNoteInstant(n);
        notes.createNote(note);
        // Six to eight blocks inserted last first; from the fourth on they share one key, so that the
        // ids decide which of them is the fourth leading block.
        const int blockCount = 6 + n % 3;
        QList<StudyNoteBlockOperation> inserts;
        for (int b = blockCount - 1; b >= 0; --b) {
            // Blocks 0, 1 and 2 get a0, a1 and a2, and each later one gets a3. Block 5, for
            // instance, has min(5, 3) = 3, the same key as block 3.
            const QString key = QStringLiteral("a%1").arg(std::min(b, 3));
            const QString text = b == 0 ? QStringLiteral("Note %1").arg(n) : QStringLiteral("n%1b%2").arg(n).arg(b);
            inserts.append(StudyNoteBlockOperation::insert(StudyNoteBlock{
                noteID, FractionalOrderKey::validated(key), paragraphBlock(idOf(100'000 + n * 10 + b), text),
                note.createdAt}));
        }
        notes.applyBlockOperations(inserts, noteID);
    }

    const QList<StudyNoteSummary> summaries = notes.noteSummaries();
    ASSERT_EQ(summaries.size(), noteCount);
    for (int place = 0; place < noteCount; ++place) {
        // Note n was given minute n, so the newest comes first: place 0 is note 39 and place 39 is
        // note 0.
        const int n = noteCount - 1 - place; // the latest metadata first
        const StudyNoteSummary &summary = summaries[place];
        SCOPED_TRACE(n);
        EXPECT_EQ(summary.id, idOf(1000 + n));
        EXPECT_EQ(summary.title, QStringLiteral("Note %1").arg(n));
        // For note 4 this is "n4b1 n4b2 n4b3". Blocks 3 to 6 of that note all sit at a3, and block
        // 3 is taken because its id is the lowest, although it was inserted after the others.
        EXPECT_EQ(summary.preview, QStringLiteral("n%1b1 n%1b2 n%1b3").arg(n));
        EXPECT_EQ(summary.blockCount, 6 + n % 3);
        EXPECT_EQ(summary.tags, (QList<StudyNoteTag>{StudyNoteTag::make(QStringLiteral("tag%1").arg(n))}));
        EXPECT_EQ(summary.linkedDeckIDs, QList<QUuid>{idOf(5000 + n)});
        EXPECT_EQ(summary.updatedAt, storedNoteInstant(n));
    }
}

// A save's baseline goes with the staged change of its note alone: a failed save stages nothing, and the
// next save, without a baseline, claims none of it.
TEST_F(LocalStudyNoteRepositoryTest, ASaveClaimsItsBaselineForItsOwnNoteOnly)
{
    addNote(idOf(1));
    addNote(idOf(2));
    // Clears the upserts left by addNote, so the outbox starts empty and each save below stages a
    // new row with a base revision of its own.
    for (const auto &row : fetchAll<PersistedContentOutboxEntry>(context))
        context.remove(row.record());
    // Revision 9 is recorded as known for both notes. It is what a save without a baseline falls
    // back on, and it differs from the 5 used below so that the source of a base can be told.
    for (const QUuid &id : {idOf(1), idOf(2)})
        context.insert(
            initKnownRevision(context.schema(), scope.selectedScopeId(), QStringLiteral("studyNote"), id, 9, false)
                .record());
    context.save();
    // The filter is the entity id alone, which is enough because neither note has blocks and the
    // outbox was emptied above.
    const auto baseOf = [&](const QUuid &id) -> std::optional<std::int64_t> {
        using Entry = PersistedContentOutboxEntry;
        const auto row = fetchFirst<Entry>(context, where<Entry>(Entry::Property::entityId, id));
        return row ? row.baseRevision() : std::nullopt;
    };
    SyncEditBaseline edit;
    // The baseline names both notes on purpose. If anything of it outlived the save of note 1, the
    // later save of note 2 would pick up 5 instead of 9.
    edit.setRevision(5, SyncKind::studyNote, idOf(1));
    edit.setRevision(5, SyncKind::studyNote, idOf(2));

    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(notes.saveNote(tavrel::testing::studyNoteWithID(idOf(1)), edit), std::runtime_error);
    // With the outbox empty beforehand, zero rows shows that the failed commit took its staged
    // change back along with the note's.
    EXPECT_EQ(stagedRows(), 0u);
    faultAt.reset();
    // The same baseline is passed again after the failure and still applies: the base is 5 and not
    // the known 9.
    notes.saveNote(tavrel::testing::studyNoteWithID(idOf(1)), edit);
    EXPECT_EQ(baseOf(idOf(1)), 5);
    notes.saveNote(tavrel::testing::studyNoteWithID(idOf(2)), std::nullopt);
    EXPECT_EQ(baseOf(idOf(2)), 9);

    // Built without an outbox, the repository has no baseline to offer but still reads documents.
    // Being const, it also shows that both calls work on a constant repository.
    const LocalStudyNoteRepository withoutOutbox(context, scope);
    EXPECT_FALSE(withoutOutbox.editBaseline(idOf(1)));
    EXPECT_EQ(withoutOutbox.document(idOf(1))->note().id, idOf(1));
}

TEST_F(LocalStudyNoteRepositoryTest, ReadsAndNoticesStayInTheirScopeAndLibrary)
{
    addNote(idOf(1), {paragraphBlock(idOf(10), "Mine")});
    // The second repository shares the context and the store, so the scope is the only thing that
    // keeps the two sets of notes apart.
    persistence::FixedSelectedScope otherScope(QStringLiteral("anonymous:11111111-2222-3333-4444-555555555555"));
    LocalStudyNoteRepository elsewhere(context, otherScope);
    EXPECT_FALSE(elsewhere.note(idOf(1)));
    EXPECT_TRUE(elsewhere.noteSummaries().isEmpty());
    // The same ids side by side in another scope.
    elsewhere.createNote(tavrel::testing::studyNoteWithID(idOf(1)));
    // Note 1 and block 10 are stored a second time without breaking the unique key, because a
    // row's key holds its scope as well as its id. Within one scope the same block id is refused.
    elsewhere.applyBlockOperations({StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a0", paragraphBlock(idOf(10), "Theirs")))},
                                   idOf(1));
    EXPECT_EQ(notes.note(idOf(1))->title, QStringLiteral("Mine"));
    EXPECT_EQ(elsewhere.note(idOf(1))->title, QStringLiteral("Theirs"));

    // Each observer appends its own number, so the list shows who was told, how often and in what
    // order.
    QList<int> heard;
    auto observeA = notes.observeChanges(idOf(1), [&] { heard.append(1); });
    tavrel::testing::SettingsStoreFixture otherLibrary;
    LocalStudyNoteRepository otherNotes(otherLibrary.context, otherLibrary.scope);
    auto observeOther = otherNotes.observeChanges(idOf(1), [&] { heard.append(2); });

    // Neither post names note 1, one listing just note 2 and the other nothing, so no observer is
    // called.
    StudyNoteStoreChanges::post({idOf(2)}, context);
    StudyNoteStoreChanges::post({}, context);
    EXPECT_TRUE(heard.isEmpty());
    // The post comes from a new context of the same container, and its list holds two ids. The
    // observer hears it once, since notices go by library and not by context.
    StudyNoteStoreChanges::post({idOf(1), idOf(2)}, container->newContext());
    EXPECT_EQ(heard, QList<int>{1}) << "once, from any context of the library";
    // Both libraries have an observer for the same note id. A post in the second adds a 2 and no
    // further 1.
    StudyNoteStoreChanges::post({idOf(1)}, otherLibrary.context);
    EXPECT_EQ(heard, (QList<int>{1, 2}));

    // A token outliving its library is released safely.
    std::shared_ptr<StudyNoteChangeObservation> outliving;
    {
        tavrel::testing::SettingsStoreFixture shortLived;
        // The repository is a temporary that is gone at the end of this statement, and the store
        // goes at the end of the block, so the token is released below with neither of them left.
        outliving = LocalStudyNoteRepository(shortLived.context, shortLived.scope).observeChanges(idOf(1), [] {});
    }
    outliving.reset();
}

// The type column repeats a member of the payload, so the encoder has to take both from the same
// block or the column would misdescribe its row.
TEST_F(LocalStudyNoteRepositoryTest, ABlockRowsTypeIsItsPayloadsTypeMember)
{
    EXPECT_EQ(EncodedStudyNoteBlock::encode(paragraphBlock(idOf(1), "p")).blockType, QStringLiteral("paragraph"));
    EXPECT_EQ(EncodedStudyNoteBlock::encode(tavrel::testing::headingBlock(idOf(1), 2, QStringLiteral("h"))).blockType,
              QStringLiteral("heading"));
    // A block of a kind this version does not know is kept as read; without a text "type" it has none.
    const std::optional<CardBlock> untyped = decodeStudyNoteBlockPayload(QByteArray("{\"type\":7,\"text\":\"x\"}"));
    ASSERT_TRUE(untyped);
    // The member is present but is the number 7. The payload still decodes, and the column falls
    // back to "unknown" instead of a text made from the number.
    EXPECT_EQ(EncodedStudyNoteBlock::encode(*untyped).blockType, QStringLiteral("unknown"));
}

// The blocks of every kind an edit writes, each staged as the payload its stored row reads back as.
QList<CardBlock> storedNoteBlocksOfEveryKind(int edition)
{
    // Ids 30 to 38 do not depend on the edition while the contents do, so a second edition can be
    // written over the first as updates of the same blocks.
    const QString text = QStringLiteral("Edition %1").arg(edition);
    ListItem child{RichText{{InlineRun::span(text + QStringLiteral(" inner"))}}, {}};
    ListItem item{RichText{{InlineRun::span(text, {TextMark::italic(), TextMark::link(QStringLiteral("https://example.org/a"))})}},
                  {child, child}};
    ImageBlock image;
    image.attachmentID = idOf(780 + edition);
    image.caption = text;
    // For edition 1 the sum as a double is 0.30000000000000004. Staging and reading back must
    // write the same digits, or the payloads would differ in their bytes.
    image.displayWidth = 0.1 + 0.2 * edition; // a width without a short decimal form
    FormulaBlock formula{QStringLiteral("\\frac{1}{%1}").arg(edition), BlockAlignment::leading, text};
    // Attachments appear in two places, in the image block and inline in the quote, so media is
    // not confined to blocks of the image kind.
    return {
        tavrel::testing::boldParagraphBlock(idOf(30), text),
        tavrel::testing::headingBlock(idOf(31), 3, text),
        CardBlock{idOf(32), BlockKind::list(ListBlock{ListStyle::ordered, {item, item}})},
        CardBlock{idOf(33), BlockKind::quote(ParagraphContent{RichText{{InlineRun::span(text), InlineRun::inlineFormula(QStringLiteral("x^2")),
                                                                         InlineRun::inlineImage(idOf(790))}},
                                                              ParagraphStyle{TextAlignment::center, 2}})},
        CardBlock{idOf(34), BlockKind::codeBlock(QStringLiteral("cpp"), text + QStringLiteral("\n\tint x = 1;"))},
        CardBlock{idOf(35), BlockKind::image(image)},
        CardBlock{idOf(36), BlockKind::formula(formula)},
        CardBlock{idOf(37), BlockKind::divider()},
        CardBlock{idOf(38), BlockKind::unsupported(QStringLiteral("poll"),
                                                   JSONValue::object({{QStringLiteral("type"), JSONValue::string(QStringLiteral("poll"))},
                                                                      {QStringLiteral("weight"), JSONValue::number(1.5 * edition)},
                                                                      {QStringLiteral("votes"), JSONValue::array({JSONValue::integer(edition), JSONValue::null()})}}))},
    };
}

// Checks the staged bytes against bytes built again from the stored row, so whatever way a payload
// takes to the outbox, it must match the plain way through the block's value.
class StoredNoteBlockPayloadTest : public LocalStudyNoteRepositoryTest {
protected:
    // What staging the row's block read back gives: the payload built as a value, in the sync coder.
    QByteArray payloadReadBack(const QUuid &id)
    {
        const std::optional<StudyNoteBlock> block = toDomain(blockRow(id));
        // An empty result makes the comparison with a staged payload fail, so a row that does not
        // read is reported and does not crash the test.
        if (!block)
            return {};
        // The result is compared byte by byte, so it has to come from the sync encoder: another
        // order of members or another form of a number would count as a difference.
        return QByteArray::fromStdString(SyncJSON::encoder().encode(ContentSyncMapper::studyNoteBlockPayload(*block).toJSON()));
    }
    void expectStagedAsReadBack(const QList<CardBlock> &blocks)
    {
        // The expected payload and position come from the stored row; the blocks passed in supply
        // just the id and whether there are attachments. A list that is older than the latest text
        // therefore still serves.
        for (const CardBlock &block : blocks) {
            SCOPED_TRACE(block.id.toString().toStdString());
            const std::optional<StagedNoteRow> row = staged("studyNoteBlock", block.id);
            // A failed ASSERT leaves this helper but not the test that called it, so the remaining
            // blocks are skipped and the caller carries on.
            ASSERT_TRUE(row);
            EXPECT_EQ(row->payload, payloadReadBack(block.id));
            EXPECT_EQ(row->position, blockRow(block.id).orderKey());
            EXPECT_EQ(row->deferredForMedia, !block.kind.attachmentIDs().empty());
        }
    }
};

TEST_F(StoredNoteBlockPayloadTest, InsertedUpdatedAndMovedBlocksStageThePayloadTheirRowsReadBackAs)
{
    const QList<CardBlock> first = storedNoteBlocksOfEveryKind(1);
    addNote(idOf(1), first);
    expectStagedAsReadBack(first);

    // Staged again over the pending rows: each coalesces into its row with the new content. The
    // heading is updated and then moved in one call, the list inserted again over itself.
    const QList<CardBlock> second = storedNoteBlocksOfEveryKind(2);
    const std::size_t rowsBefore = stagedRows();
    QList<StudyNoteBlockOperation> edits;
    for (const CardBlock &block : second) {
        // The list had a2 and is inserted under an id that is already stored. It replaces the row
        // and takes a0V, between a0 and a1, and no unique key error is raised.
        if (block.id == idOf(32))
            edits.append(StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a0V", block, storedNoteInstant(3))));
        else
            edits.append(StudyNoteBlockOperation::update(block.id, block, storedNoteInstant(2)));
    }
    // Comes after the heading's update in the same list, so the one staged row has to carry both
    // the new text and the new key. "b00" sorts behind a8, which puts the heading last.
    edits.append(StudyNoteBlockOperation::move(idOf(31), FractionalOrderKey::validated(QStringLiteral("b00")), storedNoteInstant(4)));
    notes.applyBlockOperations(edits, idOf(1));
    EXPECT_EQ(stagedRows(), rowsBefore);
    expectStagedAsReadBack(second);
    EXPECT_EQ(staged("studyNoteBlock", idOf(31))->position, QStringLiteral("b00"));
    EXPECT_TRUE(staged("studyNoteBlock", idOf(30))->payload->contains("Edition 2"));

    // A renumbering call stages its edit with the key it ends with.
    notes.applyBlockOperations({StudyNoteBlockOperation::update(idOf(30), tavrel::testing::paragraphBlock(idOf(30), QStringLiteral("Third")),
                                                                storedNoteInstant(5)),
                                StudyNoteBlockOperation::move(idOf(37), FractionalOrderKey::validated(QStringLiteral("a0") + QString(63, u'V')),
                                                              storedNoteInstant(5))},
                               idOf(1));
    // The move puts the divider behind the list, so the order is 30, 32, 37, 33, 34, 35, 36, 38,
    // 31, and those nine get a0 to a8. Block 37 becomes a2, and the heading goes from b00 to a8.
    EXPECT_EQ(blockRow(idOf(30)).orderKey(), QStringLiteral("a0"));
    EXPECT_EQ(blockRow(idOf(37)).orderKey(), QStringLiteral("a2"));
    EXPECT_EQ(blockRow(idOf(31)).orderKey(), QStringLiteral("a8"));
    // The second edition still serves although block 30 now reads "Third", because the helper
    // takes contents from the rows and a paragraph without attachments has replaced another.
    expectStagedAsReadBack(second);
    EXPECT_TRUE(staged("studyNoteBlock", idOf(30))->payload->contains("Third"));
}

// A block whose payload does not read (a link without a URL) or whose kind this version cannot read
// comes back as kept raw JSON with an id derived from it: staged as it reads back, that id and all;
// so is a block nested too deep to be staged from its JSON form as it is.
TEST_F(StoredNoteBlockPayloadTest, ABlockThatReadsBackAsKeptJSONIsStagedAsItReadsBack)
{
    addNote(idOf(1), {tavrel::testing::paragraphBlock(idOf(10), QStringLiteral("A"))});
    ImageBlock image;
    image.attachmentID = idOf(791);
    const CardBlock unreadableLink{
        idOf(11), BlockKind::paragraph(ParagraphContent{
                      RichText{{InlineRun::span(QStringLiteral("link"), {TextMark::link(QString())}), InlineRun::inlineImage(idOf(792))}}, {}})};
    // This JSON holds a type and nothing else, so reading it back has no id to find and must
    // derive one.
    const CardBlock unknownKind{idOf(12), BlockKind::unsupported(QStringLiteral("poll"),
                                                                 JSONValue::object({{QStringLiteral("type"), JSONValue::string(QStringLiteral("poll"))}}))};
    // Nested deeper than the short way takes, still within what reading accepts.
    ListItem nested{RichText{{InlineRun::span(QStringLiteral("deepest"))}}, {}};
    // Eighty wrappers around the innermost item give 81 levels.
    for (int depth = 0; depth < 80; ++depth)
        nested = ListItem{RichText{{InlineRun::span(QStringLiteral("level"))}}, {nested}};
    const CardBlock deepList{idOf(13), BlockKind::list(ListBlock{ListStyle::bullet, {nested}})};
    notes.applyBlockOperations({StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a5", unreadableLink)),
                                StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a6", unknownKind)),
                                StudyNoteBlockOperation::insert(tavrel::testing::studyNoteBlock(idOf(1), "a7", deepList))},
                               idOf(1));
    // The deep list must still read back as a list. Had it turned into kept JSON, the check below
    // would cover the same case as the other two blocks and not the nesting.
    EXPECT_TRUE(toDomain(blockRow(idOf(13)))->block.kind.as<BlockKind::List>());
    for (const QUuid &id : {idOf(11), idOf(12), idOf(13)}) {
        SCOPED_TRACE(id.toString().toStdString());
        const std::optional<StudyNoteBlock> readBack = toDomain(blockRow(id));
        ASSERT_TRUE(readBack);
        if (id == idOf(12)) {
            EXPECT_NE(readBack->block.id, id) << "kept JSON carries no id of its own";
        }
        // The outbox row is found under the id the block was stored with, even where the block
        // that reads back has a derived id.
        ASSERT_TRUE(staged("studyNoteBlock", id));
        EXPECT_EQ(staged("studyNoteBlock", id)->payload, payloadReadBack(id));
        // Deferral is judged here by the block as it reads back, whereas expectStagedAsReadBack
        // judges it by the block that was written.
        EXPECT_EQ(staged("studyNoteBlock", id)->deferredForMedia, !readBack->block.kind.attachmentIDs().empty());
    }
}

// Renumbering looks at the keys the call leaves: a malformed stored key that the call deletes or
// moves to a good key renumbers nothing; one it leaves renumbers the note, whatever its characters.
TEST_F(LocalStudyNoteRepositoryTest, AMalformedKeyRenumbersOnlyWhenTheCallLeavesIt)
{
    // A case damages the key of block 11, runs one operation and names the keys the note should
    // end with.
    struct Case {
        const char *name;
        QString damagedKey;
        StudyNoteBlockOperation operation;
        QStringList keys;
    };
    // Edits block 12 alone, so in the "left" cases the damaged key belongs to a block the
    // operation never mentions.
    const StudyNoteBlockOperation updateOther =
        StudyNoteBlockOperation::update(idOf(12), paragraphBlock(idOf(12), "C2"), storedNoteInstant(1));
    const QStringList renumbered{QStringLiteral("a0"), QStringLiteral("a1"), QStringLiteral("a2")};
    // In the first two cases the a2 of block 12 survives with a gap at a1, which shows that no
    // renumbering ran. The last key is 2 + 63 = 65 characters, well formed but too long. Each
    // "left" case closes up to a0, a1, a2.
    const Case cases[] = {
        {"deleted", QStringLiteral("!bad"), StudyNoteBlockOperation::remove(idOf(11)), {QStringLiteral("a0"), QStringLiteral("a2")}},
        {"moved to a good key", QStringLiteral("!bad"),
         StudyNoteBlockOperation::move(idOf(11), FractionalOrderKey::validated(QStringLiteral("a5")), storedNoteInstant(1)),
         {QStringLiteral("a0"), QStringLiteral("a2"), QStringLiteral("a5")}},
        {"left", QStringLiteral("!bad"), updateOther, renumbered},
        {"left, not ASCII", QStringLiteral("a\u00e9"), updateOther, renumbered},
        {"left, past 64 characters", QStringLiteral("a1") + QString(63, u'V'), updateOther, renumbered},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The note id is new for each case, but the block ids 10 to 12 are used again.
        const QUuid noteID = QUuid::createUuid();
        addNote(noteID, {paragraphBlock(idOf(10), "A"), paragraphBlock(idOf(11), "B"), paragraphBlock(idOf(12), "C")});
        PersistedStudyNoteBlock damaged = blockRow(idOf(11));
        damaged.setOrderKey(row.damagedKey);
        // Stored before the operation runs, so the repository meets the bad key as part of the
        // saved note.
        context.save();
        notes.applyBlockOperations({row.operation}, noteID);
        // A block with a malformed key would be missing from this list, so three keys in the
        // "left" cases also show that block 11 is readable again.
        EXPECT_EQ(orderKeys(noteID), row.keys);
        // Frees the block ids for the next case; while this note still held them, the next insert
        // would be refused by the unique key.
        notes.deleteNote(noteID);
    }
}

} // namespace stored_note_tests
