/*
 * Groups a note's blocks under their headings in one pass and answers questions about the
 * resulting flat list. Nesting is worked out from the levels on request, so the lookups need the
 * sections in document order.
 */
#include "Notes/StudyNoteOutline.h"

#include "Foundation/LibraryText.h"
#include "Notes/StudyNoteDocument.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

std::size_t qHash(const StudyNoteSection &section, std::size_t seed) noexcept
{
    std::size_t hash = qHashMulti(seed, section.id, section.title, section.level);
    for (const QUuid &id : section.blockIDs)
        hash = qHashMulti(hash, id);
    return hash;
}

QList<StudyNoteSection> StudyNoteOutline::sections(const StudyNoteDocument &document)
{
    return sections(document.cardBlocks());
}

// The open section collects blocks until the next heading closes it. Paragraph p, heading a,
// paragraph b, heading c give sections [a, b] and [c], with p in neither.
QList<StudyNoteSection> StudyNoteOutline::sections(const QList<CardBlock> &blocks)
{
    QList<StudyNoteSection> result;
    std::optional<StudyNoteSection> open;
    for (const CardBlock &block : blocks) {
        if (const auto *heading = block.kind.as<BlockKind::Heading>()) {
            if (open)
                result.append(std::move(*open));
            // The level is clamped, so 0 becomes 1 and 9 becomes 6.
            open = StudyNoteSection{block.id, trimmedLibraryText(heading->content.text.plainText()),
                                    std::clamp<qint64>(heading->level, 1, 6), {block.id}};
        } else if (open) {
            open->blockIDs.append(block.id);
        }
    }
    // The last section has no later heading to close it.
    if (open)
        result.append(std::move(*open));
    return result;
}

// With levels 1, 2, 3, 2, asking for the second section returns its blocks and those of the third.
// The walk ends at the first section of the same or a higher rank, so a deeper one after that is
// not taken in.
QList<QUuid> StudyNoteOutline::blockIDs(const QUuid &sectionID, const QList<StudyNoteSection> &sections)
{
    const auto found = std::find_if(sections.cbegin(), sections.cend(),
                                    [&](const StudyNoteSection &section) { return section.id == sectionID; });
    if (found == sections.cend())
        return {};
    QList<QUuid> result = found->blockIDs;
    for (auto nested = std::next(found); nested != sections.cend() && nested->level > found->level; ++nested)
        result.append(nested->blockIDs);
    return result;
}

// Gives the section directly holding the block, not an enclosing one. A heading's own id finds its
// section too, as it heads the list.
std::optional<StudyNoteSection> StudyNoteOutline::section(const QUuid &blockID, const QList<StudyNoteSection> &sections)
{
    for (const StudyNoteSection &section : sections) {
        if (section.blockIDs.contains(blockID))
            return section;
    }
    return std::nullopt;
}

} // namespace tavrel
