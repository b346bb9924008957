/*
 * Tests two ways of picking out part of a note: the outline turns a flat block list into sections
 * by its headings, and the excerpt builder copies a text range or a set of blocks into a fragment,
 * with its plain text and the ids of the source blocks. The two meet at the end, where a section's
 * blockIDs serve as the set for an excerpt. The fixture's document is constant, so its tests share
 * the same texts and offsets.
 */
#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteOutline.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrel {
namespace {

using testing::headingBlock;
using testing::idOf;
using testing::paragraphBlock;

TEST(StudyNoteOutlineTest, SectionsFollowHeadingsAndGatherNestedOnes)
{
    // p0, h2(10) p11, h3(20), h3(30) p31, h2(40), h0(50) p51: levels 2, 3, 3, 2, 1
    const QList<CardBlock> blocks{
        paragraphBlock(idOf(1), "before"),   headingBlock(idOf(10), 2, " Intro "), paragraphBlock(idOf(11), "x"),
        headingBlock(idOf(20), 3, "   "),    headingBlock(idOf(30), 3, "Deep"),    paragraphBlock(idOf(31), "y"),
        headingBlock(idOf(40), 2, "Second"), headingBlock(idOf(50), 0, "Top"),     paragraphBlock(idOf(51), "z"),
    };
    // A section holds its heading and the blocks up to the next heading of whatever level, so
    // nested sections are not in its own list, and the paragraph before the first heading is in
    // none. Titles are trimmed, and a blank one stays as an empty title.
    const QList<StudyNoteSection> sections = StudyNoteOutline::sections(blocks);
    EXPECT_EQ(sections, (QList<StudyNoteSection>{{idOf(10), "Intro", 2, {idOf(10), idOf(11)}},
                                                 {idOf(20), "", 3, {idOf(20)}},
                                                 {idOf(30), "Deep", 3, {idOf(30), idOf(31)}},
                                                 {idOf(40), "Second", 2, {idOf(40)}},
                                                 {idOf(50), "Top", 1, {idOf(50), idOf(51)}}}));
    // Nesting is resolved here: from 10, at level 2, the following sections are added while they
    // are deeper, so 20 and 30 at level 3 come along and 40, again at level 2, ends the run.
    EXPECT_EQ(StudyNoteOutline::blockIDs(idOf(10), sections),
              (QList<QUuid>{idOf(10), idOf(11), idOf(20), idOf(30), idOf(31)}));
    // The next section has the same level 3, so it is a sibling and not included.
    EXPECT_EQ(StudyNoteOutline::blockIDs(idOf(20), sections), (QList<QUuid>{idOf(20)}));
    EXPECT_EQ(StudyNoteOutline::blockIDs(idOf(50), sections), (QList<QUuid>{idOf(50), idOf(51)}));
    EXPECT_TRUE(StudyNoteOutline::blockIDs(idOf(11), sections).isEmpty()); // a paragraph is no section
    // The lookup takes the id of a block inside the section, not just that of its heading.
    EXPECT_EQ(StudyNoteOutline::section(idOf(31), sections)->id, idOf(30));
    EXPECT_FALSE(StudyNoteOutline::section(idOf(1), sections));
    EXPECT_TRUE(StudyNoteOutline::sections(QList<CardBlock>{paragraphBlock(idOf(1), "no headings")}).isEmpty());

    // Levels are held between 1 and 6: 9 becomes 6 here, as 0 became 1 for "Top" above.
    EXPECT_EQ(StudyNoteOutline::sections(QList<CardBlock>{headingBlock(idOf(70), 9, "x")}).front().level, 6);

    // A formula in a heading enters the title as its source between dollar signs.
    const CardBlock formulaHeading{idOf(60), BlockKind::heading(1, ParagraphContent{RichText{{InlineRun::span("Area "),
                                                                                           InlineRun::inlineFormula("r^2")}},
                                                                                  {}})};
    EXPECT_EQ(StudyNoteOutline::sections(QList<CardBlock>{formulaHeading}).front().title, QStringLiteral("Area $r^2$"));
}

// The offsets in these tests rest on the text lengths: "Alpha beta" has 10 characters, "Gamma
// delta" 11 and "Epsilon" 7.
class StudyNoteExcerptTest : public ::testing::Test {
protected:
    // Three paragraphs, the second bold.
    const StudyNoteDocument document = testing::studyNoteDocument(
        idOf(1), {paragraphBlock(idOf(11), QStringLiteral("Alpha beta")),
                  testing::boldParagraphBlock(idOf(12), QStringLiteral("Gamma delta")),
                  paragraphBlock(idOf(13), QStringLiteral("Epsilon"))});

    std::optional<StudyNoteExcerpt> excerpt(int startBlock, qint64 startOffset, int endBlock, qint64 endOffset) const
    {
        return StudyNoteExcerptBuilder::excerpt(document,
                                                StudyNoteTextRange{idOf(startBlock), startOffset, idOf(endBlock), endOffset});
    }

    static QString fragmentText(const StudyNoteExcerpt &excerpt, std::size_t index)
    {
        // at() throws on a missing block, so a fragment that is too short fails the test instead
        // of reading out of bounds.
        return excerpt.fragment.blocks.at(index).kind.previewText().value_or(QString());
    }
};

TEST_F(StudyNoteExcerptTest, RangesThatSelectNothingGiveNoExcerpt)
{
    EXPECT_FALSE(excerpt(11, 3, 11, 3));
    // The end block is not in the document; the range is refused as a whole, not cut off at the
    // last known block.
    EXPECT_FALSE(excerpt(11, 0, 99, 3));
    EXPECT_FALSE(excerpt(11, 10, 11, 20)); // past the end of the text
}

TEST_F(StudyNoteExcerptTest, APartOfOneBlockIsANewPlainParagraphEitherWay)
{
    // In "Gamma delta" offset 2 is the first m and 8 lies just behind "de", which gives "mma de".
    // The second call swaps the ends and must give the same text and kind.
    const auto forwards = excerpt(12, 2, 12, 8);
    const auto backwards = excerpt(12, 8, 12, 2);
    ASSERT_TRUE(forwards && backwards);
    EXPECT_EQ(forwards->plainText, QStringLiteral("mma de"));
    EXPECT_EQ(forwards->sourceBlockIDs, (QList<QUuid>{idOf(12)}));
    ASSERT_EQ(forwards->fragment.blocks.size(), 1u);
    // A cut piece is no longer the source block, so it gets an id of its own; sourceBlockIDs still
    // names the origin.
    EXPECT_NE(forwards->fragment.blocks[0].id, idOf(12));
    EXPECT_EQ(forwards->fragment.blocks[0].kind, BlockKind::paragraph(ParagraphContent::plain("mma de"))); // no bold
    EXPECT_EQ(backwards->plainText, forwards->plainText);
    EXPECT_EQ(backwards->fragment.blocks[0].kind, forwards->fragment.blocks[0].kind);
    EXPECT_EQ(forwards->sourceNoteID, idOf(1));
}

TEST_F(StudyNoteExcerptTest, ASpanOverSeveralBlocksKeepsWholeBlocksAsTheyAre)
{
    // From offset 6 of the first block "beta" is left, the middle block is taken whole, and the
    // first 3 characters of the last are "Eps". Plain text joins the blocks with line breaks, in
    // document order even for a backward range.
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        const auto cut = backwards ? excerpt(13, 3, 11, 6) : excerpt(11, 6, 13, 3);
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->plainText, QStringLiteral("beta\nGamma delta\nEps"));
        EXPECT_EQ(cut->sourceBlockIDs, (QList<QUuid>{idOf(11), idOf(12), idOf(13)}));
        ASSERT_EQ(cut->fragment.blocks.size(), 3u);
        EXPECT_EQ(cut->fragment.blocks[1], document.blocks()[1].block); // bold and id kept
        EXPECT_EQ(fragmentText(*cut, 0), QStringLiteral("beta"));
        EXPECT_EQ(fragmentText(*cut, 2), QStringLiteral("Eps"));
    }

    // Ending at offset 0 takes nothing of that block yet names it; starting at a block's end likewise.
    const auto endsAtZero = excerpt(11, 6, 12, 0);
    ASSERT_TRUE(endsAtZero);
    EXPECT_EQ(endsAtZero->sourceBlockIDs, (QList<QUuid>{idOf(11), idOf(12)}));
    // Source ids and fragment blocks need not match one to one: two ids are named here, but there
    // is a single block.
    EXPECT_EQ(endsAtZero->fragment.blocks.size(), 1u);
    const auto startsAtEnd = excerpt(11, 10, 12, 5);
    ASSERT_TRUE(startsAtEnd);
    EXPECT_EQ(startsAtEnd->firstSourceBlockID(), idOf(11));
    EXPECT_EQ(startsAtEnd->plainText, QStringLiteral("Gamma"));
}

TEST_F(StudyNoteExcerptTest, AWholeBlockSelectionCopiesTheBlock)
{
    // Offsets outside the text are held to its bounds, here 0 and 11. The range then covers the
    // whole block, so it is copied with its id and bold mark, unlike the partial cut above.
    const auto whole = excerpt(12, -4, 12, std::numeric_limits<qint64>::max());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->fragment.blocks, QList<CardBlock>{document.blocks()[1].block});
    EXPECT_EQ(whole->plainText, QStringLiteral("Gamma delta"));
}

TEST_F(StudyNoteExcerptTest, OffsetsCountCharacters)
{
    // Five characters: a, the joined emoji, b, the accented e and c. Range 1 to 3 is the emoji and
    // b; counted in UTF-16 units, where the emoji takes five, it would cut the emoji apart.
    const StudyNoteDocument emoji = testing::studyNoteDocument(
        idOf(2), {paragraphBlock(idOf(21), QStringLiteral("a\U0001F469\u200D\U0001F52Cbe\u0301c"))});
    const auto cut = StudyNoteExcerptBuilder::excerpt(emoji, StudyNoteTextRange{idOf(21), 1, idOf(21), 3});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->plainText, QStringLiteral("\U0001F469\u200D\U0001F52Cb"));
}

TEST_F(StudyNoteExcerptTest, ABlockSetIsTakenInDocumentOrder)
{
    // The order asked for is ignored, the unknown 99 is skipped, and 13 is taken once although it
    // is listed twice.
    const auto cut = StudyNoteExcerptBuilder::excerpt(document, QList<QUuid>{idOf(13), idOf(99), idOf(11), idOf(13)});
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->sourceBlockIDs, (QList<QUuid>{idOf(11), idOf(13)}));
    EXPECT_EQ(cut->plainText, QStringLiteral("Alpha beta\nEpsilon"));
    // With no known id in the set there is no excerpt.
    EXPECT_FALSE(StudyNoteExcerptBuilder::excerpt(document, QList<QUuid>{idOf(99)}));

    // A section made only of an empty heading still has its excerpt.
    const StudyNoteDocument bare = testing::studyNoteDocument(idOf(3), {headingBlock(idOf(31), 1, {})});
    // For a block set the presence of a block decides, not its text: an empty text range gives
    // nothing, but this heading gives an excerpt whose plain text is empty.
    const auto section = StudyNoteExcerptBuilder::excerpt(
        bare, StudyNoteOutline::blockIDs(idOf(31), StudyNoteOutline::sections(bare)));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->fragment.blocks.size(), 1u);
    EXPECT_EQ(section->plainText, QString());
}

} // namespace
} // namespace tavrel
