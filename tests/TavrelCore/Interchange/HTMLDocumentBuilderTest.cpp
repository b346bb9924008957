// Imported card markup to card blocks: runs and their marks, block kinds, formulas, images and their
// warnings, links, sub- and superscripts, and the lists, tables and code blocks.

#include "CardContent/JSONValueCoding.h"
#include "Interchange/HTMLDocumentBuilder.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// The keys come in the order of the set, not of the markup: "underline line-through" is pictured
// as {strikethrough,underline}. Without marks the result is empty, so plain text shows no braces.
QString marksPicture(const TextMarkSet &marks)
{
    QStringList keys;
    for (const TextMark &mark : marks)
        keys.append(mark.canonicalKey());
    return keys.isEmpty() ? QString() : u'{' + keys.join(u',') + u'}';
}

// The quotes make spaces and run borders visible: 'a' ' ' 'b' is three runs, 'a b' is one. An
// image shows as a bare img, so these pictures don't tell which image it is.
QString runsPicture(const std::vector<InlineRun> &runs)
{
    QStringList parts;
    for (const InlineRun &run : runs) {
        if (const InlineRun::Span *span = run.asSpan())
            parts.append(u'\'' + span->text + u'\'' + marksPicture(span->marks));
        else if (const InlineRun::InlineFormula *formula = run.asInlineFormula())
            parts.append(u'$' + formula->latex + u'$');
        else
            parts.append(QStringLiteral("img"));
    }
    return parts.join(u' ');
}

// Leading alignment is pictured as nothing, so a plain P( in an expected value also states that
// the paragraph is leading.
QString alignmentPicture(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::leading: return {};
    case TextAlignment::center: return QStringLiteral("^center");
    case TextAlignment::trailing: return QStringLiteral("^trailing");
    case TextAlignment::justified: return QStringLiteral("^justified");
    }
    return {};
}

// Calls itself for the children and puts them in brackets after their parent, so an item x with a
// child y reads 'x' > ['y'].
QString itemsPicture(const std::vector<ListItem> &items)
{
    QStringList parts;
    for (const ListItem &item : items) {
        QString part = runsPicture(item.content.runs);
        if (!item.children.empty())
            part += QStringLiteral(" > [") + itemsPicture(item.children) + u']';
        parts.append(part);
    }
    return parts.join(QStringLiteral("; "));
}

// Turns a block list into one line that the tables below compare. Only paragraphs show their
// alignment, so a heading's or quote's alignment goes unchecked. A code block without a language
// has no brackets, while one with an empty language shows []. An unsupported block shows its type
// and the JSON under its "payload" member.
QString blocksPicture(const QList<CardBlock> &blocks)
{
    QStringList parts;
    for (const CardBlock &block : blocks) {
        const BlockKind &kind = block.kind;
        if (const auto *paragraph = kind.as<BlockKind::Paragraph>())
            parts.append(QStringLiteral("P") + alignmentPicture(paragraph->content.style.alignment) + u'(' +
                         runsPicture(paragraph->content.text.runs) + u')');
        else if (const auto *heading = kind.as<BlockKind::Heading>())
            parts.append(QStringLiteral("H%1(").arg(heading->level) + runsPicture(heading->content.text.runs) + u')');
        else if (const auto *quote = kind.as<BlockKind::Quote>())
            parts.append(QStringLiteral("Q(") + runsPicture(quote->content.text.runs) + u')');
        else if (const auto *formula = kind.as<BlockKind::Formula>())
            parts.append(QStringLiteral("F(") + formula->formula.latex + u')');
        else if (const auto *image = kind.as<BlockKind::Image>())
            parts.append(QStringLiteral("I(") + image->image.altText.value_or(QString()) + u')');
        else if (kind.as<BlockKind::Divider>())
            parts.append(QStringLiteral("HR"));
        else if (const auto *code = kind.as<BlockKind::CodeBlock>())
            parts.append(QStringLiteral("C") + (code->language ? u'[' + *code->language + u']' : QString()) + u'(' +
                         code->code + u')');
        else if (const auto *list = kind.as<BlockKind::List>())
            parts.append((list->list.style == ListStyle::ordered ? QStringLiteral("OL(") : QStringLiteral("UL(")) +
                         itemsPicture(list->list.items) + u')');
        else if (const auto *unsupported = kind.as<BlockKind::Unsupported>())
            parts.append(unsupported->type + u'(' + QString::fromStdString(unsupported->rawPayload.member(QStringLiteral("payload"))->description()) + u')');
    }
    return parts.join(u' ');
}

} // namespace

// GoogleTest builds a new fixture for each test, so the context starts empty every time, but it is
// shared by all cases inside one test.
class HTMLDocumentBuilderTest : public ::testing::Test {
protected:
    // The keys are bare file names, which is what an image source is reduced to before the lookup.
    // The lengths are the eight signature bytes plus the tail: 8 + 1 = 9 and 8 + 3 = 11.
    InterchangeMediaMap media{{QStringLiteral("a.png"), QByteArray("\x89PNG\r\n\x1A\na", 9)},
                              {QStringLiteral("my cat.png"), QByteArray("\x89PNG\r\n\x1A\ncat", 11)}};
    InterchangeImportContext context;

    // Not a pure function: each call can add assets and warnings to the fixture's context, so the
    // order of calls matters to tests that check those afterwards.
    QString picture(const char16_t *markup)
    {
        return blocksPicture(HTMLDocumentBuilder::blocksOf(QString::fromUtf16(markup), media, context));
    }
    QStringList warningMessages() const
    {
        QStringList messages;
        for (const InterchangeWarning &warning : context.warnings)
            messages.append(warning.message);
        return messages;
    }
};


// White space at the edges of a block is dropped, and a block with nothing else vanishes. A line
// break starts a new paragraph. Heading levels stop at 3, so h5 becomes H3, and a heading inside a
// quote stays a heading. A formula alone in its block becomes a formula block, while one beside
// text stays inline. Empty or unclosed formula delimiters stay as text.
TEST_F(HTMLDocumentBuilderTest, TextMarksAndBlockKinds)
{
    // Colours end as six lower-case hex digits or a lower-case name: #F0A becomes #ff00aa. A value
    // that can't be read gives no mark, so the three spans a, b and c merge into one run. Weight
    // 700 is bold and 500 is not, and a normal weight inside b does not take bold away. An inner
    // colour replaces the outer one. In "a <b> b</b>" the two spaces collapse into the first,
    // which leaves the bold run without one.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"Hello <b>bold</b> world", u"P('Hello ' 'bold'{bold} ' world')"},
        {u"a <b> b</b>", u"P('a ' 'b'{bold})"},
        {u"a<span> </span>b", u"P('a b')"},
        {u"<p> x </p>", u"P('x')"},
        {u"   ", u""},
        {u"<p> </p>", u""},
        {u"one<br>two", u"P('one') P('two')"},
        {u"<p>one</p><p>two</p>", u"P('one') P('two')"},
        {u"<div style='text-align: Center'>x</div>y", u"P^center('x') P('y')"},
        {u"<center><p style='text-align:right'>x</p></center><p>y</p>", u"P^trailing('x') P('y')"},
        {u"<h2>T</h2><h5>T</h5>", u"H2('T') H3('T')"},
        {u"<blockquote><h1>T</h1></blockquote><blockquote>q</blockquote>", u"H1('T') Q('q')"},
        {u"a<hr>b", u"P('a') HR P('b')"},
        {u"\\(x^2\\)", u"F(x^2)"},
        {u"a \\(x\\) b", u"P('a ' $x$ ' b')"},
        {u"[LaTeX]y[/LaTeX]", u"F(y)"},
        {u"<anki-mathjax> z </anki-mathjax>", u"F(z)"},
        {u"\\[a\\] [$$]b[/$$] [$]c[/$]", u"P($a$ ' ' $b$ ' ' $c$)"},
        {u"\\(\\) \\(", u"P('\\(\\) \\(')"},
        {u"<span style='color: RGB(255, 0, 0)'>r</span>", u"P('r'{textColor:#ff0000})"},
        {u"<span style='color:#F0A'>r</span>", u"P('r'{textColor:#ff00aa})"},
        {u"<span style='color: Red'>r</span>", u"P('r'{textColor:red})"},
        {u"<span style='color: inherit'>a</span><span style='color: #12345'>b</span><span style='color: hsl(0,0%,0%)'>c</span>",
         u"P('abc')"},
        {u"<font color='blue'>x</font>", u"P('x'{textColor:blue})"},
        {u"<mark>x</mark>", u"P('x'{highlightColor:#fff3a3})"},
        {u"<span style='background: #ff0'>x</span>", u"P('x'{highlightColor:#ffff00})"},
        {u"<span style='font-weight:700'>a</span><span style='font-weight: 500'>b</span>", u"P('a'{bold} 'b')"},
        {u"<span style='text-decoration: underline line-through'>x</span>", u"P('x'{strikethrough,underline})"},
        {u"<b><span style='color:red'><span style='color:blue'>x</span></span></b>", u"P('x'{bold,textColor:blue})"},
        {u"<b><span style='font-weight: normal'>x</span></b>", u"P('x'{bold})"},
        {u"<i>i</i><u>u</u><s>s</s><code>c</code>", u"P('i'{italic} 'u'{underline} 's'{strikethrough} 'c'{code})"},
        {u"H<sub>2</sub>O", u"P('H\u2082O')"},
        {u"x<sup>n+1</sup>", u"P('x\u207F\u207A\u00B9')"},
        {u"x<sup>ab</sup>", u"P('x^(ab)')"},
        {u"<title>T</title><custom>u</custom>", u"P('Tu')"},
    };
    for (const auto &[markup, expected] : cases)
        EXPECT_EQ(picture(markup), QString::fromUtf16(expected)) << QString::fromUtf16(markup).toStdString();
    // One check after the loop covers every case, since they all write to the same context.
    EXPECT_TRUE(context.warnings.isEmpty());
}

TEST_F(HTMLDocumentBuilderTest, LinksOnlyForWebMailAndRelativeTargets)
{
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"<a href='page.html'>x</a>", u"P('x'{link:page.html})"},
        {u"<a href='https://example.org/a?b=1'>x</a>", u"P('x'{link:https://example.org/a?b=1})"},
        {u"<a href='HTTP://example.org'>x</a>", u"P('x'{link:HTTP://example.org})"},
        {u"<a href='mailto:a@example.org'>x</a>", u"P('x'{link:mailto:a@example.org})"},
        {u"<a>x</a>", u"P('x')"},
        {u"<a href=''>x</a>", u"P('x')"},
        {u"<a href='javascript:alert(1)'>x</a>", u"P('x')"},
        {u"<a href='JavaScript:alert(1)'>x</a>", u"P('x')"},
        {u"<a href='data:text/html,hi'>x</a>", u"P('x')"},
        {u"<a href='file:///etc/passwd'>x</a>", u"P('x')"},
        {u"<a href='ftp://example.org'>x</a>", u"P('x')"},
        {u"<a href='https://a.org'><a href='javascript:x'>in</a></a>", u"P('in'{link:https://a.org})"},
    };
    for (const auto &[markup, expected] : cases)
        EXPECT_EQ(picture(markup), QString::fromUtf16(expected)) << QString::fromUtf16(markup).toStdString();
}

TEST_F(HTMLDocumentBuilderTest, ImagesComeFromTheMediaOrAreWarnedAbout)
{
    // The folder is cut off and %20 decoded, which gives the media key "my cat.png". Alone in its
    // block the image becomes an image block with its alt text; between text, as in the next case,
    // it stays an inline run.
    EXPECT_EQ(picture(u"<img src='img/my%20cat.png' alt='A cat'>"), QStringLiteral("I(A cat)"));
    EXPECT_EQ(picture(u"x<img src='a.png'>y"), QStringLiteral("P('x' img 'y')"));
    // One asset for each of the two images used so far.
    EXPECT_EQ(context.assets.size(), 2);
    EXPECT_TRUE(context.warnings.isEmpty());

    // The same missing file warns once per reference, hence two equal messages. An empty or absent
    // source is skipped without a warning, and the text on both sides joins into one run.
    EXPECT_EQ(picture(u"x<img src='b.png'>y<img src='b.png'><img src=''><img>"), QStringLiteral("P('xy')"));
    const QString missing = QStringLiteral("An image referenced by a card (\u201Cb.png\u201D) was missing and was skipped.");
    EXPECT_EQ(warningMessages(), (QStringList{missing, missing}));
    // A malformed escape leaves the name undecoded, but the folder is still removed.
    EXPECT_EQ(HTMLDocumentBuilder::imageFileName(QStringLiteral("a/b%zz.png")), QStringLiteral("b%zz.png"));
    // The three escaped bytes are read together as UTF-8 and give a single character.
    EXPECT_EQ(HTMLDocumentBuilder::imageFileName(QStringLiteral("%E2%82%AC.png")), QStringLiteral("\u20AC.png"));
    // Without escapes: the name after the last "/" as written; a lone surrogate reads as "?" either way.
    const std::vector<std::pair<QString, QString>> plain{
        {QStringLiteral("b.png"), QStringLiteral("b.png")},
        {QStringLiteral("a/b/\u20AC \U0001F600.png"), QStringLiteral("\u20AC \U0001F600.png")},
        {QStringLiteral("a/"), QString()},
        {QString(QChar(0xD800)) + QStringLiteral(".png"), QStringLiteral("?.png")},
        {QString(QChar(0xD800)) + QStringLiteral("%41.png"), QStringLiteral("?A.png")},
    };
    for (const auto &[source, name] : plain)
        EXPECT_EQ(HTMLDocumentBuilder::imageFileName(source), name) << source.toStdString();
}

TEST_F(HTMLDocumentBuilderTest, CodeBlocks)
{
    // Blank lines at both ends go, but the indentation of the first line of code stays. Both br
    // and neighbouring div elements become line breaks. With two language classes, lang-abc wins
    // over the language-xyz after it. The prefix is matched by exact case, so LANGUAGE-abc gives
    // no language, while "language-" gives one that is present but empty.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"<pre>\n\n  indented\n\n</pre>", u"C(  indented)"},
        {u"<pre>a<br>b</pre>", u"C(a\nb)"},
        {u"<pre><div>a</div><div>b</div></pre>", u"C(a\nb)"},
        {u"<pre>x &lt; y</pre>", u"C(x < y)"},
        {u"<pre>   </pre>", u""},
        {u"<pre><code class='lang-abc language-xyz'>c</code></pre>", u"C[abc](c)"},
        {u"<pre><code class='LANGUAGE-abc'>c</code></pre>", u"C(c)"},
        {u"<pre><code class='language-'>c</code></pre>", u"C[](c)"},
    };
    for (const auto &[markup, expected] : cases)
        EXPECT_EQ(picture(markup), QString::fromUtf16(expected)) << QString::fromUtf16(markup).toStdString();
}

TEST_F(HTMLDocumentBuilderTest, Lists)
{
    // A list placed directly inside a list belongs to the item before it; with no such item, its
    // own items move up a level, giving UL('b'). An item without content is dropped, and a list
    // without items gives no block. An item holds a single line of runs, so two paragraphs are
    // joined by a space, and a table or pre inside it is left out. The colour on an li does not
    // reach its nested list.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"<ul><li>a</li><li>b</li></ul>", u"UL('a'; 'b')"},
        {u"<ol><li>x<ul><li>y</li></ul></li></ol>", u"OL('x' > ['y'])"},
        {u"<ul><li>a</li><ul><li>b</li></ul></ul>", u"UL('a' > ['b'])"},
        {u"<ul><ul><li>b</li></ul></ul>", u"UL('b')"},
        {u"<ul><li> </li></ul><ul></ul>", u""},
        {u"<ul><li><img src='a.png'></li></ul>", u"UL(img)"},
        {u"<ul><li><p>a</p><p>b</p></li></ul>", u"UL('a' ' ' 'b')"},
        {u"<ul><li style='color:red'>a<ul><li>b</li></ul></li></ul>", u"UL('a'{textColor:red} > ['b'])"},
        {u"<ul>text<li>a</li><p>p</p></ul>", u"UL('a')"},
        {u"<ul><li>a<table><tr><td>t</td></tr></table><pre>c</pre>b</li></ul>", u"UL('a' ' ' 'b')"},
        {u"<ul><li>a \\(x\\) <b>b</b></li></ul>", u"UL('a ' $x$ ' ' 'b'{bold})"},
    };
    for (const auto &[markup, expected] : cases)
        EXPECT_EQ(picture(markup), QString::fromUtf16(expected)) << QString::fromUtf16(markup).toStdString();
}

TEST_F(HTMLDocumentBuilderTest, Tables)
{
    // A span is recorded only when it is above 1 and its text is a plain number: rowspan='1' and
    // colspan=' 3' both leave no key. The header key appears for th cells only. The caption is
    // dropped and tbody adds no level. A table whose rows have no cells gives no block, but a
    // single empty cell is enough to keep it.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"<table><tr><th>A</th><th colspan='2'>B</th></tr><tr><td rowspan='1'>1</td><td colspan=' 3'>2</td></tr></table>",
         uR"(table({"rows":[{"cells":[{"content":{"runs":[{"marks":[],"text":"A","type":"span"}]},"header":true},{"colspan":2,"content":{"runs":[{"marks":[],"text":"B","type":"span"}]},"header":true}]},{"cells":[{"content":{"runs":[{"marks":[],"text":"1","type":"span"}]}},{"content":{"runs":[{"marks":[],"text":"2","type":"span"}]}}]}]}))"},
        {u"<table><caption>c</caption><tbody><tr><td>1</td></tr></tbody></table>",
         uR"(table({"rows":[{"cells":[{"content":{"runs":[{"marks":[],"text":"1","type":"span"}]}}]}]}))"},
        {u"<table></table><table><tr></tr></table>", u""},
        {u"<table><tr><td></td></tr></table>", uR"(table({"rows":[{"cells":[{"content":{"runs":[]}}]}]}))"},
    };
    for (const auto &[markup, expected] : cases)
        EXPECT_EQ(picture(markup), QString::fromUtf16(expected)) << QString::fromUtf16(markup).toStdString();

    const QList<CardBlock> blocks = HTMLDocumentBuilder::blocksOf(u"<table><tr><td><b>x</b> y</td></tr></table>", media, context);
    ASSERT_EQ(blocks.size(), 1);
    const JSONValue &raw = blocks[0].kind.as<BlockKind::Unsupported>()->rawPayload;
    // The raw payload repeats the id of its block, in upper case and without braces, and the two
    // must agree.
    EXPECT_EQ(raw.member(QStringLiteral("id"))->stringValue(), blocks[0].id.toString(QUuid::WithoutBraces).toUpper());
    // Walks down to the content of the first cell in the first row.
    const JSONValue &content = *(*raw.member(QStringLiteral("payload"))->member(QStringLiteral("rows"))->arrayValue())[0]
                                    .member(QStringLiteral("cells"))
                                    ->arrayValue()
                                    ->front()
                                    .member(QStringLiteral("content"));
    // Decoding the content as RichText shows that a cell is stored in the coding of ordinary rich
    // text, marks included.
    EXPECT_EQ(runsPicture(content.decode<RichText>().runs), QStringLiteral("'x'{bold} ' y'"));
}

TEST_F(HTMLDocumentBuilderTest, InlineOnlyModeJoinsBlocksWithASpace)
{
    // The third argument turns on the inline-only mode, where a break becomes a space run in one
    // list of runs instead of starting a second paragraph.
    HTMLDocumentBuilder builder(media, context, true);
    builder.visit(InterchangeHTML::parse(InterchangeHTML::tokenize(u"a<br>b")), {});
    // The builder is driven by hand here, so the runs are flushed after the visit and before
    // collected() is read.
    builder.flushRuns();
    EXPECT_EQ(runsPicture(builder.collected()), QStringLiteral("'a' ' ' 'b'"));
    EXPECT_TRUE(builder.blocks().isEmpty());
}

TEST_F(HTMLDocumentBuilderTest, CraftedFormulaOpenersKeepTheirText)
{
    // Ten thousand openers of five kinds and not one closer, so no formula may come out of it. The
    // words are already one space apart, which leaves the trimmed end as the only difference from
    // the input.
    const QString openers = QStringLiteral("\\( [latex] [$$] [$] \\[ ").repeated(2000);
    const QList<CardBlock> blocks = HTMLDocumentBuilder::blocksOf(openers, media, context);
    ASSERT_EQ(blocks.size(), 1);
    const auto &runs = blocks[0].kind.as<BlockKind::Paragraph>()->content.text.runs;
    // Stops the test before the index below if the text was split into several runs.
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].asSpan()->text, openers.trimmed());
}

// Every run of white space, whatever its characters, becomes one plain space; text already so is
// given back unchanged.
TEST_F(HTMLDocumentBuilderTest, WhiteSpaceRunsCollapseToOneSpace)
{
    // The no-break space and the em space count as white space too, and a carriage return with its
    // line feed gives one space. Edges are reduced to one space, not trimmed; that happens later,
    // when a block is finished.
    const std::vector<std::pair<const char16_t *, const char16_t *>> cases{
        {u"", u""},
        {u"plain words here", u"plain words here"},
        {u" edges ", u" edges "},
        {u"two  spaces", u"two spaces"},
        {u"tab\there", u"tab here"},
        {u"line\nbreak\r\n", u"line break "},
        {u"a \t\n b", u"a b"},
        {u"a\u00A0b\u2003c", u"a b c"},
        {u"ends with a tab\t", u"ends with a tab "},
        {u"\n\n", u" "},
        {u"one two  three\tfour", u"one two three four"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(HTMLDocumentBuilder::collapseWhitespace(QString::fromUtf16(text)), QString::fromUtf16(expected))
            << QString::fromUtf16(text).toStdString();
}
