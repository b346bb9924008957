/*
 * Turns card blocks into plain reading text, optionally tracking which stretches carry one given
 * mark. blockPieces picks the reading by block kind, and the helpers pass their results through
 * appendReadingPiece, which merges neighbours that agree on isMarked. linePieces gathers the
 * non-blank blocks into one line, line flattens that to a string, and blocks gives a text per
 * block instead. Nothing is kept between calls: a vector of pieces is handed down and grown in
 * reading order.
 */
#include "CardContent/ReadingText.h"

#include "CardContent/CardContentDocument.h"
#include "CardContent/FormulaRenderer.h"

namespace tavrel {

namespace {

const QString readingImageSymbol = QStringLiteral("\U0001F5BC");

// Appends to the last piece when it is of the same kind, so a line is as few pieces as it can be.
void appendReadingPiece(std::vector<ReadingTextPiece> &pieces, const QString &text, bool isMarked)
{
    // An empty text must not add a piece, since it could sit between two stretches of the same
    // kind and stop them from merging: unmarked "a", marked "", unmarked "b" gives the single
    // piece "ab".
    if (text.isEmpty())
        return;
    if (!pieces.empty() && pieces.back().isMarked == isMarked)
        pieces.back().text += text;
    else
        pieces.push_back(ReadingTextPiece{text, isMarked});
}

void appendRichTextPieces(std::vector<ReadingTextPiece> &pieces, const RichText &text,
                          const std::optional<TextMark> &marked)
{
    for (const InlineRun &run : text.runs) {
        // The mark has to match in full, kind and value: asking for the textColor "red" does not
        // flag a span coloured "blue". Formulas and images carry no marks, so they go in as
        // unmarked.
        if (const auto *span = run.asSpan())
            appendReadingPiece(pieces, span->text, marked && span->marks.contains(*marked));
        else if (const auto *formula = run.asInlineFormula())
            appendReadingPiece(pieces, ReadingText::formula(formula->latex), false);
        else
            appendReadingPiece(pieces, readingImageSymbol, false);
    }
}

void appendListItemPieces(std::vector<ReadingTextPiece> &pieces, const ListItem &item,
                          const std::optional<TextMark> &marked)
{
    appendRichTextPieces(pieces, item.content, marked);
    // Children at any depth follow their parent after a space, and only top-level items get the
    // bullet: item "a" with child "b", then item "c", reads "a b • c".
    for (const ListItem &child : item.children) {
        appendReadingPiece(pieces, QStringLiteral(" "), false);
        appendListItemPieces(pieces, child, marked);
    }
}

std::vector<ReadingTextPiece> blockPieces(const BlockKind &kind, const std::optional<TextMark> &marked)
{
    std::vector<ReadingTextPiece> pieces;
    if (const auto *paragraph = kind.as<BlockKind::Paragraph>()) {
        appendRichTextPieces(pieces, paragraph->content.text, marked);
    } else if (const auto *heading = kind.as<BlockKind::Heading>()) {
        appendRichTextPieces(pieces, heading->content.text, marked);
    } else if (const auto *quote = kind.as<BlockKind::Quote>()) {
        appendRichTextPieces(pieces, quote->content.text, marked);
    } else if (const auto *list = kind.as<BlockKind::List>()) {
        for (std::size_t i = 0; i < list->list.items.size(); ++i) {
            if (i > 0)
                appendReadingPiece(pieces, QStringLiteral(" • "), false);
            appendListItemPieces(pieces, list->list.items[i], marked);
        }
    } else if (const auto *code = kind.as<BlockKind::CodeBlock>()) {
        appendReadingPiece(pieces, code->code, false);
    } else if (const auto *image = kind.as<BlockKind::Image>()) {
        // A missing alternative text and a blank one end up alike, as the symbol alone without a
        // trailing space.
        const QString alt = image->image.altText.value_or(QString()).trimmed();
        appendReadingPiece(pieces, alt.isEmpty() ? readingImageSymbol : readingImageSymbol + u' ' + alt, false);
    } else if (const auto *formula = kind.as<BlockKind::Formula>()) {
        appendReadingPiece(pieces, ReadingText::formula(formula->formula.latex), false);
    } else if (kind.as<BlockKind::Unsupported>()) {
        // The legacy image test comes first, so such a block reads as the bare symbol and its
        // preview text is not used.
        appendReadingPiece(
            pieces, kind.legacyImageReference() ? readingImageSymbol : kind.previewText().value_or(QString()), false);
    }
    return pieces;
}

bool isReadingLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029';
}

} // namespace

QString ReadingText::formula(const QString &latex)
{
    const FormulaRenderResult result = UnicodeFormulaRenderer().render(latex);
    return result.kind == FormulaRenderResult::Kind::rendered ? result.displayText : result.normalizedSource;
}

QString ReadingText::block(const BlockKind &kind)
{
    QString text;
    // With no mark asked about every piece is unmarked, so they have already merged into one at
    // most.
    for (const ReadingTextPiece &piece : blockPieces(kind, std::nullopt))
        text += piece.text;
    return text;
}

std::vector<ReadingTextPiece> ReadingText::linePieces(const CardSideDocument &side,
                                                      const std::optional<TextMark> &marked)
{
    std::vector<ReadingTextPiece> line;
    for (const CardBlock &block : side.blocks) {
        std::vector<ReadingTextPiece> pieces = blockPieces(block.kind, marked);
        bool hasText = false;
        for (const ReadingTextPiece &piece : pieces)
            hasText = hasText || !piece.text.trimmed().isEmpty();
        // Blank blocks are dropped before the separator is added, so they never leave two
        // separators in a row.
        if (!hasText)
            continue;
        if (!line.empty())
            appendReadingPiece(line, QStringLiteral(" · "), false);
        for (ReadingTextPiece &piece : pieces) {
            for (QChar &c : piece.text) {
                if (isReadingLineBreak(c))
                    c = u' ';
            }
            // Appending this way lets a piece join the separator before it. With "Paris" marked, a
            // block "Capital: Paris" and then a block "France" give three pieces: "Capital: ",
            // "Paris" (marked) and " · France".
            appendReadingPiece(line, piece.text, piece.isMarked);
        }
    }
    return line;
}

QString ReadingText::line(const CardSideDocument &side)
{
    QString text;
    for (const ReadingTextPiece &piece : linePieces(side))
        text += piece.text;
    return text;
}

QStringList ReadingText::blocks(const CardSideDocument &side)
{
    QStringList texts;
    for (const CardBlock &block : side.blocks) {
        // Dropped blocks leave no gap, so an index into the result is not an index into
        // side.blocks.
        QString text = ReadingText::block(block.kind);
        if (!text.trimmed().isEmpty())
            texts.append(std::move(text));
    }
    return texts;
}

} // namespace tavrel
