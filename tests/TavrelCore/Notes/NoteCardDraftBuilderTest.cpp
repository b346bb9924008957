/*
 * Tests how a study note, or a selection from it, becomes card drafts: basic, cloze and multiple
 * choice. Helpers build documents and excerpts from small blocks, the builder turns them into
 * drafts, and the checks read back each side's text, ids, source links and readiness. Further
 * tests cover the text functions beneath: splitting question from answer, numbering cloze
 * deletions and wrapping a range in one. A draft may be incomplete when it is made, and
 * isReadyToCreate tells whether it can become a card.
 */
#include "Notes/NoteCardDraftBuilder.h"

#include "Notes/StudyNoteExcerpt.h"
#include "Notes/StudyNoteText.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;
using testing::u8;

const QUuid kDraftNote = idOf(1);

// A selection of whole blocks, as the excerpt builder makes it.
StudyNoteExcerpt wholeBlocksExcerpt(const QList<CardBlock> &blocks)
{
    const StudyNoteDocument document = testing::studyNoteDocument(kDraftNote, blocks);
    QList<QUuid> ids;
    for (const CardBlock &block : blocks)
        ids.append(block.id);
    // The result is dereferenced unchecked, so callers must pass blocks that give an excerpt. A
    // paragraph of white space does, which the blank selection below relies on.
    return *StudyNoteExcerptBuilder::excerpt(document, ids);
}

CardBlock listBlock(const QUuid &id, std::vector<ListItem> items)
{
    return CardBlock{id, BlockKind::list(ListBlock{ListStyle::bullet, std::move(items)})};
}

ListItem listItem(std::vector<InlineRun> runs, std::vector<ListItem> children = {})
{
    return ListItem{RichText{std::move(runs)}, std::move(children)};
}

// The one paragraph of a side a draft made from text, with its text.
QString soleParagraphText(const CardSideDocument &side)
{
    // The size is tested first because front() on an empty list is undefined. The marker text
    // makes a wrong shape show up as a readable mismatch instead of a crash.
    if (side.blocks.size() != 1 || !side.blocks.front().kind.as<BlockKind::Paragraph>())
        return QStringLiteral("<not one paragraph>");
    return studyNoteBlockText(side.blocks.front());
}

TEST(NoteCardDraftBuilderTest, SplitsOneLineAtTheFirstSeparatorOfTheTableThatLeavesEnoughText)
{
    struct Case {
        const char *text;
        std::optional<std::pair<const char *, const char *>> split;
    };
    // Separators are tried in table order, and one that leaves too short a side is passed over. In
    // "A: the answer is here" the separator ": " leaves a single letter as the question, so " is "
    // splits instead. Matching is case-sensitive, and text with an inner line break is never
    // split, though outer white space is trimmed first.
    const Case cases[] = {
        {"Mitochondria: powerhouse of the cell", {{"Mitochondria", "powerhouse of the cell"}}},
        // ": " comes before " is " in the table, wherever the two stand.
        {"Water is wet: mostly true", {{"Water is wet", "mostly true"}}},
        {"ab := value", {{"ab", "value"}}},
        {"Paris \u2014 capital of France", {{"Paris", "capital of France"}}},
        {"Wasser ist nass", {{"Wasser", "nass"}}},
        {"  Cells are small  \n", {{"Cells", "small"}}},
        // A one-letter question before ": " gives way to a later separator, or to no split.
        {"A: the answer is here", {{"A: the answer", "here"}}},
        {"X: abc", std::nullopt},
        // Two characters of answer are too few.
        {"Kind: ab", std::nullopt},
        // One user-perceived character of four code units is one character.
        {"\U0001F44D\U0001F3FD: yes", std::nullopt},
        {"Water IS wet", std::nullopt},
        {"Line one: answer\nLine two: answer", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto split = NoteCardDraftBuilder::splitQuestionAndAnswer(u8(c.text));
        // A fatal check, because the block below dereferences c.split whenever split has a value.
        ASSERT_EQ(split.has_value(), c.split.has_value());
        if (split) {
            EXPECT_EQ(split->first, u8(c.split->first));
            EXPECT_EQ(split->second, u8(c.split->second));
        }
    }
}

TEST(NoteCardDraftBuilderTest, BasicDraftsSplitOneLineOrCarryTheSelectedBlocksAsTheBack)
{
    const auto split = NoteCardDraftBuilder::basicDraft(
        wholeBlocksExcerpt({paragraphBlock(idOf(11), QStringLiteral("Mitochondria: powerhouse of the cell"))}));
    ASSERT_TRUE(split);
    EXPECT_EQ(split->type, CardType::basic);
    EXPECT_EQ(soleParagraphText(split->front), QStringLiteral("Mitochondria"));
    EXPECT_EQ(soleParagraphText(split->back), QStringLiteral("powerhouse of the cell"));
    // Split text goes into a new paragraph with its own id. The link to the original block lives
    // only in sourceBlockID.
    EXPECT_NE(split->front.blocks.front().id, idOf(11));
    EXPECT_TRUE(split->options.isEmpty());
    EXPECT_EQ(split->sourceNoteID, kDraftNote);
    EXPECT_EQ(split->sourceBlockID, idOf(11));
    EXPECT_TRUE(split->isReadyToCreate());

    // Two lines are never split: the blocks, ids and all, become the back.
    const StudyNoteExcerpt twoLines = wholeBlocksExcerpt({paragraphBlock(idOf(11), QStringLiteral("Cells: small")),
                                                          paragraphBlock(idOf(12), QStringLiteral("DNA: code"))});
    // Without a split the front stays empty for the user to fill in, so the draft exists but is
    // not ready.
    const auto unsplit = NoteCardDraftBuilder::basicDraft(twoLines);
    ASSERT_TRUE(unsplit);
    EXPECT_TRUE(unsplit->front.blocks.empty());
    EXPECT_EQ(unsplit->back, twoLines.fragment);
    EXPECT_FALSE(unsplit->isReadyToCreate());

    // A selection without a source block keeps none.
    StudyNoteExcerpt detached = twoLines;
    // Only the source ids are cleared and the fragment stays, so a draft is still made and can be
    // dereferenced.
    detached.sourceBlockIDs.clear();
    EXPECT_EQ(NoteCardDraftBuilder::basicDraft(detached)->sourceBlockID, std::nullopt);

    // Only white space: no draft of any kind.
    const StudyNoteExcerpt blank = wholeBlocksExcerpt({paragraphBlock(idOf(11), QStringLiteral(" \n\t "))});
    EXPECT_FALSE(NoteCardDraftBuilder::basicDraft(blank));
    EXPECT_FALSE(NoteCardDraftBuilder::multipleChoiceDraft(blank));
    EXPECT_TRUE(NoteCardDraftBuilder::clozeDrafts(blank).isEmpty());
}

TEST(NoteCardDraftBuilderTest, ClozeDraftsTakeEachBlockWithADeletionAndRevealItOnTheBack)
{
    // A deletion reads {{number::answer::hint}}. The front keeps the markers, while the back shows
    // the answer and drops the hint, giving "The mitochondria makes ATP".
    const CardBlock first = paragraphBlock(idOf(11), QStringLiteral("The {{c1::mitochondria::organelle}} makes ATP"));
    const CardBlock plain = paragraphBlock(idOf(12), QStringLiteral("No deletion here"));
    // Part of the answer is bold: the deletion runs across two runs and is revealed all the same.
    const CardBlock acrossRuns{
        idOf(13), BlockKind::paragraph(
                      ParagraphContent{RichText{{InlineRun::span(QStringLiteral("{{c2::Mito")),
                                                 InlineRun::span(QStringLiteral("chondria}}"), {TextMark::bold()}),
                                                 InlineRun::span(QStringLiteral(" divide"))}},
                                       {}})};
    // A formula's source is never rendered: its back equals its front.
    const CardBlock formula = testing::formulaBlock(idOf(14), QStringLiteral("{{c3::E}} = mc^2"));

    const QList<StudyNoteCardDraft> drafts =
        NoteCardDraftBuilder::clozeDrafts(wholeBlocksExcerpt({first, plain, acrossRuns, formula}));
    // Four blocks give three drafts, since the plain paragraph has no deletion. Each draft holds
    // just its own block and names it as the source, so the second draft points to block 13, not
    // 12.
    ASSERT_EQ(drafts.size(), 3);
    EXPECT_EQ(drafts[0].front.blocks, QList<CardBlock>{first});
    EXPECT_EQ(drafts[0].back.blocks.front().id, first.id);
    EXPECT_EQ(drafts[0].backText(), QStringLiteral("The mitochondria makes ATP"));
    EXPECT_EQ(drafts[0].sourceBlockID, idOf(11));
    EXPECT_EQ(drafts[0].sourceNoteID, kDraftNote);
    EXPECT_TRUE(drafts[0].isReadyToCreate());
    EXPECT_EQ(drafts[1].backText(), QStringLiteral("Mitochondria divide"));
    EXPECT_EQ(drafts[1].sourceBlockID, idOf(13));
    EXPECT_EQ(drafts[2].front, drafts[2].back);
    for (const StudyNoteCardDraft &draft : drafts) {
        EXPECT_EQ(draft.type, CardType::cloze);
        EXPECT_TRUE(draft.options.isEmpty());
    }

    // A deletion across a line break is none: the selected text becomes the fallback draft, the same text
    // on both sides under two fresh ids, not ready until the user adds a deletion.
    const QList<StudyNoteCardDraft> fallback = NoteCardDraftBuilder::clozeDrafts(
        wholeBlocksExcerpt({paragraphBlock(idOf(21), QStringLiteral("The {{c1::mito\nchondria}}"))}));
    ASSERT_EQ(fallback.size(), 1);
    EXPECT_EQ(fallback[0].frontText(), QStringLiteral("The {{c1::mito\nchondria}}"));
    EXPECT_EQ(fallback[0].frontText(), fallback[0].backText());
    // The two sides must not share a block id, even though their text is the same.
    EXPECT_NE(fallback[0].front.blocks.front().id, fallback[0].back.blocks.front().id);
    EXPECT_NE(fallback[0].front.blocks.front().id, idOf(21));
    EXPECT_EQ(fallback[0].sourceBlockID, idOf(21));
    EXPECT_FALSE(fallback[0].isReadyToCreate());
}

TEST(NoteCardDraftBuilderTest, ClozeDraftsOfAWholeNoteHaveNoFallback)
{
    const StudyNoteDocument withDeletions = testing::studyNoteDocument(
        kDraftNote, {paragraphBlock(idOf(11), QStringLiteral("Intro")),
                     testing::headingBlock(idOf(12), 2, QStringLiteral("{{c1::Krebs}} cycle")),
                     paragraphBlock(idOf(13), QStringLiteral("{{c2::ATP}} and {{c3::NADH}}"))});
    const QList<StudyNoteCardDraft> drafts = NoteCardDraftBuilder::clozeDrafts(withDeletions);
    // One draft is made per block, not per deletion number: c2 and c3 stand in the same paragraph
    // and are both revealed in one draft.
    ASSERT_EQ(drafts.size(), 2);
    EXPECT_EQ(drafts[0].sourceBlockID, idOf(12));
    EXPECT_EQ(drafts[0].backText(), QStringLiteral("Krebs cycle"));
    EXPECT_EQ(drafts[1].sourceBlockID, idOf(13));
    EXPECT_EQ(drafts[1].backText(), QStringLiteral("ATP and NADH"));
    EXPECT_EQ(drafts[1].sourceNoteID, kDraftNote);
    EXPECT_NE(drafts[0].id, drafts[1].id);

    // The overload taking a whole document returns an empty list here, where the one taking an
    // excerpt would return its fallback draft.
    EXPECT_TRUE(NoteCardDraftBuilder::clozeDrafts(
                    testing::studyNoteDocument(kDraftNote, {paragraphBlock(idOf(11), QStringLiteral("Plain text"))}))
                    .isEmpty());
}

TEST(NoteCardDraftBuilderTest, MultipleChoiceDraftsTakeTheListItemsAsOptions)
{
    // Items render inline formulas and images; an empty item and an item holding only nested items
    // give no option; options come from both lists; the question only from before the first list.
    const QUuid image = idOf(99);
    // The first list gives two options, "Area" trimmed and "Circle $r^2$" with its formula between
    // dollar signs, and the second gives the image sign. The two paragraphs before the list are
    // joined with a space into the question, while "between" comes too late to count.
    const StudyNoteExcerpt listed = wholeBlocksExcerpt(
        {paragraphBlock(idOf(11), QStringLiteral("Which one")), paragraphBlock(idOf(12), QStringLiteral("is right?")),
         listBlock(idOf(13), {listItem({InlineRun::span(QStringLiteral(" Area "))}),
                              listItem({InlineRun::span(QStringLiteral("Circle ")), InlineRun::inlineFormula("r^2")}),
                              listItem({InlineRun::span(QStringLiteral("  "))}),
                              listItem({}, {listItem({InlineRun::span(QStringLiteral("nested"))})})}),
         paragraphBlock(idOf(14), QStringLiteral("between")),
         listBlock(idOf(15), {listItem({InlineRun::inlineImage(image)})})});
    const auto draft = NoteCardDraftBuilder::multipleChoiceDraft(listed);
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->type, CardType::multipleChoice);
    EXPECT_EQ(soleParagraphText(draft->front), QStringLiteral("Which one is right?"));
    QStringList texts;
    for (const AnswerOption &option : draft->options)
        texts.append(option.text);
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Area"), QStringLiteral("Circle $r^2$"), u8("🖼")}));
    // The first option is taken as correct and its text also becomes the back.
    EXPECT_TRUE(draft->options[0].isCorrect);
    EXPECT_FALSE(draft->options[1].isCorrect || draft->options[2].isCorrect);
    EXPECT_NE(draft->options[0].id, draft->options[1].id);
    EXPECT_EQ(soleParagraphText(draft->back), QStringLiteral("Area"));
    // The source is the first selected block, here a paragraph of the question and not the list.
    EXPECT_EQ(draft->sourceBlockID, idOf(11));
    EXPECT_TRUE(draft->isReadyToCreate());

    // A selection that starts with its list has no question.
    const auto listFirst = NoteCardDraftBuilder::multipleChoiceDraft(
        wholeBlocksExcerpt({listBlock(idOf(13), {listItem({InlineRun::span(QStringLiteral("One"))}),
                                                 listItem({InlineRun::span(QStringLiteral("Two"))})})}));
    ASSERT_TRUE(listFirst);
    // A missing question leaves the front without blocks and makes the draft unready, even though
    // its options are there.
    EXPECT_TRUE(listFirst->front.blocks.empty());
    EXPECT_FALSE(listFirst->isReadyToCreate());
}

TEST(NoteCardDraftBuilderTest, MultipleChoiceDraftsWithFewerThanTwoItemsFallBackToTheText)
{
    // A single item: split question and answer, three empty wrong options.
    const auto split = NoteCardDraftBuilder::multipleChoiceDraft(wholeBlocksExcerpt(
        {listBlock(idOf(11), {listItem({InlineRun::span(QStringLiteral("Mitochondria: powerhouse of the cell"))})})}));
    ASSERT_TRUE(split);
    EXPECT_EQ(soleParagraphText(split->front), QStringLiteral("Mitochondria"));
    // The answer takes the first place and three blank wrong options fill the set up to four.
    ASSERT_EQ(split->options.size(), 4);
    EXPECT_EQ(split->options[0].text, QStringLiteral("powerhouse of the cell"));
    EXPECT_TRUE(split->options[0].isCorrect);
    for (qsizetype i = 1; i < 4; ++i)
        EXPECT_EQ(split->options[i], (AnswerOption{split->options[i].id, QString(), false}));
    EXPECT_EQ(soleParagraphText(split->back), QStringLiteral("powerhouse of the cell"));

    // No split: the whole text asks, four empty options of which the first is correct.
    const auto unsplit = NoteCardDraftBuilder::multipleChoiceDraft(
        wholeBlocksExcerpt({paragraphBlock(idOf(11), QStringLiteral("Name three organelles"))}));
    ASSERT_TRUE(unsplit);
    EXPECT_EQ(soleParagraphText(unsplit->front), QStringLiteral("Name three organelles"));
    ASSERT_EQ(unsplit->options.size(), 4);
    EXPECT_TRUE(unsplit->options[0].isCorrect);
    // The back still holds one paragraph with empty text. A side without blocks would return the
    // marker text from the helper instead.
    EXPECT_EQ(soleParagraphText(unsplit->back), QString());
    // Unlike a basic or cloze draft, a multiple-choice draft is ready with a back that has no
    // text.
    EXPECT_TRUE(unsplit->isReadyToCreate()); // option texts are not examined

    StudyNoteCardDraft twoCorrect = *unsplit;
    // Exactly one option may be correct, so a second correct one makes the draft unready.
    twoCorrect.options[1].isCorrect = true;
    EXPECT_FALSE(twoCorrect.isReadyToCreate());
    // One correct option is left, so the count of correct ones is right again. The draft stays
    // unready because a single option offers no choice.
    twoCorrect.options.resize(1);
    twoCorrect.options[0].isCorrect = true;
    EXPECT_FALSE(twoCorrect.isReadyToCreate());
}

TEST(NoteCardDraftBuilderTest, NextClozeNumberIsOneMoreThanTheLargestReadable)
{
    struct Case {
        const char *text;
        std::int64_t next;
    };
    // Only an opening of {{c, digits and :: counts, with a lower-case c. Leading zeros are
    // harmless: c007 reads as 7 and gives 8. A number too large for 64 bits is skipped, which
    // leaves c2 and gives 3. The largest 64-bit value is returned as it is, since adding one would
    // overflow.
    const Case cases[] = {
        {"", 1},
        {"no markers", 1},
        {"{{c0::zero}}", 1},
        {"{{c1::a}} and {{c5::b}}", 6},
        {"{{c007::a}}", 8},
        {"{{c99999999999999999999::too big}} {{c2::b}}", 3},
        {"{{{c3::inside a brace}}", 4},
        {"{{c::none}} {{c4:single}} {{C9::upper}}", 1},
        {"{{c9223372036854775807::largest}}", std::numeric_limits<std::int64_t>::max()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NoteCardDraftBuilder::nextClozeNumber(u8(c.text)), c.next);
    }
}

TEST(NoteCardDraftBuilderTest, WrapInClozeWrapsACharacterRangeAsTheNextDeletion)
{
    struct Case {
        const char *text;
        qsizetype lower;
        qsizetype upper;
        std::optional<const char *> hint;
        const char *wrapped;
    };
    // The range runs from lower up to but not including upper, so 9 to 13 takes "nice" at the end
    // of a 13-character text. The new number follows the largest one in the whole text, hence c3
    // after c2. Empty, negative, reversed or overlong ranges return the text unchanged.
    const Case cases[] = {
        {"Paris is nice", 0, 5, std::nullopt, "{{c1::Paris}} is nice"},
        {"Paris is nice", 0, 5, "capital", "{{c1::Paris::capital}} is nice"},
        {"Paris is nice", 9, 13, "", "Paris is {{c1::nice::}}"},
        {"{{c2::A}} and B", 14, 15, std::nullopt, "{{c2::A}} and {{c3::B}}"},
        // Offsets count user-perceived characters.
        {"\U0001F44D\U0001F3FD ok", 0, 1, std::nullopt, "{{c1::\U0001F44D\U0001F3FD}} ok"},
        {"Paris", 2, 2, std::nullopt, "Paris"},
        {"Paris", -1, 2, std::nullopt, "Paris"},
        {"Paris", 3, 6, std::nullopt, "Paris"},
        {"Paris", 4, 1, std::nullopt, "Paris"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wrapped);
        // No hint and an empty hint must stay apart: an empty one still writes its separator, as
        // in {{c1::nice::}}.
        const std::optional<QString> hint = c.hint ? std::optional<QString>(u8(*c.hint)) : std::nullopt;
        EXPECT_EQ(NoteCardDraftBuilder::wrapInCloze(u8(c.text), c.lower, c.upper, hint), u8(c.wrapped));
    }
}

TEST(NoteCardDraftBuilderTest, DraftSidesReadAndReplaceAsPlainText)
{
    StudyNoteCardDraft draft{idOf(2), CardType::basic, {}, {}, {}, kDraftNote, std::nullopt};
    draft.front.blocks = {paragraphBlock(idOf(11), QStringLiteral("One")), paragraphBlock(idOf(12), QString()),
                          testing::formulaBlock(idOf(13), QStringLiteral("x^2"))};
    // Block texts are joined with a middle dot, and the empty paragraph adds neither text nor a
    // separator.
    EXPECT_EQ(draft.frontText(), u8("One · x^2"));
    EXPECT_FALSE(draft.isReadyToCreate()); // no back

    const StudyNoteCardDraft replaced =
        draft.replacingBack(QStringLiteral("Answer")).replacingFront(QStringLiteral("Question"));
    EXPECT_EQ(soleParagraphText(replaced.front), QStringLiteral("Question"));
    EXPECT_EQ(soleParagraphText(replaced.back), QStringLiteral("Answer"));
    EXPECT_EQ(replaced.id, draft.id);
    EXPECT_TRUE(replaced.isReadyToCreate());
    // A side of white space counts as empty for readiness.
    EXPECT_FALSE(replaced.replacingFront(QStringLiteral("   ")).isReadyToCreate());

    // A cloze front needs a deletion, and a back with content.
    StudyNoteCardDraft cloze = replaced.replacingFront(QStringLiteral("The {{c1::cell}}"));
    // Changing the type alone changes what readiness asks for. From here the front must hold a
    // deletion, while the back "Answer" already meets the need for content.
    cloze.type = CardType::cloze;
    EXPECT_TRUE(cloze.isReadyToCreate());
    EXPECT_FALSE(cloze.replacingBack(QString()).isReadyToCreate());
    EXPECT_FALSE(cloze.replacingFront(QStringLiteral("The cell")).isReadyToCreate());
}

} // namespace
} // namespace tavrel
