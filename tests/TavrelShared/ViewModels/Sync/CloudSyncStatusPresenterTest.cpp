// The settings panel's sync texts: titles and details of every phase, the stage sentences, the
// queued counts, and a restore's fraction and percentage (halves rounded away from zero).

#include "ViewModels/Sync/CloudSyncStatusPresenter.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// A fixed UTC instant stands in for the current time, so relative texts such as "5 minutes ago"
// come out the same on every run.
const QDateTime presenterNow = QDateTime::fromString(QStringLiteral("2026-03-10T09:30:00Z"), Qt::ISODate);

// Fills in just the phase and the two queue counts. Tests that need conflicts, rejected items,
// blocked changes or a last sync time set those fields on the returned copy.
CloudSyncStatus presented(CloudSyncPhase phase, std::int64_t outgoing = 0, std::int64_t incoming = 0)
{
    CloudSyncStatus status;
    status.phase = std::move(phase);
    status.outgoingPending = outgoing;
    status.incomingPending = incoming;
    return status;
}

// Wraps a restore's progress in a syncing phase. A total of std::nullopt means the size of the
// restore is not known, which the presenter must treat differently from a known total.
CloudSyncStatus restoring(std::int64_t completed, std::optional<std::int64_t> total)
{
    return presented(CloudSyncPhase::syncing(SyncStage::bootstrapping(completed, total)));
}

TEST(CloudSyncStatusPresenter, TitlesAndDetailsOfEachPhase)
{
    // These four statuses are built ahead of the table because their details depend on fields that
    // presented() does not take.
    CloudSyncStatus conflicts = presented(CloudSyncPhase::actionRequired(SyncActionReason::conflicts));
    conflicts.conflicts = 2;
    CloudSyncStatus rejected = presented(CloudSyncPhase::actionRequired(SyncActionReason::rejectedItems));
    rejected.rejectedItems = 1;
    // The blocked count of 4 has to reappear in the detail as "4 incoming change(s)"; it is
    // separate from incomingPending, which stays 0 here.
    CloudSyncStatus blocked = presented(CloudSyncPhase::actionRequired(SyncActionReason::protocolUpgradeRequired));
    blocked.blockedIncoming = 4;
    CloudSyncStatus synced = presented(CloudSyncPhase::upToDate());
    // Five minutes before presenterNow, so the detail reads "Last synced 5 minutes ago." Without
    // this time the same phase falls back to the general sentence about what syncs.
    synced.lastSuccessfulSyncAt = presenterNow.addSecs(-5 * 60);

    struct Case {
        CloudSyncStatus status;
        QString title;
        QString detail;
    };
    // Rows with the same phase differ in one input to pin what that input changes. Idle turns from
    // "Ready" to "Waiting to sync" once 2 changes are queued, and offline names its 4 incoming
    // changes or gives a plain reassurance. Off ignores its 3 queued changes, and the cooldown row
    // counts forward from presenterNow to "in 5 minutes".
    const std::vector<Case> cases{
        {presented(CloudSyncPhase::idle()), "Ready", "Everything on this device is queued for the next sync."},
        {presented(CloudSyncPhase::idle(), 2), "Waiting to sync",
         "2 sending \u2014 your changes are saved. They will sync automatically."},
        {presented(CloudSyncPhase::paused(SyncPauseReason::offline()), 0, 4), "No network",
         "No network. 4 applying \u2014 your changes are saved and nothing is lost."},
        {presented(CloudSyncPhase::paused(SyncPauseReason::offline())), "No network",
         "No network. Your changes are saved on this device."},
        {presented(CloudSyncPhase::paused(SyncPauseReason::cooldown(presenterNow.addSecs(5 * 60)))), "Retrying later",
         "The server asked us to wait. Next attempt in 5 minutes."},
        {presented(CloudSyncPhase::paused(SyncPauseReason::authenticationRequired())), "Sign in again",
         "Your session expired. Sign in again to resume syncing; your queued changes are kept."},
        {blocked, "Update required",
         "Update the app to continue: 4 incoming change(s) need a newer version. They are stored safely until then."},
        {presented(CloudSyncPhase::actionRequired(SyncActionReason::scopeSelectionRequired)), "Action required",
         "Cloud sync is waiting for your choice about the existing library on this device."},
        {conflicts, "Needs attention",
         "2 item(s) changed in two places. Nothing was overwritten \u2014 choose which version to keep."},
        {rejected, "Needs attention",
         "1 outgoing item(s) couldn\u2019t be sent. Open Needs attention to see the retained items and exact reasons."},
        {presented(CloudSyncPhase::actionRequired(SyncActionReason::localDataRepairRequired)), "Local data issue",
         "Downloaded changes are stored safely, but this device couldn\u2019t apply one of them. Sync is paused for a "
         "local data repair, not because the network is unavailable."},
        {presented(CloudSyncPhase::off(), 3), "Off",
         "Sign in to sync your library across devices. Everything works on this device without an account."},
        {presented(CloudSyncPhase::upToDate()), "Up to date",
         "Folders, decks, cards, ordering, study settings, review history and images sync across devices."},
        {synced, "Up to date", "Last synced 5 minutes ago."},
        {restoring(120, 500), "Syncing\u2026", "Restoring your library from the cloud \u2014 120 of 500."},
    };
    for (const Case &c : cases) {
        // A title says little about which row failed, since several rows share one, so the
        // expected detail is printed with it.
        EXPECT_EQ(CloudSyncStatusPresenter::title(c.status), c.title) << c.detail.toStdString();
        EXPECT_EQ(CloudSyncStatusPresenter::detail(c.status, presenterNow), c.detail);
    }
}

TEST(CloudSyncStatusPresenter, StageSentences)
{
    // The two counts differ, 7 outgoing and 3 incoming, so a sentence that picked the wrong one
    // would be caught.
    const CloudSyncStatus counts = presented(CloudSyncPhase::idle(), 7, 3);
    const CloudSyncStatus none = presented(CloudSyncPhase::idle());
    // A missing total and a total of 0 both drop the numbers from the restore sentence. A
    // completed count above its total is printed unchanged as "600 of 500"; only the fraction and
    // the percentage are capped. Pushing and applying fall back to wording without a number when
    // their count is 0, while the other stages ignore the counts.
    const std::vector<std::tuple<SyncStage, CloudSyncStatus, QString>> cases{
        {SyncStage::bootstrapping(35, std::nullopt), none, "Restoring your library from the cloud\u2026"},
        {SyncStage::bootstrapping(35, 0), none, "Restoring your library from the cloud\u2026"},
        {SyncStage::bootstrapping(600, 500), none, "Restoring your library from the cloud \u2014 600 of 500."},
        {SyncStage::preparingMedia(), counts, "Uploading images\u2026"},
        {SyncStage::pushing(), counts, "Sending 7 change(s)\u2026"},
        {SyncStage::pushing(), none, "Sending your changes\u2026"},
        {SyncStage::applyingIncoming(), counts, "Applying 3 change(s) from your other devices\u2026"},
        {SyncStage::applyingIncoming(), none, "Applying changes from your other devices\u2026"},
        {SyncStage::pulling(), counts, "Checking for changes\u2026"},
        {SyncStage::recoveringExpiredCursor(), counts, "Restoring your local copy from the cloud\u2026"},
    };
    // The stage is passed separately from the status, so the statuses can stay idle and serve only
    // as carriers of the counts.
    for (const auto &[stage, status, sentence] : cases)
        EXPECT_EQ(CloudSyncStatusPresenter::syncingDetail(stage, status), sentence);
}

TEST(CloudSyncStatusPresenter, PendingSummaryJoinsTheQueuedCounts)
{
    // Outgoing comes before incoming, joined by a middle dot.
    EXPECT_EQ(CloudSyncStatusPresenter::pendingSummary(presented(CloudSyncPhase::idle(), 3, 1)),
              QStringLiteral("3 sending \u00B7 1 applying"));
    // A side with a count of 0 is left out together with the separator.
    EXPECT_EQ(CloudSyncStatusPresenter::pendingSummary(presented(CloudSyncPhase::idle(), 0, 1)), QStringLiteral("1 applying"));
    // With nothing queued there is no summary at all, rather than an empty string, so a caller can
    // test for its presence.
    EXPECT_FALSE(CloudSyncStatusPresenter::pendingSummary(presented(CloudSyncPhase::idle(), 0, 0)));
    // A negative count is treated like 0 and never reaches the text.
    EXPECT_FALSE(CloudSyncStatusPresenter::pendingSummary(presented(CloudSyncPhase::idle(), -2, 0)));
}

TEST(CloudSyncStatusPresenter, RestoreProgressRoundsHalvesAwayFromZero)
{
    // Both expectations are optional, because a status without a measurable restore has neither a
    // fraction nor a percentage.
    struct Case {
        CloudSyncStatus status;
        std::optional<double> fraction;
        std::optional<QString> percent;
    };
    // The fraction is clamped to the range 0 to 1: 600 of 500 gives 1.0 and -3 of 500 gives 0.0.
    // Rounding happens only in the text, so 1 of 200 keeps the fraction 0.005 but shows 0.5 as
    // "1%", and 199 of 200 shows 99.5 as "100%" before the restore is complete. Without a positive
    // total, or outside a restore, both values are absent.
    const std::vector<Case> cases{
        {restoring(120, 500), 0.24, QStringLiteral("24%")},
        {restoring(1, 200), 0.005, QStringLiteral("1%")},
        {restoring(0, 200), 0.0, QStringLiteral("0%")},
        {restoring(600, 500), 1.0, QStringLiteral("100%")},
        {restoring(-3, 500), 0.0, QStringLiteral("0%")},
        // 28.5 exactly, which the binary fraction times 100 puts a hair below.
        {restoring(57, 200), 0.285, QStringLiteral("29%")},
        {restoring(199, 200), 0.995, QStringLiteral("100%")},
        {restoring(35, std::nullopt), std::nullopt, std::nullopt},
        {restoring(35, 0), std::nullopt, std::nullopt},
        {presented(CloudSyncPhase::syncing(SyncStage::pushing())), std::nullopt, std::nullopt},
        {presented(CloudSyncPhase::upToDate()), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<double> fraction = CloudSyncStatusPresenter::bootstrapFraction(c.status);
        // This has to be an assertion that stops the test, since the comparison below dereferences
        // both optionals after checking only one of them.
        ASSERT_EQ(fraction.has_value(), c.fraction.has_value()) << c.percent.value_or("none").toStdString();
        if (fraction) {
            EXPECT_DOUBLE_EQ(*fraction, *c.fraction);
        }
        EXPECT_EQ(CloudSyncStatusPresenter::bootstrapPercentText(c.status), c.percent);
    }
    // A restore counts as one even when its total is unknown, so isBootstrapping can be true while
    // bootstrapFraction is empty.
    EXPECT_TRUE(CloudSyncStatusPresenter::isBootstrapping(restoring(35, std::nullopt)));
    EXPECT_TRUE(CloudSyncStatusPresenter::isBootstrapping(restoring(120, 500)));
    // Syncing alone is not enough; the stage has to be the restore.
    EXPECT_FALSE(CloudSyncStatusPresenter::isBootstrapping(presented(CloudSyncPhase::syncing(SyncStage::pulling()))));
    EXPECT_FALSE(CloudSyncStatusPresenter::isBootstrapping(presented(CloudSyncPhase::idle())));
}

} // namespace
} // namespace tavrel
