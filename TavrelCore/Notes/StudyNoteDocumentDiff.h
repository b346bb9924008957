#pragma once
// The block edits that turn a stored note into the block list its editor shows. The largest set of
// surviving blocks whose relative order did not change keeps its order keys; only the others get new
// keys between their unmoved neighbours, so a reordering touches as few rows as possible.

#include "Foundation/Error.h"
#include "Notes/StudyNoteDocument.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <vector>

namespace tavrel {

// The edited list names one block twice.
class StudyNoteDocumentDiffFailure : public Error {
public:
    explicit StudyNoteDocumentDiffFailure(const QUuid &duplicateBlockID);
    [[nodiscard]] const QUuid &duplicateBlockID() const noexcept { return m_id; }
    friend bool operator==(const StudyNoteDocumentDiffFailure &lhs, const StudyNoteDocumentDiffFailure &rhs)
    {
        return lhs.m_id == rhs.m_id;
    }

private:
    QUuid m_id;
};

namespace StudyNoteDocumentDiff {

using Failure = StudyNoteDocumentDiffFailure;

// Deletes first (base order), then per edited block an update and/or a move, or an insert. Empty when
// the edited list equals the base. Throws Failure for a repeated id in `edited`, and a
// FractionalOrderKeyFailure (other than notAscending, which re-keys every block) from key making.
[[nodiscard]] QList<StudyNoteBlockOperation> operations(const StudyNoteDocument &base, const QList<CardBlock> &edited,
                                                        const QDateTime &updatedAt);

// Positions into `values` of a longest strictly increasing subsequence, ascending; of equally long
// ones, the one ending at the last pile's latest top (patience sorting).
[[nodiscard]] std::vector<qsizetype> longestIncreasingSubsequence(const std::vector<qsizetype> &values);

// Throws Failure at the first id met twice.
void requireUniqueBlockIDs(const QList<CardBlock> &blocks);

} // namespace StudyNoteDocumentDiff

} // namespace tavrel
