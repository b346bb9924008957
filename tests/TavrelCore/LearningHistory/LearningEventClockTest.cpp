/*
 * Pins down how the event clock is ordered, advanced, merged and stored as JSON, and how the order
 * key built on it sorts events from several devices. Tick and merge run through tables whose rows
 * hold the inputs, the current time passed in and the exact clock expected. The order key tests go
 * from the raw identifier comparison up to whole keys, where clock, installation, sequence number
 * and event identifier decide in that order.
 */
#include "LearningHistory/LearningEventClock.h"

#include "Foundation/DecodingError.h"
#include "TestValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace tavrel;

using tavrel::testing::uuid;

namespace {

constexpr std::int64_t maxMillis = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minMillis = std::numeric_limits<std::int64_t>::min();
constexpr std::uint32_t maxCounter = LearningEventClock::maxLogicalCounter;

} // namespace

TEST(LearningEventClock, OrderComparesPhysicalSignedThenCounterUnsigned)
{
    EXPECT_LT((LearningEventClock{5, 0}), (LearningEventClock{5, 1}));
    EXPECT_LT((LearningEventClock{5, 1}), (LearningEventClock{6, 0}));
    EXPECT_FALSE((LearningEventClock{6, 0}) < (LearningEventClock{6, 0}));
    EXPECT_LE((LearningEventClock{6, 0}), (LearningEventClock{6, 0}));
    // Physical time is signed, so -1 sorts before 0 despite its larger counter. Read as unsigned,
    // -1 would be the latest time there is.
    EXPECT_LT((LearningEventClock{-1, 7}), (LearningEventClock{0, 0}));
    // The largest counter has its top bit set, so a signed 32-bit comparison would place it before
    // 0.
    EXPECT_GT((LearningEventClock{5, maxCounter}), (LearningEventClock{5, 0}));
}

TEST(LearningEventClock, TickTable)
{
    struct Case {
        LearningEventClock clock;
        std::int64_t now;
        LearningEventClock expected;
    };
    // A later time replaces the physical part and restarts the counter: 100/5 at 200 gives 200/0.
    // At an equal or earlier time the physical part stays and the counter rises, so 100/5 at 50
    // gives 100/6. A full counter carries into the physical part, which turns 100/max into 101/0.
    const Case cases[] = {
        {{100, 5}, 200, {200, 0}},
        {{100, 5}, 100, {100, 6}},
        {{100, 5}, 50, {100, 6}},
        {{100, maxCounter}, 100, {101, 0}},
        {{-5, 3}, minMillis, {-5, 4}},
        // The top of the range has no successor: the clock stays instead of overflowing.
        {{maxMillis, maxCounter}, 0, {maxMillis, maxCounter}},
        {{maxMillis, 7}, maxMillis, {maxMillis, 8}},
        {{maxMillis - 1, maxCounter}, 0, {maxMillis, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.clock.physicalMillis << "/" << c.clock.logicalCounter << " now " << c.now);
        EXPECT_EQ(c.clock.tick(c.now), c.expected);
    }
}

TEST(LearningEventClock, MergeTableWithSaturation)
{
    struct Case {
        LearningEventClock local;
        LearningEventClock remote;
        std::int64_t now;
        LearningEventClock expected;
    };
    // The result takes the latest of the local, remote and current times. Its counter goes one
    // past the larger counter among the clocks that hold that time: 100/5 with 100/9 gives 10, but
    // 100/5 with 90/9 gives 6. If the current time is ahead of both, as in 90/5 with 80/9 at 100,
    // the counter restarts at 0.
    const Case cases[] = {
        {{100, 5}, {100, 9}, 50, {100, 10}},
        {{100, 5}, {90, 9}, 50, {100, 6}},
        {{90, 5}, {100, 9}, 50, {100, 10}},
        {{90, 5}, {80, 9}, 100, {100, 0}},
        {{100, 5}, {100, maxCounter}, 100, {101, 0}},
        {{100, maxCounter}, {100, 0}, 100, {101, 0}},
        // A remote clock at the very top of the range: no overflow, the result stays at the top.
        {{100, 5}, {maxMillis, maxCounter}, 100, {maxMillis, maxCounter}},
        {{maxMillis, maxCounter}, {maxMillis, maxCounter}, maxMillis, {maxMillis, maxCounter}},
        {{100, 5}, {maxMillis, 3}, 0, {maxMillis, 4}},
        {{minMillis, 0}, {minMillis, 0}, minMillis, {minMillis, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.local.physicalMillis << "/" << c.local.logicalCounter << " + "
                                        << c.remote.physicalMillis << "/" << c.remote.logicalCounter);
        const LearningEventClock merged = c.local.merge(c.remote, c.now);
        EXPECT_EQ(merged, c.expected);
        // Checked as at least, not greater, because a merge at the very top of the range returns a
        // clock equal to its input.
        EXPECT_GE(merged, c.local);
        EXPECT_GE(merged, c.remote);
    }
}

TEST(LearningEventClock, JSONReadsOnlyInRangeIntegers)
{
    const auto clock = nlohmann::json::parse(R"({"physicalMillis": -4, "logicalCounter": 4294967295})")
                           .get<LearningEventClock>();
    EXPECT_EQ(clock, (LearningEventClock{-4, maxCounter}));
    // nlohmann::json keeps object keys sorted, so logicalCounter is written first whatever order
    // the text had.
    EXPECT_EQ(nlohmann::json(clock).dump(), R"({"logicalCounter":4294967295,"physicalMillis":-4})");
    // The limits are tested one step outside: 4294967296 is one past the 32-bit counter and
    // 9223372036854775808 one past the signed 64-bit time. A fraction or a number in quotes is
    // refused too, not rounded or converted.
    for (const char *text : {R"({"physicalMillis": 1, "logicalCounter": -1})",
                             R"({"physicalMillis": 1, "logicalCounter": 4294967296})",
                             R"({"physicalMillis": 1})", R"({"logicalCounter": 1})",
                             R"({"physicalMillis": 1.5, "logicalCounter": 1})",
                             R"({"physicalMillis": 9223372036854775808, "logicalCounter": 1})",
                             R"({"physicalMillis": 1, "logicalCounter": "1"})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)nlohmann::json::parse(text).get<LearningEventClock>(), DecodingError);
    }
}

TEST(LearningEventOrderKey, UUIDBytesCompareInCanonicalOrder)
{
    // Byte 0 decides, 00 against 01, although the lower identifier ends in FF.
    const QUuid low = uuid("00000000-0000-0000-0000-0000000000FF");
    const QUuid high = uuid("01000000-0000-0000-0000-000000000000");
    EXPECT_EQ(compareUUIDBytes(low, high), -1);
    EXPECT_EQ(compareUUIDBytes(high, low), 1);
    EXPECT_EQ(compareUUIDBytes(high, high), 0);
    // Whatever the letter case of the text it was read from.
    EXPECT_EQ(compareUUIDBytes(uuid("0fAAAAAA-0000-0000-0000-000000000000"),
                               uuid("F0aaaaaa-0000-0000-0000-000000000000")),
              -1);
    // Bytes 8..15 and the version/variant bytes get no special treatment.
    EXPECT_EQ(compareUUIDBytes(uuid("00000000-0000-F000-0000-000000000000"),
                               uuid("00000000-0001-0000-0000-000000000000")),
              -1);
    // Byte 8 is 80 against 00. Compared as signed bytes, 80 would be negative and the result would
    // flip to -1.
    EXPECT_EQ(compareUUIDBytes(uuid("00000000-0000-0000-8000-000000000000"),
                               uuid("00000000-0000-0000-0001-000000000000")),
              1);
}

TEST(LearningEventOrderKey, OrdersAcrossDevices)
{
    const QUuid a = uuid("AAAAAAAA-0000-0000-0000-000000000000");
    const QUuid b = uuid("BBBBBBBB-0000-0000-0000-000000000000");
    const QUuid e1 = uuid("00000000-0000-0000-0000-000000000001");
    const QUuid e2 = uuid("00000000-0000-0000-0000-000000000002");

    // The clock decides before the installation and the sequence number.
    EXPECT_LT((LearningEventOrderKey{{100, 0}, b, 500, e2}), (LearningEventOrderKey{{101, 0}, a, 1, e1}));
    EXPECT_LT((LearningEventOrderKey{{100, 0}, a, 500, e2}), (LearningEventOrderKey{{100, 1}, a, 1, e1}));
    // Then the installation, before the sequence number.
    EXPECT_LT((LearningEventOrderKey{{100, 0}, a, 9, e2}), (LearningEventOrderKey{{100, 0}, b, 1, e1}));
    // Sequence numbers compare as numbers.
    EXPECT_LT((LearningEventOrderKey{{100, 0}, a, 2, e2}), (LearningEventOrderKey{{100, 0}, a, 10, e1}));
    // Only the event identifiers differ: exactly one is less, and they are unequal.
    const LearningEventOrderKey x{{100, 0}, a, 2, e1};
    const LearningEventOrderKey y{{100, 0}, a, 2, e2};
    EXPECT_NE(x, y);
    EXPECT_TRUE(x < y);
    EXPECT_FALSE(y < x);
    EXPECT_TRUE(x <= x && x >= x && !(x < x));
    // The keys differ only in the event identifier, so this holds only if the hash takes that
    // field in.
    EXPECT_NE(qHash(x), qHash(y));
}
