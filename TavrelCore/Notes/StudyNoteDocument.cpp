/*
 * Sorts a note's blocks once at construction and derives title, preview, block list and change
 * time from them on each call, caching nothing. The first block feeds the title and the others the
 * preview, so the order of m_blocks decides both. The hash functions go through the same parts
 * that equality compares.
 */
#include "Notes/StudyNoteDocument.h"

#include "Notes/StudyNoteText.h"

#include <QHashFunctions>

#include <algorithm>

namespace tavrel {

StudyNoteDocument::StudyNoteDocument(StudyNote note, QList<StudyNoteBlock> blocks)
    : m_note(std::move(note))
    , m_blocks(std::move(blocks))
{
    // Blocks that compare as equal stay in the order they were given.
    std::stable_sort(m_blocks.begin(), m_blocks.end(), &StudyNoteBlock::orderPrecedes);
}

QString StudyNoteDocument::title() const
{
    return StudyNoteTitle::fromFirstBlock(m_blocks.isEmpty() ? std::nullopt : std::optional(m_blocks.front().block));
}

QString StudyNoteDocument::preview() const
{
    QList<CardBlock> rest;
    for (qsizetype i = 1; i < m_blocks.size(); ++i)
        rest.push_back(m_blocks[i].block);
    return StudyNotePreview::text(rest);
}

QList<CardBlock> StudyNoteDocument::cardBlocks() const
{
    QList<CardBlock> result;
    result.reserve(m_blocks.size());
    for (const StudyNoteBlock &block : m_blocks)
        result.push_back(block.block);
    return result;
}

QDateTime StudyNoteDocument::updatedAt() const
{
    QDateTime latest = m_note.metadataUpdatedAt;
    for (const StudyNoteBlock &block : m_blocks) {
        // An invalid time gives way to the next block's, so a note without a metadata time is
        // dated by its blocks. Without blocks the metadata time is returned, valid or not.
        if (!latest.isValid() || block.updatedAt > latest)
            latest = block.updatedAt;
    }
    return latest;
}

std::size_t qHash(const StudyNoteDocument &document, std::size_t seed) noexcept
{
    std::size_t hash = qHash(document.note(), seed);
    for (const StudyNoteBlock &block : document.blocks())
        hash = qHash(block, hash);
    return hash;
}

std::size_t qHash(const StudyNoteBlockOperation &operation, std::size_t seed) noexcept
{
    // Mixed in before the lambda captures the seed, so a Move and an Update of the same block
    // start from different seeds.
    seed = qHashMulti(seed, operation.value.index());
    return std::visit(
        [seed](const auto &value) -> std::size_t {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, StudyNoteBlockOperation::Insert>)
                return qHash(value.block, seed);
            else if constexpr (std::is_same_v<Case, StudyNoteBlockOperation::Update>)
                return qHashMulti(seed, value.id, value.block, value.updatedAt);
            else if constexpr (std::is_same_v<Case, StudyNoteBlockOperation::Move>)
                return qHashMulti(seed, value.id, value.orderKey, value.updatedAt);
            else
                return qHashMulti(seed, value.id);
        },
        operation.value);
}

} // namespace tavrel
