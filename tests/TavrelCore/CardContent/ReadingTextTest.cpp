// A side as a learner reads it in the card lists: formulas drawn as text, a cloze card's answers
// revealed and marked, no markup left over.

#include "CardContentTestSupport.h"

#include "CardContent/ClozeSyntax.h"
#include "CardContent/ReadingText.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Gives a fresh random identity to a block whose identity does not matter to the text being
// compared.
CardBlock readingBlock(BlockKind kind)
{
    return CardBlock{QUuid::createUuid(), std::move(kind)};
}

// Builds a paragraph from runs, which the tests need wherever marks or inline formulas sit beside
// plain text.
CardBlock readingParagraph(std::vector<InlineRun> runs)
{
    ParagraphContent content;
    content.text.runs = std::move(runs);
    return readingBlock(BlockKind::paragraph(std::move(content)));
}

CardSideDocument readingSide(std::initializer_list<CardBlock> blocks)
{
    CardSideDocument side;
    // The elements of an initializer list are const, so the blocks are copied into the side and
    // cannot be moved.
    for (const CardBlock &block : blocks)
        side.blocks.append(block);
    return side;
}

// Puts marked pieces in angle brackets so that text and marking fit in one string. Two
// neighbouring marked pieces would show as "<a><b>", which makes the division into pieces visible
// too.
QString readingMarkedText(const std::vector<ReadingTextPiece> &pieces)
{
    QString text;
    for (const ReadingTextPiece &piece : pieces)
        text += piece.isMarked ? u'<' + piece.text + u'>' : piece.text;
    return text;
}

} // namespace

TEST(ReadingText, SidesReadWithoutMarkup)
{
    // The item "a" has a child "b" and is followed by a formula item. Together they read "a b •
    // x²": a child follows its parent after a space, and top-level items are parted by a bullet.
    ListItem child{RichText{{InlineRun::span(QStringLiteral("b"))}}, {}};
    ListBlock list;
    list.items = {ListItem{RichText{{InlineRun::span(QStringLiteral("a"))}}, {child}},
                  ListItem{RichText{{InlineRun::inlineFormula(QStringLiteral("x^2"))}}, {}}};
    ImageBlock picture;
    picture.attachmentID = QUuid::createUuid();
    picture.altText = QStringLiteral("Heart");
    // Without alternative text an image is still shown, by its icon alone.
    ImageBlock bare;
    bare.attachmentID = QUuid::createUuid();

    // The checks after the loop pick rows 0, 4 and 5 by index, so a row inserted before those must
    // shift the indexes with it.
    const struct {
        const char *name;
        CardSideDocument side;
        QString line;
    } cases[] = {
        {"inline formula between spans",
         readingSide({readingParagraph({InlineRun::span(QStringLiteral("Ejection fraction: ")),
                                        InlineRun::inlineFormula(QStringLiteral("EF = \\frac{SV}{EDV}"))})}),
         QStringLiteral("Ejection fraction: EF = (SV)/(EDV)")},
        {"formula block drawn",
         readingSide({readingBlock(BlockKind::formula(
             FormulaBlock{QStringLiteral(" \\alpha^2 + \\beta_1 "), tavrel::BlockAlignment::center, std::nullopt}))}),
         QStringLiteral("α² + β₁")},
        {"formula without a clean drawing reads as its source, no delimiters",
         readingSide({readingBlock(BlockKind::formula(
             FormulaBlock{QStringLiteral("\\mathbb{R}^n"), tavrel::BlockAlignment::center, std::nullopt}))}),
         QStringLiteral("\\mathbb{R}^n")},
        {"bold text keeps its words, not its marks",
         readingSide({readingParagraph({InlineRun::span(QStringLiteral("Digoxin"), {TextMark::bold()}),
                                        InlineRun::span(QStringLiteral(" inhibits Na/K ATPase"))})}),
         QStringLiteral("Digoxin inhibits Na/K ATPase")},
        {"blocks joined, empty and divider blocks left out",
         readingSide({paragraphBlock(QUuid::createUuid(), QStringLiteral("One")),
                      paragraphBlock(QUuid::createUuid(), QStringLiteral("  ")), readingBlock(BlockKind::divider()),
                      readingBlock(BlockKind::list(list))}),
         QStringLiteral("One · a b • x²")},
        {"code on one line",
         readingSide({readingBlock(BlockKind::codeBlock(std::nullopt, QStringLiteral("a = 1\nb = 2")))}),
         QStringLiteral("a = 1 b = 2")},
        {"images by their alternative text",
         readingSide({readingBlock(BlockKind::image(picture)), readingBlock(BlockKind::image(bare))}),
         QStringLiteral("🖼 Heart · 🖼")},
        {"right-to-left text and emoji as written",
         readingSide({paragraphBlock(QUuid::createUuid(), QStringLiteral("قلب 🫀 heart"))}),
         QStringLiteral("قلب 🫀 heart")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A side becomes one line: blocks are joined by " · " and the line break in code turns
        // into a space. Blocks without visible text are dropped before joining, so they leave no
        // doubled separator.
        EXPECT_EQ(ReadingText::line(testCase.side), testCase.line);
    }
    // The stored preview, which search reads, is left as it was.
    EXPECT_EQ(cases[0].side.plainText(), QStringLiteral("Ejection fraction: $EF = \\frac{SV}{EDV}$"));
    // The stand-in rows keep a block each, line breaks and all.
    EXPECT_EQ(ReadingText::blocks(cases[5].side), QStringList{QStringLiteral("a = 1\nb = 2")});
    // Four blocks give two entries, as the blank paragraph and the divider are left out here too.
    // Entries therefore cannot be matched to blocks by index.
    EXPECT_EQ(ReadingText::blocks(cases[4].side), (QStringList{QStringLiteral("One"), QStringLiteral("a b • x²")}));
}

TEST(ReadingText, ClozeAnswersAreRevealedAndMarked)
{
    // The same mark must go to the revealing step and to linePieces, which recognises answers by
    // it; with a different mark in the second call the answers would read as ordinary text.
    const TextMark answer = TextMark::highlightColor(QStringLiteral("blank"));
    // In the first row the hint "chamber" disappears and the answer "ventricles" stays. In the
    // second the blank starts in a plain run and ends in a bold one, yet "<left heart>" is a
    // single piece, so neighbouring marked parts are merged.
    const struct {
        const char *name;
        CardSideDocument side;
        QString marked;
    } cases[] = {
        {"two blanks, one with a hint",
         readingSide({paragraphBlock(QUuid::createUuid(),
                                     QStringLiteral("Pulmonary congestion points to {{c1::left heart failure}}; "
                                                    "the {{c2::ventricles::chamber}} fail."))}),
         QStringLiteral("Pulmonary congestion points to <left heart failure>; the <ventricles> fail.")},
        {"an answer across a bold run keeps both parts marked",
         readingSide({readingParagraph({InlineRun::span(QStringLiteral("The {{c1::left ")),
                                        InlineRun::span(QStringLiteral("heart}} pumps"), {TextMark::bold()})})}),
         QStringLiteral("The <left heart> pumps")},
        {"a formula next to a blank stays drawn",
         readingSide({readingParagraph({InlineRun::inlineFormula(QStringLiteral("x^2")),
                                        InlineRun::span(QStringLiteral(" is {{c1::x squared}}"))})}),
         QStringLiteral("x² is <x squared>")},
        {"no markers, nothing marked", readingSide({paragraphBlock(QUuid::createUuid(), QStringLiteral("plain"))}),
         QStringLiteral("plain")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Returns a new side and leaves the row as it was, which the comparisons below rely on
        // when they read the row again.
        const CardSideDocument revealed = ClozeSyntax::revealSideMarkingAnswers(testCase.side, answer);
        EXPECT_EQ(readingMarkedText(ReadingText::linePieces(revealed, answer)), testCase.marked);
        // The same text as the answer the review shows, and every block keeps its identity.
        EXPECT_EQ(ReadingText::line(revealed), ReadingText::line(testCase.side.renderingCloze(true)));
        // The test stops here if the count differs, so the first block is not read from an empty
        // side. Each row has one block, so comparing the first identity covers them all.
        ASSERT_EQ(revealed.blocks.size(), testCase.side.blocks.size());
        EXPECT_EQ(revealed.blocks.first().id, testCase.side.blocks.first().id);
    }
}

TEST(ClozeSyntax, RevealingMarksOnlyTheAnswersAndReplacesAColourOfTheirKind)
{
    const TextMark answer = TextMark::highlightColor(QStringLiteral("rgba(0, 0, 255, 0.2)"));
    // One blank spans two runs with different marks, and the second run already has a highlight
    // colour, so both the splitting and the replacement of that colour are exercised.
    const std::vector<InlineRun> runs{
        InlineRun::span(QStringLiteral("a {{c1::b"), {TextMark::italic()}),
        InlineRun::span(QStringLiteral("c}} d"),
                        {TextMark::bold(), TextMark::highlightColor(QStringLiteral("yellow"))}),
    };
    // Two runs become four, cut where the answer starts and ends. "b" stays italic and "c" stays
    // bold, but on "c" the answer colour takes the place of yellow, since a run should not have
    // two highlight colours. The text outside the blank, " d", keeps its yellow.
    const std::vector<InlineRun> expected{
        InlineRun::span(QStringLiteral("a "), {TextMark::italic()}),
        InlineRun::span(QStringLiteral("b"), {TextMark::italic(), answer}),
        InlineRun::span(QStringLiteral("c"), {TextMark::bold(), answer}),
        InlineRun::span(QStringLiteral(" d"), {TextMark::bold(), TextMark::highlightColor(QStringLiteral("yellow"))}),
    };
    EXPECT_EQ(ClozeSyntax::revealRunsMarkingAnswers(runs, answer), expected);
    // Runs without markers come back as they were.
    const std::vector<InlineRun> plain{InlineRun::span(QStringLiteral("x"), {TextMark::bold()})};
    // The bold mark is there to show that runs without a blank keep their formatting and gain no
    // answer mark.
    EXPECT_EQ(ClozeSyntax::revealRunsMarkingAnswers(plain, answer), plain);
}
