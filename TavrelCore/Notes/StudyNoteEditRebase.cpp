/*
 * Carries a user's edits over to a newer stored version of the same note. Without a store change
 * the edited list is diffed directly; otherwise mergeBlocks first joins both sides into one list,
 * and that list is diffed against the latest version, so the operations always apply to what is
 * stored now. The merge makes two passes: the first walks the stored order and settles the blocks
 * the user left in place, the second inserts those the user added or moved. Content changed
 * differently on both sides is kept twice, the stored version under its id and the local one as a
 * copy with a new id.
 */
#include "Notes/StudyNoteEditRebase.h"

#include "Notes/StudyNoteDocumentDiff.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace tavrel::StudyNoteEditRebase {

namespace {

using RebaseBlockMap = QHash<QUuid, const CardBlock *>;

// First occurrence wins.
RebaseBlockMap rebaseBlockMap(const QList<CardBlock> &blocks)
{
    // Holds pointers into the given list, which has to outlive the map.
    RebaseBlockMap map;
    map.reserve(blocks.size());
    for (const CardBlock &block : blocks)
        if (!map.contains(block.id))
            map.insert(block.id, &block);
    return map;
}

RebaseBlockMap rebaseBlockMap(const StudyNoteDocument &document)
{
    RebaseBlockMap map;
    map.reserve(document.blocks().size());
    for (const StudyNoteBlock &block : document.blocks())
        if (!map.contains(block.id()))
            map.insert(block.id(), &block.block);
    return map;
}

const CardBlock *rebaseLookup(const RebaseBlockMap &map, const QUuid &id)
{
    const auto found = map.constFind(id);
    return found == map.cend() ? nullptr : *found;
}

// The four views of the note by block id, and the rules for whose content wins. The maps share one
// type, so an initialiser with two of them swapped would still compile; their order matters.
struct RebaseMerge {
    RebaseBlockMap editorBase;
    RebaseBlockMap storeBase;
    RebaseBlockMap edited;
    RebaseBlockMap latest;
    const std::function<QUuid()> &makeID;

    [[nodiscard]] bool isLocallyChanged(const QUuid &id) const
    {
        // A block missing from either side counts as unchanged: additions and deletions are
        // handled by the passes of mergeBlocks.
        const CardBlock *before = rebaseLookup(editorBase, id);
        const CardBlock *after = rebaseLookup(edited, id);
        return before && after && *before != *after;
    }
    [[nodiscard]] bool isRemotelyChanged(const QUuid &id) const
    {
        const CardBlock *now = rebaseLookup(latest, id);
        const CardBlock *reference = rebaseLookup(storeBase, id);
        // A block the store's base lacks is measured against the editor's base instead; with
        // neither there is nothing to compare and it counts as unchanged.
        if (!reference)
            reference = rebaseLookup(editorBase, id);
        return now && reference && *now != *reference;
    }
    [[nodiscard]] CardBlock conflictCopy(const CardBlock &block) const { return CardBlock{makeID(), block.kind}; }

    // The block to keep for a block both sides hold, and the copy of the local version when the two
    // changed it differently.
    [[nodiscard]] std::pair<CardBlock, std::optional<CardBlock>> resolved(const CardBlock &stored, const CardBlock &local) const
    {
        if (!isLocallyChanged(stored.id))
            return {stored, std::nullopt};
        // Equal content on both sides is no conflict, even though both changed it, so no copy is
        // made.
        if (!isRemotelyChanged(stored.id) || stored == local)
            return {local, std::nullopt};
        return {stored, conflictCopy(local)};
    }
};

// Inserts after the anchor (first when there is none or merged lacks it) and makes the block the anchor.
void insertAfterAnchor(CardBlock block, std::optional<QUuid> &anchor, QList<CardBlock> &merged)
{
    qsizetype at = 0;
    if (anchor) {
        for (qsizetype index = 0; index < merged.size(); ++index) {
            if (merged[index].id == *anchor) {
                at = index + 1;
                break;
            }
        }
    }
    // Read before the move below empties the block. As the anchor advances, several insertions in
    // a row keep their order instead of being reversed.
    anchor = block.id;
    merged.insert(at, std::move(block));
}

} // namespace

// Compares order keys and content only, so rows that differ just in their updatedAt, or a change
// to the note's own metadata, don't trigger a merge.
bool storeDocumentChanged(const StudyNoteDocument &from, const StudyNoteDocument &to)
{
    const QList<StudyNoteBlock> &before = from.blocks();
    const QList<StudyNoteBlock> &after = to.blocks();
    if (before.size() != after.size())
        return true;
    for (qsizetype index = 0; index < before.size(); ++index) {
        if (before[index].orderKey != after[index].orderKey || before[index].block != after[index].block)
            return true;
    }
    return false;
}

QList<CardBlock> mergeBlocks(const QList<CardBlock> &editorBase, const StudyNoteDocument &storeBase,
                             const QList<CardBlock> &edited, const StudyNoteDocument &latest,
                             const std::function<QUuid()> &makeID)
{
    StudyNoteDocumentDiff::requireUniqueBlockIDs(edited);
    const RebaseMerge merge{rebaseBlockMap(editorBase), rebaseBlockMap(storeBase), rebaseBlockMap(edited),
                            rebaseBlockMap(latest), makeID};
    QHash<QUuid, qsizetype> editorBasePositions;
    for (qsizetype index = 0; index < editorBase.size(); ++index)
        if (!editorBasePositions.contains(editorBase[index].id))
            editorBasePositions.insert(editorBase[index].id, index);

    // The blocks the user neither added nor moved.
    std::vector<QUuid> kept;
    std::vector<qsizetype> keptPositions;
    for (const CardBlock &block : edited) {
        if (const auto position = editorBasePositions.constFind(block.id); position != editorBasePositions.cend()) {
            kept.push_back(block.id);
            keptPositions.push_back(*position);
        }
    }
    // Moving one block to the front leaves the others unmoved: editor base A, B, C edited to C, A,
    // B gives positions 2, 0, 1, so only C counts as moved.
    QSet<QUuid> unmoved;
    for (const qsizetype position : StudyNoteDocumentDiff::longestIncreasingSubsequence(keptPositions))
        unmoved.insert(kept[std::size_t(position)]);

    QList<CardBlock> merged;
    merged.reserve(latest.blocks().size() + edited.size());
    QHash<QUuid, QUuid> conflictCopies;
    // First pass: the latest stored order, with the blocks the user did not move resolved in place.
    for (const StudyNoteBlock &stored : latest.blocks()) {
        const QUuid &id = stored.id();
        if (const CardBlock *local = rebaseLookup(merge.edited, id)) {
            if (!unmoved.contains(id))
                continue; // placed by the second pass
            auto [block, copy] = merge.resolved(stored.block, *local);
            merged.push_back(std::move(block));
            if (copy) {
                // Remembered so that the second pass puts a block added after this one behind the
                // copy, not between the stored version and its copy.
                conflictCopies.insert(id, copy->id);
                merged.push_back(std::move(*copy));
            }
        } else if (!merge.editorBase.contains(id) || merge.isRemotelyChanged(id)) {
            // Added in the store, or deleted locally but edited in the store: a remote edit beats a deletion.
            merged.push_back(stored.block);
        }
    }
    // Second pass: the blocks the user moved or added, each after its nearest surviving predecessor.
    std::optional<QUuid> anchor;
    // With editor base A, B, edited A, X, B and latest A, C, B, the first pass gives A, C, B. Here
    // A becomes the anchor and X goes right after it: A, X, C, B.
    for (const CardBlock &local : edited) {
        const QUuid &id = local.id;
        const CardBlock *stored = rebaseLookup(merge.latest, id);
        const bool inEditorBase = merge.editorBase.contains(id);
        if (unmoved.contains(id)) {
            // An unmoved block that the store deleted and the user left unchanged matches neither
            // branch: it stays out, and the anchor remains at the block before it.
            if (stored)
                anchor = conflictCopies.value(id, id);
            else if (merge.isLocallyChanged(id))
                insertAfterAnchor(merge.conflictCopy(local), anchor, merged); // a local edit beats a deletion
        } else if (stored && !inEditorBase) {
            // Both sides hold a block the editor's base doesn't know; the local version goes in
            // without a conflict check.
            insertAfterAnchor(local, anchor, merged);
        } else if (stored) {
            // The local position wins for a moved block, while its content is settled by the same
            // rules as in the first pass.
            auto [block, copy] = merge.resolved(*stored, local);
            insertAfterAnchor(std::move(block), anchor, merged);
            if (copy)
                insertAfterAnchor(std::move(*copy), anchor, merged);
        } else if (!inEditorBase) {
            insertAfterAnchor(local, anchor, merged);
        } else if (merge.isLocallyChanged(id)) {
            // Moved and edited here but deleted in the store: the text survives under a new id. A
            // block that was only moved stays deleted.
            insertAfterAnchor(merge.conflictCopy(local), anchor, merged);
        }
    }
    return merged;
}

Outcome rebase(const QList<CardBlock> &editorBase, const StudyNoteDocument &storeBase,
               const QList<CardBlock> &edited, const StudyNoteDocument &latest, const QDateTime &now,
               const std::function<QUuid()> &makeID)
{
    // The edited list can be taken as it is, so no copies are made and makeID isn't called.
    if (!storeDocumentChanged(storeBase, latest))
        return Outcome{StudyNoteDocumentDiff::operations(latest, edited, now), false};
    return Outcome{StudyNoteDocumentDiff::operations(latest, mergeBlocks(editorBase, storeBase, edited, latest, makeID), now),
                   true};
}

} // namespace tavrel::StudyNoteEditRebase
