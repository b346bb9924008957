/*
 * Checks that the thumbnail cache keeps its total bytes within a limit by dropping the entry
 * unused for longest, and that the entries of one attachment can be removed by key prefix.
 */
#include "Media/ThumbnailCache.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(ThumbnailCache, EvictsTheLeastRecentlyUsedBeyondItsBytes)
{
    ThumbnailCache cache(100);
    cache.insert("A#1", QByteArray(40, 'a'));
    cache.insert("B#1", QByteArray(40, 'b'));
    ASSERT_TRUE(cache.find("A#1")); // A is now the most recently used
    // 40 + 40 + 40 = 120 exceeds 100, so B goes and 80 remain.
    cache.insert("C#1", QByteArray(40, 'c'));
    EXPECT_TRUE(cache.contains("A#1"));
    EXPECT_FALSE(cache.contains("B#1"));
    EXPECT_TRUE(cache.contains("C#1"));
    EXPECT_EQ(cache.byteCount(), 80);

    // Replacing an entry gives back its old bytes: 80 - 40 + 10 = 50.
    cache.insert("A#1", QByteArray(10, 'x'));
    EXPECT_EQ(cache.byteCount(), 50);
    EXPECT_EQ(*cache.find("A#1"), QByteArray(10, 'x'));

    // One byte over the whole limit: it is not kept, and nothing else is evicted for it.
    cache.insert("Huge#1", QByteArray(101, 'h'));
    EXPECT_FALSE(cache.contains("Huge#1"));
    EXPECT_EQ(cache.size(), 2);
}

TEST(ThumbnailCache, RemovesEveryEntryOfAnAttachment)
{
    ThumbnailCache cache;
    cache.insert("A#256", "1");
    cache.insert("A#512", "2");
    cache.insert("AB#256", "3");
    // The "#" ends the attachment part of the key, so "AB#256" does not match.
    cache.removePrefixed("A#");
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.contains("AB#256"));
    EXPECT_EQ(cache.byteCount(), 1);
}

} // namespace
} // namespace tavrel
