/*
 * Drives the trigger policy through a harness whose clock moves when a test advances it, so
 * debounce and cooldown instants can be checked exactly. A request enters through handle or an
 * awaiting call, passes the harness's current permission, and is then started, debounced,
 * coalesced into the running cycle or skipped. The harness logs decisions, cycle starts and cycle
 * ends in one event list, which the tests compare with the policy's own running and debouncing
 * state. Permission, hold flag and next outcome are shared with the policy, so they must be set
 * before the step that reads them.
 */
#include "Sync/Engine/SyncTriggerPolicy.h"

#include "SyncTriggerPolicyHarness.h"
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace tavrel;
using namespace std::chrono_literals;

using policytests::lifecycle;
using policytests::PolicyHarness;

// Checks the names in both directions, pairing them with the enum's cases by position, so the list
// here must follow the declared order of the cases.
TEST(SyncTriggerVocabulary, ReasonsReadOnlyTheirExactNames)
{
    const std::vector<QString> names{"appActivated",      "networkAvailable", "localMutation",
                                     "studySessionEnded", "periodicRefresh",  "remoteChangeHint"};
    // This has to be an ASSERT: the loop indexes the cases by the length of the name list and
    // would read past their end if there were fewer of them.
    ASSERT_EQ(allCases<SyncTriggerReason>().size(), names.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        const SyncTriggerReason reason = allCases<SyncTriggerReason>()[index];
        EXPECT_EQ(rawValue(reason), names[index]);
        EXPECT_EQ(syncTriggerReasonFromRawValue(names[index]), reason);
    }
    // Parsing neither folds case nor trims blanks. The word manual is refused too, because it
    // names a trigger source and not one of the reasons.
    for (const QString &text : {QStringLiteral("LocalMutation"), QStringLiteral("manual"), QStringLiteral(" appActivated"), QString()})
        EXPECT_EQ(syncTriggerReasonFromRawValue(text), std::nullopt) << text.toStdString();
    EXPECT_EQ(syncTriggerSourceText(SyncTriggerSource::manual()), "manual");
}

// A refusal doubles as the answer a waiting caller receives, so each refused permission maps to an
// outcome. An allowed permission maps to none, since the cycle itself will supply one.
TEST(SyncTriggerVocabulary, RefusedPermissionsStandForTheirOutcomes)
{
    const QDateTime until = policytests::policyStart.addSecs(30);
    EXPECT_EQ(SyncRunPermission::cooldown(until).outcome(), SyncOutcome::cooldown(until));
    EXPECT_EQ(SyncRunPermission::signedOut().outcome(), SyncOutcome::signedOut());
    EXPECT_EQ(SyncRunPermission::scopeSelectionRequired().outcome(), SyncOutcome::scopeSelectionRequired());
    EXPECT_EQ(SyncRunPermission::allowed().outcome(), std::nullopt);
    // The end of a cooldown takes part in equality down to the millisecond, while the decision
    // text below leaves the instant out.
    EXPECT_NE(SyncRunPermission::cooldown(until), SyncRunPermission::cooldown(until.addMSecs(1)));
    EXPECT_EQ(syncTriggerDecisionText(SyncTriggerDecision::skipped(SyncRunPermission::cooldown(until))), "skipped(cooldown)");
    EXPECT_EQ(syncTriggerDecisionText(SyncTriggerDecision::skipped(SyncRunPermission::signedOut())), "skipped(signed-out)");
    EXPECT_EQ(syncTriggerDecisionText(SyncTriggerDecision::skipped(SyncRunPermission::scopeSelectionRequired())), "skipped(scope)");
    EXPECT_EQ(syncTriggerDecisionText(SyncTriggerDecision::coalesced()), "coalesced");
}

TEST(SyncTriggerPolicy, TenEditsHalfASecondApartRunOneCycleThreeQuartersOfASecondAfterTheLast)
{
    PolicyHarness harness;
    for (int edit = 0; edit < 10; ++edit) {
        EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::localMutation)), SyncTriggerDecision::debounced());
        // The step must stay shorter than the 750 ms debounce; a longer one would let a cycle run
        // between two edits.
        harness.advance(500ms);
    }
    // The loop also advances after its last edit, so the clock now stands at 5.0 s, a quarter of a
    // second short of the deadline.
    EXPECT_TRUE(harness.cycleTimes.empty()) << "0.5 s after the last edit";
    EXPECT_TRUE(harness.policy->isDebouncing());
    harness.advance(250ms);
    ASSERT_EQ(harness.cycleTimes.size(), 1U);
    EXPECT_DOUBLE_EQ(harness.secondsSinceStart(harness.cycleTimes[0]), 4.5 + 0.75);
    EXPECT_FALSE(harness.policy->isDebouncing());

    const std::vector<SyncTriggerObserved> observed = harness.observed();
    // Ten debounced answers plus one more observation, made when the deadline passes and the
    // delayed edit is finally decided.
    ASSERT_EQ(observed.size(), 11U);
    for (int edit = 0; edit < 10; ++edit)
        EXPECT_EQ(observed[edit].decision, SyncTriggerDecision::debounced());
    EXPECT_EQ(observed[10], (SyncTriggerObserved{lifecycle(SyncTriggerReason::localMutation), SyncTriggerDecision::started()}));
    // Waits well past all ten original deadlines, which shows that the replaced ones left no timer
    // behind that could start a second cycle.
    harness.advance(5000ms);
    EXPECT_EQ(harness.cycleTimes.size(), 1U);
}

// A request that is not an edit makes the waiting edit redundant, because the cycle it starts
// comes after that edit.
TEST(SyncTriggerPolicy, AnyOtherRequestDropsThePendingEditAndStartsAtOnce)
{
    PolicyHarness harness;
    harness.policy->handle(lifecycle(SyncTriggerReason::localMutation));
    harness.advance(200ms);
    EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::appActivated)), SyncTriggerDecision::started());
    EXPECT_FALSE(harness.policy->isDebouncing());
    // The dropped edit would have been due at 0.75 s. Running on to 3.2 s proves that it was
    // cancelled and not merely overtaken.
    harness.advance(3000ms);
    ASSERT_EQ(harness.cycleTimes.size(), 1U);
    EXPECT_DOUBLE_EQ(harness.secondsSinceStart(harness.cycleTimes[0]), 0.2);
    // The cycle carries the source of the request that started it, not that of the dropped edit.
    // The false says that it is not a trailing cycle.
    EXPECT_EQ(harness.cyclesStarted(), (std::vector<SyncCycleStarted>{{lifecycle(SyncTriggerReason::appActivated), false}}));
}

// Local edits are left out of the list because they alone are debounced; the user's manual request
// takes the same direct path as the other reasons.
TEST(SyncTriggerPolicy, EveryReasonButLocalEditsAndTheUserStartACycleAtOnce)
{
    for (const SyncTriggerSource &source :
         {lifecycle(SyncTriggerReason::appActivated), lifecycle(SyncTriggerReason::networkAvailable),
          lifecycle(SyncTriggerReason::studySessionEnded), lifecycle(SyncTriggerReason::periodicRefresh),
          lifecycle(SyncTriggerReason::remoteChangeHint), SyncTriggerSource::manual()}) {
        SCOPED_TRACE(syncTriggerSourceText(source).toStdString());
        // A new harness for each source keeps a cycle of the previous turn from coalescing this
        // request.
        PolicyHarness harness;
        EXPECT_EQ(harness.policy->handle(source), SyncTriggerDecision::started());
        // The policy already counts as running when handle returns, before the harness settles. A
        // second request arriving in that gap would otherwise start a cycle in parallel.
        EXPECT_TRUE(harness.policy->isCycleRunning());
        harness.settle();
        EXPECT_EQ(harness.cycleTimes.size(), 1U);
        EXPECT_FALSE(harness.policy->isCycleRunning());
    }
}

// While a cycle runs, later requests share one queued follow-up. It is credited to the first of
// them, here the local edit, and the manual and network requests leave nothing but their coalesced
// observations.
TEST(SyncTriggerPolicy, RequestsDuringACycleFoldIntoOneTrailingCycleForTheFirstOfThem)
{
    PolicyHarness harness;
    // A held cycle stays open until finishCycle gives it an outcome, which leaves room to send
    // requests while it runs.
    harness.holdCycles = true;
    harness.policy->handle(lifecycle(SyncTriggerReason::appActivated));
    harness.settle();
    ASSERT_EQ(harness.held.size(), 1U);
    // The edit is queued at once, without a debounce, and keeps its place ahead of later requests.
    EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::localMutation)), SyncTriggerDecision::coalesced());
    EXPECT_FALSE(harness.policy->isDebouncing());
    EXPECT_EQ(harness.policy->handle(SyncTriggerSource::manual()), SyncTriggerDecision::coalesced());
    EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::networkAvailable)), SyncTriggerDecision::coalesced());

    // This time becomes the duration in the finished event: 1500 ms is reported as 1.5 s, and the
    // 250 ms of the trailing cycle as 0.25 s.
    harness.clock->advance(1500ms);
    harness.finishCycle(SyncOutcome::pending(2));
    // The first cycle has left the held list and the trailing one has taken its place, so a size
    // of one means that a single follow-up began.
    ASSERT_EQ(harness.held.size(), 1U) << "exactly one trailing cycle, right after the first";
    harness.clock->advance(250ms);
    harness.finishCycle(SyncOutcome::synced());
    // Two seconds exceed the debounce time, so a timer wrongly armed for the queued edit would
    // show up as an extra event in the list below.
    harness.advance(2000ms);

    // The full log fixes the order as well as the content: the first cycle is reported finished
    // before the trailing one is reported started, and the trailing flag is true in both events of
    // the second cycle.
    const std::vector<SyncTriggerEvent> expected{
        SyncTriggerObserved{lifecycle(SyncTriggerReason::appActivated), SyncTriggerDecision::started()},
        SyncCycleStarted{lifecycle(SyncTriggerReason::appActivated), false},
        SyncTriggerObserved{lifecycle(SyncTriggerReason::localMutation), SyncTriggerDecision::coalesced()},
        SyncTriggerObserved{SyncTriggerSource::manual(), SyncTriggerDecision::coalesced()},
        SyncTriggerObserved{lifecycle(SyncTriggerReason::networkAvailable), SyncTriggerDecision::coalesced()},
        SyncCycleFinished{lifecycle(SyncTriggerReason::appActivated), SyncOutcome::pending(2), false, 1.5},
        SyncCycleStarted{lifecycle(SyncTriggerReason::localMutation), true},
        SyncCycleFinished{lifecycle(SyncTriggerReason::localMutation), SyncOutcome::synced(), true, 0.25},
    };
    EXPECT_EQ(harness.events, expected);
    EXPECT_FALSE(harness.policy->isCycleRunning());
}

// Callers that wait on a chain are answered together when it ends. An outcome from the middle of
// the chain, here pending(1), reaches none of them.
TEST(SyncTriggerPolicy, WaitersOfAChainGetItsLastCycleOutcome)
{
    PolicyHarness harness;
    harness.holdCycles = true;
    std::optional<SyncOutcome> first;
    std::optional<SyncOutcome> coalesced;
    // Stores the awaited outcome where the test can look at it without blocking. QCoro tasks start
    // eagerly, so a call runs up to the co_await at once. The target is held by reference and must
    // outlive the coroutine.
    auto keep = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    auto firstWait = keep(harness.policy->syncNow(), first);
    harness.settle();
    // Joins while the first cycle is held, so this request is coalesced and makes the trailing
    // cycle necessary.
    auto coalescedWait = keep(harness.policy->handleAndWait(lifecycle(SyncTriggerReason::appActivated)), coalesced);
    harness.finishCycle(SyncOutcome::pending(1));
    EXPECT_FALSE(first) << "the chain still runs its trailing cycle";
    harness.finishCycle(SyncOutcome::attention(3));
    // The caller that started the chain and the one that joined it both see the trailing cycle's
    // outcome, attention(3).
    EXPECT_EQ(first, SyncOutcome::attention(3));
    EXPECT_EQ(coalesced, SyncOutcome::attention(3));

    // A debounced edit answers at once without waiting for its cycle.
    harness.holdCycles = false;
    EXPECT_EQ(tavrel::testing::waitForTask(harness.policy->handleAndWait(lifecycle(SyncTriggerReason::localMutation))),
              SyncOutcome::synced());
    // Still debouncing after the answer, so the synced outcome above is not the result of a cycle
    // for this edit.
    EXPECT_TRUE(harness.policy->isDebouncing());
}

// The permission is asked before a cycle starts, and a refusal reaches a waiting caller as its
// matching outcome instead of leaving it suspended.
TEST(SyncTriggerPolicy, SignedOutSkipsEveryRequestAndStartsNoCycle)
{
    PolicyHarness harness;
    harness.permission = SyncRunPermission::signedOut();
    EXPECT_EQ(tavrel::testing::waitForTask(harness.policy->syncNow()), SyncOutcome::signedOut());
    EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::appActivated)),
              SyncTriggerDecision::skipped(SyncRunPermission::signedOut()));
    EXPECT_FALSE(harness.policy->isCycleRunning());

    // A local edit is still debounced, and refused only when its deadline passes.
    EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::localMutation)), SyncTriggerDecision::debounced());
    // One second carries the clock past the edit's 0.75 s deadline, the moment at which the
    // permission is asked for it.
    harness.advance(1000ms);
    EXPECT_TRUE(harness.cycleTimes.empty());
    EXPECT_EQ(harness.observed().back(), (SyncTriggerObserved{lifecycle(SyncTriggerReason::localMutation),
                                                              SyncTriggerDecision::skipped(SyncRunPermission::signedOut())}));
}

// A request refused for a cooldown is not lost: the policy plans a wake-up for the end of the
// cooldown and then handles a periodic refresh, whatever the refused reason was.
TEST(SyncTriggerPolicy, ACooldownComesBackAsAPeriodicRefreshWhenItEnds)
{
    PolicyHarness harness;
    const QDateTime until = policytests::policyStart.addSecs(30);
    harness.permission = SyncRunPermission::cooldown(until);
    EXPECT_EQ(harness.policy->handle(lifecycle(SyncTriggerReason::networkAvailable)),
              SyncTriggerDecision::skipped(SyncRunPermission::cooldown(until)));
    // Stops 10 ms before the 30 s end, where the log must still hold nothing but the original
    // refusal.
    harness.advance(29'990ms);
    EXPECT_EQ(harness.observed().size(), 1U);
    // The permission has to change before the timer fires, because the resumed request passes the
    // same permission check as any other.
    harness.permission = SyncRunPermission::allowed();
    harness.advance(10ms);
    ASSERT_EQ(harness.observed().size(), 2U);
    EXPECT_EQ(harness.observed()[1],
              (SyncTriggerObserved{lifecycle(SyncTriggerReason::periodicRefresh), SyncTriggerDecision::started()}));
    ASSERT_EQ(harness.cycleTimes.size(), 1U);
    EXPECT_EQ(harness.cycleTimes[0], until);
}

// Keeps at most one planned resume, the earlier one, whichever of the two cooldowns was reported
// first.
TEST(SyncTriggerPolicy, OfTwoCooldownsTheEarlierResumeWins)
{
    const QDateTime early = policytests::policyStart.addSecs(30);
    const QDateTime late = policytests::policyStart.addSecs(90);
    for (const auto &[first, second] : {std::pair{late, early}, std::pair{early, late}}) {
        SCOPED_TRACE(first == late ? "later first" : "earlier first");
        PolicyHarness harness;
        harness.permission = SyncRunPermission::cooldown(first);
        harness.policy->handle(lifecycle(SyncTriggerReason::appActivated));
        harness.permission = SyncRunPermission::cooldown(second);
        harness.policy->handle(lifecycle(SyncTriggerReason::networkAvailable));
        harness.permission = SyncRunPermission::signedOut(); // the resume is refused and schedules nothing more
        // Two minutes cover both ends, 30 s and 90 s, so a leftover timer for the later one would
        // add a second refresh to the list.
        harness.advance(120'000ms);
        EXPECT_EQ(harness.observedAt(lifecycle(SyncTriggerReason::periodicRefresh)), std::vector<QDateTime>{early});
    }
}

// Here the cooldown comes from the outcome of a cycle that ran, not from the permission check, yet
// it plans the same kind of resume.
TEST(SyncTriggerPolicy, ACycleThatAnswersACooldownEndsTheChainAndResumesAtItsEnd)
{
    PolicyHarness harness;
    const QDateTime until = policytests::policyStart.addSecs(45);
    harness.nextOutcome = SyncOutcome::cooldown(until);
    harness.policy->handle(lifecycle(SyncTriggerReason::appActivated));
    harness.settle();
    EXPECT_FALSE(harness.policy->isCycleRunning());
    // Set before time moves on, so that the resumed cycle succeeds instead of answering with the
    // same cooldown again.
    harness.nextOutcome = SyncOutcome::synced();
    harness.advance(60'000ms);
    EXPECT_EQ(harness.observedAt(lifecycle(SyncTriggerReason::periodicRefresh)), std::vector<QDateTime>{until});
    // The first cycle ran at the start and the second exactly at 45 s, although the clock went on
    // to 60 s.
    ASSERT_EQ(harness.cycleTimes.size(), 2U);
    EXPECT_EQ(harness.cycleTimes[1], until);
}

// The permission is asked again before a trailing cycle, so a queued request can still be refused.
// Waiters then get the outcome of the cycle that did run, here rejected(1), and not the refusal.
TEST(SyncTriggerPolicy, ARefusedTrailingCycleEndsTheChainWithTheOutcomeOfTheCycleThatRan)
{
    PolicyHarness harness;
    harness.holdCycles = true;
    std::optional<SyncOutcome> answer;
    auto keep = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    auto wait = keep(harness.policy->syncNow(), answer);
    harness.settle();
    harness.policy->handle(lifecycle(SyncTriggerReason::studySessionEnded));
    // Changed while the first cycle is held: that cycle already had its permission, so the new
    // value affects just the queued follow-up.
    harness.permission = SyncRunPermission::scopeSelectionRequired();
    harness.finishCycle(SyncOutcome::rejected(1));
    EXPECT_EQ(answer, SyncOutcome::rejected(1));
    EXPECT_TRUE(harness.held.empty());
    // The same request is observed twice, first as coalesced when it arrived and now as skipped
    // when its turn came.
    EXPECT_EQ(harness.observed().back(),
              (SyncTriggerObserved{lifecycle(SyncTriggerReason::studySessionEnded),
                                   SyncTriggerDecision::skipped(SyncRunPermission::scopeSelectionRequired())}));
    EXPECT_FALSE(harness.policy->isCycleRunning());
}
