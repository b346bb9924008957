#include "Notes/StudyNoteText.h"

#include "Foundation/LibraryText.h"

#include <QStringList>

namespace tavrel {

namespace {

bool isStudyNoteLineBreak(char16_t c)
{
    return (c >= 0x000A && c <= 0x000D) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// The lines of a text without the empty ones, joined with one space, trimmed.
QString studyNoteOneLine(const QString &text)
{
    return trimmedLibraryText(studyNoteLines(text).join(QLatin1Char(' ')));
}

// At most `maximum` characters; a cut drops the spaces and tabs it leaves at the end.
QString studyNoteCut(const QString &text, qsizetype maximum)
{
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    if (bounds.size() - 1 <= maximum)
        return text;
    QString cut = text.first(bounds[maximum]);
    qsizetype end = cut.size();
    while (end > 0 && (cut[end - 1] == u' ' || cut[end - 1] == u'\t'))
        --end;
    cut.truncate(end);
    return cut;
}

} // namespace

QStringList studyNoteLines(const QString &text)
{
    // A carriage return followed by a line feed is one break: either way it leaves no empty line behind.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isStudyNoteLineBreak(text[i].unicode()))
            continue;
        if (i > start)
            lines.append(text.sliced(start, i - start));
        start = i + 1;
    }
    return lines;
}

QString studyNoteBlockText(const CardBlock &block)
{
    return block.kind.previewText().value_or(QString());
}

bool isStudyNoteTextBlock(const CardBlock &block)
{
    return block.kind.as<BlockKind::Paragraph>() || block.kind.as<BlockKind::Heading>()
        || block.kind.as<BlockKind::List>() || block.kind.as<BlockKind::Quote>()
        || block.kind.as<BlockKind::CodeBlock>();
}

QString StudyNoteTitle::fromFirstBlock(const std::optional<CardBlock> &block)
{
    if (!block || !isStudyNoteTextBlock(*block))
        return {};
    return studyNoteCut(studyNoteOneLine(studyNoteBlockText(*block)), maximumLength);
}

QString StudyNotePreview::text(const QList<CardBlock> &blocks)
{
    QString joined;
    for (const CardBlock &block : blocks) {
        if (!isStudyNoteTextBlock(block))
            continue;
        const QString part = studyNoteOneLine(studyNoteBlockText(block));
        if (part.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        joined += part;
        if (graphemeCount(joined) >= maximumLength)
            break;
    }
    return studyNoteCut(joined, maximumLength);
}

} // namespace tavrel
