/*
 * Renders a card as the front HTML, back HTML and tag string of an Anki note. buildAnkiNoteFields
 * is the way in: it takes the card's rich document if there is one and its plain sides otherwise,
 * then adds answer options and tags. Document blocks are dispatched by kind down to runs, and text
 * is escaped at that lowest level, so the outer functions join finished HTML and must not escape
 * it again. Images are written by the file names the caller's map gives. Nothing here keeps state
 * between calls.
 */
#include "Interchange/Anki/AnkiCardHTML.h"

#include "CardContent/JSONValueCoding.h"

#include <QStringList>

#include <algorithm>
#include <exception>
#include <vector>

namespace tavrel {

namespace {

// Marks the tags this export writes itself. The kind tags below all begin with it, and
// buildAnkiNoteFields drops a card's own tags that do.
const QString ankiExportOwnTagPrefix = QStringLiteral("tavrel_");

// "&", "<" and ">" as references (the ampersand first, so no reference is escaped twice); double
// quotes too inside an attribute; line feeds as break elements where the text is shown as lines.
QString escapedAnkiHTML(QStringView text, bool attribute, bool lineBreaks)
{
    QString escaped;
    // Room for an eighth more than the input; heavier escaping merely grows the string.
    escaped.reserve(text.size() + text.size() / 8);
    // Each input character is looked at once and the output is never read again, so inserted
    // references stay intact.
    for (const QChar character : text) {
        switch (character.unicode()) {
        case u'&':
            escaped += u"&amp;";
            break;
        case u'<':
            escaped += u"&lt;";
            break;
        case u'>':
            escaped += u"&gt;";
            break;
        case u'"':
            if (attribute)
                escaped += u"&quot;";
            else
                escaped += character;
            break;
        case u'\n':
            if (lineBreaks)
                escaped += u"<br>";
            else
                escaped += character;
            break;
        default:
            escaped += character;
        }
    }
    return escaped;
}

// Keeps line feeds as they are, for formulas, code and answer options.
QString ankiTextEscaped(QStringView text) { return escapedAnkiHTML(text, false, false); }
// Single quotes are not escaped, so a value from here belongs between double quotes, as everywhere
// in this file.
QString ankiAttributeEscaped(QStringView text) { return escapedAnkiHTML(text, true, false); }
QString ankiTextLines(QStringView text) { return escapedAnkiHTML(text, false, true); }

// The delimiters Anki's formula typesetting looks for. The source is escaped as text: the browser
// hands the typesetter the decoded characters, and a "<" in it can no longer open an element.
QString ankiFormulaHTML(QStringView latex)
{
    return QStringLiteral("\\(") + ankiTextEscaped(latex) + QStringLiteral("\\)");
}

// Begins with a space so it can follow a tag name directly, and is empty for a default style.
// Centred text at indentation 2 gives ` style="text-align: center; margin-left: 4em"`.
QString ankiStyleAttribute(const ParagraphStyle &style)
{
    QStringList declarations;
    switch (style.alignment) {
    case TextAlignment::leading:
        break;
    case TextAlignment::center:
        declarations.append(QStringLiteral("text-align: center"));
        break;
    case TextAlignment::trailing:
        declarations.append(QStringLiteral("text-align: right"));
        break;
    case TextAlignment::justified:
        declarations.append(QStringLiteral("text-align: justify"));
        break;
    }
    // Zero and negative levels write no margin.
    if (style.indentationLevel > 0) {
        // Past this the doubled level would overflow; no editor indents this far.
        const std::int64_t level = std::min<std::int64_t>(style.indentationLevel, std::int64_t{1} << 40);
        declarations.append(QStringLiteral("margin-left: %1em").arg(2 * level));
    }
    if (declarations.isEmpty())
        return {};
    return QStringLiteral(" style=\"") + declarations.join(QStringLiteral("; ")) + u'"';
}

// Expects text that is already escaped. Marks wrap from the inside out, code innermost and the
// link outermost, whatever their order in the set: bold and italic give `<b><i>x</i></b>`.
QString applyAnkiTextMarks(QString text, const TextMarkSet &marks)
{
    const auto has = [&marks](TextMark::Kind kind) {
        return std::any_of(marks.begin(), marks.end(), [kind](const TextMark &mark) { return mark.kind == kind; });
    };
    if (has(TextMark::Kind::code))
        text = QStringLiteral("<code>") + text + QStringLiteral("</code>");
    if (has(TextMark::Kind::strikethrough))
        text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
    if (has(TextMark::Kind::underline))
        text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
    if (has(TextMark::Kind::italic))
        text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
    if (has(TextMark::Kind::bold))
        text = QStringLiteral("<b>") + text + QStringLiteral("</b>");

    QStringList colours;
    for (const TextMark &mark : marks) {
        // Colour values go into the style attribute unescaped, so this test is what keeps quotes
        // and semicolons out of it. Marks of other kinds are ignored here either way.
        if (!isWritableAnkiColor(mark.value))
            continue;
        if (mark.kind == TextMark::Kind::textColor)
            colours.append(QStringLiteral("color: ") + mark.value);
        else if (mark.kind == TextMark::Kind::highlightColor)
            colours.append(QStringLiteral("background-color: ") + mark.value);
    }
    if (!colours.isEmpty()) {
        // Sorting makes the output independent of the order of the marks; "background-color"
        // always comes before "color".
        std::sort(colours.begin(), colours.end());
        text = QStringLiteral("<span style=\"") + colours.join(QStringLiteral("; ")) + QStringLiteral("\">") + text +
               QStringLiteral("</span>");
    }

    // The marks are in canonical order, so of several links the same one is always taken.
    const auto link = std::find_if(marks.begin(), marks.end(),
                                   [](const TextMark &mark) { return mark.kind == TextMark::Kind::link; });
    // An address that fails the test drops the link but keeps the text. No other link of the set
    // is tried.
    if (link != marks.end() && isWritableAnkiLink(link->value))
        text = QStringLiteral("<a href=\"") + ankiAttributeEscaped(link->value) + QStringLiteral("\">") + text +
               QStringLiteral("</a>");
    return text;
}

QString renderAnkiImageHTML(const QUuid &attachmentID, const std::optional<QString> &altText,
                            const QHash<QUuid, QString> &attachmentNames)
{
    const auto name = attachmentNames.constFind(attachmentID);
    // An attachment without a name gives no element at all, not a broken image.
    if (name == attachmentNames.constEnd())
        return {};
    QString html = QStringLiteral("<img src=\"") + ankiAttributeEscaped(*name) + u'"';
    // An alt text that is present but empty is still written, as `alt=""`.
    if (altText)
        html += QStringLiteral(" alt=\"") + ankiAttributeEscaped(*altText) + u'"';
    return html + u'>';
}

// Joins the runs without separators. Marks apply to text spans; formulas and images are written
// without them, and inline images have no alt text.
QString renderAnkiRunsHTML(const std::vector<InlineRun> &runs, const QHash<QUuid, QString> &attachmentNames)
{
    QString html;
    for (const InlineRun &run : runs) {
        if (const InlineRun::Span *span = run.asSpan())
            html += applyAnkiTextMarks(ankiTextLines(span->text), span->marks);
        else if (const InlineRun::InlineFormula *formula = run.asInlineFormula())
            html += ankiFormulaHTML(formula->latex);
        else if (const InlineRun::InlineImage *image = run.asInlineImage())
            html += renderAnkiImageHTML(image->attachmentID, std::nullopt, attachmentNames);
    }
    return html;
}

// Recursion is bounded: reading a document keeps lists at most ListItem::maximumNestingDepth deep.
QString renderAnkiListHTML(const std::vector<ListItem> &items, ListStyle style,
                           const QHash<QUuid, QString> &attachmentNames)
{
    // Ends the recursion at items without children and keeps empty list elements out of the
    // output.
    if (items.empty())
        return {};
    QString html;
    // Children go inside their parent's item and take the style of the whole list: "a" with child
    // "b" gives `<ul><li>a<ul><li>b</li></ul></li></ul>`.
    for (const ListItem &item : items)
        html += QStringLiteral("<li>") + renderAnkiRunsHTML(item.content.runs, attachmentNames) +
                renderAnkiListHTML(item.children, style, attachmentNames) + QStringLiteral("</li>");
    const QString tag = style == ListStyle::ordered ? QStringLiteral("ol") : QStringLiteral("ul");
    return u'<' + tag + u'>' + html + QStringLiteral("</") + tag + u'>';
}

// A cell's "content": the list of runs, or the rich text object holding them as our own HTML reader
// writes it. Anything else gives no runs.
std::vector<InlineRun> ankiTableCellRuns(const JSONValue *content)
{
    if (!content)
        return {};
    // Decoding throws when the JSON does not have the expected shape. Catching it here limits the
    // loss to one cell.
    try {
        if (content->arrayValue())
            return content->decode<std::vector<InlineRun>>();
        if (content->objectValue())
            return content->decode<RichText>().runs;
    } catch (const std::exception &) {
        // An undecodable cell is written empty rather than failing the export.
    }
    return {};
}

// Begins with a space like the style attribute, as in ` colspan="3"`. A missing or non-integer
// value, or one of 1 or less, writes nothing, since 1 is HTML's default.
QString ankiSpanAttribute(const JSONValue &cell, const QString &name)
{
    const JSONValue *value = cell.member(name);
    if (!value)
        return {};
    const std::optional<std::int64_t> number = value->intValue();
    if (!number || *number <= 1)
        return {};
    return u' ' + name + QStringLiteral("=\"") + QString::number(*number) + u'"';
}

// Empty when the raw block holds no row to write.
QString renderAnkiTableHTML(const JSONValue &raw, const QHash<QUuid, QString> &attachmentNames)
{
    // Follows "payload", "rows", "cells" and then each cell's "content" through raw JSON. Any
    // level may be missing or of another type, so each is tested before use.
    const JSONValue *payload = raw.member(QStringLiteral("payload"));
    const JSONValue *rows = payload ? payload->member(QStringLiteral("rows")) : nullptr;
    if (!rows || !rows->arrayValue())
        return {};
    QString html;
    for (const JSONValue &row : *rows->arrayValue()) {
        const JSONValue *cells = row.member(QStringLiteral("cells"));
        // A row without a cell array is left out entirely, while one with an empty array still
        // writes an empty row.
        if (!cells || !cells->arrayValue())
            continue;
        html += QStringLiteral("<tr>");
        for (const JSONValue &cell : *cells->arrayValue()) {
            if (!cell.objectValue())
                continue;
            const JSONValue *header = cell.member(QStringLiteral("header"));
            // Just a true value makes a header cell; a missing or non-boolean "header" leaves a
            // plain one.
            const QString tag = header && header->boolValue() == true ? QStringLiteral("th") : QStringLiteral("td");
            html += u'<' + tag + ankiSpanAttribute(cell, QStringLiteral("colspan")) +
                    ankiSpanAttribute(cell, QStringLiteral("rowspan")) + u'>' +
                    renderAnkiRunsHTML(ankiTableCellRuns(cell.member(QStringLiteral("content"))), attachmentNames) +
                    QStringLiteral("</") + tag + u'>';
        }
        html += QStringLiteral("</tr>");
    }
    // No row was written. The empty result tells renderAnkiBlockHTML to show its placeholder
    // instead.
    if (html.isEmpty())
        return {};
    return QStringLiteral("<table>") + html + QStringLiteral("</table>");
}

// Tries the block kinds in turn and writes the first that fits. A paragraph without runs still
// gives an empty div, so its line is kept.
QString renderAnkiBlockHTML(const BlockKind &kind, const QHash<QUuid, QString> &attachmentNames)
{
    if (const auto *paragraph = kind.as<BlockKind::Paragraph>())
        return QStringLiteral("<div") + ankiStyleAttribute(paragraph->content.style) + u'>' +
               renderAnkiRunsHTML(paragraph->content.text.runs, attachmentNames) + QStringLiteral("</div>");
    if (const auto *heading = kind.as<BlockKind::Heading>()) {
        // HTML has headings 1 to 6, so a level of 0 becomes h1 and 9 becomes h6.
        const QString level = QString::number(std::clamp<std::int64_t>(heading->level, 1, 6));
        return QStringLiteral("<h") + level + ankiStyleAttribute(heading->content.style) + u'>' +
               renderAnkiRunsHTML(heading->content.text.runs, attachmentNames) + QStringLiteral("</h") + level + u'>';
    }
    if (const auto *list = kind.as<BlockKind::List>())
        return renderAnkiListHTML(list->list.items, list->list.style, attachmentNames);
    if (const auto *quote = kind.as<BlockKind::Quote>())
        return QStringLiteral("<blockquote") + ankiStyleAttribute(quote->content.style) + u'>' +
               renderAnkiRunsHTML(quote->content.text.runs, attachmentNames) + QStringLiteral("</blockquote>");
    if (const auto *code = kind.as<BlockKind::CodeBlock>()) {
        const QString language = code->language ? QStringLiteral(" class=\"language-") +
                                                      ankiAttributeEscaped(*code->language) + u'"'
                                                : QString();
        // Line feeds stay raw because a pre element shows them; break elements are not needed.
        return QStringLiteral("<pre><code") + language + u'>' + ankiTextEscaped(code->code) +
               QStringLiteral("</code></pre>");
    }
    if (const auto *image = kind.as<BlockKind::Image>())
        return renderAnkiImageHTML(image->image.attachmentID, image->image.altText, attachmentNames);
    if (const auto *formula = kind.as<BlockKind::Formula>())
        return QStringLiteral("<div>") + ankiFormulaHTML(formula->formula.latex) + QStringLiteral("</div>");
    if (const auto *unsupported = kind.as<BlockKind::Unsupported>()) {
        if (unsupported->type == u"table") {
            // A table that yields HTML replaces the placeholder; one without rows falls through
            // and is named like any other unsupported block.
            if (QString table = renderAnkiTableHTML(unsupported->rawPayload, attachmentNames); !table.isEmpty())
                return table;
        }
        return QStringLiteral("<div>[Unsupported block: ") + ankiTextLines(unsupported->type) +
               QStringLiteral("]</div>");
    }
    if (kind.as<BlockKind::Divider>())
        return QStringLiteral("<hr>");
    return {};
}

// The tag that records a card's kind, which the note's two HTML fields do not state. Basic is the
// default and gets none.
std::optional<QString> ankiExportKindTag(InterchangeCardKind kind)
{
    switch (kind) {
    case InterchangeCardKind::basic:
        return std::nullopt;
    case InterchangeCardKind::basicReverse:
        return QStringLiteral("tavrel_basic_reverse");
    case InterchangeCardKind::typedAnswer:
        return QStringLiteral("tavrel_typed_answer");
    case InterchangeCardKind::cloze:
        return QStringLiteral("tavrel_cloze");
    case InterchangeCardKind::multipleChoice:
        return QStringLiteral("tavrel_mcq");
    case InterchangeCardKind::image:
        return QStringLiteral("tavrel_image");
    }
    // Reached just for a value outside the enumeration; inside the switch every listed kind
    // returns.
    return std::nullopt;
}

bool isAnkiExportLetter(QChar character)
{
    return (character >= u'a' && character <= u'z') || (character >= u'A' && character <= u'Z');
}

bool isAnkiExportDigit(QChar character) { return character >= u'0' && character <= u'9'; }

bool isAnkiExportHexDigit(QChar character)
{
    return isAnkiExportDigit(character) || (character >= u'a' && character <= u'f') || (character >= u'A' && character <= u'F');
}

} // namespace

// Accepts "#" with 3, 4, 6 or 8 hex digits, an rgb( ) or rgba( ) form, or letters alone. The
// characters are checked, not the meaning: "rgb(999)" and an unknown colour name pass, but nothing
// that could end the declaration or the attribute does.
bool isWritableAnkiColor(QStringView color)
{
    // Has to come first: front() and back() need a character, and the letter test at the end would
    // accept an empty text.
    if (color.isEmpty())
        return false;
    if (color.front() == u'#') {
        const QStringView digits = color.mid(1);
        const qsizetype count = digits.size();
        return (count == 3 || count == 4 || count == 6 || count == 8) && std::all_of(digits.begin(), digits.end(), isAnkiExportHexDigit);
    }
    for (const QStringView function : {QStringView(u"rgb("), QStringView(u"rgba(")}) {
        if (color.startsWith(function, Qt::CaseInsensitive) && color.back() == u')') {
            // The length cannot be negative, because the prefix ends in "(" and the last character
            // is ")". "rgb()" leaves 5 - 4 - 1 = 0 characters.
            const QStringView arguments = color.sliced(function.size(), color.size() - function.size() - 1);
            return std::all_of(arguments.begin(), arguments.end(), [](QChar character) {
                return isAnkiExportDigit(character) || character == u' ' || character == u',' || character == u'.' ||
                       character == u'%';
            });
        }
    }
    return std::all_of(color.begin(), color.end(), isAnkiExportLetter);
}

// Looks for a scheme the way a browser would and allows http, https and mailto, or none.
// "JavaScript:x" is read as "javascript" and refused; "img/a.png" stops at the slash and counts as
// relative.
bool isWritableAnkiLink(QStringView url)
{
    // A browser drops these anywhere in an address and trims control characters and spaces from its
    // start, so "\tjava\nscript:" names a scheme too.
    const auto ignored = [](QChar character) { return character == u'\t' || character == u'\n' || character == u'\r'; };
    qsizetype index = 0;
    while (index < url.size() && url[index].unicode() <= 0x20)
        ++index;
    QString scheme;
    for (; index < url.size(); ++index) {
        const QChar character = url[index];
        if (ignored(character))
            continue;
        // The first colon after nothing but scheme characters decides. With no characters before
        // it, as in ":x", the scheme is empty and the address is refused.
        if (character == u':')
            return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
        // A scheme starts with a letter; digits and "+", "-", "." may follow. So "1a:b" has no
        // scheme and is taken as relative.
        const bool schemeCharacter = isAnkiExportLetter(character) ||
                                     (!scheme.isEmpty() && (isAnkiExportDigit(character) || character == u'+' ||
                                                            character == u'-' || character == u'.'));
        if (!schemeCharacter)
            return true; // no scheme: a relative address
        // Lower case lets the comparison above ignore how the scheme was written.
        scheme += character.toLower();
    }
    return true; // no colon at all: a relative path
}

// Blocks follow each other in document order without separators; their own elements bring the line
// breaks.
QString renderAnkiSideHTML(const CardSideDocument &side, const QHash<QUuid, QString> &attachmentNames)
{
    QString html;
    for (const CardBlock &block : side.blocks)
        html += renderAnkiBlockHTML(block.kind, attachmentNames);
    return html;
}

// Renders the plain form of a side, used when the card has no document. Text is not wrapped in an
// element, so neighbouring blocks run on in one line.
QString renderLegacySideHTML(const InterchangeCardSide &side, const QHash<QString, QString> &assetNames)
{
    QString html;
    for (const InterchangeContentBlock &block : side.blocks) {
        switch (block.kind) {
        case InterchangeContentBlock::Kind::text:
            html += ankiTextLines(block.value);
            break;
        case InterchangeContentBlock::Kind::formula:
            html += ankiFormulaHTML(block.value);
            break;
        case InterchangeContentBlock::Kind::image:
            // An asset missing from the map is written under its own identifier, whereas a
            // document image without a name is left out.
            html += QStringLiteral("<img src=\"") + ankiAttributeEscaped(assetNames.value(block.value, block.value)) +
                    QStringLiteral("\">");
            break;
        }
    }
    return html;
}

AnkiNoteFields buildAnkiNoteFields(const InterchangeCard &card, const QHash<QString, QString> &assetNames)
{
    AnkiNoteFields fields;
    if (card.document) {
        // Joins two steps, attachment to asset and asset to file name, so the block renderers need
        // a single lookup. An asset without a file name falls back to its identifier; if an
        // attachment is listed twice, the later entry wins.
        QHash<QUuid, QString> attachmentNames;
        for (const InterchangeAttachment &attachment : card.attachments)
            attachmentNames.insert(attachment.attachmentID, assetNames.value(attachment.assetID, attachment.assetID));
        fields.front = renderAnkiSideHTML(card.document->front, attachmentNames);
        fields.back = renderAnkiSideHTML(card.document->back, attachmentNames);
    } else {
        fields.front = renderLegacySideHTML(card.front, assetNames);
        fields.back = renderLegacySideHTML(card.back, assetNames);
    }

    // Runs after both sides are rendered, because it adds to them. Options "Paris" (correct) and
    // "Rome" with back "Capital" add `<br><br>A. Paris<br>B. Rome` to the front and make the back
    // `Correct: Paris<br><br>Capital`.
    if (card.kind == InterchangeCardKind::multipleChoice && !card.options.isEmpty()) {
        QStringList lines;
        lines.reserve(card.options.size());
        // Letters start again after Z, so the option at index 26 is "A" once more.
        for (qsizetype index = 0; index < card.options.size(); ++index)
            lines.append(QChar(u'A' + static_cast<char16_t>(index % 26)) + QStringLiteral(". ") +
                         ankiTextEscaped(card.options[index].text));
        fields.front += QStringLiteral("<br><br>") + lines.join(QStringLiteral("<br>"));
        // The first option marked correct is the one shown, even when several are.
        const auto correct = std::find_if(card.options.begin(), card.options.end(),
                                          [](const InterchangeAnswerOption &option) { return option.isCorrect; });
        QString back = QStringLiteral("Correct: ");
        if (correct != card.options.end())
            back += ankiTextEscaped(correct->text);
        // The breaks are written just when a back text follows them.
        if (!fields.back.isEmpty())
            back += QStringLiteral("<br><br>") + fields.back;
        fields.back = back;
    }

    // The kind tag comes first, then the card's own in their order. A typed answer card tagged
    // "geo" and "tavrel_cloze" gives "tavrel_typed_answer geo".
    QStringList tags;
    if (const std::optional<QString> kindTag = ankiExportKindTag(card.kind))
        tags.append(*kindTag);
    for (const QString &tag : card.tags) {
        // Dropping reserved tags means a card brought back from an earlier export cannot carry a
        // second kind tag that contradicts its present kind. The comparison respects letter case.
        if (!tag.startsWith(ankiExportOwnTagPrefix))
            tags.append(tag);
    }
    // Anki separates the tags of a note by spaces.
    fields.tags = tags.join(u' ');
    return fields;
}

} // namespace tavrel
