/*
 * Builds notes and blocks from ids the caller chooses and one fixed creation time, so the same
 * arguments give the same values on each run. The block helpers make card blocks, which
 * studyNoteDocument places in order under a note.
 */
#pragma once
// Blocks and notes for the study-note tests: one definition each, since unity batches put several
// test files in one translation unit.
#include "Notes/StudyNoteDocument.h"

#include "TestValues.h"

#include <QList>
#include <QString>

namespace tavrel::testing {

inline CardBlock paragraphBlock(const QUuid &id, const QString &text)
{
    return CardBlock{id, BlockKind::paragraph(ParagraphContent::plain(text))};
}

inline CardBlock boldParagraphBlock(const QUuid &id, const QString &text)
{
    // One run carries the whole text with the bold mark, where paragraphBlock leaves the text
    // plain.
    return CardBlock{id, BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::span(text, {TextMark::bold()})}}, {}})};
}

inline CardBlock headingBlock(const QUuid &id, std::int64_t level, const QString &text)
{
    return CardBlock{id, BlockKind::heading(level, ParagraphContent::plain(text))};
}

inline CardBlock formulaBlock(const QUuid &id, const QString &latex)
{
    return CardBlock{id, BlockKind::formula(FormulaBlock{latex, BlockAlignment::center, std::nullopt})};
}

inline StudyNote studyNoteWithID(const QUuid &id)
{
    // The trailing Z makes this UTC, so the instant does not depend on the machine's time zone.
    const QDateTime created = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs);
    return StudyNote{id, {}, std::nullopt, {}, {}, StudyNoteProperties::empty(), created, created};
}

inline StudyNoteBlock studyNoteBlock(const QUuid &noteID, const char *key, CardBlock block,
                                     QDateTime updatedAt = QDateTime())
{
    // The default QDateTime() is invalid, which selects the note's own creation time.
    return StudyNoteBlock{noteID, FractionalOrderKey::validated(QString::fromLatin1(key)), std::move(block),
                          updatedAt.isValid() ? updatedAt : studyNoteWithID(noteID).createdAt};
}

// A note whose blocks get keys a0, a1, ... in the given order.
inline StudyNoteDocument studyNoteDocument(const QUuid &noteID, const QList<CardBlock> &blocks)
{
    QList<StudyNoteBlock> noteBlocks;
    // One key per block, paired by index below: three blocks get a0, a1 and a2.
    const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i)
        noteBlocks.append(StudyNoteBlock{noteID, keys[i], blocks[i], studyNoteWithID(noteID).createdAt});
    return StudyNoteDocument(studyNoteWithID(noteID), noteBlocks);
}

} // namespace tavrel::testing
