/*
 * Runs a three-way merge of note blocks: the blocks the editor was seeded with, the stored
 * document behind them, the locally edited blocks and the latest stored document go in, and a
 * merged block list or a set of store operations comes out. RebaseScene holds the two matching
 * bases; its latestWith builds the stored side of a conflict, while the local side is written out
 * in the test. mergeBlocks is judged by preview texts and ids, rebase by its operations and its
 * rebased flag. A fixed time and counted ids let the results be compared by value.
 */
#include "Notes/StudyNoteEditRebase.h"

#include "Notes/StudyNoteDocumentDiff.h"

#include "StudyNoteFixtures.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::paragraphBlock;

// Handed to the rebase and diff calls alike, so that a date put into an operation cannot differ
// between two results that are compared.
const QDateTime &rebaseTestTime()
{
    // Parsed once on first use; as a static it outlives the reference that is returned.
    static const QDateTime time = QDateTime::fromString(QStringLiteral("2026-04-02T10:00:00.000Z"), Qt::ISODateWithMs);
    return time;
}

// Fresh ids 900, 901, ... so that merges are reproducible.
std::function<QUuid()> rebaseTestIDs()
{
    // The counter is shared, so copies of the returned std::function continue one sequence. Each
    // call of rebaseTestIDs starts again at 900, which is why separate mergeBlocks and rebase
    // calls both give their first copy the id 900.
    auto next = std::make_shared<int>(900);
    return [next] { return idOf((*next)++); };
}

QStringList rebaseTexts(const QList<CardBlock> &blocks)
{
    QStringList texts;
    // A block without preview text adds an empty string instead of being skipped, so list
    // positions still match block positions.
    for (const CardBlock &block : blocks)
        texts.append(block.kind.previewText().value_or(QString()));
    return texts;
}

// A (0), B (1), C (2), D (3) stored with keys a0..a3; the editor was seeded with the same blocks.
struct RebaseScene {
    QUuid note = idOf(1);
    CardBlock a = paragraphBlock(idOf(10), "A");
    CardBlock b = paragraphBlock(idOf(11), "B");
    CardBlock c = paragraphBlock(idOf(12), "C");
    CardBlock d = paragraphBlock(idOf(13), "D");
    QList<CardBlock> editorBase{a, b, c, d};
    // Members are initialised in the order they are declared, so the note and the four blocks must
    // stay above the two bases that copy them.
    StudyNoteDocument storeBase = testing::studyNoteDocument(note, {a, b, c, d});

    // The store base with its blocks replaced (same keys) or dropped.
    [[nodiscard]] StudyNoteDocument latestWith(const QList<std::pair<qsizetype, std::optional<CardBlock>>> &changes) const
    {
        QList<StudyNoteBlock> blocks = storeBase.blocks();
        // Works from the last change to the first, so a removal does not shift an index still to
        // be used. The changes must therefore be listed by ascending index: with a removal at 1
        // and a replacement at 3, block 3 is replaced first; the other way round, index 3 would
        // lie past the three blocks left.
        for (auto change = changes.crbegin(); change != changes.crend(); ++change) {
            if (change->second)
                blocks[change->first].block = *change->second;
            else
                blocks.removeAt(change->first);
        }
        return StudyNoteDocument(storeBase.note(), blocks);
    }
};

TEST(StudyNoteEditRebaseTest, UnchangedStoreGivesThePlainDiff)
{
    RebaseScene scene;
    const QList<CardBlock> edited{scene.a, paragraphBlock(scene.b.id, "B local"), scene.c, scene.d};
    StudyNote renamed = scene.storeBase.note();
    renamed.metadataUpdatedAt = rebaseTestTime(); // metadata alone is no change of the blocks
    const StudyNoteDocument latest(renamed, scene.storeBase.blocks());
    const StudyNoteEditRebase::Outcome outcome =
        StudyNoteEditRebase::rebase(scene.editorBase, scene.storeBase, edited, latest, rebaseTestTime(), rebaseTestIDs());
    EXPECT_FALSE(outcome.rebased);
    // The expected list comes straight from the diff against latest, so equality shows that
    // nothing was merged in between.
    EXPECT_EQ(outcome.operations, StudyNoteDocumentDiff::operations(latest, edited, rebaseTestTime()));
}

TEST(StudyNoteEditRebaseTest, ConcurrentEditsOfOneBlockKeepBothVersions)
{
    RebaseScene scene;
    const CardBlock remoteB = paragraphBlock(scene.b.id, "B remote");
    const CardBlock localB = paragraphBlock(scene.b.id, "B local");
    const StudyNoteDocument latest = scene.latestWith({{1, remoteB}});
    const QList<CardBlock> edited{scene.a, localB, scene.c, scene.d};

    const QList<CardBlock> merged =
        StudyNoteEditRebase::mergeBlocks(scene.editorBase, scene.storeBase, edited, latest, rebaseTestIDs());
    // B departs from the base on both sides. The stored version keeps the place and the local one
    // follows it as an additional block.
    EXPECT_EQ(rebaseTexts(merged), (QStringList{"A", "B remote", "B local", "C", "D"}));
    // The stored B still holds the old id, so the local copy takes the first generated one.
    EXPECT_EQ(merged[2].id, idOf(900));

    const StudyNoteEditRebase::Outcome outcome =
        StudyNoteEditRebase::rebase(scene.editorBase, scene.storeBase, edited, latest, rebaseTestTime(), rebaseTestIDs());
    EXPECT_TRUE(outcome.rebased);
    // Operations are relative to latest, which already has A, the remote B, C and D; only the copy
    // is left to insert. The size is asserted because element 0 is read next.
    ASSERT_EQ(outcome.operations.size(), 1);
    const StudyNoteBlock &copy = std::get<StudyNoteBlockOperation::Insert>(outcome.operations[0].value).block;
    EXPECT_EQ(copy.block, (CardBlock{idOf(900), localB.kind}));
    // The new key lies strictly between those of the remote B and C, so neither neighbour needs a
    // new key.
    EXPECT_GT(copy.orderKey, latest.blocks()[1].orderKey);
    EXPECT_LT(copy.orderKey, latest.blocks()[2].orderKey);
}

TEST(StudyNoteEditRebaseTest, MergeRulesBlockByBlock)
{
    RebaseScene scene;
    // One merge: storeChanges goes to latestWith, edited is the complete local list, in which a
    // missing block counts as deleted and the order counts as moved, and expected holds the
    // preview texts in merged order.
    struct MergeCase {
        const char *name;
        QList<std::pair<qsizetype, std::optional<CardBlock>>> storeChanges;
        QList<CardBlock> edited;
        QStringList expected;
    };
    // X and Y are in neither base, so the merge has to see them as local additions. X is placed
    // behind B; Y is placed behind A, which has itself been moved behind C.
    const CardBlock x = paragraphBlock(idOf(20), "X");
    const CardBlock y = paragraphBlock(idOf(21), "Y");
    // A block changed on one side takes that side's form, and the same change on both sides gives
    // one block, not two. In the move row the two sides mix: the order B, C, A comes from the
    // editor, the text "A remote" from the store.
    const std::vector<MergeCase> cases{
        {"stored change to A, local change to C",
         {{0, paragraphBlock(scene.a.id, "A remote")}},
         {scene.a, scene.b, paragraphBlock(scene.c.id, "C local"), scene.d},
         {"A remote", "B", "C local", "D"}},
        {"the same change on both sides",
         {{1, paragraphBlock(scene.b.id, "B same")}},
         {scene.a, paragraphBlock(scene.b.id, "B same"), scene.c, scene.d},
         {"A", "B same", "C", "D"}},
        {"local deletion of a block the store left",
         {{0, paragraphBlock(scene.a.id, "A remote")}},
         {scene.a, scene.c, scene.d},
         {"A remote", "C", "D"}},
        {"store deletion of a block edited locally",
         {{1, std::nullopt}},
         {scene.a, paragraphBlock(scene.b.id, "B local"), scene.c, scene.d},
         {"A", "B local", "C", "D"}},
        {"store deletion of a block left locally",
         {{1, std::nullopt}},
         {scene.a, scene.b, scene.c, scene.d},
         {"A", "C", "D"}},
        {"a block added locally stands after its local predecessor",
         {{3, paragraphBlock(scene.d.id, "D remote")}},
         {scene.a, scene.b, x, scene.c, scene.d},
         {"A", "B", "X", "C", "D remote"}},
        {"a block moved locally follows its local predecessor",
         {{0, paragraphBlock(scene.a.id, "A remote")}},
         {scene.b, scene.c, scene.a, y, scene.d},
         {"B", "C", "A remote", "Y", "D"}},
    };
    for (const MergeCase &row : cases) {
        SCOPED_TRACE(row.name);
        const QList<CardBlock> merged = StudyNoteEditRebase::mergeBlocks(
            scene.editorBase, scene.storeBase, row.edited, scene.latestWith(row.storeChanges), rebaseTestIDs());
        EXPECT_EQ(rebaseTexts(merged), row.expected);
    }

    // A block the user deleted but the store edited comes back in its stored form and place.
    const StudyNoteDocument latest = scene.latestWith({{1, paragraphBlock(scene.b.id, "B remote")}});
    const StudyNoteEditRebase::Outcome outcome = StudyNoteEditRebase::rebase(
        scene.editorBase, scene.storeBase, {scene.a, scene.c, scene.d}, latest, rebaseTestTime(), rebaseTestIDs());
    // The flag tells that the store's blocks had changed, not that there is something to write:
    // here the merged blocks equal latest, so the operations are empty.
    EXPECT_TRUE(outcome.rebased);
    EXPECT_TRUE(outcome.operations.isEmpty());

    // A store deletion of an edited block returns it under a new id.
    const QList<CardBlock> restored = StudyNoteEditRebase::mergeBlocks(
        scene.editorBase, scene.storeBase, {scene.a, paragraphBlock(scene.b.id, "B local"), scene.c, scene.d},
        scene.latestWith({{1, std::nullopt}}), rebaseTestIDs());
    // The local B keeps its place behind A, but its old id, deleted in the store, is not used
    // again.
    EXPECT_EQ(restored[1].id, idOf(900));

    // The edited list names A twice. This is refused with an exception on the merging path too,
    // even though the store has deleted A and an unchanged block deleted there would otherwise
    // just drop out.
    EXPECT_THROW((void)StudyNoteEditRebase::rebase(scene.editorBase, scene.storeBase, {scene.a, scene.a},
                                                   scene.latestWith({{0, std::nullopt}}), rebaseTestTime(), rebaseTestIDs()),
                 StudyNoteDocumentDiffFailure);
}

} // namespace
} // namespace tavrel
