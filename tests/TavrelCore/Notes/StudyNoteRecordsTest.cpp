/*
 * Checks the records a note is stored as: the keys that order its blocks, the block sort, and the
 * JSON form of notes and blocks. An order key is text accepted only in its canonical form, and
 * blocks with equal keys fall back on their identifiers, so that the order is fixed. The JSON
 * tests start from a valid record written by the code itself and change one key at a time,
 * checking which error comes back. A bad order key raises FractionalOrderKeyFailure, the other bad
 * inputs a DecodingError.
 */
#include "Notes/StudyNoteRecords.h"

#include "Foundation/DecodingError.h"
#include "Foundation/QtJson.h"
#include "StudyNoteFixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(FractionalOrderKeyTest, OnlyWellFormedKeysAreAccepted)
{
    struct Case {
        QString text;
        bool valid;
    };
    // The first letter announces how long the integer part is: two characters for "a" and "Z",
    // three for "b", 27 for "A". So "b00" is a whole integer, while "a10" is the integer "a1" with
    // the fraction "0". What follows the integer is the fraction, as the "V" in "a1V".
    const std::vector<Case> cases{
        {QStringLiteral("a0"), true},
        {QStringLiteral("a1V"), true},
        {QStringLiteral("Zz"), true},
        {QStringLiteral("b00"), true},
        {QStringLiteral("A") + QString(26, QLatin1Char('0')) + QStringLiteral("V"), true}, // after the reserved key
        {QString(), false},
        {QStringLiteral("a"), false},       // shorter than its head announces
        {QStringLiteral("a10"), false},     // a fraction ending in the zero digit
        {QStringLiteral("0a"), false},      // the head is no letter
        {QStringLiteral("a0-"), false},     // outside the alphabet
        {QStringLiteral("a\u00e9"), false}, // outside the alphabet
        {QStringLiteral("A") + QString(26, QLatin1Char('0')), false}, // the reserved smallest integer
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Bad text gives an empty optional here, whereas reading a block from JSON throws for it.
        const auto key = FractionalOrderKey::validating(c.text);
        EXPECT_EQ(key.has_value(), c.valid);
        if (key) {
            EXPECT_EQ(key->rawValue(), c.text);
        }
    }
}

TEST(StudyNoteBlockTest, BlockOrderIsByKeyThenByIdentifierText)
{
    using testing::studyNoteBlock;
    const QUuid note = testing::idOf(1);
    const auto blockWith = [&](const char *key, const char *id) {
        return studyNoteBlock(note, key, testing::paragraphBlock(testing::uuid(id), {}));
    };
    // Five blocks share the key "a1", so their identifiers alone decide their order. "a0" comes
    // before "a0V" because it is a prefix of it.
    QList<StudyNoteBlock> blocks{
        blockWith("a1", "A0000000-0000-0000-0000-000000000000"),
        blockWith("a0V", "00000000-0000-0000-0000-000000000001"),
        blockWith("a1", "9F000000-0000-0000-0000-000000000000"),
        blockWith("a0", "00000000-0000-0000-0000-000000000002"),
        blockWith("a1", "1A000000-0000-0000-0000-000000000000"),
        blockWith("a1", "0F000000-0000-0000-0000-000000000000"),
        // A different UUID variant must not change the order: only the identifier's bytes count.
        blockWith("a1", "9F000000-0000-0000-C000-000000000000"),
    };
    std::sort(blocks.begin(), blocks.end(), &StudyNoteBlock::orderPrecedes);
    QStringList order;
    // Each entry is the key and the first four hex digits of the identifier, enough to tell all
    // but the two 9F00 blocks apart.
    for (const auto &block : blocks)
        order.append(block.orderKey.rawValue() + u' ' + block.id().toString(QUuid::WithoutBraces).toUpper().left(4));
    EXPECT_EQ(order, (QStringList{"a0 0000", "a0V 0000", "a1 0F00", "a1 1A00", "a1 9F00", "a1 9F00", "a1 A000"}));
    // The two 9F00 blocks look alike in the list above. Their ninth byte separates them, 00 before
    // C0, so the one without the C must be at index 4.
    EXPECT_EQ(blocks[4].id(), testing::uuid("9F000000-0000-0000-0000-000000000000"));
    // std::sort needs a strict order: a block must not precede itself.
    EXPECT_FALSE(StudyNoteBlock::orderPrecedes(blocks[0], blocks[0]));
}

TEST(StudyNoteRecordsJSONTest, NoteRoundTripsAndLeavesOutAnAbsentFolder)
{
    StudyNote note = testing::studyNoteWithID(testing::idOf(7));
    note.title = QStringLiteral("Cell biology");
    note.linkedDeckIDs = {testing::idOf(8), testing::idOf(9)};
    note.tags = {StudyNoteTag::make(QStringLiteral("#Biology"))};
    note.properties.course = QStringLiteral("Bio 101");
    // Differs from createdAt, so that a mix-up of the two times would show in the round trip.
    note.metadataUpdatedAt = note.createdAt.addSecs(60);

    const nlohmann::json written = note;
    // An absent folder leaves its key out; it is not written as null.
    EXPECT_FALSE(written.contains("folderID"));
    EXPECT_EQ(written.at("properties"), (nlohmann::json{{"course", "Bio 101"}, {"status", "new"}}));
    EXPECT_EQ(written.at("tags"), nlohmann::json::parse(R"([{"name":"Biology","normalizedName":"biology"}])"));
    EXPECT_EQ(written.get<StudyNote>(), note);

    note.folderID = testing::idOf(3);
    const nlohmann::json filed = note;
    EXPECT_TRUE(filed.contains("folderID"));
    EXPECT_EQ(filed.get<StudyNote>(), note);

    StudyNote later = note;
    // One millisecond makes two notes unequal, so the round trips above compare times that finely
    // too.
    later.metadataUpdatedAt = later.metadataUpdatedAt.addMSecs(1);
    EXPECT_NE(later, note);
}

TEST(StudyNoteRecordsJSONTest, ReadingRefusesMissingKeysWrongTypesAndBadOrderKeys)
{
    const nlohmann::json note = testing::studyNoteWithID(testing::idOf(7));
    const nlohmann::json block = testing::studyNoteBlock(testing::idOf(7), "a0V", testing::paragraphBlock(testing::idOf(2), "x"));
    // The unchanged block can be read, so a failure below comes from the one change its row makes.
    EXPECT_EQ(block.get<StudyNoteBlock>().orderKey.rawValue(), QStringLiteral("a0V"));

    struct Case {
        const char *name;
        nlohmann::json json;
        const char *removedKey;   // or nullptr
        const char *replacedKey;  // or nullptr
        nlohmann::json replacement;
        DecodingError::Kind kind;
    };
    // The kind of error tells the causes apart: a missing key, also inside properties or a tag, is
    // keyNotFound, an unknown word for a kind is dataCorrupted, and a value of the wrong JSON type
    // is typeMismatch.
    const std::vector<Case> cases{
        {"note without status", note, nullptr, "properties", nlohmann::json{{"course", "Bio"}}, DecodingError::Kind::keyNotFound},
        {"note with an unknown kind", note, nullptr, "properties", nlohmann::json{{"kind", "essay"}, {"status", "new"}},
         DecodingError::Kind::dataCorrupted},
        {"note without tags", note, "tags", nullptr, {}, DecodingError::Kind::keyNotFound},
        {"note title not text", note, nullptr, "title", 3, DecodingError::Kind::typeMismatch},
        {"deck ids not an array", note, nullptr, "linkedDeckIDs", "x", DecodingError::Kind::typeMismatch},
        {"tag without normalized name", note, nullptr, "tags", nlohmann::json::parse(R"([{"name":"Bio"}])"),
         DecodingError::Kind::keyNotFound},
        {"block without updatedAt", block, "updatedAt", nullptr, {}, DecodingError::Kind::keyNotFound},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy for this row, as the table is const and its json must stay unchanged.
        nlohmann::json json = c.json;
        if (c.removedKey)
            json.erase(c.removedKey);
        if (c.replacedKey)
            json[c.replacedKey] = c.replacement;
        try {
            // Of the two records only a block has a noteID, so that key decides which type to
            // read.
            if (json.contains("noteID"))
                (void)json.get<StudyNoteBlock>();
            else
                (void)json.get<StudyNote>();
            ADD_FAILURE() << "read";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }

    nlohmann::json badKey = block;
    // "a00" is the integer "a0" with the fraction "0". A fraction may not end in the zero digit,
    // or one position could be spelled in several ways.
    badKey["orderKey"] = "a00";
    try {
        (void)badKey.get<StudyNoteBlock>();
        ADD_FAILURE() << "read a non-canonical key";
    } catch (const FractionalOrderKeyFailure &failure) {
        EXPECT_EQ(failure, FractionalOrderKeyFailure::malformed(QStringLiteral("non-canonical order key: a00")));
    }
}

} // namespace
} // namespace tavrel
