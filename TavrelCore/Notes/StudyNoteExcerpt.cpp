/*
 * Builds excerpts from a note, either by a text range or by a set of block ids. A range is first
 * resolved to block indices and ordered offsets, then each covered block is copied whole or
 * sliced; ids take whole blocks only. Both ways walk the document in its own order and fill the
 * fragment, the source ids and the text lines side by side, and both return nothing rather than an
 * empty excerpt.
 */
#include "Notes/StudyNoteExcerpt.h"

#include "Foundation/LibraryText.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteText.h"

#include <QHashFunctions>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace tavrel {

// Ids are gathered in document order, so this is the topmost covered block even when the selection
// was made backwards. It need not have contributed any text.
std::optional<QUuid> StudyNoteExcerpt::firstSourceBlockID() const
{
    if (sourceBlockIDs.isEmpty())
        return std::nullopt;
    return sourceBlockIDs.front();
}

std::size_t qHash(const StudyNoteTextRange &range, std::size_t seed) noexcept
{
    return qHashMulti(seed, range.startBlockID, range.startOffset, range.endBlockID, range.endOffset);
}

std::size_t qHash(const StudyNoteExcerpt &excerpt, std::size_t seed) noexcept
{
    std::size_t hash = qHashMulti(seed, excerpt.sourceNoteID, excerpt.fragment, excerpt.plainText);
    // Each id is hashed with the running hash as its seed, so the order of the ids counts, as it
    // does in equality.
    for (const QUuid &id : excerpt.sourceBlockIDs)
        hash = qHashMulti(hash, id);
    return hash;
}

namespace {

// The blocks a range covers (indices into the document, both included) and its ordered offsets.
struct StudyNoteCoveredBlocks {
    qsizetype first = 0;
    qsizetype last = 0;
    qint64 lowerOffset = 0;
    qint64 upperOffset = 0;
};

std::optional<StudyNoteCoveredBlocks> studyNoteCoveredBlocks(const QList<StudyNoteBlock> &blocks,
                                                             const StudyNoteTextRange &range)
{
    // Compares the raw offsets only. Offsets 7 and 9 in a text of 5 characters pass here, both
    // clamp to 5 in excerpt(), and yield nothing there.
    if (range.startBlockID == range.endBlockID && range.startOffset == range.endOffset)
        return std::nullopt;
    const auto indexOf = [&](const QUuid &id) -> qsizetype {
        const auto found = std::find_if(blocks.cbegin(), blocks.cend(), [&](const StudyNoteBlock &b) { return b.id() == id; });
        return found == blocks.cend() ? -1 : qsizetype(found - blocks.cbegin());
    };
    const qsizetype start = indexOf(range.startBlockID);
    const qsizetype end = indexOf(range.endBlockID);
    if (start < 0 || end < 0)
        return std::nullopt;
    // Block order decides the direction; offsets matter only within one block. From block 3 offset
    // 2 back to block 1 offset 4, lower becomes 4 (in block 1) and upper 2 (in block 3).
    const bool forwards = start < end || (start == end && range.endOffset >= range.startOffset);
    const qint64 lower = forwards ? range.startOffset : range.endOffset;
    const qint64 upper = forwards ? range.endOffset : range.startOffset;
    // Only the bottom is clamped here; the upper limit needs the block's text and is applied in
    // excerpt().
    return StudyNoteCoveredBlocks{std::min(start, end), std::max(start, end), std::max<qint64>(lower, 0),
                                  std::max<qint64>(upper, 0)};
}

} // namespace

std::optional<StudyNoteExcerpt> StudyNoteExcerptBuilder::excerpt(const StudyNoteDocument &document,
                                                                 const StudyNoteTextRange &range)
{
    const QList<StudyNoteBlock> &blocks = document.blocks();
    const auto covered = studyNoteCoveredBlocks(blocks, range);
    if (!covered)
        return std::nullopt;
    StudyNoteExcerpt result{document.note().id, {}, {}, {}};
    QStringList lines;
    for (qsizetype i = covered->first; i <= covered->last; ++i) {
        const CardBlock &block = blocks[i].block;
        // Recorded before the text is looked at, so a covered block that adds no characters still
        // counts as a source.
        result.sourceBlockIDs.append(block.id);
        const QString text = studyNoteBlockText(block);
        // The boundaries include both ends of the text, hence one more entry than characters: "ab"
        // gives 0, 1, 2 and length 2. Slicing between them never splits a character made of
        // several code units.
        const QList<qsizetype> bounds = graphemeBoundaries(text);
        const qint64 length = bounds.size() - 1;
        const qint64 from = i == covered->first ? std::min(covered->lowerOffset, length) : 0;
        const qint64 to = i == covered->last ? std::min(covered->upperOffset, length) : length;
        // Met by a block without text, or by a selection that merely touches the end of its first
        // block or the start of its last.
        if (from >= to)
            continue;
        if (from == 0 && to == length) {
            result.fragment.blocks.push_back(block);
            lines.append(text);
            continue;
        }
        // Only the characters of a partly selected block are kept, none of its formatting or kind.
        QString piece = text.sliced(bounds[from], bounds[to] - bounds[from]);
        // Copied into the lines first, because the next statement moves the text away.
        lines.append(piece);
        result.fragment.blocks.push_back(
            CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(std::move(piece)))});
    }
    // Tests the fragment and not the source ids, which are filled even when no character was
    // selected.
    if (result.fragment.blocks.empty())
        return std::nullopt;
    result.plainText = lines.join(QLatin1Char('\n'));
    return result;
}

std::optional<StudyNoteExcerpt> StudyNoteExcerptBuilder::excerpt(const StudyNoteDocument &document,
                                                                 const QList<QUuid> &blockIDs)
{
    const QSet<QUuid> wanted(blockIDs.cbegin(), blockIDs.cend());
    StudyNoteExcerpt result{document.note().id, {}, {}, {}};
    QStringList lines;
    for (const StudyNoteBlock &block : document.blocks()) {
        if (!wanted.contains(block.id()))
            continue;
        result.fragment.blocks.push_back(block.block);
        result.sourceBlockIDs.append(block.id());
        // Unlike in the range form, a block without text is kept here and adds an empty line.
        lines.append(studyNoteBlockText(block.block));
    }
    if (result.sourceBlockIDs.isEmpty())
        return std::nullopt;
    result.plainText = lines.join(QLatin1Char('\n'));
    return result;
}

} // namespace tavrel
