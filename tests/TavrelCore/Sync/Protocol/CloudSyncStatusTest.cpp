/*
 * Checks the value types that describe sync to the rest of the program. A progress event maps to a
 * stage, a stage sits inside a syncing phase, and a phase together with counts and a last success
 * time forms the status. Equality is tested closely, since cases that look alike must stay
 * distinct when their payloads differ.
 */
#include "Sync/Protocol/CloudSyncStatus.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// The fraction is clamped at both ends, and is absent when no usable total exists, so a caller has
// to handle progress of unknown length.
TEST(CloudSyncStatus, BootstrapProgressIsAFractionKeptWithinZeroAndOne)
{
    struct Row {
        std::int64_t completed;
        std::optional<std::int64_t> total;
        std::optional<double> fraction;
    };
    // 30 of 120 gives 0.25; 150 of 120 would be 1.25 and is cut to 1.0; -5 is raised to 0.0. A
    // total of zero, below zero or absent gives no fraction, which also avoids dividing by zero.
    const Row rows[] = {{30, 120, 0.25}, {150, 120, 1.0}, {-5, 120, 0.0}, {0, 120, 0.0},
                        {10, 0, std::nullopt}, {10, -3, std::nullopt}, {10, std::nullopt, std::nullopt}};
    for (const Row &row : rows)
        EXPECT_EQ(SyncStage::bootstrapping(row.completed, row.total).progressFraction(), row.fraction)
            << row.completed << " of " << row.total.value_or(-99);
    EXPECT_EQ(SyncStage::pulling().progressFraction(), std::nullopt);
}

// Push, media and incoming counts are dropped, so two events with different counts show the same
// stage. Bootstrap is the exception and keeps its numbers, which its fraction needs.
TEST(CloudSyncStatus, ProgressEventsShowTheirStageWithoutTheirCounts)
{
    EXPECT_EQ(SyncProgressEvent::bootstrapPageCommitted(10, std::nullopt).stage(),
              SyncStage::bootstrapping(10, std::nullopt));
    EXPECT_EQ(SyncProgressEvent::pushBatchCompleted(500).stage(), SyncStage::pushing());
    EXPECT_EQ(SyncProgressEvent::pushStarted().stage(), SyncStage::pushing());
    EXPECT_EQ(SyncProgressEvent::preparingMedia(4).stage(), SyncStage::preparingMedia());
    EXPECT_EQ(SyncProgressEvent::incomingBatchApplied(3).stage(), SyncStage::applyingIncoming());
    EXPECT_EQ(SyncProgressEvent::pullStarted().stage(), SyncStage::pulling());
    EXPECT_EQ(SyncProgressEvent::cursorRecoveryStarted().stage(), SyncStage::recoveringExpiredCursor());
    // The start and the end of a cycle lie outside the stages, so they yield none.
    EXPECT_EQ(SyncProgressEvent::cycleStarted().stage(), std::nullopt);
    EXPECT_EQ(SyncProgressEvent::cycleFinished(SyncOutcome::synced()).stage(), std::nullopt);
    EXPECT_EQ(SyncProgressEvent::cycleFinished(SyncOutcome::pending(2)), SyncProgressEvent::cycleFinished(SyncOutcome::pending(2)));
    // The count is 2 on both sides, so the difference has to come from the kind of outcome.
    EXPECT_NE(SyncProgressEvent::cycleFinished(SyncOutcome::pending(2)), SyncProgressEvent::cycleFinished(SyncOutcome::rejected(2)));
}

// Two phases are equal when both the case and what it carries match; a cooldown ending one
// millisecond later is already another phase.
TEST(CloudSyncStatus, PhasesCompareByCaseAndPayload)
{
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 5, 7), QTimeZone::utc());
    const auto cooldown = CloudSyncPhase::paused(SyncPauseReason::cooldown(at));
    EXPECT_EQ(cooldown, CloudSyncPhase::paused(SyncPauseReason::cooldown(at)));
    EXPECT_NE(cooldown, CloudSyncPhase::paused(SyncPauseReason::cooldown(at.addMSecs(1))));
    EXPECT_NE(cooldown, CloudSyncPhase::paused(SyncPauseReason::offline()));
    // An unknown total and a total of 0 stay different values even though neither yields a
    // progress fraction.
    EXPECT_NE(CloudSyncPhase::syncing(SyncStage::bootstrapping(1, std::nullopt)),
              CloudSyncPhase::syncing(SyncStage::bootstrapping(1, 0)));
    EXPECT_NE(CloudSyncPhase::off(), CloudSyncPhase::idle());
    EXPECT_NE(CloudSyncPhase::idle(), CloudSyncPhase::upToDate());

    EXPECT_TRUE(CloudSyncPhase::syncing(SyncStage::pulling()).isSyncing());
    EXPECT_FALSE(cooldown.isSyncing());
    EXPECT_TRUE(CloudSyncPhase::actionRequired(SyncActionReason::conflicts).requiresAction());
    EXPECT_EQ(CloudSyncPhase::actionRequired(SyncActionReason::conflicts).actionReason(), SyncActionReason::conflicts);
    EXPECT_FALSE(CloudSyncPhase::upToDate().requiresAction());
    EXPECT_EQ(cooldown.pauseReason()->until(), at);

    // Three entries leave two members, because the repeated reason hashes and compares equal to
    // the first.
    const QSet<SyncActionReason> reasons{SyncActionReason::conflicts, SyncActionReason::rejectedItems,
                                         SyncActionReason::conflicts};
    EXPECT_EQ(reasons.size(), 2);
}

TEST(CloudSyncStatus, TheOffStatusHasNothingAndPendingCountsBothDirections)
{
    EXPECT_EQ(CloudSyncStatus::off(), (CloudSyncStatus{CloudSyncPhase::off(), 0, 0, 0, 0, 0, 0, std::nullopt}));
    CloudSyncStatus synced = CloudSyncStatus::off();
    // The epoch itself is a valid instant, so a stored time of zero must not be taken for never
    // having synced.
    synced.lastSuccessfulSyncAt = QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    EXPECT_NE(synced, CloudSyncStatus::off());
    // The pending number adds the first two counts, 3 + 2 = 5; the other four stay out of it.
    const CloudSyncStatus busy{CloudSyncPhase::idle(), 3, 2, 4, 5, 6, 7, std::nullopt};
    EXPECT_EQ(busy.pendingChangeCount(), 5);
}

} // namespace
} // namespace tavrel
