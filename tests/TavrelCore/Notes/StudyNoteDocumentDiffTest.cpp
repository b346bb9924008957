/*
 * Checks that the difference between a stored note and an edited block list comes out as a short
 * list of insert, update, move and delete operations. Blocks are placed by order keys that compare
 * as text, so moving one block means giving it a new key while its neighbours keep theirs. Some
 * tests compare exact operations and keys; others replay the operations on the stored blocks with
 * a small helper and compare the resulting list with the edit.
 */
#include "Notes/StudyNoteDocumentDiff.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <algorithm>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

const QDateTime &diffTestTime()
{
    static const QDateTime time = QDateTime::fromString(QStringLiteral("2026-04-01T10:00:00.000Z"), Qt::ISODateWithMs);
    return time;
}

FractionalOrderKey diffTestKey(const char *raw)
{
    return FractionalOrderKey::validated(QString::fromLatin1(raw));
}

// The block list the operations leave when applied to the base, as the store applies them.
QList<CardBlock> appliedDiff(const StudyNoteDocument &base, const QList<StudyNoteBlockOperation> &operations)
{
    // Works on a copy, so the base document stays as it was and can be compared or replayed again.
    QList<StudyNoteBlock> blocks = base.blocks();
    // Captures the list by reference and searches it afresh on each call, because appending or
    // erasing would invalidate an iterator kept from an earlier step. Updates, moves and deletes
    // must name a block that is present at that point, since the result is used directly.
    const auto find = [&blocks](const QUuid &id) {
        return std::find_if(blocks.begin(), blocks.end(), [&id](const StudyNoteBlock &block) { return block.id() == id; });
    };
    for (const StudyNoteBlockOperation &operation : operations) {
        if (const auto *insert = std::get_if<StudyNoteBlockOperation::Insert>(&operation.value)) {
            // Appending at the end is enough: position comes from the order key, not from the
            // place in this list.
            blocks.append(insert->block);
        } else if (const auto *update = std::get_if<StudyNoteBlockOperation::Update>(&operation.value)) {
            // Replaces the content only. The order key stays, so an update alone can't change a
            // block's position.
            find(update->id)->block = update->block;
        } else if (const auto *move = std::get_if<StudyNoteBlockOperation::Move>(&operation.value)) {
            find(move->id)->orderKey = move->orderKey;
        } else if (const auto *remove = std::get_if<StudyNoteBlockOperation::Delete>(&operation.value)) {
            blocks.erase(find(remove->id));
        }
    }
    // Building a new document sorts the blocks by key, which turns the changed keys into the final
    // order.
    return StudyNoteDocument(base.note(), blocks).cardBlocks();
}

TEST(StudyNoteDocumentDiffTest, ReorderWithInsertMovesOnlyTheBlockOutsideTheLongestRun)
{
    const QUuid note = idOf(1);
    const CardBlock a = paragraphBlock(idOf(10), "A");
    const CardBlock b = paragraphBlock(idOf(11), "B");
    const CardBlock c = paragraphBlock(idOf(12), "C");
    const CardBlock x = paragraphBlock(idOf(13), "X");
    const StudyNoteDocument base = testing::studyNoteDocument(note, {a, b, c}); // a0 a1 a2
    const QList<StudyNoteBlockOperation> operations = StudyNoteDocumentDiff::operations(base, {c, a, x, b}, diffTestTime());
    // Stored positions in the edited order are C=2, A=0, B=1, so the longest rising run is A, B
    // and only C moves. C needs a key below a0, which gives Zz (upper case sorts before lower
    // case), and X needs one between a0 and a1, which gives a0V. The operations follow the edited
    // order, so C comes before X.
    const QList<StudyNoteBlockOperation> expected{
        StudyNoteBlockOperation::move(c.id, diffTestKey("Zz"), diffTestTime()),
        StudyNoteBlockOperation::insert(StudyNoteBlock{note, diffTestKey("a0V"), x, diffTestTime()}),
    };
    EXPECT_EQ(operations, expected);
}

TEST(StudyNoteDocumentDiffTest, EdgeCasesOfTheBlockEdits)
{
    const QUuid note = idOf(1);
    const CardBlock a = paragraphBlock(idOf(10), "A");
    const CardBlock b = paragraphBlock(idOf(11), "B");
    const CardBlock c = paragraphBlock(idOf(12), "C");
    const CardBlock x = paragraphBlock(idOf(13), "X");
    const StudyNoteDocument base = testing::studyNoteDocument(note, {a, b, c});
    const QDateTime &now = diffTestTime();

    EXPECT_TRUE(StudyNoteDocumentDiff::operations(base, {a, b, c}, now).isEmpty());

    // With no stored keys to fit between, only the relative order of the new keys is checked, not
    // their exact text.
    const QList<StudyNoteBlockOperation> fromEmpty =
        StudyNoteDocumentDiff::operations(testing::studyNoteDocument(note, {}), {a, b}, now);
    ASSERT_EQ(fromEmpty.size(), 2);
    const auto &first = std::get<StudyNoteBlockOperation::Insert>(fromEmpty[0].value).block;
    const auto &second = std::get<StudyNoteBlockOperation::Insert>(fromEmpty[1].value).block;
    EXPECT_EQ(first.block, a);
    EXPECT_LT(first.orderKey, second.orderKey);

    // Deletes are listed in stored order, and the emptied note needs no other operation.
    EXPECT_EQ(StudyNoteDocumentDiff::operations(base, {}, now),
              (QList<StudyNoteBlockOperation>{StudyNoteBlockOperation::remove(a.id), StudyNoteBlockOperation::remove(b.id),
                                              StudyNoteBlockOperation::remove(c.id)}));

    const CardBlock changedB = paragraphBlock(b.id, "B2");
    EXPECT_EQ(StudyNoteDocumentDiff::operations(base, {a, changedB, c}, now),
              (QList<StudyNoteBlockOperation>{StudyNoteBlockOperation::update(b.id, changedB, now)}));

    // Swapping neighbours keeps A and moves B below it.
    const QList<StudyNoteBlockOperation> swapped = StudyNoteDocumentDiff::operations(base, {b, a, c}, now);
    // ASSERT rather than EXPECT, because the next line indexes the list and must not run when it
    // is empty.
    ASSERT_EQ(swapped.size(), 1);
    const auto &swapMove = std::get<StudyNoteBlockOperation::Move>(swapped[0].value);
    EXPECT_EQ(swapMove.id, b.id);
    EXPECT_LT(swapMove.orderKey, diffTestKey("a0"));

    // Stored positions are 1, 2, 0: B and C form the longest run, so A alone moves, to a key past
    // the last stored one.
    const QList<StudyNoteBlockOperation> toEnd = StudyNoteDocumentDiff::operations(base, {b, c, a}, now);
    ASSERT_EQ(toEnd.size(), 1);
    EXPECT_GT(std::get<StudyNoteBlockOperation::Move>(toEnd[0].value).orderKey, diffTestKey("a2"));

    // Changed and moved: the update, then the move.
    const CardBlock changedA = paragraphBlock(a.id, "A2");
    const QList<StudyNoteBlockOperation> changedAndMoved = StudyNoteDocumentDiff::operations(base, {b, c, changedA}, now);
    ASSERT_EQ(changedAndMoved.size(), 2);
    EXPECT_EQ(changedAndMoved[0], StudyNoteBlockOperation::update(a.id, changedA, now));
    EXPECT_EQ(std::get<StudyNoteBlockOperation::Move>(changedAndMoved[1].value).id, a.id);

    // Deletes come before everything; of C and A (stored in the other order) the later-placed A stays.
    const QList<StudyNoteBlockOperation> mixed = StudyNoteDocumentDiff::operations(base, {x, c, changedA}, now);
    // B is gone, X is new, and C and A form no rising run longer than one block. That gives delete
    // B, insert X, move C, update A: after the delete the operations follow the edited order, and
    // A needs no move because it is the block that stays.
    ASSERT_EQ(mixed.size(), 4);
    EXPECT_EQ(mixed[0], StudyNoteBlockOperation::remove(b.id));
    EXPECT_TRUE(std::holds_alternative<StudyNoteBlockOperation::Insert>(mixed[1].value));
    EXPECT_EQ(std::get<StudyNoteBlockOperation::Move>(mixed[2].value).id, c.id);
    EXPECT_EQ(mixed[3], StudyNoteBlockOperation::update(a.id, changedA, now));

    try {
        (void)StudyNoteDocumentDiff::operations(base, {a, b, a}, now);
        // FAIL also ends the test here. A repeated id has to be rejected because one stored block
        // can't take two places, and the error names the id.
        FAIL() << "a repeated id was accepted";
    } catch (const StudyNoteDocumentDiffFailure &failure) {
        EXPECT_EQ(failure.duplicateBlockID(), a.id);
    }
}

TEST(StudyNoteDocumentDiffTest, EqualStoredKeysAroundANewBlockRekeyEveryBlock)
{
    const QUuid note = idOf(1);
    const CardBlock a = paragraphBlock(idOf(10), "A");
    const CardBlock b = paragraphBlock(idOf(11), "B");
    const CardBlock x = paragraphBlock(idOf(13), "X");
    // Built by hand because both blocks need the same key a0.
    const StudyNoteDocument base(testing::studyNoteWithID(note),
                                 {testing::studyNoteBlock(note, "a0", a), testing::studyNoteBlock(note, "a0", b)});
    // No key lies strictly between a0 and a0, so X can't be placed by an insert alone; at least
    // one stored block has to get a new key.
    const QList<StudyNoteBlockOperation> operations = StudyNoteDocumentDiff::operations(base, {a, x, b}, diffTestTime());
    EXPECT_EQ(appliedDiff(base, operations), (QList<CardBlock>{a, x, b}));
    qsizetype moves = 0;
    for (const StudyNoteBlockOperation &operation : operations)
        moves += std::holds_alternative<StudyNoteBlockOperation::Move>(operation.value) ? 1 : 0;
    EXPECT_GE(moves, 1);
}

// Any edit, applied as its diff, gives the edited list; blocks kept in order are never moved.
TEST(StudyNoteDocumentDiffTest, ApplyingTheDiffOfRandomEditsGivesTheEdit)
{
    // The fixed seed gives the same edits on each run, so a failing round can be repeated.
    QRandomGenerator random(20261218);
    const QUuid note = idOf(1);
    // Kept outside the loop and only ever increased, so no id is used twice, within a round or
    // across rounds.
    int nextID = 100;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QList<CardBlock> stored;
        // Gives 0 to 11 blocks, so empty stored notes are covered too.
        const int storedCount = int(random.bounded(12));
        for (int i = 0; i < storedCount; ++i)
            stored.append(paragraphBlock(idOf(nextID++), QString::number(i)));
        const StudyNoteDocument base = testing::studyNoteDocument(note, stored);

        QList<CardBlock> edited;
        for (const CardBlock &block : stored) {
            // Out of ten values, 0 drops the block, 1 changes its text under the same id, 2 keeps
            // it and adds a new block after it, and 3 to 9 keep it as it is.
            const int roll = int(random.bounded(10));
            if (roll == 0)
                continue; // deleted
            edited.push_back(roll == 1 ? paragraphBlock(block.id, QStringLiteral("changed")) : block);
            if (roll == 2)
                edited.push_back(paragraphBlock(idOf(nextID++), QStringLiteral("new")));
        }
        // Makes zero to two swaps, and none when fewer than two blocks are left. Both picks may
        // hit the same block, which leaves the order unchanged.
        for (std::size_t swaps = random.bounded(3); swaps > 0 && edited.size() > 1; --swaps)
            std::swap(edited[random.bounded(quint32(edited.size()))], edited[random.bounded(quint32(edited.size()))]);
        // In about one round of four a new block goes to the very front, after the swaps so that
        // it stays there, and needs a key below those that follow it.
        if (random.bounded(4) == 0)
            edited.insert(edited.begin(), paragraphBlock(idOf(nextID++), QStringLiteral("first")));

        const QList<StudyNoteBlockOperation> operations = StudyNoteDocumentDiff::operations(base, edited, diffTestTime());
        // Compares ids, contents and order together, so a lost, stale or misplaced block fails the
        // round.
        EXPECT_EQ(appliedDiff(base, operations), edited);
    }
}

} // namespace
} // namespace tavrel
