#pragma once
// Replays an editor's edit onto a note that changed in the store meanwhile: the local edit (editor base
// to edited) and the stored change (store base to latest) are merged block by block, then diffed
// against the latest document. When both sides changed a block differently, the stored version stays
// and the local one follows it as a new block, so nothing is lost.

#include "Notes/StudyNoteDocument.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <functional>
#include <vector>

namespace tavrel {

namespace StudyNoteEditRebase {

struct Outcome {
    QList<StudyNoteBlockOperation> operations;
    bool rebased = false; // the operations come from a merge: the editor must be re-seeded
    friend bool operator==(const Outcome &, const Outcome &) = default;
};

// Throws what the diff throws.
[[nodiscard]] Outcome rebase(const QList<CardBlock> &editorBase, const StudyNoteDocument &storeBase,
                             const QList<CardBlock> &edited, const StudyNoteDocument &latest, const QDateTime &now,
                             const std::function<QUuid()> &makeID);

// Whether the blocks (ids, order keys, content) differ; metadata and block times do not count.
[[nodiscard]] bool storeDocumentChanged(const StudyNoteDocument &from, const StudyNoteDocument &to);

// The merged block list of rebase(); deterministic apart from makeID.
[[nodiscard]] QList<CardBlock> mergeBlocks(const QList<CardBlock> &editorBase, const StudyNoteDocument &storeBase,
                                           const QList<CardBlock> &edited, const StudyNoteDocument &latest,
                                           const std::function<QUuid()> &makeID);

} // namespace StudyNoteEditRebase

} // namespace tavrel
