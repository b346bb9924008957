/*
 * Pins down how ClozeSyntax finds markers such as {{c1::answer::hint}} and rewrites them. The
 * question side puts "[hint]" or "[…]" in a marker's place and the answer side puts the answer
 * there, while text outside markers is copied. The same rules are checked on plain strings first,
 * then on runs where one marker may span several marks or inline objects, and last on the blocks
 * of a card side. The final test covers revealing some numbers while the markers of one number
 * stay as written.
 */
#include "CardContentTestSupport.h"

#include "CardContent/ClozeSyntax.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Builds one run for each pair, and also for an empty string. The expected results below depend on
// that, because emptied runs remain in the output.
std::vector<InlineRun> spans(std::initializer_list<std::pair<QString, TextMarkSet>> parts)
{
    std::vector<InlineRun> runs;
    for (const auto &[text, marks] : parts)
        runs.push_back(InlineRun::span(text, marks));
    return runs;
}

} // namespace

TEST(ClozeSyntax, MasksAndRevealsTexts)
{
    // A marker ends at the first "}}", and its content splits at the first "::". So in
    // "{{c1::{{c2::x}}}}" the answer is "{{c2" and the hint is "x"; the last "}}" is ordinary
    // text, which gives "[x]}}" and "{{c2}}". An empty hint still counts as a hint and gives "[]",
    // and a line break anywhere inside a marker, even in the hint, leaves it as plain text.
    const struct {
        QString text;
        QString question;
        QString answer;
    } cases[] = {
        {"The capital of France is {{c1::Paris}}.", QStringLiteral("The capital of France is […]."), "The capital of France is Paris."},
        {"{{c1::Paris::city}} and {{c2::Rome}}", QStringLiteral("[city] and […]"), "Paris and Rome"},
        {"{{c1::a}} {{c1::b}}", QStringLiteral("[…] […]"), "a b"},
        {"{{c1::a::}}", "[]", "a"},
        {"{{c1::}}", QStringLiteral("[…]"), ""},
        {"{{c1::a::b::c}}", "[b::c]", "a"},
        {"{{c1::a}b}}", QStringLiteral("[…]"), "a}b"},
        {"{{c1::{{c2::x}}}}", "[x]}}", "{{c2}}"},
        {"{{c1:: a }}", QStringLiteral("[…]"), " a "},
        {"{{c12::x}}{{c3::y::h}}", QStringLiteral("[…][h]"), "xy"},
        {"{{c1::a::h\n}} {{c2::b}}", QStringLiteral("{{c1::a::h\n}} […]"), "{{c1::a::h\n}} b"},
        {"{{c1::a::h\nx}}", "{{c1::a::h\nx}}", "{{c1::a::h\nx}}"},
        {"no markers", "no markers", "no markers"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(ClozeSyntax::question(c.text), c.question);
        EXPECT_EQ(ClozeSyntax::answer(c.text), c.answer);
        // Masking changes the text in each case that holds a marker, so a difference between
        // question and input doubles as the expected detection result.
        EXPECT_EQ(ClozeSyntax::containsDeletion(c.text), c.question != c.text);
    }
}

TEST(ClozeSyntax, LeavesNonMarkersAsWritten)
{
    // Each text breaks one part of the syntax: a capital C, no digits, a single brace at either
    // end, a line break in the answer, a single colon, a space before the c, and closing braces
    // split by a line break.
    for (const QString text : {"{{C1::a}}", "{{c::a}}", "{c1::a}}", "{{c1::a}", "{{c1::a\nb}}", "{{c1:a}}", "{{ c1::a}}", "{{c1::a}\n}"}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(ClozeSyntax::containsDeletion(text));
        EXPECT_EQ(ClozeSyntax::question(text), text);
        EXPECT_EQ(ClozeSyntax::answer(text), text);
    }
}

TEST(ClozeSyntax, LongHostileLinesStayLinear)
{
    // Each repeated "::" is a possible split between answer and hint, and each "{{c1::" a possible
    // start. A matcher that tries them in combination does quadratic work on input of this length.
    // The one "}}" at the end still completes a marker that begins at the first opening.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("{{c1::::");
    text += QStringLiteral("}}");
    EXPECT_TRUE(ClozeSyntax::containsDeletion(text));
    // Here nothing closes the marker, so the search runs to the end of the text, fails, and must
    // give back the input unchanged.
    QString unclosed = QString(200000, u':').prepend(QStringLiteral("{{c1::"));
    EXPECT_EQ(ClozeSyntax::question(unclosed), unclosed);
}

TEST(ClozeSyntax, SingleRunMarkersKeepTheSpanMarks)
{
    const auto runs = spans({{"The {{c1::Paris::city}}!", {TextMark::bold()}}, {" tail", {}}});
    EXPECT_EQ(ClozeSyntax::renderRuns(runs, false), spans({{"The [city]!", {TextMark::bold()}}, {" tail", {}}}));
    EXPECT_EQ(ClozeSyntax::renderRuns(runs, true), spans({{"The Paris!", {TextMark::bold()}}, {" tail", {}}}));
}

TEST(ClozeSyntax, MarkersAcrossRunsAreMaskedAsAWhole)
{
    // The mask goes into the run where the marker opens and takes that run's marks. Later text
    // runs that lose their whole text stay as empty runs with their own marks, so "{{c1::",
    // "Paris", "}}." becomes "[…]", "", ".". A hint in its own run keeps its marks, with the
    // brackets in the runs around it.
    const TextMarkSet bold{TextMark::bold()};
    const struct {
        const char *name;
        std::vector<InlineRun> runs;
        std::vector<InlineRun> question;
        std::vector<InlineRun> answer;
    } cases[] = {
        {"bolded answer", spans({{"Capital: {{c1::", {}}, {"Paris", bold}, {"}}.", {}}}),
         spans({{QStringLiteral("Capital: […]"), {}}, {"", bold}, {".", {}}}), spans({{"Capital: ", {}}, {"Paris", bold}, {".", {}}})},
        {"answer split in the middle", spans({{"{{c1::Par", {}}, {"is}}", bold}}), spans({{QStringLiteral("[…]"), {}}, {"", bold}}),
         spans({{"Par", {}}, {"is", bold}})},
        {"hint in its own run", spans({{"{{c1::Paris::", {}}, {"city", bold}, {"}}", {}}}), spans({{"[", {}}, {"city", bold}, {"]", {}}}),
         spans({{"Paris", {}}, {"", bold}, {"", {}}})},
        {"marker start in a bold run", spans({{"{{c1::", bold}, {"Paris}}", {}}}), spans({{QStringLiteral("[…]"), bold}, {"", {}}}),
         spans({{"", bold}, {"Paris", {}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClozeSyntax::renderRuns(c.runs, false), c.question);
        EXPECT_EQ(ClozeSyntax::renderRuns(c.runs, true), c.answer);
    }
}

TEST(ClozeSyntax, InlineObjectsInsideAMarkerFollowTheirPart)
{
    const QUuid image = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
    // The formula stands in the answer part and the image in the hint part, so each side shows one
    // of the two. A hidden object is removed from the list, unlike a hidden text run, which stays
    // empty: five runs go in and four come out.
    const std::vector<InlineRun> runs = {InlineRun::span("{{c1::"), InlineRun::inlineFormula("x^2"), InlineRun::span("::"),
                                         InlineRun::inlineImage(image), InlineRun::span("}} after")};
    EXPECT_EQ(ClozeSyntax::renderRuns(runs, false),
              (std::vector<InlineRun>{InlineRun::span("["), InlineRun::span(""), InlineRun::inlineImage(image), InlineRun::span("] after")}));
    EXPECT_EQ(ClozeSyntax::renderRuns(runs, true),
              (std::vector<InlineRun>{InlineRun::span(""), InlineRun::inlineFormula("x^2"), InlineRun::span(""), InlineRun::span(" after")}));
    // Objects outside markers are copied unchanged.
    const std::vector<InlineRun> plain = {InlineRun::inlineFormula("y"), InlineRun::span("{{c1::a}}")};
    EXPECT_EQ(ClozeSyntax::renderRuns(plain, false), (std::vector<InlineRun>{InlineRun::inlineFormula("y"), InlineRun::span(QStringLiteral("[…]"))}));
}

TEST(ClozeSyntax, RendersBlocksBySideAndKeepsShape)
{
    const QUuid image = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
    ListBlock list{ListStyle::ordered, {ListItem{RichText{{InlineRun::span("top")}},
                                                 {ListItem{RichText{{InlineRun::span("child {{c1::x}}")}}, {}}}}}};
    CardSideDocument side{{
        paragraphBlock(uuid("00000000-0000-4000-8000-000000000001"), "{{c1::Paris}}"),
        CardBlock{uuid("00000000-0000-4000-8000-000000000002"), BlockKind::list(list)},
        CardBlock{uuid("00000000-0000-4000-8000-000000000003"), BlockKind::codeBlock(QStringLiteral("py"), "x = {{c1::1::n}}")},
        CardBlock{uuid("00000000-0000-4000-8000-000000000004"),
                  BlockKind::image(ImageBlock{image, QStringLiteral("{{c1::cap}}"), std::nullopt, BlockAlignment::center, std::nullopt})},
        CardBlock{uuid("00000000-0000-4000-8000-000000000005"), BlockKind::formula(FormulaBlock{"{{c1::f}}", BlockAlignment::center, std::nullopt})},
        CardBlock{uuid("00000000-0000-4000-8000-000000000006"),
                  BlockKind::heading(2, ParagraphContent{RichText{{InlineRun::span("{{c1::h}}")}}, ParagraphStyle{TextAlignment::center, 1}})},
    }};
    // The copy proves that rendering returns a new side and leaves the source as it was.
    const CardSideDocument original = side;
    const CardSideDocument question = side.renderingCloze(false);
    EXPECT_EQ(side, original);
    ASSERT_EQ(question.blocks.size(), side.blocks.size());
    // Rendered blocks keep the IDs of their source blocks, in the same order.
    for (qsizetype i = 0; i < side.blocks.size(); ++i)
        EXPECT_EQ(question.blocks[i].id, side.blocks[i].id);
    EXPECT_EQ(question.blocks[0].kind, BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("[…]"))));
    ListBlock maskedList = list;
    // The marker sits in a nested item, so masking has to go down into the children. Its parent,
    // the list style and the nesting must come out equal to the source.
    maskedList.items[0].children[0].content = RichText{{InlineRun::span(QStringLiteral("child […]"))}};
    EXPECT_EQ(question.blocks[1].kind, BlockKind::list(maskedList));
    EXPECT_EQ(question.blocks[2].kind, BlockKind::codeBlock(QStringLiteral("py"), "x = [n]"));
    // Image and formula blocks pass through unchanged, even with marker text in the caption or the
    // formula.
    EXPECT_EQ(question.blocks[3], side.blocks[3]);
    EXPECT_EQ(question.blocks[4], side.blocks[4]);
    EXPECT_EQ(question.blocks[5].kind,
              BlockKind::heading(2, ParagraphContent{RichText{{InlineRun::span(QStringLiteral("[…]"))}}, ParagraphStyle{TextAlignment::center, 1}}));
    EXPECT_EQ(side.renderingCloze(true).blocks[2].kind, BlockKind::codeBlock(QStringLiteral("py"), "x = 1"));
    EXPECT_TRUE(CardSideDocument{}.renderingCloze(false).blocks.empty());
}

TEST(ClozeSyntax, SideDetectionReadsThePreviewText)
{
    const QUuid image = uuid("0F0E0D0C-0B0A-4908-8706-050403020100");
    const QUuid id = uuid("00000000-0000-4000-8000-000000000001");
    auto sideWith = [&](BlockKind kind) { return CardSideDocument{{CardBlock{id, std::move(kind)}}}; };
    // Detection looks at the text that previewText() gives. An image's alt text is part of it and
    // its caption is not, so the same marker counts in one and not in the other.
    EXPECT_TRUE(sideWith(BlockKind::formula(FormulaBlock{"{{c1::x}}", BlockAlignment::center, std::nullopt})).containsClozeDeletion());
    EXPECT_TRUE(sideWith(BlockKind::image(ImageBlock{image, std::nullopt, QStringLiteral("{{c1::alt}}"), BlockAlignment::center, std::nullopt}))
                    .containsClozeDeletion());
    EXPECT_FALSE(sideWith(BlockKind::image(ImageBlock{image, QStringLiteral("{{c1::cap}}"), std::nullopt, BlockAlignment::center, std::nullopt}))
                     .containsClozeDeletion());
    // Neither run holds a complete marker. It is found because the texts of neighbouring runs are
    // joined without a separator before the search.
    const auto split = sideWith(BlockKind::paragraph(ParagraphContent{RichText{spans({{"{{c1::", {}}, {"Paris}}", {TextMark::bold()}}})}, {}}));
    EXPECT_TRUE(split.containsClozeDeletion());
    // What validation accepts is what the question hides.
    EXPECT_FALSE(split.renderingCloze(false).previewText().contains(u"Paris"));
}

TEST(ClozeSyntax, RevealsEveryDeletionButThoseOfOneNumber)
{
    // Markers with the given number keep their full syntax, hint included, so the result can still
    // be turned into a question. The others shrink to their answers, and a number that no marker
    // has, such as 5 here, reveals them all. Numbers compare by value: c01 matches 1, c10 does
    // not. The twenty-digit number does not fit in 64 bits and matches nothing, so its answer is
    // shown.
    const struct {
        QString text;
        std::int64_t number;
        QString revealed;
    } cases[] = {
        {"{{c1::a}} {{c2::b}} {{c3::c}}", 2, "a {{c2::b}} c"},
        {"{{c1::a}} {{c2::b::hint}} {{c1::d}}", 1, "{{c1::a}} b {{c1::d}}"},
        {"{{c01::a}} {{c10::b}}", 1, "{{c01::a}} b"},          // the number's value, not its digits
        {"{{c1::a}} {{c2::b}}", 5, "a b"},
        {"{{c99999999999999999999::a}} {{c1::b}}", 1, "a {{c1::b}}"},
        {"no markers", 1, "no markers"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClozeSyntax::revealingAllBut(c.text, c.number), c.revealed) << c.text.toStdString();

    const TextMarkSet bold{TextMark::bold()};
    // The same rule on runs: keeping 2 empties the first run and leaves "Paris" bold, while
    // keeping 1 leaves the split marker untouched and changes just the last run.
    const auto runs = spans({{"{{c1::", {}}, {"Paris", bold}, {"}} {{c2::Rome}}", {}}});
    EXPECT_EQ(ClozeSyntax::revealRunsAllBut(runs, 2), spans({{"", {}}, {"Paris", bold}, {" {{c2::Rome}}", {}}}));
    EXPECT_EQ(ClozeSyntax::revealRunsAllBut(runs, 1), spans({{"{{c1::", {}}, {"Paris", bold}, {"}} Rome", {}}}));
}
