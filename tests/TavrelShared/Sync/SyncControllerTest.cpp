// The sync controller over a real engine on the scriptable persistence and a client that holds its
// requests: the outcome and derived phase tables, the UI state, the filtered reasons, one status
// refresh per main-loop turn, refused triggers shown at once, and the phases of a running cycle.

#include "Foundation/Clock.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/SyncController.h"
#include "Sync/SyncTriggerRelay.h"

#include "HeldSyncClient.h"
#include "ScriptedSyncPersistence.h"
#include "TaskWaiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tavrel {
namespace {

using testing::HeldSyncClient;
using testing::ScriptedSyncPersistence;
using testing::waitForTask;

// The manual clock starts at this instant, so an offset such as addSecs(60) is reached after
// exactly 60 seconds of advance(). The table tests use it too, as a plain date with no clock
// behind it.
const QDateTime controllerStart = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

// Each call draws a fresh id, so a list built from several calls holds distinct mutations; the
// other fields keep their defaults.
SyncContentMutationV2 controllerMutation()
{
    SyncContentMutationV2 mutation;
    mutation.clientMutationID = QUuid::createUuid();
    return mutation;
}

// Nothing of the controller is read once the manual request has been answered.
QCoro::Task<void> awaitManualSync(SyncController &controller, std::shared_ptr<bool> answered)
{
    // The flag comes in by value, so the coroutine frame shares its ownership and can still set it
    // after the caller's scope has ended. Callers drop the returned task: a QCoro task starts at
    // once and runs on without its handle.
    QCoro::Task<void> manual = controller.syncNowAndWait();
    co_await manual;
    *answered = true;
}

// The engine and the controller hold lambdas that capture this fixture, so work they have started
// must be over before the fixture's members go away.
class SyncControllerTest : public ::testing::Test {
protected:
    // The controller goes first, so the requests cancelled next unwind with no controller left to
    // start follow-up work. The first settle() lets those coroutines finish while the test still
    // holds the engine, and the second runs whatever releasing the engine has queued.
    void TearDown() override
    {
        controller.reset();
        client->cancelAll();
        settle();
        engine.reset();
        settle();
    }

    // One continuation may queue the next, so the loop is pumped a fixed 20 times. It waits for no
    // condition and no real time, which lets tests also use it to show that nothing happens.
    static void settle()
    {
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

    // Moves the clock on in small steps, letting each task that wakes run at its own instant.
    void advance(std::chrono::milliseconds duration)
    {
        // The last step is cut to what remains: 25 ms is walked as 10, 10 and 5. A single jump
        // would wake a task with the clock already past its instant, and a sleep it then started
        // would be counted from too late a time.
        constexpr std::chrono::milliseconds step(10);
        // Work that is already queued gets to register its sleeps before the clock moves;
        // otherwise they would start from a later instant.
        settle();
        for (std::chrono::milliseconds done(0); done < duration; done += step) {
            clock->advance(std::min(step, duration - done));
            settle();
        }
    }

    // Call this before using the controller member, which is null until then. Tests may still
    // change the account or the persistence afterwards, because both are consulted while the
    // engine runs.
    SyncController &make(std::set<SyncTriggerReason> reasons = {allCases<SyncTriggerReason>().begin(),
                                                                  allCases<SyncTriggerReason>().end()})
    {
        // The account and the time are read through lambdas at each call, not copied here. The
        // two-bound lambda returns its lower bound, so a delay drawn from a range is the same on
        // every run.
        engine = std::make_shared<PersonalSyncEngine>(
            persistence, client, [this] { return account; }, [this] { return clock->now(); },
            [this](double seconds, CancellationToken cancellation) {
                // Rounding matters because a decimal fraction of a second may fall just short in
                // binary: 1.005 * 1000.0 gives 1004.999..., which truncation would turn into 1004
                // ms instead of 1005.
                return clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), std::move(cancellation));
            },
            [](double lower, double) { return lower; }, PersonalSyncBatchLimits::defaultValue());
        // The controller gets the same manual clock as the engine, so its waits and the engine's
        // cooldown times move together when a test advances.
        SyncPolicyTiming timing;
        timing.now = [this] { return clock->now(); };
        timing.sleep = [this](double seconds, CancellationToken cancellation) {
            return clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), std::move(cancellation));
        };
        controller = std::make_unique<SyncController>(engine, [this] { ++incomingApplied; }, std::move(timing),
                                                      std::move(reasons));
        return *controller;
    }

    // Entries of other kinds, such as a finished cycle, are left out. The size therefore counts
    // trigger decisions, and the last line here need not be the last entry of the log.
    [[nodiscard]] std::vector<QString> logLines() const
    {
        std::vector<QString> lines;
        for (const SyncTriggerLogEntry &entry : controller->triggerLog().entries()) {
            if (const auto *trigger = std::get_if<SyncTriggerLogEntry::Trigger>(&entry.kind))
                lines.push_back(SyncTriggerLog::triggerLineText(entry.source, trigger->decision));
        }
        return lines;
    }

    // Members are destroyed in reverse order of declaration, so the controller and the engine,
    // declared last, are released before the clock, persistence and client they work with.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(controllerStart, false);
    std::shared_ptr<ScriptedSyncPersistence> persistence = std::make_shared<ScriptedSyncPersistence>();
    std::shared_ptr<HeldSyncClient> client = std::make_shared<HeldSyncClient>();
    // The engine reads this through its account lambda, so assigning it in a test signs the user
    // in or out from the next read on.
    SyncAccountState account = SyncAccountState::signedIn;
    // Raised by the callback handed to the controller, once per call whatever the size of the
    // applied batch.
    int incomingApplied = 0;
    std::shared_ptr<PersonalSyncEngine> engine;
    std::unique_ptr<SyncController> controller;
};

// The payload takes part in the comparison where the phase keeps one: the cooldown must carry the
// same end time. Counts are dropped, so attention(2) becomes a plain conflicts action, and
// pending(3) ends in idle, not in upToDate.
TEST(SyncControllerTables, EveryOutcomeHasItsPhase)
{
    const QDateTime until = controllerStart.addSecs(31);
    const std::vector<std::pair<SyncOutcome, CloudSyncPhase>> cases{
        {SyncOutcome::cooldown(until), CloudSyncPhase::paused(SyncPauseReason::cooldown(until))},
        {SyncOutcome::pending(3), CloudSyncPhase::idle()},
        {SyncOutcome::attention(2), CloudSyncPhase::actionRequired(SyncActionReason::conflicts)},
        {SyncOutcome::rejected(1), CloudSyncPhase::actionRequired(SyncActionReason::rejectedItems)},
        {SyncOutcome::signedOut(), CloudSyncPhase::off()},
        {SyncOutcome::protocolUpgradeRequired(), CloudSyncPhase::actionRequired(SyncActionReason::protocolUpgradeRequired)},
        {SyncOutcome::localApplicationFailed(), CloudSyncPhase::actionRequired(SyncActionReason::localDataRepairRequired)},
        {SyncOutcome::offline(), CloudSyncPhase::paused(SyncPauseReason::offline())},
        {SyncOutcome::synced(), CloudSyncPhase::upToDate()},
        {SyncOutcome::sessionExpired(), CloudSyncPhase::paused(SyncPauseReason::authenticationRequired())},
        {SyncOutcome::scopeSelectionRequired(), CloudSyncPhase::actionRequired(SyncActionReason::scopeSelectionRequired)},
    };
    // The outcome's description names the failing row, since all rows share this one expectation.
    for (const auto &[outcome, phase] : cases)
        EXPECT_EQ(SyncController::phaseForOutcome(outcome), phase) << outcome.description().toStdString();
}

// The rows pin this order: a refusing permission, then counters that need action, then a standing
// offline or sign-in pause, then pending work, and last whether a sync has ever succeeded. Moving
// a rule changes what the user sees when several hold at once.
TEST(SyncControllerTables, TheDerivedPhaseTakesTheFirstRuleThatHolds)
{
    const QDateTime until = controllerStart.addSecs(60);
    // The bootstrapped flag is set before fill runs, so each row states just the counters it is
    // about.
    const auto counters = [](auto fill) {
        SyncPersistenceStatus status;
        status.isBootstrapped = true;
        fill(status);
        return status;
    };
    const CloudSyncPhase offline = CloudSyncPhase::paused(SyncPauseReason::offline());
    const CloudSyncPhase signIn = CloudSyncPhase::paused(SyncPauseReason::authenticationRequired());
    // Serves twice: as the expected phase while the permission is still a cooldown, and as the
    // current phase once the permission is allowed. In the second case it must give way to
    // upToDate, unlike the offline and sign-in pauses.
    const CloudSyncPhase cooldown = CloudSyncPhase::paused(SyncPauseReason::cooldown(until));
    // The current phase is an input because some pauses outlive a refresh: the counters alone
    // cannot tell that the last attempt found no network.
    struct Case {
        const char *name;
        SyncRunPermission permission;
        SyncPersistenceStatus counters;
        CloudSyncPhase current;
        CloudSyncPhase expected;
    };
    // One blocked item and two conflicts together: the first three rows show that a refusing
    // permission outranks both, the fourth that the blocked item outranks the conflicts.
    const SyncPersistenceStatus troubled = counters([](SyncPersistenceStatus &s) {
        s.blockedIncoming = 1;
        s.conflicts = 2;
    });
    const std::vector<Case> cases{
        {"cooldown permission", SyncRunPermission::cooldown(until), troubled, CloudSyncPhase::idle(), cooldown},
        {"signed out", SyncRunPermission::signedOut(), troubled, CloudSyncPhase::upToDate(), CloudSyncPhase::off()},
        {"scope decision", SyncRunPermission::scopeSelectionRequired(), troubled, CloudSyncPhase::off(),
         CloudSyncPhase::actionRequired(SyncActionReason::scopeSelectionRequired)},
        {"blocked before conflicts", SyncRunPermission::allowed(), troubled, CloudSyncPhase::idle(),
         CloudSyncPhase::actionRequired(SyncActionReason::protocolUpgradeRequired)},
        {"apply failure before conflicts", SyncRunPermission::allowed(), counters([](SyncPersistenceStatus &s) {
             // Both counters are 1, so the order of the rules decides and not the larger number.
             // The current phase is offline, which shows that a counter needing action also
             // replaces a standing pause.
             s.incomingApplyFailures = 1;
             s.conflicts = 1;
         }),
         offline, CloudSyncPhase::actionRequired(SyncActionReason::localDataRepairRequired)},
        {"conflicts before rejections", SyncRunPermission::allowed(), counters([](SyncPersistenceStatus &s) {
             s.conflicts = 2;
             s.rejectedItems = 1;
         }),
         offline, CloudSyncPhase::actionRequired(SyncActionReason::conflicts)},
        {"rejections", SyncRunPermission::allowed(), counters([](SyncPersistenceStatus &s) { s.rejectedItems = 1; }),
         CloudSyncPhase::idle(), CloudSyncPhase::actionRequired(SyncActionReason::rejectedItems)},
        {"offline stays with nothing pending", SyncRunPermission::allowed(),
         counters([](SyncPersistenceStatus &s) { s.lastSyncedAt = controllerStart; }), offline, offline},
        {"sign-in pause stays", SyncRunPermission::allowed(),
         counters([](SyncPersistenceStatus &s) { s.outgoingPending = 2; }), signIn, signIn},
        {"an ended cooldown does not stay", SyncRunPermission::allowed(),
         counters([](SyncPersistenceStatus &s) { s.lastSyncedAt = controllerStart; }), cooldown, CloudSyncPhase::upToDate()},
        {"pending", SyncRunPermission::allowed(), counters([](SyncPersistenceStatus &s) {
             // An earlier successful sync is not enough for upToDate: one incoming item still to
             // apply keeps the phase at idle.
             s.incomingPending = 1;
             s.lastSyncedAt = controllerStart;
         }),
         CloudSyncPhase::upToDate(), CloudSyncPhase::idle()},
        {"never synced", SyncRunPermission::allowed(), counters([](SyncPersistenceStatus &) {}), CloudSyncPhase::off(),
         CloudSyncPhase::idle()},
        {"synced before", SyncRunPermission::allowed(),
         counters([](SyncPersistenceStatus &s) { s.lastSyncedAt = controllerStart; }), CloudSyncPhase::off(),
         CloudSyncPhase::upToDate()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SyncController::derivePhase(c.permission, c.counters, c.current), c.expected) << c.name;
}

// An idle phase reads as Paused, like a real pause. The number in needsAttention comes from the
// conflicts field even when the reason is rejected items, while a scope decision keeps its own
// state despite 4 conflicts.
TEST(SyncControllerTables, TheUIStateAndItsLabel)
{
    const auto status = [](CloudSyncPhase phase, std::int64_t conflicts) {
        CloudSyncStatus s;
        s.phase = std::move(phase);
        s.conflicts = conflicts;
        return s;
    };
    using C = CloudSyncUIState::Case;
    const std::vector<std::tuple<CloudSyncStatus, CloudSyncUIState, QString>> cases{
        {status(CloudSyncPhase::syncing(SyncStage::pulling()), 0), CloudSyncUIState::of(C::syncing), "Syncing\u2026"},
        {status(CloudSyncPhase::paused(SyncPauseReason::offline()), 0), CloudSyncUIState::of(C::paused), "Paused"},
        {status(CloudSyncPhase::actionRequired(SyncActionReason::scopeSelectionRequired), 4),
         CloudSyncUIState::of(C::scopeSelectionRequired), "Action required"},
        {status(CloudSyncPhase::actionRequired(SyncActionReason::rejectedItems), 2), CloudSyncUIState::needsAttention(2),
         "Needs attention"},
        {status(CloudSyncPhase::off(), 0), CloudSyncUIState::of(C::off), "Off"},
        {status(CloudSyncPhase::idle(), 0), CloudSyncUIState::of(C::paused), "Paused"},
        {status(CloudSyncPhase::upToDate(), 0), CloudSyncUIState::of(C::upToDate), "Up to date"},
    };
    for (const auto &[input, state, label] : cases) {
        EXPECT_EQ(CloudSyncUIState::fromStatus(input), state) << label.toStdString();
        EXPECT_EQ(CloudSyncUIState::fromStatus(input).label(), label);
    }
    // The count is part of equality, so going from one conflict to two is a different state.
    EXPECT_NE(CloudSyncUIState::needsAttention(1), CloudSyncUIState::needsAttention(2));
}

// The same counters are reused and the winning one is cleared each time: 3 outgoing and 2 incoming
// give pushing, 0 and 2 give applyingIncoming, 0 and 0 give pulling.
TEST(SyncControllerTables, ACycleStartsInTheStageItsCountersCallFor)
{
    SyncPersistenceStatus counters;
    // Default counters are not bootstrapped, and the total is unknown before the first page, hence
    // no value instead of zero.
    EXPECT_EQ(SyncController::initialStage(counters), SyncStage::bootstrapping(0, std::nullopt));
    counters.isBootstrapped = true;
    counters.outgoingPending = 3;
    counters.incomingPending = 2;
    EXPECT_EQ(SyncController::initialStage(counters), SyncStage::pushing());
    counters.outgoingPending = 0;
    EXPECT_EQ(SyncController::initialStage(counters), SyncStage::applyingIncoming());
    counters.incomingPending = 0;
    EXPECT_EQ(SyncController::initialStage(counters), SyncStage::pulling());
}

TEST_F(SyncControllerTest, AReasonNotEnabledIsIgnoredEntirely)
{
    SyncController &sync = make({SyncTriggerReason::appActivated});
    // Signed out, an enabled reason would leave a skipped line in the log. The empty log below
    // therefore shows that the filter acts before any decision is made.
    account = SyncAccountState::signedOut;
    sync.trigger(SyncTriggerReason::localMutation);
    sync.trigger(SyncTriggerReason::networkAvailable);
    EXPECT_FALSE(sync.isCountersRefreshScheduled());
    settle();
    EXPECT_TRUE(sync.triggerLog().entries().empty());
    EXPECT_EQ(persistence->statusReads, 0);

    // The counterpart: the same controller in the same state does log a reason that is enabled.
    sync.trigger(SyncTriggerReason::appActivated);
    EXPECT_EQ(logLines(), std::vector<QString>{QStringLiteral("appActivated \u2192 skipped(signed-out)")});
}

TEST_F(SyncControllerTest, TheTriggersOfOneTurnCostOneRefreshOnALaterTurn)
{
    SyncController &sync = make();
    // Two mutations against three triggers: the 2 shown later can only come from the persistence,
    // not from counting triggers.
    persistence->pendingContent = {controllerMutation(), controllerMutation()};
    for (int edit = 0; edit < 3; ++edit)
        sync.trigger(SyncTriggerReason::localMutation);
    EXPECT_TRUE(sync.isCountersRefreshScheduled());
    EXPECT_EQ(persistence->statusReads, 0) << "nothing is read in the triggering turn";
    EXPECT_EQ(sync.status().outgoingPending, 0);

    // The clock stands still here, so the debounce cannot end and no cycle adds a status read of
    // its own to the count.
    settle();
    EXPECT_EQ(persistence->statusReads, 1);
    EXPECT_FALSE(sync.isCountersRefreshScheduled());
    EXPECT_EQ(sync.status().outgoingPending, 2);
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::idle());
    // The refresh is shared, but each trigger still gets its own log line.
    EXPECT_EQ(logLines().size(), 3u);
}

TEST_F(SyncControllerTest, ARefusedTriggerShowsItsReasonAtOnce)
{
    SyncController &sync = make();
    const QDateTime until = controllerStart.addSecs(60);
    persistence->storedNextAllowedAt = until;
    int notices = 0;
    QObject::connect(&sync, &SyncController::statusChanged, [&notices] { ++notices; });

    sync.trigger(SyncTriggerReason::appActivated);
    // There is no settle() before this check: the phase has to be set inside the trigger call
    // itself.
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::paused(SyncPauseReason::cooldown(until)));
    EXPECT_EQ(notices, 1);

    account = SyncAccountState::signedOut;
    // The stored cooldown is still in force, so this also shows that being signed out is reported
    // ahead of it.
    sync.trigger(SyncTriggerReason::networkAvailable);
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::off());

    // A local edit is refused only when its debounce ends: the scope decision shows then.
    account = SyncAccountState::signedIn;
    persistence->ownershipDecisionPending = true;
    // With the cooldown cleared and the account signed in again, the pending scope decision is the
    // one refusal left.
    persistence->storedNextAllowedAt.reset();
    sync.trigger(SyncTriggerReason::localMutation);
    // This covers the debounce, after which the permission is checked again. That is why one edit
    // leaves two log lines, debounced and then skipped(scope).
    advance(std::chrono::milliseconds(800));
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::actionRequired(SyncActionReason::scopeSelectionRequired));
    EXPECT_EQ(logLines(), (std::vector<QString>{QStringLiteral("appActivated \u2192 skipped(cooldown)"),
                                                QStringLiteral("networkAvailable \u2192 skipped(signed-out)"),
                                                QStringLiteral("localMutation \u2192 debounced"),
                                                QStringLiteral("localMutation \u2192 skipped(scope)")}));
    EXPECT_TRUE(client->requests.empty());
}

TEST_F(SyncControllerTest, RefreshKeepsARunningCyclesPhaseAndDerivesOtherwise)
{
    SyncController &sync = make();
    persistence->storedLastSyncedAt = controllerStart.addSecs(-300);
    sync.refreshStatus();
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::upToDate());
    EXPECT_EQ(sync.status().lastSuccessfulSyncAt, controllerStart.addSecs(-300));
    // With 2 conflicts and 1 blocked item the phase names the blocked item, yet the status and the
    // UI state still carry the conflict count of 2.
    persistence->counters.conflicts = 2;
    persistence->counters.blockedIncoming = 1;
    sync.refreshStatus();
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::actionRequired(SyncActionReason::protocolUpgradeRequired));
    EXPECT_EQ(sync.status().conflicts, 2);
    EXPECT_EQ(sync.uiState(), CloudSyncUIState::needsAttention(2));
}

TEST_F(SyncControllerTest, CountersThatCannotBeReadEndTheCycleAsALocalFailureAndKeepTheLastOnesShown)
{
    SyncController &sync = make();
    persistence->storedLastSyncedAt = controllerStart.addSecs(-300);
    persistence->counters.rejectedItems = 2;
    sync.refreshStatus();
    // A copy, so that the whole status can be compared after later refreshes.
    const CloudSyncStatus shown = sync.status();
    EXPECT_EQ(shown.rejectedItems, 2);

    persistence->statusUnreadable = true;
    // The stored count changes while it cannot be read, so a 2 still on show must be the kept
    // value and not a fresh read.
    persistence->counters.rejectedItems = 0;
    sync.refreshStatus();
    EXPECT_EQ(sync.status(), shown) << "a refresh that cannot read keeps the status";

    // A cycle that completes everything else but cannot read its counters is no clean cycle.
    const auto answered = std::make_shared<bool>(false);
    awaitManualSync(sync, answered);
    advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(*answered);
    // get_if yields null when the last entry is of another kind, so the assertion has to come
    // before the outcome is read.
    const auto *finished = std::get_if<SyncTriggerLogEntry::CycleFinished>(&sync.triggerLog().entries().back().kind);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->outcome, SyncOutcome::localApplicationFailed());
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::actionRequired(SyncActionReason::localDataRepairRequired));
    EXPECT_EQ(sync.status().rejectedItems, 2);
    // The cycle ended as a failure, so the time of the last success must not move.
    EXPECT_EQ(sync.status().lastSuccessfulSyncAt, shown.lastSuccessfulSyncAt);

    // Nothing has to be reset after the failure: the next readable refresh takes the stored 0.
    persistence->statusUnreadable = false;
    sync.refreshStatus();
    EXPECT_EQ(sync.status().rejectedItems, 0);
}

TEST_F(SyncControllerTest, TheRelayHandsItsHeldReasonsOverOnceAndDropsThemWhenTheControllerIsGone)
{
    SyncController &sync = make();
    // Signed out, the held studySessionEnded is refused at once and starts no cycle, while a local
    // mutation is debounced first and so logs differently.
    account = SyncAccountState::signedOut;
    auto relay = std::make_shared<SyncTriggerRelay>();
    const std::function<void()> localChange = SyncTriggerRelay::localChangeCallback(relay);
    localChange();
    localChange();
    relay->send(SyncTriggerReason::studySessionEnded);
    // Three sends before this give two lines: the repeated local change is held once, and the
    // order of first arrival is kept.
    sync.attach(*relay);
    EXPECT_EQ(logLines(), (std::vector<QString>{QStringLiteral("localMutation \u2192 debounced"),
                                                QStringLiteral("studySessionEnded \u2192 skipped(signed-out)")}));
    // Once attached, the relay passes a reason straight on, so this repeat does add a line.
    localChange();
    EXPECT_EQ(logLines().size(), 3u);

    controller.reset();
    localChange(); // the sink holds the controller weakly
    settle();
}

// The cycles below run the engine's cycle: they need its single flight and stages.

TEST_F(SyncControllerTest, ACycleShowsItsStagesAndEndsInItsOutcomesPhase)
{
    SyncController &sync = make();
    // Pending outgoing work makes pushing the starting stage, and the held push then keeps the
    // cycle open for the checks that follow.
    persistence->pendingContent = {controllerMutation(), controllerMutation(), controllerMutation()};
    // Every notification is recorded because the refresh publishes a phase before the cycle does;
    // the status at the end alone would not show the first syncing stage.
    std::vector<CloudSyncPhase> phases;
    QObject::connect(&sync, &SyncController::statusChanged, [&] { phases.push_back(sync.status().phase); });

    sync.trigger(SyncTriggerReason::appActivated);
    settle();
    // The trigger's refresh comes first, on the next turn; then the cycle starts.
    const auto firstSyncing = std::find_if(phases.begin(), phases.end(), [](const CloudSyncPhase &phase) {
        return phase.isSyncing();
    });
    ASSERT_NE(firstSyncing, phases.end());
    EXPECT_EQ(*firstSyncing, CloudSyncPhase::syncing(SyncStage::pushing()));
    ASSERT_EQ(client->requests, std::vector<QString>{QStringLiteral("push")});
    EXPECT_TRUE(sync.status().phase.isSyncing());

    // Progress while the cycle runs moves the stage; an applied batch tells the progress screens.
    engine->onProgress()(SyncProgressEvent::bootstrapPageCommitted(120, 500));
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::syncing(SyncStage::bootstrapping(120, 500)));
    engine->onProgress()(SyncProgressEvent::incomingBatchApplied(25));
    // One batch of 25 items makes one call: the callback counts batches, not items.
    EXPECT_EQ(incomingApplied, 1);
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::syncing(SyncStage::applyingIncoming()));
    sync.refreshStatus();
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::syncing(SyncStage::applyingIncoming()))
        << "a refresh keeps the running cycle's phase";

    // Failing the held push is what lets the cycle end; until then it stays in flight however long
    // the loop is pumped.
    client->failOldest(std::make_exception_ptr(SyncError::server(400, std::nullopt)));
    advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(sync.status().phase.isSyncing());
    const SyncTriggerLogSummary summary = sync.triggerLog().summary();
    EXPECT_EQ(summary.cycles, 1);
    ASSERT_FALSE(sync.triggerLog().entries().empty());
    const auto *finished = std::get_if<SyncTriggerLogEntry::CycleFinished>(&sync.triggerLog().entries().back().kind);
    ASSERT_TRUE(finished);
    // The expected phase is derived from the logged outcome, so the check ties the two together
    // without fixing which outcome this error leads to.
    EXPECT_EQ(sync.status().phase, SyncController::phaseForOutcome(finished->outcome));
    // The engine's progress no longer reaches the controller.
    engine->onProgress()(SyncProgressEvent::incomingBatchApplied(1));
    EXPECT_EQ(incomingApplied, 1);
}

TEST_F(SyncControllerTest, TheResumeAtTheCooldownsEndStartsACycleWhenAllowed)
{
    SyncController &sync = make();
    persistence->pendingContent = {controllerMutation()};
    const QDateTime until = controllerStart.addSecs(60);
    persistence->storedNextAllowedAt = until;
    sync.trigger(SyncTriggerReason::networkAvailable);
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::paused(SyncPauseReason::cooldown(until)));
    // One second short of the end nothing may be sent; the next second reaches the stored time
    // exactly, and that must be enough to start.
    advance(std::chrono::seconds(59));
    EXPECT_TRUE(client->requests.empty());
    advance(std::chrono::seconds(1));
    EXPECT_EQ(client->requests, std::vector<QString>{QStringLiteral("push")});
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::syncing(SyncStage::pushing()));
    // The resume is logged under its own reason, not under networkAvailable, whose trigger was
    // refused a minute earlier.
    EXPECT_EQ(logLines().back(), QStringLiteral("periodicRefresh → started"));
}

TEST_F(SyncControllerTest, ACycleOnALibraryNeverRestoredStartsBootstrapping)
{
    SyncController &sync = make();
    persistence->bootstrapped = false;
    // Set once, at the first syncing phase, since later progress may move the stage before the
    // test looks.
    std::optional<CloudSyncPhase> first;
    QObject::connect(&sync, &SyncController::statusChanged, [&] {
        if (!first && sync.status().phase.isSyncing())
            first = sync.status().phase;
    });
    sync.trigger(SyncTriggerReason::appActivated);
    settle();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, CloudSyncPhase::syncing(SyncStage::bootstrapping(0, std::nullopt)));
}

TEST_F(SyncControllerTest, SyncNowDuringACycleWaitsForTheTrailingCycle)
{
    SyncController &sync = make();
    persistence->pendingContent = {controllerMutation()};
    sync.trigger(SyncTriggerReason::appActivated);
    settle();
    ASSERT_EQ(client->requests.size(), 1u);

    const auto answered = std::make_shared<bool>(false);
    // A reference to the shared flag, so the loop below sees the coroutine's write.
    const bool &returned = *answered;
    awaitManualSync(sync, answered);
    settle();
    EXPECT_FALSE(returned);
    EXPECT_EQ(logLines().back(), QStringLiteral("manual \u2192 coalesced"));

    // The manual request is answered once the chain ends: after the trailing cycle, or at once when
    // the first cycle's failure left a cooldown that refuses it.
    int released = 0;
    // The flag is tested first, so no further request is failed once the answer is in. A false
    // result from failOldest also ends the loop, which keeps it from spinning if nothing is held.
    while (!returned && client->failOldest(std::make_exception_ptr(SyncError::server(400, std::nullopt)))) {
        ++released;
        advance(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(returned);
    // Each released request stands for one cycle, the first of them not trailing: one release
    // means 1 cycle and 0 trailing, two mean 2 and 1.
    EXPECT_EQ(sync.triggerLog().summary().cycles, released);
    EXPECT_EQ(sync.triggerLog().summary().trailingCycles, released - 1);
    EXPECT_FALSE(sync.status().phase.isSyncing());
}

TEST_F(SyncControllerTest, StoppingCancelsTheHeldCycleAndRunsNothingAfterIt)
{
    SyncController &sync = make();
    persistence->pendingContent = {controllerMutation()};
    sync.trigger(SyncTriggerReason::appActivated);
    settle();
    ASSERT_EQ(client->requests.size(), 1u);
    // Queued behind the held cycle: without the stop it would run as soon as that one ends.
    const auto answered = std::make_shared<bool>(false);
    awaitManualSync(sync, answered);
    settle();

    const auto stopped = std::make_shared<bool>(false);
    // The task is connected instead of awaited, so the test can pump the loop a bounded number of
    // times and fail on the flag if the stop never completes.
    QCoro::connect(sync.stop(), &sync, [stopped] { *stopped = true; });
    settle();
    EXPECT_TRUE(*stopped) << "the held cycle ended without its answer";
    EXPECT_TRUE(*answered);
    EXPECT_FALSE(engine->isCycleRunning());
    // The cancelled cycle shows as an offline pause, not as a failure that calls for action.
    EXPECT_EQ(sync.status().phase, CloudSyncPhase::paused(SyncPauseReason::offline()));
    EXPECT_FALSE(persistence->storedNextAllowedAt) << "no cooldown after a cancel";

    sync.trigger(SyncTriggerReason::networkAvailable);
    // A manual request after the stop must still be answered; if it were left waiting, its caller
    // would hang. The two seconds that follow give delayed work time to show itself.
    waitForTask(sync.syncNowAndWait());
    advance(std::chrono::seconds(2));
    EXPECT_EQ(client->requests.size(), 1u) << "nothing sent after the stop";
}

} // namespace
} // namespace tavrel
