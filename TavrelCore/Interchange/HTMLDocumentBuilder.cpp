/*
 * Turns HTML markup into card blocks by walking the parsed node tree recursively. Inline content
 * gathers as runs in m_runs, with the marks in force handed down as an argument, and at a block
 * boundary flushRuns turns the gathered runs into one block, shaped by m_alignment and the
 * innermost entry of m_kinds. Code that appends a block of its own has to flush first, or earlier
 * text would land behind that block, and a walk has to end with a flush or its last text is lost.
 * List items and table cells are read by a second builder in inline-only mode, which gathers runs
 * instead of making blocks.
 */
#include "Interchange/HTMLDocumentBuilder.h"

#include "CardContent/JSONValueCoding.h"
#include "Foundation/Uuid.h"

#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <array>

namespace tavrel {

using InterchangeHTML::Attributes;
using InterchangeHTML::Node;

namespace {

// Keeps an absent attribute (none) apart from one that is present but empty, which comes back as
// an empty string; callers that want neither test for both.
std::optional<QString> attributeValue(const Attributes &attributes, const QString &name)
{
    if (const auto found = attributes.constFind(name); found != attributes.constEnd())
        return *found;
    return std::nullopt;
}

std::optional<QString> styleAttribute(const Attributes &attributes)
{
    return attributeValue(attributes, QStringLiteral("style"));
}

// The number of a heading element's name, 1 to 3; none for any other name.
std::optional<std::int64_t> headingLevel(const QString &name)
{
    // Levels below h3 are folded into the third: h2 gives 2, while h5 gives min(5, 3) = 3. A name
    // such as h7 or hr is no heading and falls through to the next test of the caller.
    if (name.size() != 2 || name[0] != u'h' || name[1] < u'1' || name[1] > u'6')
        return std::nullopt;
    return std::min<std::int64_t>(name[1].unicode() - u'0', 3);
}

// Elements that start and end a paragraph without giving it a kind of their own. List and table
// parts are here for the case where they are met outside the list and table readers, or inside
// inline-only content, where their edges become separating spaces.
bool isBlockContainer(const QString &name)
{
    static const QSet<QString> names{
        QStringLiteral("p"),       QStringLiteral("div"),        QStringLiteral("section"), QStringLiteral("article"),
        QStringLiteral("figure"),  QStringLiteral("figcaption"), QStringLiteral("address"), QStringLiteral("main"),
        QStringLiteral("header"),  QStringLiteral("footer"),     QStringLiteral("dl"),      QStringLiteral("dt"),
        QStringLiteral("dd"),      QStringLiteral("li"),         QStringLiteral("tr"),      QStringLiteral("td"),
        QStringLiteral("th"),
    };
    return names.contains(name);
}

// One pair of marks around a formula. The views point at string literals, so they stay valid for
// the life of the program.
struct FormulaDelimiters {
    QStringView opener;
    QStringView closer;
};

// In the order they are tried at one position.
constexpr std::array<FormulaDelimiters, 5> formulaDelimiters{{
    {u"\\(", u"\\)"},
    {u"\\[", u"\\]"},
    {u"[latex]", u"[/latex]"},
    {u"[$$]", u"[/$$]"},
    {u"[$]", u"[/$]"},
}};

// The first occurrence of each closer at or after a position, for positions that only grow: each
// closer's text is searched once from left to right, so a run of openers without closers costs a
// single pass.
class CloserFinder {
public:
    // Keeps a view, not a copy: the text has to outlive the finder, as it does in textRuns.
    explicit CloserFinder(QStringView text) : m_text(text) {}

    // Gives the position of the closer with the given index in formulaDelimiters, ignoring case.
    // Each delimiter has its own cache entry, so trying one pair does not disturb the answer kept
    // for another.
    std::optional<qsizetype> next(std::size_t delimiter, qsizetype from)
    {
        Cached &cached = m_cache[delimiter];
        // An earlier answer holds for a later start in two cases: nothing was found, so nothing
        // lies further right either, or the position found has not been passed yet. With a search
        // from 3 that found 10, a call from 7 gets 10 at once, and a call from 12 searches again.
        // A start before the cached one cannot use the entry, as a closer may lie in between.
        if (cached.searched && cached.from <= from) {
            if (!cached.found)
                return std::nullopt;
            if (cached.position >= from)
                return cached.position;
        }
        const qsizetype position = m_text.indexOf(formulaDelimiters[delimiter].closer, from, Qt::CaseInsensitive);
        cached = Cached{true, from, position >= 0, position};
        if (position < 0)
            return std::nullopt;
        return position;
    }

private:
    struct Cached {
        bool searched = false;
        qsizetype from = 0;
        bool found = false;
        qsizetype position = 0;
    };

    QStringView m_text;
    std::array<Cached, formulaDelimiters.size()> m_cache{};
};

// Gathers plain text with its whitespace as written, which code blocks depend on. Other elements
// leave no trace beyond the text inside them, so an image adds nothing.
void appendTextContent(const std::vector<Node> &nodes, QString &text)
{
    for (const Node &node : nodes) {
        if (const QString *piece = node.asText()) {
            text.append(*piece);
            continue;
        }
        const InterchangeHTML::Element &element = *node.asElement();
        if (element.name == u"br") {
            text.append(u'\n');
            continue;
        }
        // A block element starts a new line, unless the text is empty or already ends with a line
        // break. Two div elements holding a and b give two lines without a blank first line, and a
        // br just before a div does not count twice.
        if (element.name == u"div" || element.name == u"p" || element.name == u"li" || element.name == u"tr") {
            if (!text.isEmpty() && !text.endsWith(u'\n'))
                text.append(u'\n');
        }
        appendTextContent(element.children, text);
    }
}

// Depth-first search in document order. The returned pointer tells the calling levels to stop, so
// the first code element with a language class wins; the class "hljs language-cpp" gives "cpp". A
// code element without such a class is searched for one nested inside it.
const InterchangeHTML::Element *findCodeLanguageElement(const std::vector<Node> &nodes, std::optional<QString> &language)
{
    for (const Node &node : nodes) {
        const InterchangeHTML::Element *element = node.asElement();
        if (!element)
            continue;
        if (element->name == u"code") {
            if (const std::optional<QString> classes = attributeValue(element->attributes, QStringLiteral("class"))) {
                for (const QString &piece : classes->split(u' ', Qt::SkipEmptyParts)) {
                    for (QStringView prefix : {QStringView(u"language-"), QStringView(u"lang-")}) {
                        if (piece.startsWith(prefix)) {
                            language = piece.mid(prefix.size());
                            return element;
                        }
                    }
                }
            }
        }
        if (const InterchangeHTML::Element *found = findCodeLanguageElement(element->children, language))
            return found;
    }
    return nullptr;
}

// A whole integer as written: an optional sign and digits, nothing around them.
std::optional<std::int64_t> strictInteger(const QString &text)
{
    // toLongLong ignores blanks around the number, so they are refused here first. Text that is
    // not a number, or one too large for 64 bits, leaves ok false and gives none; "12px" is
    // refused as well.
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    bool ok = false;
    const std::int64_t value = text.toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

// Looks through the three table sections only, not into rows or cells, so the rows of a table
// nested in a cell do not mix with those of the outer one. Rows come in the order written. The
// pointers refer into the given nodes, which have to stay alive and unchanged while the rows are
// used.
void collectTableRows(const std::vector<Node> &children, std::vector<const InterchangeHTML::Element *> &rows)
{
    for (const Node &node : children) {
        const InterchangeHTML::Element *element = node.asElement();
        if (!element)
            continue;
        if (element->name == u"tr")
            rows.push_back(element);
        else if (element->name == u"thead" || element->name == u"tbody" || element->name == u"tfoot")
            collectTableRows(element->children, rows);
    }
}

// Built on the first call and shared afterwards. A character without an entry makes scriptText
// fall back to a written form for the whole text, so adding an entry changes how every text with
// that character is shown. The minus sign U+2212 and the hyphen share one target.
const QHash<char32_t, char32_t> &superscriptCharacters()
{
    static const QHash<char32_t, char32_t> table{
        {U'0', U'\u2070'}, {U'1', U'\u00B9'}, {U'2', U'\u00B2'}, {U'3', U'\u00B3'}, {U'4', U'\u2074'},
        {U'5', U'\u2075'}, {U'6', U'\u2076'}, {U'7', U'\u2077'}, {U'8', U'\u2078'}, {U'9', U'\u2079'},
        {U'+', U'\u207A'}, {U'-', U'\u207B'}, {U'\u2212', U'\u207B'}, {U'=', U'\u207C'}, {U'(', U'\u207D'},
        {U')', U'\u207E'}, {U'n', U'\u207F'}, {U'i', U'\u2071'}, {U' ', U' '},
    };
    return table;
}

// Holds more letters than the superscript table, so the same text can convert as a subscript and
// fall back as a superscript: "x2" does just that.
const QHash<char32_t, char32_t> &subscriptCharacters()
{
    static const QHash<char32_t, char32_t> table{
        {U'0', U'\u2080'}, {U'1', U'\u2081'}, {U'2', U'\u2082'}, {U'3', U'\u2083'}, {U'4', U'\u2084'},
        {U'5', U'\u2085'}, {U'6', U'\u2086'}, {U'7', U'\u2087'}, {U'8', U'\u2088'}, {U'9', U'\u2089'},
        {U'+', U'\u208A'}, {U'-', U'\u208B'}, {U'\u2212', U'\u208B'}, {U'=', U'\u208C'}, {U'(', U'\u208D'},
        {U')', U'\u208E'}, {U'a', U'\u2090'}, {U'e', U'\u2091'}, {U'h', U'\u2095'}, {U'i', U'\u1D62'},
        {U'j', U'\u2C7C'}, {U'k', U'\u2096'}, {U'l', U'\u2097'}, {U'm', U'\u2098'}, {U'n', U'\u2099'},
        {U'o', U'\u2092'}, {U'p', U'\u209A'}, {U'r', U'\u1D63'}, {U's', U'\u209B'}, {U't', U'\u209C'},
        {U'u', U'\u1D64'}, {U'v', U'\u1D65'}, {U'x', U'\u2093'}, {U' ', U' '},
    };
    return table;
}

// Nested list items deeper than the card document reads back are left out.
constexpr int deepestImportedListLevel = ListItem::maximumNestingDepth - 1;

} // namespace

// The flag decides where flushRuns puts its result: into m_blocks when false, into m_collected
// when true.
HTMLDocumentBuilder::HTMLDocumentBuilder(const InterchangeMediaMap &media, InterchangeImportContext &context, bool inlineOnly)
    : m_media(media), m_context(context), m_inlineOnly(inlineOnly)
{
}

QList<CardBlock> HTMLDocumentBuilder::blocksOf(QStringView markup, const InterchangeMediaMap &media,
                                               InterchangeImportContext &context)
{
    HTMLDocumentBuilder builder(media, context, false);
    builder.visit(InterchangeHTML::parse(InterchangeHTML::tokenize(markup)), {});
    // Text after the last block boundary is still in m_runs here. For "a", a br and "b", the br
    // has flushed "a", and this call is what turns "b" into a block.
    builder.flushRuns();
    return builder.m_blocks;
}

// Calls itself through visitElement for nested elements. The marks are passed by value of meaning,
// not kept in the builder, so leaving an element needs no undoing, unlike m_alignment and m_kinds.
void HTMLDocumentBuilder::visit(const std::vector<Node> &nodes, const TextMarkSet &marks)
{
    for (const Node &node : nodes) {
        if (const QString *text = node.asText())
            appendText(*text, marks);
        else if (const InterchangeHTML::Element *element = node.asElement())
            visitElement(element->name, element->attributes, element->children, marks);
    }
}

void HTMLDocumentBuilder::visitElement(const QString &name, const Attributes &attributes,
                                       const std::vector<Node> &children, const TextMarkSet &marks)
{
    // The element's own mark is added before its style attribute is applied, so a style
    // declaration of the same kind of mark replaces it.
    const auto withMark = [&](const TextMark &mark) {
        visit(children, applyingStyle(styleAttribute(attributes), addingMark(marks, mark)));
    };
    // A line break ends the paragraph, so "a", br, "b" becomes two paragraphs. A second br in a
    // row finds no runs to flush and adds no empty paragraph. In inline-only mode the two pieces
    // are joined by a space instead.
    if (name == u"br") {
        flushRuns();
    } else if (name == u"hr") {
        flushRuns();
        appendBlock(BlockKind::divider());
    } else if (isBlockContainer(name)) {
        visitContainer(attributes, children, marks, std::nullopt);
    } else if (name == u"center") {
        visitContainer(attributes, children, marks, TextAlignment::center);
    } else if (const std::optional<std::int64_t> level = headingLevel(name)) {
        visitPushing(Pending{PendingKind::heading, *level}, attributes, children, marks);
    } else if (name == u"blockquote") {
        // The level has no meaning for a quote: flushRuns reads it for headings alone.
        visitPushing(Pending{PendingKind::quote, 1}, attributes, children, marks);
    } else if (name == u"pre") {
        flushRuns();
        appendCodeBlock(children);
    } else if (name == u"ul" || name == u"ol") {
        flushRuns();
        appendList(children, name == u"ol", marks);
    } else if (name == u"table") {
        flushRuns();
        appendTable(children, marks);
    } else if (name == u"img") {
        // An image is a run like text and does not flush, so it can stand inside a sentence.
        // Whether it becomes a block of its own is decided in flushRuns.
        appendImage(attributes);
    } else if (name == u"b" || name == u"strong") {
        withMark(TextMark::bold());
    } else if (name == u"i" || name == u"em") {
        withMark(TextMark::italic());
    } else if (name == u"u" || name == u"ins") {
        withMark(TextMark::underline());
    } else if (name == u"s" || name == u"strike" || name == u"del") {
        withMark(TextMark::strikethrough());
    } else if (name == u"code" || name == u"kbd" || name == u"samp" || name == u"tt" || name == u"var") {
        visit(children, addingMark(marks, TextMark::code()));
    } else if (name == u"mark") {
        visit(children, addingMark(marks, TextMark::highlightColor(QStringLiteral("#fff3a3"))));
    } else if (name == u"a") {
        // When the target is refused or missing, the marks stay as they came and the children are
        // still visited, so the text of the link is kept.
        TextMarkSet linked = marks;
        if (const std::optional<QString> href = attributeValue(attributes, QStringLiteral("href"))) {
            if (std::optional<QString> target = linkTarget(*href))
                linked = addingMark(linked, TextMark::link(std::move(*target)));
        }
        visit(children, applyingStyle(styleAttribute(attributes), linked));
    } else if (name == u"font") {
        TextMarkSet coloured = marks;
        if (const std::optional<QString> color = attributeValue(attributes, QStringLiteral("color"))) {
            if (std::optional<QString> value = cssColor(*color))
                coloured = addingMark(coloured, TextMark::textColor(std::move(*value)));
        }
        visit(children, coloured);
    } else if (name == u"sub" || name == u"sup") {
        // The content is flattened to text before conversion, so marks inside the element are
        // dropped and the run carries those from outside. It goes straight to appendRun, past the
        // whitespace collapsing and formula search of appendText.
        const QString text = textContent(children);
        if (!text.isEmpty())
            appendRun(InlineRun::span(scriptText(text, name == u"sup"), marks));
    } else if (name == u"anki-mathjax") {
        // The text of the element is the LaTeX itself, without delimiters, so it becomes a formula
        // run directly. One that holds nothing but blanks is dropped.
        const QString latex = textContent(children).trimmed();
        if (!latex.isEmpty())
            appendRun(InlineRun::inlineFormula(latex));
    } else {
        // An unknown element is transparent: its style and its children count, the element itself
        // does not. A span with a colour is handled here.
        visit(children, applyingStyle(styleAttribute(attributes), marks));
    }
}

// Reads the children as paragraphs of their own. The first flush closes earlier text under the old
// alignment, and the second closes the children's text before that alignment is restored; moving
// either across the change would align text by the wrong container. A forced alignment wins over
// the style's text-align, and with neither the surrounding alignment stays in force.
void HTMLDocumentBuilder::visitContainer(const Attributes &attributes, const std::vector<Node> &children,
                                         const TextMarkSet &marks, std::optional<TextAlignment> forcedAlignment)
{
    flushRuns();
    const TextAlignment saved = m_alignment;
    const std::optional<QString> style = styleAttribute(attributes);
    if (forcedAlignment)
        m_alignment = *forcedAlignment;
    else if (const std::optional<TextAlignment> alignment = textAlignment(style))
        m_alignment = *alignment;
    visit(children, applyingStyle(style, marks));
    flushRuns();
    m_alignment = saved;
}

// Like visitContainer, but also puts a kind on the stack for the blocks flushed meanwhile. A p
// inside a blockquote pushes nothing, so its text is still a quote, while an h2 inside the
// blockquote pushes a heading and hides the quote until it ends. The flush has to come before the
// pop, or the last text would lose its kind.
void HTMLDocumentBuilder::visitPushing(Pending pending, const Attributes &attributes, const std::vector<Node> &children,
                                       const TextMarkSet &marks)
{
    flushRuns();
    const TextAlignment saved = m_alignment;
    const std::optional<QString> style = styleAttribute(attributes);
    if (const std::optional<TextAlignment> alignment = textAlignment(style))
        m_alignment = *alignment;
    m_kinds.push_back(pending);
    visit(children, applyingStyle(style, marks));
    flushRuns();
    m_kinds.pop_back();
    m_alignment = saved;
}

void HTMLDocumentBuilder::appendText(const QString &text, const TextMarkSet &marks)
{
    QString collapsed = collapseWhitespace(text);
    // A blank is dropped at the start of a paragraph or after a span that ends with one, since
    // collapseWhitespace sees one text node at a time. With "a " followed by a bold " b", the
    // second text becomes "b". After a formula or an image the blank is kept, as it separates the
    // two.
    if (collapsed.startsWith(u' ')) {
        const InlineRun::Span *last = m_runs.empty() ? nullptr : m_runs.back().asSpan();
        if (m_runs.empty() || (last && last->text.endsWith(u' ')))
            collapsed.remove(0, 1);
    }
    if (collapsed.isEmpty())
        return;
    for (InlineRun &run : textRuns(collapsed, marks))
        appendRun(std::move(run));
}

// Adds text to the last run when both are spans with equal marks, so neighbouring text nodes do
// not split into several runs. Formulas and images are always runs of their own and also keep the
// text on their two sides apart.
void HTMLDocumentBuilder::appendRun(InlineRun run)
{
    if (const InlineRun::Span *span = run.asSpan(); span && !m_runs.empty()) {
        if (auto *last = std::get_if<InlineRun::Span>(&m_runs.back().value); last && last->marks == span->marks) {
            last->text.append(span->text);
            return;
        }
    }
    m_runs.push_back(std::move(run));
}

void HTMLDocumentBuilder::appendBlock(BlockKind kind)
{
    m_blocks.append(CardBlock{m_context.makeID(), std::move(kind)});
}

// Ends the current paragraph and empties m_runs. Without content it does nothing, which is why
// callers can flush at both edges of an element without making empty blocks.
void HTMLDocumentBuilder::flushRuns()
{
    std::vector<InlineRun> runs = normalizedRuns(std::move(m_runs));
    // A moved-from vector has no promised content, so it is cleared before new runs are gathered
    // in it.
    m_runs.clear();
    if (runs.empty())
        return;
    if (m_inlineOnly) {
        // Pieces that would have been separate paragraphs are joined by one space without marks,
        // so a list item with two p elements "a" and "b" reads "a b". Alignment and kind play no
        // part in this mode, as the method returns before they are read.
        if (!m_collected.empty())
            m_collected.push_back(InlineRun::span(QStringLiteral(" ")));
        for (InlineRun &run : runs)
            m_collected.push_back(std::move(run));
        return;
    }
    // A formula or image that stands alone becomes a block, centred whatever the current alignment
    // or kind is. Counting works because normalizedRuns has removed blanks around it: a formula
    // followed by a single space is still one run here.
    if (runs.size() == 1) {
        if (const InlineRun::InlineFormula *formula = runs.front().asInlineFormula()) {
            appendBlock(BlockKind::formula(FormulaBlock{formula->latex, BlockAlignment::center, std::nullopt}));
            return;
        }
        if (const InlineRun::InlineImage *image = runs.front().asInlineImage()) {
            std::optional<QString> alt;
            // The alternative text is used only for an image block; an image among other runs is
            // passed on by its attachment id alone.
            if (const auto found = m_altTexts.constFind(image->attachmentID); found != m_altTexts.constEnd())
                alt = *found;
            appendBlock(BlockKind::image(ImageBlock{image->attachmentID, std::nullopt, alt, BlockAlignment::center, std::nullopt}));
            return;
        }
    }
    ParagraphContent content{RichText{std::move(runs)}, ParagraphStyle{m_alignment, 0}};
    // The innermost kind alone decides; outer ones are not combined with it. The kind stays on the
    // stack, so two paragraphs in one blockquote become two quote blocks.
    const Pending pending = m_kinds.empty() ? Pending{} : m_kinds.back();
    switch (pending.kind) {
    case PendingKind::heading: appendBlock(BlockKind::heading(pending.level, std::move(content))); break;
    case PendingKind::quote: appendBlock(BlockKind::quote(std::move(content))); break;
    case PendingKind::paragraph: appendBlock(BlockKind::paragraph(std::move(content))); break;
    }
}

// Drops empty spans and the plain spaces at both ends of the paragraph. Spaces between runs stay,
// as they separate words across marks.
std::vector<InlineRun> HTMLDocumentBuilder::normalizedRuns(std::vector<InlineRun> runs)
{
    const auto isEmptySpan = [](const InlineRun &run) {
        const InlineRun::Span *span = run.asSpan();
        return span && span->text.isEmpty();
    };
    std::erase_if(runs, isEmptySpan);
    // The trimming below reads the first and last run, so an empty list has to leave here.
    if (runs.empty())
        return runs;
    if (auto *first = std::get_if<InlineRun::Span>(&runs.front().value)) {
        qsizetype leading = 0;
        while (leading < first->text.size() && first->text[leading] == u' ')
            ++leading;
        first->text.remove(0, leading);
    }
    if (auto *last = std::get_if<InlineRun::Span>(&runs.back().value)) {
        qsizetype keep = last->text.size();
        while (keep > 0 && last->text[keep - 1] == u' ')
            --keep;
        last->text.truncate(keep);
    }
    // Trimming can empty a span that held nothing but spaces, so the empty ones are removed a
    // second time. For a formula and a span " " this leaves the formula as the single run.
    std::erase_if(runs, isEmptySpan);
    return runs;
}

// Keeps at most one mark of each kind by leaving out the existing one of the same kind before
// inserting. An inner text colour thus replaces the outer one, where a plain insert could leave
// both colours in the set.
TextMarkSet HTMLDocumentBuilder::addingMark(const TextMarkSet &marks, const TextMark &mark)
{
    TextMarkSet result;
    for (const TextMark &existing : marks) {
        if (existing.kind != mark.kind)
            result.insert(existing);
    }
    result.insert(mark);
    return result;
}

// Declarations add marks or replace those of the same kind; none of them takes a mark away. A
// colour that cssColor cannot read leaves the inherited one in force.
TextMarkSet HTMLDocumentBuilder::applyingStyle(const std::optional<QString> &style, const TextMarkSet &marks)
{
    if (!style || style->isEmpty())
        return marks;
    const QHash<QString, QString> declarations = styleDeclarations(*style);
    TextMarkSet result = marks;
    if (const auto color = declarations.constFind(QStringLiteral("color")); color != declarations.constEnd()) {
        if (std::optional<QString> value = cssColor(*color))
            result = addingMark(result, TextMark::textColor(std::move(*value)));
    }
    // The longer name wins when both are present. The short form is read as a whole, so it counts
    // when its value is a colour and nothing more.
    auto background = declarations.constFind(QStringLiteral("background-color"));
    if (background == declarations.constEnd())
        background = declarations.constFind(QStringLiteral("background"));
    if (background != declarations.constEnd()) {
        if (std::optional<QString> value = cssColor(*background))
            result = addingMark(result, TextMark::highlightColor(std::move(*value)));
    }
    if (const auto weight = declarations.constFind(QStringLiteral("font-weight"));
        weight != declarations.constEnd() && isBoldWeight(*weight))
        result = addingMark(result, TextMark::bold());
    if (const auto fontStyle = declarations.constFind(QStringLiteral("font-style"));
        fontStyle != declarations.constEnd() && (*fontStyle == u"italic" || *fontStyle == u"oblique"))
        result = addingMark(result, TextMark::italic());
    QStringList decorations;
    // Both properties are joined and searched by word, so "underline line-through" in one
    // declaration sets both marks, and so does one word in each property.
    for (const QString &key : {QStringLiteral("text-decoration"), QStringLiteral("text-decoration-line")}) {
        if (const auto value = declarations.constFind(key); value != declarations.constEnd())
            decorations.append(*value);
    }
    const QString decoration = decorations.join(u' ');
    if (decoration.contains(u"underline"))
        result = addingMark(result, TextMark::underline());
    if (decoration.contains(u"line-through"))
        result = addingMark(result, TextMark::strikethrough());
    return result;
}

// Splits a style attribute into names and values, both in lower case, so that callers can compare
// with lower-case words. A piece without a colon, a name or a value is skipped, and a name
// declared twice keeps its last value, as in CSS.
QHash<QString, QString> HTMLDocumentBuilder::styleDeclarations(const QString &style)
{
    QHash<QString, QString> declarations;
    for (const QString &piece : style.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0)
            continue;
        const QString name = piece.left(colon).trimmed().toLower();
        const QString value = piece.mid(colon + 1).trimmed().toLower();
        if (name.isEmpty() || value.isEmpty())
            continue;
        declarations.insert(name, value);
    }
    return declarations;
}

// Turns a CSS colour into "#rrggbb" or a colour word. None means that the value names no colour of
// its own or has a form not read here, and callers then keep the colour they have.
std::optional<QString> HTMLDocumentBuilder::cssColor(const QString &value)
{
    const QString color = value.trimmed().toLower();
    static const QSet<QString> noColor{QString(),
                                       QStringLiteral("inherit"),
                                       QStringLiteral("initial"),
                                       QStringLiteral("unset"),
                                       QStringLiteral("transparent"),
                                       QStringLiteral("none"),
                                       QStringLiteral("currentcolor")};
    if (noColor.contains(color))
        return std::nullopt;
    if (color.startsWith(u'#')) {
        QString digits;
        for (QChar character : QStringView(color).mid(1)) {
            if ((character >= u'0' && character <= u'9') || (character >= u'a' && character <= u'f'))
                digits.append(character);
        }
        // Short form doubles each digit: "#abc" becomes "#aabbcc". Of longer values the first six
        // digits count, so the alpha in "#11223344" is dropped, and four or five digits give none.
        if (digits.size() == 3)
            return QStringLiteral("#") + digits[0] + digits[0] + digits[1] + digits[1] + digits[2] + digits[2];
        if (digits.size() >= 6)
            return QStringLiteral("#") + digits.left(6);
        return std::nullopt;
    }
    if (color.startsWith(u"rgb")) {
        const qsizetype open = color.indexOf(u'(');
        QString inside;
        if (open >= 0) {
            const qsizetype close = color.indexOf(u')', open + 1);
            // With no closing bracket the length -1 makes mid take everything to the end, so
            // "rgb(1, 2, 3" is still read.
            inside = color.mid(open + 1, close < 0 ? -1 : close - open - 1);
        }
        std::vector<int> channels;
        for (const QString &piece : inside.split(u',')) {
            const QString trimmed = piece.trimmed();
            // Numbers outside a channel's range are pulled into it, so 300 counts as 255. Clamping
            // comes before the cast, which could otherwise change a large number. A piece that is
            // no whole integer is skipped: "rgba(255, 0, 0, 0.5)" leaves three channels and gives
            // "#ff0000".
            if (const std::optional<std::int64_t> number = strictInteger(trimmed))
                channels.push_back(static_cast<int>(std::clamp<std::int64_t>(*number, 0, 255)));
        }
        if (channels.size() < 3)
            return std::nullopt;
        return QString::asprintf("#%02x%02x%02x", channels[0], channels[1], channels[2]);
    }
    // A word made of letters is passed on without checking that it names a colour. Forms with
    // digits or brackets, such as hsl(...), give none.
    const bool lettersOnly = std::all_of(color.begin(), color.end(), [](QChar character) { return character.isLetter(); });
    return lettersOnly ? std::optional<QString>(color) : std::nullopt;
}

bool HTMLDocumentBuilder::isBoldWeight(const QString &value)
{
    if (value == u"bold" || value == u"bolder")
        return true;
    const std::optional<std::int64_t> number = strictInteger(value);
    // Numeric weights count as bold from 600 up, so "500" adds no mark and "700" does.
    return number && *number >= 600;
}

// None stands for no usable text-align, which lets callers keep the alignment around the element
// rather than reset it. The start and end values are read as left and right.
std::optional<TextAlignment> HTMLDocumentBuilder::textAlignment(const std::optional<QString> &style)
{
    if (!style)
        return std::nullopt;
    const QHash<QString, QString> declarations = styleDeclarations(*style);
    const auto found = declarations.constFind(QStringLiteral("text-align"));
    if (found == declarations.constEnd())
        return std::nullopt;
    if (*found == u"center")
        return TextAlignment::center;
    if (*found == u"right" || *found == u"end")
        return TextAlignment::trailing;
    if (*found == u"justify")
        return TextAlignment::justified;
    if (*found == u"left" || *found == u"start")
        return TextAlignment::leading;
    return std::nullopt;
}

QString HTMLDocumentBuilder::scriptText(const QString &text, bool superscript)
{
    const QHash<char32_t, char32_t> &table = superscript ? superscriptCharacters() : subscriptCharacters();
    // The tables are keyed by code point, so surrogate pairs are joined before the lookup.
    const QList<uint> codePoints = text.toUcs4();
    std::u32string replaced;
    replaced.reserve(static_cast<std::size_t>(codePoints.size()));
    for (uint codePoint : codePoints) {
        const auto found = table.constFind(static_cast<char32_t>(codePoint));
        if (found == table.constEnd())
            return (superscript ? QStringLiteral("^(") : QStringLiteral("_(")) + text + u')';
        replaced.push_back(*found);
    }
    return QString::fromUcs4(replaced.data(), static_cast<qsizetype>(replaced.size()));
}

// Makes each run of whitespace one plain space; line breaks, tabs and no-break spaces count as
// whitespace. A blank at either end is kept, since only the caller knows what stands next to this
// text.
QString HTMLDocumentBuilder::collapseWhitespace(const QString &text)
{
    // Most text holds no run of blanks and no blank but the plain space: it stays as it is, shared,
    // and only text from the first blank that changes is written anew.
    const QChar *const characters = text.constData();
    const qsizetype length = text.size();
    bool inSpace = false;
    qsizetype first = 0;
    for (; first < length; ++first) {
        const QChar character = characters[first];
        if (!character.isSpace()) {
            inSpace = false;
            continue;
        }
        // Stops at the first character that has to change: a second blank in a row, or a blank
        // that is not the plain space.
        if (inSpace || character != u' ')
            break;
        inSpace = true;
    }
    if (first == length)
        return text;
    // The result cannot be longer than the input, so the buffer is large enough; it is cut to the
    // written length at the end.
    QString collapsed(length, Qt::Uninitialized);
    QChar *const out = collapsed.data();
    std::copy(characters, characters + first, out);
    qsizetype written = first;
    // Goes on with inSpace as the first loop left it. For "a" and "b" with two spaces between,
    // that loop stops at index 2 with inSpace true, having kept "a" and one space; the second
    // space is then skipped and "b" is written.
    for (qsizetype at = first; at < length; ++at) {
        const QChar character = characters[at];
        if (character.isSpace()) {
            if (!inSpace)
                out[written++] = u' ';
            inSpace = true;
        } else {
            out[written++] = character;
            inSpace = false;
        }
    }
    collapsed.truncate(written);
    return collapsed;
}

// Splits text into spans and formulas. For "a \(x\) b" the opener is at 2, the content starts at 4
// and the closer is found at 5, which gives the span "a ", the formula "x" and, from position 7,
// the span " b". Formula runs carry no marks.
std::vector<InlineRun> HTMLDocumentBuilder::textRuns(const QString &text, const TextMarkSet &marks)
{
    std::vector<InlineRun> runs;
    const QStringView view(text);
    CloserFinder closers(view);
    qsizetype segmentStart = 0;
    qsizetype position = 0;
    const qsizetype length = view.size();
    while (position < length) {
        const QChar character = view[position];
        if (character != u'\\' && character != u'[') {
            ++position;
            continue;
        }
        bool matched = false;
        for (std::size_t delimiter = 0; delimiter < formulaDelimiters.size(); ++delimiter) {
            const QStringView opener = formulaDelimiters[delimiter].opener;
            if (!view.mid(position).startsWith(opener, Qt::CaseInsensitive))
                continue;
            const qsizetype contentStart = position + opener.size();
            // The formula holds at least one character.
            const std::optional<qsizetype> closer = closers.next(delimiter, contentStart + 1);
            // An opener without a closer is ordinary text: the other pairs are tried, and then the
            // scan moves on by one character.
            if (!closer)
                continue;
            if (position > segmentStart)
                runs.push_back(InlineRun::span(view.mid(segmentStart, position - segmentStart).toString(), marks));
            runs.push_back(InlineRun::inlineFormula(view.mid(contentStart, *closer - contentStart).toString()));
            position = *closer + formulaDelimiters[delimiter].closer.size();
            // The next span begins behind the closer, so neither delimiter shows up as text.
            segmentStart = position;
            matched = true;
            break;
        }
        if (!matched)
            ++position;
    }
    // Text without a formula, the usual case, becomes its span as it is, without a copy.
    if (segmentStart == 0 && length > 0)
        runs.push_back(InlineRun::span(text, marks));
    else if (segmentStart < length)
        runs.push_back(InlineRun::span(view.mid(segmentStart).toString(), marks));
    return runs;
}

QString HTMLDocumentBuilder::textContent(const std::vector<Node> &nodes)
{
    QString text;
    appendTextContent(nodes, text);
    return text;
}

// Gives the address back as written when it may become a link. An address without a scheme, such
// as a relative one, is accepted too.
std::optional<QString> HTMLDocumentBuilder::linkTarget(const QString &href)
{
    if (href.isEmpty())
        return std::nullopt;
    const QUrl url(href, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Anything that could run or read something when followed (javascript:, data:, file:, ...)
    // keeps its text but no link.
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == u"http" || scheme == u"https" || scheme == u"mailto")
        return href;
    return std::nullopt;
}

// Gives the last part of an image source, as the name to look up among the media. Without a slash,
// lastIndexOf gives -1 and the whole text is kept.
QString HTMLDocumentBuilder::imageFileName(const QString &source)
{
    // Most sources escape nothing: text without "%" and without a lone surrogate comes back from
    // UTF-8 as it was.
    if (std::none_of(source.begin(), source.end(), [](QChar character) { return character == u'%' || character.isSurrogate(); }))
        return source.mid(source.lastIndexOf(u'/') + 1);
    QString decoded = source;
    const QByteArray bytes = source.toUtf8();
    QByteArray unescaped;
    unescaped.reserve(bytes.size());
    bool wellFormed = true;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            unescaped.append(bytes[i]);
            continue;
        }
        const auto hexValue = [](char digit) -> int {
            if (digit >= '0' && digit <= '9')
                return digit - '0';
            if (digit >= 'a' && digit <= 'f')
                return digit - 'a' + 10;
            if (digit >= 'A' && digit <= 'F')
                return digit - 'A' + 10;
            return -1;
        };
        // An escape cut off by the end of the text gives -1, just like a character that is no hex
        // digit. One bad escape keeps the whole source undecoded, so "100%.png" is looked up under
        // the name as written.
        const int high = i + 1 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
        const int low = i + 2 < bytes.size() ? hexValue(bytes[i + 2]) : -1;
        if (high < 0 || low < 0) {
            wellFormed = false;
            break;
        }
        unescaped.append(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (wellFormed) {
        // Escapes stand for UTF-8 bytes, so they are decoded together: "%C3%A9" is one character.
        // Bytes that are not valid UTF-8 leave the source as it was.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(unescaped);
        if (!utf8.hasError())
            decoded = std::move(text);
    }
    // The split comes after decoding, so an escaped slash also separates: "media%2Fcat.png" gives
    // "cat.png".
    return decoded.mid(decoded.lastIndexOf(u'/') + 1);
}

void HTMLDocumentBuilder::appendImage(const Attributes &attributes)
{
    const std::optional<QString> source = attributeValue(attributes, QStringLiteral("src"));
    // An image without a source names no file to report, so it is skipped without a warning.
    if (!source || source->isEmpty())
        return;
    const QString fileName = imageFileName(*source);
    const std::optional<QUuid> id = m_context.attachmentID(fileName, m_media);
    if (!id) {
        m_context.warnings.append(InterchangeWarning{
            InterchangeSeverity::warning,
            QStringLiteral("An image referenced by a card (\u201C") + fileName + QStringLiteral("\u201D) was missing and was skipped.")});
        return;
    }
    if (const std::optional<QString> alt = attributeValue(attributes, QStringLiteral("alt")); alt && !alt->isEmpty())
        m_altTexts.insert(*id, *alt);
    appendRun(InlineRun::inlineImage(*id));
}

// Removes lines of spaces and tabs at both ends but keeps blank lines in between and the
// indentation of the first line with text, which matters in code.
QString HTMLDocumentBuilder::trimmingBlankLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    const auto isBlank = [](const QString &line) {
        return std::all_of(line.begin(), line.end(), [](QChar character) { return character == u' ' || character == u'\t'; });
    };
    while (!lines.isEmpty() && isBlank(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
    return lines.join(u'\n');
}

std::optional<QString> HTMLDocumentBuilder::codeLanguage(const std::vector<Node> &nodes)
{
    std::optional<QString> language;
    findCodeLanguageElement(nodes, language);
    return language;
}

void HTMLDocumentBuilder::appendCodeBlock(const std::vector<Node> &children)
{
    const QString code = trimmingBlankLines(textContent(children));
    // Catches code that is nothing but whitespace, for which no block is made.
    if (code.trimmed().isEmpty())
        return;
    appendBlock(BlockKind::codeBlock(codeLanguage(children), code));
}

// Reads nodes as one line of runs, for places that hold text but no blocks. The second builder
// starts without the runs, alignment and kinds gathered here, so the paragraph in progress is not
// touched. Only its collected runs are returned.
std::vector<InlineRun> HTMLDocumentBuilder::inlineContent(const std::vector<Node> &nodes, const TextMarkSet &marks)
{
    HTMLDocumentBuilder builder(m_media, m_context, true);
    builder.visit(nodes, marks);
    builder.flushRuns();
    return normalizedRuns(std::move(builder.m_collected));
}

void HTMLDocumentBuilder::appendList(const std::vector<Node> &children, bool ordered, const TextMarkSet &marks)
{
    // The outermost list is level 1; listItems counts up from there.
    std::vector<ListItem> items = listItems(children, marks, 1);
    if (items.empty())
        return;
    appendBlock(BlockKind::list(ListBlock{ordered ? ListStyle::ordered : ListStyle::bullet, std::move(items)}));
}

// Reads the items of one list and, through itself, those of the lists inside. Beyond
// deepestImportedListLevel it returns nothing, so the parent item is kept without the deeper ones.
// Text placed directly in the list, outside an li, is ignored.
std::vector<ListItem> HTMLDocumentBuilder::listItems(const std::vector<Node> &children, const TextMarkSet &marks, int depth)
{
    std::vector<ListItem> items;
    if (depth > deepestImportedListLevel)
        return items;
    const auto isList = [](const InterchangeHTML::Element &element) { return element.name == u"ul" || element.name == u"ol"; };
    for (const Node &node : children) {
        const InterchangeHTML::Element *element = node.asElement();
        if (!element)
            continue;
        if (element->name == u"li") {
            ListItem item;
            const TextMarkSet itemMarks = applyingStyle(styleAttribute(element->attributes), marks);
            const bool holdsList = std::any_of(element->children.begin(), element->children.end(), [&](const Node &child) {
                const InterchangeHTML::Element *nested = child.asElement();
                return nested && isList(*nested);
            });
            if (!holdsList) {
                // Most items hold no list: their content is all their children, read where they are.
                item.content = RichText{inlineContent(element->children, itemMarks)};
            } else {
                std::vector<Node> content;
                for (const Node &child : element->children) {
                    const InterchangeHTML::Element *nested = child.asElement();
                    // Lists that are direct children of the item become its children, one level
                    // down. Everything else is copied aside, so that inlineContent reads the
                    // item's text without them.
                    if (nested && isList(*nested)) {
                        for (ListItem &grandchild : listItems(nested->children, marks, depth + 1))
                            item.children.push_back(std::move(grandchild));
                    } else {
                        content.push_back(child);
                    }
                }
                item.content = RichText{inlineContent(content, itemMarks)};
            }
            // An item without text stays when it holds nested items, which would otherwise be lost
            // with it.
            if (item.content.hasContent() || !item.children.empty())
                items.push_back(std::move(item));
        } else if (isList(*element)) {
            // A list placed directly in a list, not inside an li, belongs to the item before it
            // and counts one level deeper. With no item before it, its items join this list at the
            // same depth.
            std::vector<ListItem> &target = items.empty() ? items : items.back().children;
            for (ListItem &nested : listItems(element->children, marks, items.empty() ? depth : depth + 1))
                target.push_back(std::move(nested));
        }
    }
    return items;
}

// Stores a table as a block of unsupported kind whose raw JSON holds rows of cells, each with its
// runs.
void HTMLDocumentBuilder::appendTable(const std::vector<Node> &children, const TextMarkSet &marks)
{
    std::vector<const InterchangeHTML::Element *> rows;
    collectTableRows(children, rows);
    JSONValue::Array rowValues;
    for (const InterchangeHTML::Element *row : rows) {
        JSONValue::Array cells;
        for (const Node &node : row->children) {
            const InterchangeHTML::Element *cell = node.asElement();
            if (!cell || (cell->name != u"td" && cell->name != u"th"))
                continue;
            const RichText content{inlineContent(cell->children, applyingStyle(styleAttribute(cell->attributes), marks))};
            JSONValue contentValue;
            try {
                contentValue = JSONValue::encoding(content);
            } catch (const std::exception &) {
                contentValue = JSONValue::object({{QStringLiteral("runs"), JSONValue::array({})}});
            }
            JSONValue::Object members{{QStringLiteral("content"), contentValue}};
            if (cell->name == u"th")
                members.insert_or_assign(QStringLiteral("header"), JSONValue::boolean(true));
            for (const QString &span : {QStringLiteral("colspan"), QStringLiteral("rowspan")}) {
                if (const std::optional<QString> value = attributeValue(cell->attributes, span)) {
                    // A span of 1 is the default and is not written; neither is a value that is no
                    // whole number. A th with colspan "2" gets header true and colspan 2, a td
                    // with colspan "1" gets its content alone.
                    if (const std::optional<std::int64_t> number = strictInteger(*value); number && *number > 1)
                        members.insert_or_assign(span, JSONValue::integer(*number));
                }
            }
            cells.push_back(JSONValue::object(std::move(members)));
        }
        // A row without td or th cells is left out, and a table left without rows makes no block
        // and takes no id.
        if (!cells.empty())
            rowValues.push_back(JSONValue::object({{QStringLiteral("cells"), JSONValue::array(std::move(cells))}}));
    }
    if (rowValues.empty())
        return;
    // One id serves both the block and the raw JSON inside it, so the two agree.
    const QUuid id = m_context.makeID();
    JSONValue raw = JSONValue::object({
        {QStringLiteral("id"), JSONValue::string(uuidUpperText(id))},
        {QStringLiteral("type"), JSONValue::string(QStringLiteral("table"))},
        {QStringLiteral("payload"), JSONValue::object({{QStringLiteral("rows"), JSONValue::array(std::move(rowValues))}})},
    });
    m_blocks.append(CardBlock{id, BlockKind::unsupported(QStringLiteral("table"), std::move(raw))});
}

} // namespace tavrel
