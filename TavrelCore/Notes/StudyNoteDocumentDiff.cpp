/*
 * Compares a stored note with an edited block list and returns the deletes, updates, moves and
 * inserts that lead from one to the other. The edited list is first checked for repeated ids,
 * since the later lookups go by id. The base positions of the surviving blocks then go through a
 * longest increasing subsequence: its blocks are the anchors, which hold their order keys, and the
 * blocks between them are keyed in runs. The operations come last, from comparing content and keys
 * with the stored rows.
 */
#include "Notes/StudyNoteDocumentDiff.h"

#include "Foundation/Uuid.h"

#include <optional>

namespace tavrel {

StudyNoteDocumentDiffFailure::StudyNoteDocumentDiffFailure(const QUuid &duplicateBlockID)
    : Error("study note diff: block listed twice " + uuidUpperText(duplicateBlockID).toStdString()),
      m_id(duplicateBlockID)
{
}

namespace StudyNoteDocumentDiff {

namespace {

using DiffKeyMap = QHash<QUuid, FractionalOrderKey>;

// One bisecting call per run of blocks between two kept keys.
void keyPendingRun(std::vector<QUuid> &run, const std::optional<FractionalOrderKey> &lower,
                   const std::optional<FractionalOrderKey> &upper, DiffKeyMap &keys)
{
    if (run.empty())
        return;
    // A bound of nullopt leaves that side open, as before the first anchor and after the last one.
    const QList<FractionalOrderKey> made = FractionalOrderKey::keys(qsizetype(run.size()), lower, upper);
    for (std::size_t index = 0; index < run.size(); ++index)
        keys.insert(run[index], made[qsizetype(index)]);
    run.clear();
}

DiffKeyMap rekeyAll(const QList<CardBlock> &edited)
{
    const QList<FractionalOrderKey> made = FractionalOrderKey::keys(edited.size());
    DiffKeyMap keys;
    keys.reserve(edited.size());
    for (qsizetype index = 0; index < edited.size(); ++index)
        keys.insert(edited[index].id, made[index]);
    return keys;
}

DiffKeyMap assignOrderKeys(const QList<CardBlock> &edited, const QSet<QUuid> &anchors,
                           const QHash<QUuid, const StudyNoteBlock *> &baseBlocks)
{
    // Anchors get no entry here, and operations reads a missing entry as "keep the stored key".
    DiffKeyMap keys;
    try {
        std::vector<QUuid> run;
        std::optional<FractionalOrderKey> lower;
        for (const CardBlock &block : edited) {
            const auto base = baseBlocks.constFind(block.id);
            if (anchors.contains(block.id) && base != baseBlocks.cend()) {
                // An anchor closes the run before it and becomes the lower bound of the next. With
                // base A, B, C and edited C, A, B the anchors are A and B, so C alone is keyed,
                // below A's key.
                keyPendingRun(run, lower, (*base)->orderKey, keys);
                lower = (*base)->orderKey;
            } else {
                run.push_back(block.id);
            }
        }
        keyPendingRun(run, lower, std::nullopt, keys);
    } catch (const FractionalOrderKeyFailure &failure) {
        // Neighbouring kept keys that are equal or inverted leave no room: every block is keyed anew.
        if (failure.kind() != FractionalOrderKeyFailure::Kind::notAscending)
            throw;
        // Keys made before the failure are dropped, as they were fitted between old keys that no
        // longer count. Here the anchors get entries too, so they can also be moved.
        return rekeyAll(edited);
    }
    return keys;
}

} // namespace

void requireUniqueBlockIDs(const QList<CardBlock> &blocks)
{
    QSet<QUuid> seen;
    seen.reserve(blocks.size());
    for (const CardBlock &block : blocks) {
        if (seen.contains(block.id))
            throw Failure(block.id);
        seen.insert(block.id);
    }
}

std::vector<qsizetype> longestIncreasingSubsequence(const std::vector<qsizetype> &values)
{
    // Entry k is the index of the smallest value that ends an increasing run of length k + 1 so
    // far. The values at these indices ascend, which the binary search below relies on. For values
    // 2, 0, 1 the tops go from [0] to [1] to [1, 2], and the result is positions 1 and 2.
    std::vector<qsizetype> pileTops;
    std::vector<qsizetype> predecessor(values.size(), -1);
    for (qsizetype i = 0; i < qsizetype(values.size()); ++i) {
        const qsizetype value = values[std::size_t(i)];
        std::size_t lo = 0;
        std::size_t hi = pileTops.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (values[std::size_t(pileTops[mid])] < value)
                lo = mid + 1;
            else
                hi = mid;
        }
        // Links to the top of the pile on the left at this moment; that top may be replaced later,
        // so it can't be looked up afterwards.
        predecessor[std::size_t(i)] = lo >= 1 ? pileTops[lo - 1] : -1;
        if (lo == pileTops.size())
            pileTops.push_back(i);
        else
            pileTops[lo] = i;
    }
    std::vector<qsizetype> sequence;
    // The links lead from the last element back to the first, hence the reversal below.
    for (qsizetype at = pileTops.empty() ? -1 : pileTops.back(); at >= 0; at = predecessor[std::size_t(at)])
        sequence.push_back(at);
    std::reverse(sequence.begin(), sequence.end());
    return sequence;
}

QList<StudyNoteBlockOperation> operations(const StudyNoteDocument &base, const QList<CardBlock> &edited,
                                          const QDateTime &updatedAt)
{
    requireUniqueBlockIDs(edited);

    // A stored note holds each block id once; should one repeat, its first row is the one diffed.
    const QList<StudyNoteBlock> &baseBlocks = base.blocks();
    // The pointers lead into the base's own block list, so the map is valid only while the base is
    // alive and unchanged.
    QHash<QUuid, const StudyNoteBlock *> baseMap;
    QHash<QUuid, qsizetype> basePositions;
    baseMap.reserve(baseBlocks.size());
    basePositions.reserve(baseBlocks.size());
    for (qsizetype index = 0; index < baseBlocks.size(); ++index) {
        const QUuid &id = baseBlocks[index].id();
        if (!baseMap.contains(id)) {
            baseMap.insert(id, &baseBlocks[index]);
            basePositions.insert(id, index);
        }
    }
    QSet<QUuid> editedIDs;
    editedIDs.reserve(edited.size());
    std::vector<QUuid> surviving;
    std::vector<qsizetype> survivingPositions;
    for (const CardBlock &block : edited) {
        editedIDs.insert(block.id);
        if (const auto position = basePositions.constFind(block.id); position != basePositions.cend()) {
            surviving.push_back(block.id);
            survivingPositions.push_back(*position);
        }
    }
    // The subsequence returns positions into survivingPositions, not base positions; surviving
    // runs parallel to it and turns them back into ids.
    QSet<QUuid> anchors;
    for (const qsizetype position : longestIncreasingSubsequence(survivingPositions))
        anchors.insert(surviving[std::size_t(position)]);
    const DiffKeyMap keys = assignOrderKeys(edited, anchors, baseMap);

    QList<StudyNoteBlockOperation> result;
    QSet<QUuid> deleted;
    for (const StudyNoteBlock &block : baseBlocks) {
        // The second check gives one delete per id even when the base repeats it.
        if (!editedIDs.contains(block.id()) && !deleted.contains(block.id())) {
            deleted.insert(block.id());
            result.append(StudyNoteBlockOperation::remove(block.id()));
        }
    }
    for (const CardBlock &block : edited) {
        const auto key = keys.constFind(block.id);
        if (const auto stored = baseMap.constFind(block.id); stored != baseMap.cend()) {
            // A block that was both edited and moved yields two operations, the update before the
            // move.
            if ((*stored)->block != block)
                result.append(StudyNoteBlockOperation::update(block.id, block, updatedAt));
            // After a full re-keying a block may be given the key it already had; it then needs no
            // move.
            if (key != keys.cend() && *key != (*stored)->orderKey)
                result.append(StudyNoteBlockOperation::move(block.id, *key, updatedAt));
        } else {
            result.append(StudyNoteBlockOperation::insert(StudyNoteBlock{
                base.note().id, key != keys.cend() ? *key : FractionalOrderKey::first(), block, updatedAt}));
        }
    }
    return result;
}

} // namespace StudyNoteDocumentDiff

} // namespace tavrel
