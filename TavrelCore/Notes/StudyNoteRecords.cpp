/*
 * Puts note blocks into one fixed order and hashes notes and blocks.
 */
#include "Notes/StudyNoteRecords.h"

#include <QHashFunctions>

#include <algorithm>
#include <iterator>
#include <tuple>

namespace tavrel {

// The order key decides first and the block id breaks ties, so blocks sharing a key still sort the
// same way each time. Two blocks compare as equivalent when both key and id match.
bool StudyNoteBlock::orderPrecedes(const StudyNoteBlock &lhs, const StudyNoteBlock &rhs)
{
    if (lhs.orderKey != rhs.orderKey)
        return lhs.orderKey < rhs.orderKey;
    // Field by field is the order of the sixteen bytes and of the hex text; QUuid's own operator<
    // would compare the variant first.
    const QUuid &a = lhs.block.id;
    const QUuid &b = rhs.block.id;
    if (std::tie(a.data1, a.data2, a.data3) != std::tie(b.data1, b.data2, b.data3))
        return std::tie(a.data1, a.data2, a.data3) < std::tie(b.data1, b.data2, b.data3);
    // Reached when the first eight bytes agree; the last eight are then compared one by one as
    // unsigned values.
    return std::lexicographical_compare(std::begin(a.data4), std::end(a.data4), std::begin(b.data4), std::end(b.data4));
}

// Each step's hash seeds the next, so the order of decks and tags counts as well as their values.
std::size_t qHash(const StudyNote &note, std::size_t seed) noexcept
{
    std::size_t hash = qHashMulti(seed, note.id, note.title, note.folderID.value_or(QUuid()), note.folderID.has_value());
    for (const QUuid &deckID : note.linkedDeckIDs)
        hash = qHashMulti(hash, deckID);
    for (const StudyNoteTag &tag : note.tags)
        hash = qHash(tag, hash);
    return qHashMulti(hash, note.properties, note.createdAt, note.metadataUpdatedAt);
}

std::size_t qHash(const StudyNoteBlock &block, std::size_t seed) noexcept
{
    return qHashMulti(seed, block.noteID, block.orderKey, block.block, block.updatedAt);
}

} // namespace tavrel
