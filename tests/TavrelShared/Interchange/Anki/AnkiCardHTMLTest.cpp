// The HTML of an exported card's Anki fields: each kind of block and run, the marks' nesting, tables
// read from their raw JSON, multiple-choice options and the kind tag, and that nothing a card holds
// can write markup of its own into the note (formulas, colours, links, image names).

#include "Interchange/Anki/AnkiCardHTML.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrel;

namespace {

// A fixed id lets the expected strings name the image's file. The table test writes this same id
// in its JSON with upper-case letters, so the lookup there has to go through a parsed QUuid and
// not through the text.
const QUuid ankiHtmlImageID{QStringLiteral("{6f1c2a7e-0000-4000-8000-000000000001}")};
// The only name the document tests hand to the renderer. An image with a freshly created id is
// therefore always one the map lacks.
const QHash<QUuid, QString> ankiHtmlNames{{ankiHtmlImageID, QStringLiteral("cell.png")}};

// The block's id is random, so an expected string that passes also shows that the id doesn't reach
// the HTML.
CardBlock ankiHtmlBlock(BlockKind kind) { return CardBlock{QUuid::createUuid(), std::move(kind)}; }

// The defaults, leading and level 0, are the pair that writes no style attribute, so a test that
// passes only runs expects a bare tag.
ParagraphContent ankiHtmlContent(std::vector<InlineRun> runs, TextAlignment alignment = TextAlignment::leading,
                                 std::int64_t level = 0)
{
    return ParagraphContent{RichText{std::move(runs)}, ParagraphStyle{alignment, level}};
}

// The side holds this one block, and a side adds no wrapper of its own, so the result is exactly
// the block's markup, or an empty string when the block writes nothing.
QString ankiHtmlOfBlock(BlockKind kind)
{
    return renderAnkiSideHTML(CardSideDocument{{ankiHtmlBlock(std::move(kind))}}, ankiHtmlNames);
}

// The runs sit in a default paragraph, which is why the strings expected from this helper begin
// with <div> and end with </div>, even when a run writes nothing.
QString ankiHtmlOfRuns(std::vector<InlineRun> runs)
{
    return ankiHtmlOfBlock(BlockKind::paragraph(ankiHtmlContent(std::move(runs))));
}

// The type argument, not a "type" key in the JSON, selects the rendering: several table cases
// leave that key out, and "Table" differs from "table" by this argument alone.
BlockKind ankiHtmlRawBlock(const QString &type, const char *rawJSON)
{
    return BlockKind::unsupported(type, JSONValue::fromJSONText(rawJSON));
}

ListItem ankiHtmlItem(const QString &text, std::vector<ListItem> children = {})
{
    return ListItem{RichText{{InlineRun::span(text)}}, std::move(children)};
}

// The card gets no document, so buildAnkiNoteFields renders its simple sides. Options and tags
// start empty and are set by the tests that need them.
InterchangeCard ankiHtmlLegacyCard(InterchangeCardKind kind, QList<InterchangeContentBlock> front,
                                   QList<InterchangeContentBlock> back = {})
{
    InterchangeCard card;
    card.id = QStringLiteral("c1");
    card.kind = kind;
    card.front.blocks = std::move(front);
    card.back.blocks = std::move(back);
    return card;
}

// The name is there only for the failure message, since all cases share one loop.
struct AnkiHtmlBlockCase {
    const char *name;
    BlockKind kind;
    QString html;
};

} // namespace

// Indentation is 2em for each level, so level 2 gives 4em and level 3 gives 6em, while level 0 and
// the negative level -3 write no margin. Alignment is written before the margin, and trailing
// comes out as right. Heading levels are clamped to 1 through 6: level 0 becomes h1 and level 9
// becomes h6.
TEST(AnkiCardHTML, RendersEachKindOfBlock)
{
    // Text is escaped according to where it lands. In code a line feed and double quotes stay as
    // they are, in an unsupported block's name the line feed becomes <br>, and in the language
    // attribute a quote becomes &quot; so that it can't end the value. An empty alt text still
    // writes alt="", unlike a missing one, and the caption, alignment and width of an image leave
    // no trace. A list without items or an image without a file name writes nothing, while a table
    // that can't be read falls back to the visible placeholder.
    const std::vector<AnkiHtmlBlockCase> cases{
        {"leading paragraph at level 0", BlockKind::paragraph(ankiHtmlContent({InlineRun::span("x")})), "<div>x</div>"},
        {"centred paragraph at level 2",
         BlockKind::paragraph(ankiHtmlContent({InlineRun::span("x")}, TextAlignment::center, 2)),
         R"(<div style="text-align: center; margin-left: 4em">x</div>)"},
        {"justified paragraph, negative level",
         BlockKind::paragraph(ankiHtmlContent({InlineRun::span("x")}, TextAlignment::justified, -3)),
         R"(<div style="text-align: justify">x</div>)"},
        {"heading of level 0", BlockKind::heading(0, ankiHtmlContent({InlineRun::span("t")})), "<h1>t</h1>"},
        {"heading of level 9", BlockKind::heading(9, ankiHtmlContent({InlineRun::span("t")})), "<h6>t</h6>"},
        {"heading of level 3, indented", BlockKind::heading(3, ankiHtmlContent({InlineRun::span("t")}, TextAlignment::leading, 3)),
         R"(<h3 style="margin-left: 6em">t</h3>)"},
        {"trailing quote at level 1", BlockKind::quote(ankiHtmlContent({InlineRun::span("q")}, TextAlignment::trailing, 1)),
         R"(<blockquote style="text-align: right; margin-left: 2em">q</blockquote>)"},
        {"code without a language", BlockKind::codeBlock(std::nullopt, "if a<b && c\n\"x\""),
         "<pre><code>if a&lt;b &amp;&amp; c\n\"x\"</code></pre>"},
        {"code whose language holds a quote", BlockKind::codeBlock(QStringLiteral("c\"><script>"), "x"),
         R"(<pre><code class="language-c&quot;&gt;&lt;script&gt;">x</code></pre>)"},
        {"formula", BlockKind::formula(FormulaBlock{"a<b</div><script>", BlockAlignment::center, std::nullopt}),
         R"(<div>\(a&lt;b&lt;/div&gt;&lt;script&gt;\)</div>)"},
        {"divider", BlockKind::divider(), "<hr>"},
        {"list without items", BlockKind::list(ListBlock{ListStyle::ordered, {}}), ""},
        {"nested ordered list",
         BlockKind::list(ListBlock{ListStyle::ordered, {ankiHtmlItem("a", {ankiHtmlItem("b")}), ankiHtmlItem("c")}}),
         "<ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>"},
        {"bullet list", BlockKind::list(ListBlock{ListStyle::bullet, {ankiHtmlItem("a")}}), "<ul><li>a</li></ul>"},
        {"image with an empty alt text",
         BlockKind::image(ImageBlock{ankiHtmlImageID, QStringLiteral("caption"), QString(""), BlockAlignment::trailing, 40.0}),
         R"(<img src="cell.png" alt="">)"},
        {"image without alt text", BlockKind::image(ImageBlock{ankiHtmlImageID, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt}),
         R"(<img src="cell.png">)"},
        {"image whose attachment has no name", BlockKind::image(ImageBlock{QUuid::createUuid(), std::nullopt, QStringLiteral("a"), BlockAlignment::center, std::nullopt}), ""},
        {"unsupported block", ankiHtmlRawBlock("poll<b>\nx", "{}"), "<div>[Unsupported block: poll&lt;b&gt;<br>x]</div>"},
        {"table without rows", ankiHtmlRawBlock("table", R"({"payload":{"rows":[]}})"), "<div>[Unsupported block: table]</div>"},
        {"table whose payload is no object", ankiHtmlRawBlock("table", R"({"payload":[1]})"),
         "<div>[Unsupported block: table]</div>"},
        {"a Table is no table",
         ankiHtmlRawBlock("Table", R"({"payload":{"rows":[{"cells":[{"content":{"runs":[]}}]}]}})"),
         "<div>[Unsupported block: Table]</div>"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing case by
    // name.
    for (const AnkiHtmlBlockCase &testCase : cases)
        EXPECT_EQ(ankiHtmlOfBlock(testCase.kind), testCase.html) << testCase.name;
}

TEST(AnkiCardHTML, SideConcatenatesItsBlocksWithoutSeparator)
{
    // The divider between two paragraphs would show a stray line break or space on either side of
    // it. None of the blocks is an image, so an empty name map is enough.
    const CardSideDocument side{{ankiHtmlBlock(BlockKind::paragraph(ankiHtmlContent({InlineRun::span("a")}))),
                                 ankiHtmlBlock(BlockKind::divider()),
                                 ankiHtmlBlock(BlockKind::paragraph(ankiHtmlContent({InlineRun::span("b")})))}};
    EXPECT_EQ(renderAnkiSideHTML(side, {}), "<div>a</div><hr><div>b</div>");
}

TEST(AnkiCardHTML, RendersRunsAndNestsTheirMarks)
{
    // A text run turns & and < into entities and a line feed into <br>. Quotes need no escaping
    // here because the text lands between tags and not in an attribute.
    const QString escaped = ankiHtmlOfRuns({InlineRun::span("Tom & \"Jerry\" <3\nnext")});
    EXPECT_EQ(escaped, "<div>Tom &amp; \"Jerry\" &lt;3<br>next</div>") << "double quotes in text stay as they are";

    // The marks are listed in another order than they are written: code is given second yet ends
    // up innermost, and the link is given last yet ends up outermost. The renderer's own order
    // decides the nesting, not the caller's.
    const TextMarkSet everyMark{TextMark::bold(),
                                TextMark::code(),
                                TextMark::italic(),
                                TextMark::underline(),
                                TextMark::strikethrough(),
                                TextMark::textColor("#ff0000"),
                                TextMark::highlightColor("yellow"),
                                TextMark::link("https://example.org/?a=1&b=\"2\"")};
    // From outside to inside the order is link, colours, bold, italic, underline, strikethrough,
    // code. Both colours share one span, background first. Inside href the quote has to become
    // &quot;, because a bare one would end the attribute at b=.
    EXPECT_EQ(ankiHtmlOfRuns({InlineRun::span("w", everyMark)}),
              R"(<div><a href="https://example.org/?a=1&amp;b=&quot;2&quot;">)"
              R"(<span style="background-color: yellow; color: #ff0000">)"
              R"(<b><i><u><s><code>w</code></s></u></i></b></span></a></div>)");

    // Four runs are joined without separators: the space after "a" stays inside its marks, italic
    // given before bold still nests within it, and the last image, with an id the map lacks,
    // leaves no empty tag behind.
    EXPECT_EQ(ankiHtmlOfRuns({InlineRun::span("a ", {TextMark::italic(), TextMark::bold()}),
                              InlineRun::inlineFormula("x<y"), InlineRun::inlineImage(ankiHtmlImageID),
                              InlineRun::inlineImage(QUuid::createUuid())}),
              R"(<div><b><i>a </i></b>\(x&lt;y\)<img src="cell.png"></div>)")
        << "an inline image has no alt attribute; one without a name writes nothing";
}

// The colour goes into a style attribute, so the check accepts a few plain forms and refuses the
// rest instead of trying to escape them.
TEST(AnkiCardHTML, WritesOnlyPlainColourValues)
{
    // A hash colour passes with 3, 4, 6 or 8 hex digits, so "#ab" and the seven digits of
    // "#abcdefg" fail. The rgb and rgba forms pass in either case with numbers, percentages and
    // spaces, but the closing parenthesis must be the last character: "rgb(1,2,3);x" could
    // otherwise add a second declaration. A name may hold letters alone, which is why "light blue"
    // fails on its space.
    const std::vector<std::pair<QString, bool>> colours{
        {"#abc", true},          {"#A1B2C3", true},      {"#a1b2c3d4", true},     {"#abcd", true},
        {"rgb(1, 2, 3)", true},  {"RGBA(1,2,3,0.5)", true}, {"rgb(10%,0%,5%)", true}, {"rebeccapurple", true},
        {"", false},             {"#ab", false},         {"#abcdefg", false},     {"#ggg", false},
        {"red;x:y", false},      {"red\" onmouseover=\"alert(1)", false}, {"rgb(1,2,3);x", false},
        {"rgb(1,2,3", false},    {"url(x)", false},      {"var(--c)", false},     {"light blue", false},
        {"expression(alert(1))", false},
    };
    for (const auto &[colour, writable] : colours)
        EXPECT_EQ(isWritableAnkiColor(colour), writable) << colour.toStdString();

    // Each colour is judged by itself: the refused text colour vanishes from the style while the
    // highlight keeps its span.
    EXPECT_EQ(ankiHtmlOfRuns({InlineRun::span("w", {TextMark::textColor("red\"><img src=x onerror=alert(1)>"),
                                                    TextMark::highlightColor("#fff")})}),
              R"(<div><span style="background-color: #fff">w</span></div>)")
        << "an unsafe colour is dropped, the other kept";
    // With its only colour refused, the run gets no span at all instead of one with an empty
    // style.
    EXPECT_EQ(ankiHtmlOfRuns({InlineRun::span("w", {TextMark::textColor("red;background:url(x)")})}), "<div>w</div>");
}

// A link is judged by its scheme, the part before the first colon when that part can be a scheme.
// Only http, https and mailto pass among the schemes tried here, and an address without a scheme
// counts as relative.
TEST(AnkiCardHTML, LinksOnlyToTheWebMailAndRelativeAddresses)
{
    // A colon alone doesn't make a scheme: in "../up?x=a:b" it comes after a slash and a question
    // mark, and "1abc" can't be a scheme because it starts with a digit, so both pass as relative.
    // Tabs, line feeds and leading control characters are disregarded before the comparison, as
    // browsers do when they parse an address. That refuses "java\tscript:" and accepts "http\t:x".
    // Case doesn't matter, and an empty scheme, as in ":x", is refused.
    const std::vector<std::pair<QString, bool>> links{
        {"http://example.org", true},     {"HTTPS://example.org/a:b", true}, {"mailto:a@b.c", true},
        {"notes/page.html", true},        {"../up?x=a:b", true},             {"#anchor", true},
        {"//example.org/x", true},        {"page", true},                    {"1abc:x", true},
        {"javascript:alert(1)", false},   {"JavaScript:alert(1)", false},    {" \x01javascript:alert(1)", false},
        {"java\tscript:alert(1)", false}, {"java\nscript:alert(1)", false},  {"data:text/html,<b>", false},
        {"vbscript:x", false},            {"file:///etc/passwd", false},     {"http\t:x", true},
        {":x", false},
    };
    for (const auto &[link, writable] : links)
        EXPECT_EQ(isWritableAnkiLink(link), writable) << link.toStdString();

    // Only the link mark is dropped; the bold mark of the same run still applies.
    EXPECT_EQ(ankiHtmlOfRuns({InlineRun::span("click", {TextMark::bold(), TextMark::link("javascript:alert(1)")})}),
              "<div><b>click</b></div>")
        << "the text stays, without the link";
    // A relative address is written as given, with no base put before it.
    EXPECT_EQ(ankiHtmlOfRuns({InlineRun::span("more", {TextMark::link("notes/a.html")})}),
              R"(<div><a href="notes/a.html">more</a></div>)");
}

TEST(AnkiCardHTML, RendersTablesFromTheirRawJSON)
{
    // The JSON mixes readable and malformed parts. A cell's content may be an object with "runs"
    // or the array of runs itself. Only a boolean true makes a header, so the string "true" gives
    // td. A span of 1 is left out, 2.9 is cut to 2, and 1e300, far beyond any integer type, gives
    // no attribute.
    const BlockKind table = ankiHtmlRawBlock("table", R"({"type":"table","payload":{"rows":[
        {"cells":[{"header":true,"content":{"runs":[{"type":"span","text":"H&","marks":[{"type":"bold"}]}]}},
                  {"header":"true","colspan":1,"rowspan":3,"content":[{"type":"span","text":"a"}]},
                  {"colspan":2.9,"content":[{"type":"inlineImage","attachmentID":"6F1C2A7E-0000-4000-8000-000000000001"}]},
                  "not a cell",
                  {"colspan":1e300,"content":{"runs":[{"type":"nonsense"}]}}]},
        {"cells":[]},
        {"no cells":true},
        7]}})");
    // Three of the first row's five entries render in full, the string among them is skipped, and
    // the last becomes an empty td because its run has an unknown type. A row whose cell list is
    // empty is kept as <tr></tr>, but the object without "cells" and the number 7 yield no row.
    EXPECT_EQ(ankiHtmlOfBlock(table), R"(<table><tr><th><b>H&amp;</b></th>)"
                                      R"(<td rowspan="3">a</td>)"
                                      R"(<td colspan="2"><img src="cell.png"></td>)"
                                      R"(<td></td></tr><tr></tr></table>)");
}

// The options follow the front after two line breaks, lettered in their given order, and the
// correct one is named by its text at the start of the back.
TEST(AnkiCardHTML, MultipleChoiceListsItsOptionsAndTheAnswer)
{
    InterchangeCard card = ankiHtmlLegacyCard(InterchangeCardKind::multipleChoice,
                                              {InterchangeContentBlock::text("Capital of <France>?")});
    card.options = {{"o1", "Paris", true}, {"o2", "Rome", false}};
    card.tags = {"geo", "tavrel_old"};
    // The card's back is empty, so nothing follows "Correct: Paris". The kind tag comes first,
    // "geo" is kept and "tavrel_old" is dropped for its prefix.
    EXPECT_EQ(buildAnkiNoteFields(card, {}),
              (AnkiNoteFields{"Capital of &lt;France&gt;?<br><br>A. Paris<br>B. Rome", "Correct: Paris", "tavrel_mcq geo"}));

    // With no correct option the "Correct: " line stays, with nothing after it, and the card's own
    // back still follows. Option text is escaped like the question.
    card.options = {{"o1", "<x>", false}, {"o2", "b", false}, {"o3", "c", false}};
    card.back.blocks = {InterchangeContentBlock::text("why")};
    const AnkiNoteFields noneCorrect = buildAnkiNoteFields(card, {});
    EXPECT_EQ(noneCorrect.front, "Capital of &lt;France&gt;?<br><br>A. &lt;x&gt;<br>B. b<br>C. c");
    EXPECT_EQ(noneCorrect.back, "Correct: <br><br>why");

    // With 27 options the letters run out: index 25 gets Z and index 26 starts again at A. Only
    // the last option is correct, and since the back names it by text, it reads "Correct: 26"
    // whatever its letter.
    card.options.clear();
    for (int index = 0; index < 27; ++index)
        card.options.append({QString::number(index), QString::number(index), index == 26});
    const AnkiNoteFields many = buildAnkiNoteFields(card, {});
    EXPECT_TRUE(many.front.endsWith("<br>Z. 25<br>A. 26")) << many.front.toStdString();
    EXPECT_EQ(many.back, "Correct: 26<br><br>why");

    card.options.clear();
    // The kind tag depends on the card's kind alone, so tavrel_mcq stays even though there are no
    // options to list.
    EXPECT_EQ(buildAnkiNoteFields(card, {}), (AnkiNoteFields{"Capital of &lt;France&gt;?", "why", "tavrel_mcq geo"}))
        << "without options the sides stay as rendered";
}

// Tags with the exporter's prefix are removed before the kind's own tag is put in front, so a card
// that already carries tavrel_mcq ends with it once and not twice.
TEST(AnkiCardHTML, TagsNameTheKindAndDropOurOwnTags)
{
    // A basic card gets no kind tag, so its string may be empty. The prefix is matched with its
    // case: "tavrel_cloze" goes while "Tavrel_x" stays. The remaining tags keep their order and
    // are joined by single spaces.
    const std::vector<std::tuple<InterchangeCardKind, QStringList, QString>> cases{
        {InterchangeCardKind::basic, {}, ""},
        {InterchangeCardKind::basic, {"tavrel_cloze", "bio", "Tavrel_x"}, "bio Tavrel_x"},
        {InterchangeCardKind::basicReverse, {"a"}, "tavrel_basic_reverse a"},
        {InterchangeCardKind::typedAnswer, {}, "tavrel_typed_answer"},
        {InterchangeCardKind::cloze, {}, "tavrel_cloze"},
        {InterchangeCardKind::multipleChoice, {"tavrel_mcq"}, "tavrel_mcq"},
        {InterchangeCardKind::image, {"x", "y"}, "tavrel_image x y"},
    };
    for (const auto &[kind, tags, expected] : cases) {
        // The text looks like a cloze deletion so that the check below also shows the braces pass
        // through unchanged for every kind, cloze or not.
        InterchangeCard card = ankiHtmlLegacyCard(kind, {InterchangeContentBlock::text("{{c1::a}}")});
        card.tags = tags;
        const AnkiNoteFields fields = buildAnkiNoteFields(card, {});
        EXPECT_EQ(fields.tags, expected) << rawValue(kind).toStdString();
        EXPECT_EQ(fields.front, "{{c1::a}}") << "every kind keeps its rendered sides";
    }
}

TEST(AnkiCardHTML, LegacySidesEscapeTextFormulasAndImageNames)
{
    // Blocks of a simple side follow each other with no div around them, so the formula comes
    // right after the "c" of the text, unlike a document's formula block, which gets its own div.
    const InterchangeCard card = ankiHtmlLegacyCard(
        InterchangeCardKind::basic,
        {InterchangeContentBlock::text("a & b\nc"), InterchangeContentBlock::formula("x<y"),
         InterchangeContentBlock::image("asset-1"), InterchangeContentBlock::image("x\" onerror=\"alert(1)")},
        {InterchangeContentBlock::image("asset-2")});
    // The first name holds a quote, which has to be escaped inside src. The id with the onerror
    // text is missing from the map, so that id itself becomes the name and is escaped in the same
    // way.
    const QHash<QString, QString> names{{"asset-1", "a\"b.png"}, {"asset-2", "two.png"}};
    EXPECT_EQ(buildAnkiNoteFields(card, names),
              (AnkiNoteFields{R"html(a &amp; b<br>c\(x&lt;y\)<img src="a&quot;b.png"><img src="x&quot; onerror=&quot;alert(1)">)html",
                              R"(<img src="two.png">)", ""}))
        << "a name the map lacks is the asset id itself";
}

TEST(AnkiCardHTML, ADocumentIsRenderedInsteadOfTheSimpleSides)
{
    // Both simple sides hold text, so either word in the result would show that the document was
    // not used.
    InterchangeCard card = ankiHtmlLegacyCard(InterchangeCardKind::basic, {InterchangeContentBlock::text("legacy")},
                                              {InterchangeContentBlock::text("legacy back")});
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    CardContentDocument document;
    // Only the front is filled. The back of the note must then be empty, which shows that an empty
    // document side doesn't fall back to "legacy back".
    document.front.blocks = {ankiHtmlBlock(BlockKind::image(ImageBlock{first, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt})),
                             ankiHtmlBlock(BlockKind::image(ImageBlock{second, std::nullopt, std::nullopt, BlockAlignment::center, std::nullopt}))};
    card.document = document;
    // An image is found in two steps: the attachment id leads to an asset id, and the asset id
    // leads to a file name. For the first image that is asset-2 and then two.png, as the third
    // entry overrides the first; for the second it stops at "unnamed", which the name map lacks.
    card.attachments = {{first, "asset-1"}, {second, "unnamed"}, {first, "asset-2"}};
    const QHash<QString, QString> names{{"asset-1", "one.png"}, {"asset-2", "two.png"}};
    EXPECT_EQ(buildAnkiNoteFields(card, names), (AnkiNoteFields{R"(<img src="two.png"><img src="unnamed">)", "", ""}))
        << "a later attachment of one id replaces the earlier; an asset without a name is named by its id";
}
