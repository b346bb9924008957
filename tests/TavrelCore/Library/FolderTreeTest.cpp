/*
 * Checks the questions FolderTree answers about a list of folders: ancestors, visibility,
 * containment and which archived folders stand for their subtree. The answers come from following
 * parent IDs upwards, so the tests feed it cycles and parents that do not exist, where such a walk
 * must still end.
 */
#include "LibraryFixtures.h"

#include "Library/FolderTree.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

TEST(FolderTree, WalksStopAtCyclesAndMissingParents)
{
    Folder a = folder("A");
    Folder b = folder("B", a.id);
    Folder c = folder("C", b.id);
    a.parentFolderId = c.id; // A -> C -> B -> A
    Folder orphan = folder("Orphan", QUuid::createUuid());
    Folder top = folder("Top");
    Folder below = folder("Below", top.id);
    // The list copies the folders, so the cycle has to be closed before this line.
    const QList<Folder> folders{a, b, c, orphan, top, below};
    const FolderTree tree(folders);

    // Nearest parent first, without the folder itself: from A the walk takes C and B and stops
    // when it is back at A.
    EXPECT_EQ(tree.ancestors(a.id), (QList<QUuid>{c.id, b.id}));
    EXPECT_EQ(tree.ancestors(below.id), QList<QUuid>{top.id});
    EXPECT_TRUE(tree.ancestors(orphan.id).isEmpty());
    EXPECT_TRUE(tree.isActive(a.id));
    EXPECT_TRUE(tree.isActive(orphan.id));
    EXPECT_FALSE(tree.isActive(QUuid::createUuid()));

    // The move check: a folder may not go below itself, cycle or not.
    EXPECT_TRUE(tree.isWithin(below.id, top.id));
    EXPECT_TRUE(tree.isWithin(top.id, top.id));
    EXPECT_FALSE(tree.isWithin(top.id, below.id));
    EXPECT_TRUE(tree.isWithin(b.id, c.id));
    EXPECT_FALSE(tree.isWithin(orphan.id, top.id));
}

TEST(FolderTree, ArchiveRoots)
{
    Folder top = folder("Top");
    Folder mid = folder("Mid", top.id);
    Folder low = folder("Low", mid.id);
    top.archivedAt = instant("2026-01-01T00:00:00Z");
    low.archivedAt = instant("2026-01-02T00:00:00Z");
    Folder x = folder("X");
    Folder y = folder("Y", x.id);
    x.parentFolderId = y.id;
    x.archivedAt = instant("2026-01-03T00:00:00Z");
    y.archivedAt = instant("2026-01-04T00:00:00Z");
    const QList<Folder> folders{top, mid, low, x, y};
    const FolderTree tree(folders);
    EXPECT_TRUE(tree.isArchiveRoot(top.id));
    EXPECT_FALSE(tree.isArchiveRoot(mid.id));
    // Low has its own archive date, but Top is archived above it. Mid in between has none and does
    // not break the chain.
    EXPECT_FALSE(tree.isArchiveRoot(low.id));
    EXPECT_TRUE(tree.hasArchivedAncestor(low.id));
    EXPECT_FALSE(tree.isActive(mid.id));
    // One row for the archived cycle: its first folder in stored order.
    EXPECT_TRUE(tree.isArchiveRoot(x.id));
    EXPECT_FALSE(tree.isArchiveRoot(y.id));
}
