/*
 * Checks the clock that stamps learning events, kept in a row with a device sequence, a physical
 * time in milliseconds and a logical counter. Issuing advances the sequence and the clock and
 * writes both back to the row, so the next issue builds on the last. Merging takes in the clock of
 * an incoming event and moves the row's clock alone, never its sequence. Together they make an
 * event issued after a merge sort behind the event that was seen, even if the local wall clock
 * lags.
 */
#include "LearningHistory/InstallationClock.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

using namespace tavrel;

namespace {

const QUuid nonce = QUuid::fromString(QLatin1String("5E000000-0000-4000-8000-000000000001"));
const QUuid installation = QUuid::fromString(QLatin1String("1A000000-0000-4000-8000-000000000001"));
const QUuid otherInstallation = QUuid::fromString(QLatin1String("1A000000-0000-4000-8000-000000000002"));
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t counterMax = LearningEventClock::maxLogicalCounter;

// Starts from a fresh row, so the scope, the nonce and the installation are the same in every row
// and comparisons turn on the three numbers.
InstallationClockRow row(std::int64_t seq, std::int64_t millis, std::int64_t counter)
{
    InstallationClockRow r = InstallationClockRow::fresh(QStringLiteral("scope"), nonce, installation);
    r.deviceSeq = seq;
    r.hlcPhysicalMillis = millis;
    r.hlcLogicalCounter = counter;
    return r;
}

} // namespace

TEST(InstallationClock, IssuesIncreasingSequenceAndClockWhateverTheWallClockDoes)
{
    InstallationClockRow clockRow = InstallationClockRow::fresh(QStringLiteral("scope"), nonce, installation);
    EXPECT_EQ(clockRow, row(0, 0, 0));

    // The clock repeats, steps back and jumps. The issued pairs run {1000,0}, {1000,1}, {1000,2},
    // {5000,0}, {5000,1}, {5000,2}: a later wall clock resets the counter, any other raises it.
    const std::int64_t wallClock[] = {1000, 1000, 900, 5000, 4999, 5000};
    IssuedLearningClock previous;
    for (std::size_t i = 0; i < std::size(wallClock); ++i) {
        SCOPED_TRACE(i);
        const IssuedLearningClock issued = InstallationClock::issueNext(clockRow, installation, wallClock[i]);
        EXPECT_EQ(issued.deviceSeq, static_cast<std::int64_t>(i) + 1);
        // The first issue has no predecessor to compare with.
        if (i > 0) {
            EXPECT_LT(previous.eventClock, issued.eventClock);
        }
        EXPECT_EQ(clockRow.deviceSeq, issued.deviceSeq);
        EXPECT_EQ(clockRow.clock(), issued.eventClock);
        previous = issued;
    }
    EXPECT_EQ(previous.eventClock, (LearningEventClock{5000, 2}));
}

TEST(InstallationClock, IssueRulesOnTheStoredRow)
{
    // A wall clock ahead of the row wins with counter 0; otherwise the stored time stays and the
    // counter rises. A counter above its range is first cut to the largest, and the step beyond
    // that carries into the time: {100, largest} gives {101, 0}. At the very top the clock stands
    // still, yet the sequence still goes from 3 to 4.
    const struct {
        const char *name;
        InstallationClockRow stored;
        QUuid identity;
        std::int64_t now;
        IssuedLearningClock issued;
        QUuid installationAfter;
    } cases[] = {
        {"wall clock ahead", row(7, 100, 5), installation, 200, {8, {200, 0}}, installation},
        {"wall clock behind", row(7, 100, 5), installation, 50, {8, {100, 6}}, installation},
        {"negative counter counts as 0", row(1, 100, -4), installation, 100, {2, {100, 1}}, installation},
        {"counter above range counts as the largest", row(1, 100, counterMax + 10), installation, 100,
         {2, {101, 0}}, installation},
        {"identity changed: sequence restarts, clock stays", row(41, 100, 5), otherInstallation, 10,
         {1, {100, 6}}, otherInstallation},
        {"last sequence before the limit", row(InstallationClock::maximumDeviceSeq - 1, 1, 0), installation, 2,
         {InstallationClock::maximumDeviceSeq, {2, 0}}, installation},
        {"damaged negative sequence restarts at 1", row(-5, 1, 0), installation, 2, {1, {2, 0}}, installation},
        {"top of the clock saturates", row(3, int64Max, counterMax), installation, 0,
         {4, {int64Max, LearningEventClock::maxLogicalCounter}}, installation},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, since issueNext writes to the row it is given and the cases are const.
        InstallationClockRow stored = c.stored;
        EXPECT_EQ(InstallationClock::issueNext(stored, c.identity, c.now), c.issued);
        EXPECT_EQ(stored.installationId, c.installationAfter);
        // A changed identity replaces the installation but leaves the nonce of the store alone.
        EXPECT_EQ(stored.storeInstanceNonce, nonce);
        EXPECT_EQ(stored.deviceSeq, c.issued.deviceSeq);
    }
}

TEST(InstallationClock, ExhaustedSequenceFailsAndChangesNothing)
{
    // Covers the limit itself and a value beyond it. Wall clock 500 is ahead of the stored 100, so
    // a clock moved before the sequence check would show up in the comparison.
    for (const std::int64_t seq : {InstallationClock::maximumDeviceSeq, int64Max}) {
        InstallationClockRow stored = row(seq, 100, 5);
        const InstallationClockRow before = stored;
        // Caught by hand because the value of the error is compared, not just its type.
        try {
            (void)InstallationClock::issueNext(stored, installation, 500);
            ADD_FAILURE() << "no error";
        } catch (const LearningOutboxError &error) {
            EXPECT_EQ(error, LearningOutboxError::sequenceExhausted());
        }
        EXPECT_EQ(stored, before);
    }
    // A new identity restarts the sequence, so even an exhausted row issues again.
    InstallationClockRow exhausted = row(InstallationClock::maximumDeviceSeq, 100, 5);
    EXPECT_EQ(InstallationClock::issueNext(exhausted, otherInstallation, 500).deviceSeq, 1);
}

TEST(InstallationClock, MergesOnlyUsableIncomingClocks)
{
    // Takes JSON values and not integers, so that cases can pass fractions, text and numbers
    // outside the signed range.
    const auto payload = [](nlohmann::json physical, nlohmann::json counter) {
        return nlohmann::json{{"eventClock", {{"physicalMillis", physical}, {"logicalCounter", counter}}}};
    };
    // At equal times the larger counter wins and rises by one: {100,5} with {100,9} gives
    // {100,10}. A remote time behind just raises the local counter, one ahead brings its own. 1 <<
    // 63 is one more than the signed maximum and must be refused, not wrapped to a negative time.
    const struct {
        const char *name;
        const char16_t *kind;
        nlohmann::json payload;
        bool merged;
        LearningEventClock after;
    } cases[] = {
        {"remote ahead", u"reviewEvent", payload(100, 9), true, {100, 10}},
        {"remote behind", u"practiceAttempt", payload(90, 9), true, {100, 6}},
        {"policy events merge too", u"schedulerPolicyEvent", payload(300, 0), true, {300, 1}},
        {"largest counter", u"reviewEvent", payload(100, counterMax), true, {101, 0}},
        {"physical 0 is usable", u"reviewEvent", payload(0, 0), true, {100, 6}},
        {"remote at the very top saturates", u"reviewEvent", payload(int64Max, counterMax), true,
         {int64Max, LearningEventClock::maxLogicalCounter}},
        {"not a learning event", u"deck", payload(500, 0), false, {100, 5}},
        {"negative physical", u"reviewEvent", payload(-1, 0), false, {100, 5}},
        {"physical beyond the signed range", u"reviewEvent", payload(std::uint64_t{1} << 63, 0), false, {100, 5}},
        {"counter above range", u"reviewEvent", payload(500, counterMax + 1), false, {100, 5}},
        {"negative counter", u"reviewEvent", payload(500, -1), false, {100, 5}},
        {"fractional physical", u"reviewEvent", payload(500.5, 0), false, {100, 5}},
        {"counter as text", u"reviewEvent", payload(500, "1"), false, {100, 5}},
        {"no clock", u"reviewEvent", nlohmann::json{{"eventId", "x"}}, false, {100, 5}},
        {"clock not an object", u"reviewEvent", nlohmann::json{{"eventClock", 5}}, false, {100, 5}},
        {"payload not an object", u"reviewEvent", nlohmann::json::array(), false, {100, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InstallationClockRow stored = row(12, 100, 5);
        // Wall clock 50 lies behind the stored 100, so the outcome is decided by the row and the
        // payload alone.
        EXPECT_EQ(InstallationClock::mergeIncoming(stored, c.kind, c.payload, 50), c.merged);
        // A refused payload leaves the clock at {100,5}, without even the counter step of an
        // accepted one.
        EXPECT_EQ(stored.clock(), c.after);
        EXPECT_EQ(stored.deviceSeq, 12); // never touched by a merge
    }
}

TEST(InstallationClock, AnIssueAfterAMergeSortsAfterTheSeenEvent)
{
    InstallationClockRow stored = row(3, 100, 0);
    const nlohmann::json remote = {{"eventClock", {{"physicalMillis", 10'000}, {"logicalCounter", 7}}}};
    // The remote time exceeds both the row and the wall clock, so the row moves to {10000,8}. The
    // issue at 300 then gives {10000,9}, which sorts after the remote {10000,7}.
    ASSERT_TRUE(InstallationClock::mergeIncoming(stored, u"reviewEvent", remote, 200));
    const IssuedLearningClock issued = InstallationClock::issueNext(stored, installation, 300);
    EXPECT_LT((LearningEventClock{10'000, 7}), issued.eventClock);
    EXPECT_EQ(issued.deviceSeq, 4);
}
