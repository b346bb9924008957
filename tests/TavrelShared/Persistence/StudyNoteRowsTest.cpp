// The study-note rows read as domain values: each JSON column on its own, blocks whose payload or
// key does not read left out, content replaced without touching the row's identity, and the
// relationship that takes a note's blocks with it but never a card's origin.

#include "Persistence/Models/StudyNoteRows.h"

#include "Foundation/DecodingError.h"

#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "PersistenceTestStore.h"
#include "StudyNoteFixtures.h"

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::idOf;

namespace {

// The tests build rows column by column through these helpers, so a test can later damage one
// column and see what the reading code does. Both helpers insert into the context without saving;
// a test that needs stored rows saves by itself.
class StudyNoteRowsTest : public persistence::testing::PersistenceTest {
protected:
    // The id contains letters on purpose: with digits alone, the upper case of the JSON and the
    // lower case of the scoped key could not be told apart.
    QUuid noteID = QUuid::fromString(QStringLiteral("ABCDEF01-2345-6789-ABCD-EF0123456789"));

    // Sets the key, scope, id and times, and leaves the linked decks, tags and properties columns
    // unset, which is the state the first test reads as empty values.
    PersistedStudyNote insertNote(const StudyNote &note)
    {
        PersistedStudyNote row = PersistedStudyNote::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope, note.id));
        row.setScopeId(scope);
        row.setId(note.id);
        row.setCreatedAt(note.createdAt);
        row.setMetadataUpdatedAt(note.metadataUpdatedAt);
        context.insert(row.record());
        return row;
    }
    // The note must already be a row, as its id and creation time are copied from it. The block is
    // encoded first, so type and payload come from the same encoding.
    PersistedStudyNoteBlock insertBlock(const PersistedStudyNote &note, const CardBlock &block, const QString &key)
    {
        PersistedStudyNoteBlock row = PersistedStudyNoteBlock::create(schema);
        row.setScopedKey(ScopedKeys::scopedKey(scope, block.id));
        row.setScopeId(scope);
        row.setId(block.id);
        row.setNoteId(note.id());
        row.setOrderKey(key);
        const EncodedStudyNoteBlock encoded = EncodedStudyNoteBlock::encode(block);
        row.setBlockType(encoded.blockType);
        row.setPayloadData(encoded.payloadData);
        row.setUpdatedAt(note.createdAt());
        // The note id set above is a plain column; this sets the relationship, which the deletion
        // test needs for the blocks to go with their note.
        row.setNote(note);
        context.insert(row.record());
        return row;
    }
};

TEST_F(StudyNoteRowsTest, EachJsonColumnReadsOnItsOwn)
{
    StudyNote note = tavrel::testing::studyNoteWithID(noteID);
    PersistedStudyNote row = insertNote(note);
    // None of the three columns: no decks, no tags, the empty properties.
    const StudyNote bare = toDomain(row, QStringLiteral("Title"));
    EXPECT_EQ(bare.title, QStringLiteral("Title"));
    EXPECT_TRUE(bare.linkedDeckIDs.isEmpty());
    EXPECT_TRUE(bare.tags.isEmpty());
    EXPECT_EQ(bare.properties, StudyNoteProperties::empty());

    // The note's own id doubles as a deck id, so the same UUID lands in the JSON and in the scoped
    // key and their letter case can be compared.
    note.linkedDeckIDs = {noteID};
    note.tags = {StudyNoteTag::make(QStringLiteral("Cells"))};
    note.properties.course = QStringLiteral("Biology");
    StudyNoteMetadataColumns::encode(note).writeTo(row);
    // Identifiers are written upper case in the JSON, lower case in the key.
    EXPECT_TRUE(row.linkedDeckIdsData()->contains("ABCDEF01-2345-6789-ABCD-EF0123456789"));
    EXPECT_TRUE(row.scopedKey().endsWith(QStringLiteral("abcdef01-2345-6789-abcd-ef0123456789")));

    // Damage to the tags gives an empty list instead of an error, and the two other columns keep
    // their values.
    row.setTagsData(QByteArray("not json"));
    const StudyNote damaged = toDomain(row, QString());
    EXPECT_TRUE(damaged.tags.isEmpty());
    EXPECT_EQ(damaged.linkedDeckIDs, note.linkedDeckIDs);
    EXPECT_EQ(damaged.properties, note.properties);
    // Either case reads.
    row.setLinkedDeckIdsData(QByteArray("[\"abcdef01-2345-6789-abcd-ef0123456789\"]"));
    EXPECT_EQ(toDomain(row, QString()).linkedDeckIDs, note.linkedDeckIDs);
}

TEST_F(StudyNoteRowsTest, ABlockReadsOnlyWithAReadablePayloadAndAValidKey)
{
    const PersistedStudyNote note = insertNote(tavrel::testing::studyNoteWithID(noteID));
    PersistedStudyNoteBlock row = insertBlock(note, tavrel::testing::paragraphBlock(idOf(10), QStringLiteral("Text")),
                                              QStringLiteral("a0"));
    const std::optional<StudyNoteBlock> block = toDomain(row);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->noteID, noteID);
    EXPECT_EQ(block->orderKey, FractionalOrderKey::first());
    EXPECT_EQ(block->block, tavrel::testing::paragraphBlock(idOf(10), QStringLiteral("Text")));

    row.setOrderKey(QStringLiteral("a"));
    EXPECT_FALSE(toDomain(row)) << "a malformed key";
    // The good key goes back before the payload is broken, so the next failed read can have one
    // cause.
    row.setOrderKey(QStringLiteral("a0"));
    row.setPayloadData(QByteArray("{\"type\":\"paragraph\""));
    EXPECT_FALSE(toDomain(row)) << "a payload that is not JSON";

    // insertBlock used the creation time as the update time, so a minute later shows that
    // applyContent wrote the new time.
    const QDateTime later = note.createdAt().addSecs(60);
    // The row still holds the broken payload here, so replacing content must not depend on reading
    // the old one.
    applyContent(row, tavrel::testing::headingBlock(idOf(10), 2, QStringLiteral("Heading")), later);
    EXPECT_EQ(row.blockType(), QStringLiteral("heading"));
    EXPECT_EQ(row.updatedAt(), later);
    EXPECT_EQ(row.id(), idOf(10));
    EXPECT_EQ(row.noteId(), noteID);
    EXPECT_EQ(row.orderKey(), QStringLiteral("a0"));
    EXPECT_EQ(toDomain(row)->block, tavrel::testing::headingBlock(idOf(10), 2, QStringLiteral("Heading")));

    // A block that cannot be written leaves the row as it was.
    EXPECT_THROW(applyContent(row, tavrel::testing::paragraphBlock(idOf(10), QString(QChar(0xDC00))), later.addSecs(60)),
                 EncodingError);
    // A lone low surrogate has no UTF-8 form, so encoding throws. The call passed a time another
    // minute on; finding the old type and time shows that nothing was written before the throw.
    EXPECT_EQ(row.blockType(), QStringLiteral("heading"));
    EXPECT_EQ(row.updatedAt(), later);
}

TEST_F(StudyNoteRowsTest, DeletingANoteRowTakesItsBlocksButNoCardOrigin)
{
    PersistedStudyNote note = insertNote(tavrel::testing::studyNoteWithID(noteID));
    insertBlock(note, tavrel::testing::paragraphBlock(idOf(10), QStringLiteral("One")), QStringLiteral("a0"));
    insertBlock(note, tavrel::testing::paragraphBlock(idOf(11), QStringLiteral("Two")), QStringLiteral("a1"));
    // The origin is keyed by its card and names the note by id alone; no relationship is set, so
    // removing the note row leaves it in place.
    PersistedStudyNoteCardOrigin origin = PersistedStudyNoteCardOrigin::create(schema);
    origin.setScopedKey(ScopedKeys::scopedKey(scope, idOf(90)));
    origin.setScopeId(scope);
    origin.setCardId(idOf(90));
    origin.setNoteId(noteID);
    origin.setCreatedAt(note.createdAt());
    context.insert(origin.record());
    context.save();
    EXPECT_EQ(toDomain(origin), (StudyNoteCardOrigin{idOf(90), noteID, std::nullopt, note.createdAt()}));

    context.remove(note.record());
    context.save();
    EXPECT_TRUE(fetchAll<PersistedStudyNoteBlock>(context).empty());
    // The surviving origin still carries the id of a note that is gone, so readers of origins must
    // cope with a note id that finds no row.
    EXPECT_EQ(fetchAll<PersistedStudyNoteCardOrigin>(context).size(), 1);
}

} // namespace
