/*
 * Runs whole sync cycles of the engine against a scripted client, a scripted persistence and a
 * settable clock, all held by one harness per case. A test arranges the scripts, awaits sync, and
 * then compares the outcome, the progress events and the ordered list of persistence calls. A full
 * cycle repairs the outboxes, prepares media, pushes content and then learning events, applies
 * incoming records, pulls and applies once more. The scope epoch ties a cycle to one selection:
 * when it changes midway, the cycle must end without writing anything for the new one. Order
 * matters throughout, so many checks compare complete lists.
 */
#include "Sync/Engine/PersonalSyncEngine.h"

#include "Accounts/AuthModel.h"
#include "PersonalSyncEngineHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace tavrel;
using tavrel::enginetests::EngineHarness;
using tavrel::testing::ScriptedSyncClient;
using tavrel::testing::waitForTask;
using tavrel::enginetests::contentItem;
using tavrel::enginetests::cycleStart;
using tavrel::enginetests::learningItem;
using tavrel::enginetests::pushFails;
using Event = SyncProgressEvent::Case;

// These conditions are looked at before the cycle counts as started, so the caller gets an outcome
// but no event, no recorded persistence call and no request.
TEST(PersonalSyncEngineCycle, ARefusedPermissionOrAMissingSessionEndsTheCycleBeforeAnyEventOrWrite)
{
    struct Case {
        const char *name;
        // Runs after the harness has been set up with one pending item, and breaks a single
        // precondition.
        std::function<void(EngineHarness &)> arrange;
        SyncOutcome expected;
    };
    // Captured by value in the row that uses it. The same instant must come back in the outcome,
    // so a caller can tell when to try again.
    const QDateTime later = cycleStart.addSecs(45);
    const std::vector<Case> cases{
        {"signed out", [](EngineHarness &h) { h.account = SyncAccountState::signedOut; }, SyncOutcome::signedOut()},
        {"ownership decision", [](EngineHarness &h) { h.persistence->ownershipDecisionPending = true; },
         SyncOutcome::scopeSelectionRequired()},
        {"cooldown ahead", [later](EngineHarness &h) { h.persistence->storedNextAllowedAt = later; },
         SyncOutcome::cooldown(later)},
        {"no session for the scope", [](EngineHarness &h) { h.client->hasSession = false; }, SyncOutcome::signedOut()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        // Gives the cycle something to send. Without it the empty list of pushes would prove
        // nothing.
        h.persistence->pendingContent = {contentItem()};
        c.arrange(h);
        EXPECT_EQ(h.sync(), c.expected);
        EXPECT_TRUE(h.events.empty());
        EXPECT_TRUE(h.persistence->calls.empty());
        EXPECT_TRUE(h.client->pushes.empty());
        EXPECT_FALSE(h.engine->isCycleRunning());
    }
}

// The boundary of the cooldown: a time equal to now no longer blocks, whereas 45 seconds ahead
// does.
TEST(PersonalSyncEngineCycle, ACooldownEndingNowLetsTheCycleRunAndThePinnedClientIsAskedForTheCycleEpoch)
{
    EngineHarness h;
    h.persistence->storedNextAllowedAt = cycleStart;
    h.persistence->pendingContent = {contentItem()};
    // The push is refused, so the cycle ends inside its push stage.
    h.client->pushAnswers.push_back(pushFails(std::make_exception_ptr(SyncError::server(400, std::nullopt))));
    EXPECT_EQ(h.sync(), SyncOutcome::offline());
    // The client is pinned once per cycle, to the epoch the cycle started with, so its requests
    // belong to that selection.
    ASSERT_EQ(h.client->pinnedEpochs.size(), 1u);
    EXPECT_EQ(h.client->pinnedEpochs.front(), h.persistence->epoch);
    // Once a cycle has started, a failing push still closes it with a finished event, and that
    // event carries the outcome the caller receives.
    EXPECT_EQ(h.eventCases(), (std::vector<Event>{Event::cycleStarted, Event::pushStarted, Event::cycleFinished}));
    ASSERT_TRUE(h.events.back().outcome());
    EXPECT_EQ(*h.events.back().outcome(), SyncOutcome::offline());
}

// Pins the order of the push half of a cycle. Content goes before learning events, and both
// outboxes are put in order before they are read.
TEST(PersonalSyncEngineCycle, TheCycleRepairsTheOutboxesThenPreparesMediaThenPushesContentBeforeLearning)
{
    EngineHarness h;
    h.persistence->pendingContent = {contentItem()};
    h.persistence->pendingLearning = {learningItem()};
    // The first preparation reports two items, so the engine asks a second time. A preparation
    // that reports none ends the loop, which is why prepareMedia appears twice in the list below
    // and once in the test of a whole cycle.
    h.persistence->mediaPreparations = {2};
    // The learning answer fails, so the cycle ends inside the push stage on its own terms.
    h.client->learningAnswers.push_back(pushFails(std::make_exception_ptr(SyncError::server(400, std::nullopt))));
    (void)h.sync();
    // The content batch is read twice: the first read gives the item, and the second finds the
    // queue empty and ends the content loop. The last entry is the cooldown written for the failed
    // learning request.
    const std::vector<QString> expected{
        "reconcileContentOutbox", "requeueParkedContent", "prepareMedia",    "prepareMedia",
        "nextContentBatch",       "applyContentResults",  "nextContentBatch", "reconcileLearningOutbox",
        "checkLearningClocks",    "nextLearningBatch",    "setNextAllowedAt"};
    EXPECT_EQ(h.persistence->calls, expected);
    // Only the content batch was completed. The learning batch failed, so it adds no event of its
    // own.
    EXPECT_EQ(h.eventCases(), (std::vector<Event>{Event::cycleStarted, Event::preparingMedia, Event::pushStarted,
                                                  Event::pushBatchCompleted, Event::cycleFinished}));
}

// Sends each error through the same place, the answer to the first content push, so the rows
// differ only in how the engine maps the error.
TEST(PersonalSyncEngineCycle, EveryFailureBecomesItsOutcomeWithItsOwnEffectOnThePersistence)
{
    // The usual pause after a failure: 30 seconds from the clock, which does not move in these
    // cases.
    const QDateTime cooldownEnd = cycleStart.addSecs(30);
    struct Case {
        const char *name;
        std::exception_ptr failure;
        SyncOutcome expected;
        std::optional<QDateTime> cooldown; // the one nextAllowedAt written, if any
        // Persistence calls this failure must cause exactly once, in addition to the usual ones.
        // They are checked by count and not by order.
        std::vector<QString> alsoCalled;
    };
    // Far enough ahead that the engine does not wait for it inside the cycle but returns it as a
    // cooldown.
    const QDateTime farRetry = cycleStart.addSecs(120);
    // Offline alone does not imply a cooldown. An expired cursor and a cancellation end offline
    // with none written, while a 400, a decoding error or a platform error writes 30 seconds. An
    // expired session and an unauthorized request also differ: the first has its own outcome and
    // no cooldown, the second is treated as offline with one. A rewound feed starts its new
    // bootstrap and drops the old progress.
    const std::vector<Case> cases{
        {"server 400", std::make_exception_ptr(SyncError::server(400, QStringLiteral("bad"))), SyncOutcome::offline(),
         cooldownEnd, {}},
        {"decoding", std::make_exception_ptr(SyncError::decoding()), SyncOutcome::offline(), cooldownEnd, {}},
        {"media unavailable", std::make_exception_ptr(SyncError::mediaUnavailable(QStringLiteral("m"))),
         SyncOutcome::offline(), cooldownEnd, {}},
        {"rate limited two minutes away", std::make_exception_ptr(SyncError::rateLimited(farRetry)),
         SyncOutcome::cooldown(farRetry), farRetry, {}},
        {"cursor refused", std::make_exception_ptr(SyncError::server(410, QStringLiteral("sync_cursor_expired"))),
         SyncOutcome::offline(), std::nullopt, {"discardBootstrapProgress"}},
        {"feed rewound", std::make_exception_ptr(SyncError::feedRewound(7)), SyncOutcome::offline(), cooldownEnd,
         {"beginRewoundBootstrap", "discardBootstrapProgress"}},
        {"journal full", std::make_exception_ptr(SyncError::incomingJournalFull()),
         SyncOutcome::protocolUpgradeRequired(), std::nullopt, {}},
        {"local application", std::make_exception_ptr(SyncError::localApplicationFailed()),
         SyncOutcome::localApplicationFailed(), std::nullopt, {}},
        {"session expired", std::make_exception_ptr(AuthError::sessionExpired()), SyncOutcome::sessionExpired(),
         std::nullopt, {}},
        {"unauthorized", std::make_exception_ptr(AuthError::unauthorized()), SyncOutcome::offline(), cooldownEnd, {}},
        {"platform error", std::make_exception_ptr(std::runtime_error("disk")), SyncOutcome::offline(), cooldownEnd,
         {}},
        {"cancelled", std::make_exception_ptr(OperationCancelled()), SyncOutcome::offline(), std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        h.persistence->pendingContent = {contentItem()};
        h.client->pushAnswers.push_back(pushFails(c.failure));
        EXPECT_EQ(h.sync(), c.expected);
        // One request only: none of these errors is tried again within the cycle, not even the
        // rate limit, whose time is two minutes away.
        EXPECT_EQ(h.client->pushes.size(), 1u);
        if (c.cooldown) {
            // Compares the whole list of writes, so a second write fails the case even if its
            // value is right.
            EXPECT_EQ(h.persistence->nextAllowedWrites, (std::vector<std::optional<QDateTime>>{c.cooldown}));
        } else {
            EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
        }
        for (const QString &requirement : c.alsoCalled) {
            EXPECT_EQ(h.persistence->callCount(requirement), 1) << requirement.toStdString();
        }
        if (std::find(c.alsoCalled.begin(), c.alsoCalled.end(), "beginRewoundBootstrap") != c.alsoCalled.end()) {
            // The number is the one carried by the error, so it must reach the persistence
            // unchanged.
            EXPECT_EQ(h.persistence->rewoundBootstraps, std::vector<std::int64_t>{7});
        }
        // A failed cycle never clears the cooldown nor records a sync.
        EXPECT_TRUE(h.persistence->lastSyncedWrites.empty());
        // The push gave no results, so there is nothing to apply.
        EXPECT_EQ(h.persistence->appliedContentResults.size(), 0u);
        EXPECT_EQ(h.count(Event::cycleFinished), 1);
    }
}

// A short rate limit is waited for inside the cycle, unlike the one of two minutes above. When the
// tries run out, the pause is counted from the end of the last one.
TEST(PersonalSyncEngineCycle, ARateLimitTriedToTheEndCoolsDownAtLeastThirtySecondsFromTheEnd)
{
    EngineHarness h;
    h.persistence->pendingContent = {contentItem()};
    // Each try is told to come back in 10 s: waited for, and tried six times.
    for (int attempt = 0; attempt < 6; ++attempt) {
        // The clock is read when the request is made, not when the script is written, so each
        // answer lies 10 seconds after its own try.
        h.client->pushAnswers.push_back([&h](const std::vector<QUuid> &) -> SyncResultsV2DTO {
            throw SyncError::rateLimited(h.clock->now().addSecs(10));
        });
    }
    const SyncOutcome outcome = h.sync();
    // Six answers were scripted and six requests went out, so the engine gives up after the sixth
    // and does not ask again.
    EXPECT_EQ(h.client->pushes.size(), 6u);
    // Taken after the cycle, when the waits have already moved the clock. The last answer asked
    // for 10 seconds, which is less than the minimum, so 30 apply.
    const QDateTime expected = h.clock->now().addSecs(30);
    EXPECT_EQ(outcome, SyncOutcome::cooldown(expected));
    EXPECT_EQ(h.persistence->nextAllowedWrites, (std::vector<std::optional<QDateTime>>{expected}));
}

// The outboxes have to be in order before they are read. If that cannot be saved, nothing may be
// sent from them, and since the server had no part in it, no cooldown is written.
TEST(PersonalSyncEngineCycle, AFailingRepairEndsTheCycleAsALocalFailureBeforeAnythingIsSent)
{
    for (const QString &requirement : {QStringLiteral("reconcileContentOutbox"), QStringLiteral("requeueParkedContent")}) {
        SCOPED_TRACE(requirement.toStdString());
        EngineHarness h;
        h.persistence->pendingContent = {contentItem()};
        // A plain runtime error, so the outcome depends on the step that failed and not on the
        // type of the exception.
        h.persistence->failures[requirement] = std::make_exception_ptr(std::runtime_error("save failed"));
        EXPECT_EQ(h.sync(), SyncOutcome::localApplicationFailed());
        EXPECT_TRUE(h.client->pushes.empty());
        EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
        // Media preparation comes next in the order, so a count of zero shows that the cycle
        // stopped at the repair.
        EXPECT_EQ(h.persistence->callCount("prepareMedia"), 0);
    }
}

// The same failed save would be a local failure under an unchanged selection. Once the epoch has
// moved, it is no longer reported as one.
TEST(PersonalSyncEngineCycle, ASyncErrorAfterTheScopeChangedIsOfflineAndWritesNothing)
{
    EngineHarness h;
    h.persistence->pendingContent = {contentItem()};
    // The results cannot be saved, and meanwhile the selection moved on.
    h.persistence->failures["applyContentResults"] = std::make_exception_ptr(std::runtime_error("save failed"));
    // Changes the epoch inside the very call that fails, so the engine meets the error and the new
    // selection together.
    h.persistence->duringCall = [&h](const QString &requirement) {
        if (requirement == "applyContentResults")
            h.persistence->epoch = PersonalSyncScopeEpoch::fresh();
    };
    EXPECT_EQ(h.sync(), SyncOutcome::offline());
    EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
    // The finished event is left out as well, since it would report on a selection that is no
    // longer the current one.
    EXPECT_EQ(h.count(Event::cycleFinished), 0);
}

// Progress handlers run in the middle of a cycle and may change the selection. The engine has to
// look at the epoch again after the report and before it sends.
TEST(PersonalSyncEngineCycle, AScopeChangeInsideAProgressReportEndsTheCycleWithoutAFurtherRequest)
{
    EngineHarness h;
    h.persistence->pendingContent = {contentItem()};
    // The handler acts on the last event before the request, which leaves the engine the shortest
    // possible time to notice.
    h.duringProgress = [&h](const SyncProgressEvent &event) {
        if (event.eventCase() == Event::pushStarted)
            h.persistence->epoch = PersonalSyncScopeEpoch::fresh();
    };
    EXPECT_EQ(h.sync(), SyncOutcome::offline());
    EXPECT_TRUE(h.client->pushes.empty());
    EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
    // Two events and no finished one: the cycle was dropped after it had announced its push.
    EXPECT_EQ(h.eventCases(), (std::vector<Event>{Event::cycleStarted, Event::pushStarted}));
}

// A second call during a running cycle joins it. Both callers then wait for one result, and no
// second request goes out.
TEST(PersonalSyncEngineCycle, CallersOfTheSameSelectionShareOneCycleAndItsOutcome)
{
    EngineHarness h;
    h.persistence->pendingContent = {contentItem()};
    // Five minutes is too far ahead to wait for, so this one answer ends the cycle with an outcome
    // that is easy to recognise.
    const QDateTime retry = cycleStart.addSecs(300);
    h.client->pushAnswers.push_back(pushFails(std::make_exception_ptr(SyncError::rateLimited(retry))));
    // Holds the request open until it is resolved, which keeps the cycle running while the second
    // caller arrives.
    SharedOutcome<bool> gate;
    h.client->gate = gate;

    std::optional<SyncOutcome> first;
    std::optional<SyncOutcome> second;
    // The task is taken by value and so lives in the coroutine, while the result is written
    // through a reference. The optional behind it must outlive the wait. The lambda captures
    // nothing, so nothing depends on its own lifetime.
    auto waitInto = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    QCoro::Task<void> firstCaller = waitInto(h.engine->sync(), first);
    QCoro::Task<void> secondCaller = waitInto(h.engine->sync(), second);
    // Lets everything run that can run without the gate. After this the one request is out and
    // both callers are suspended.
    EngineHarness::settle();
    EXPECT_TRUE(h.engine->isCycleRunning());
    EXPECT_EQ(h.client->pushes.size(), 1u);
    gate.resolve(true);
    waitForTask(std::move(firstCaller));
    waitForTask(std::move(secondCaller));

    // Both get the outcome of the same answer, though just one was scripted.
    EXPECT_EQ(first, SyncOutcome::cooldown(retry));
    EXPECT_EQ(second, SyncOutcome::cooldown(retry));
    EXPECT_EQ(h.count(Event::cycleStarted), 1);
    EXPECT_EQ(h.client->pushes.size(), 1u);
    // The engine is idle again once the shared cycle is over, so a later call can start a new one.
    EXPECT_FALSE(h.engine->isCycleRunning());
}

// Unlike a second call for the same selection, one for another selection replaces the running
// cycle. The old caller is released at once, and the late answer to its request must have no
// effect.
TEST(PersonalSyncEngineCycle, ACallForAnotherSelectionCancelsTheRunningCycleAndDropsItsAnswer)
{
    EngineHarness h;
    const SyncContentMutationV2 oldItem = contentItem();
    h.persistence->pendingContent = {oldItem};
    // Kept in a local variable as well, because the old request still waits on it after the client
    // has been given no gate.
    SharedOutcome<bool> gate;
    h.client->gate = gate;

    std::optional<SyncOutcome> oldOutcome;
    auto waitInto = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    QCoro::Task<void> oldCaller = waitInto(h.engine->sync(), oldOutcome);
    EngineHarness::settle();
    ASSERT_EQ(h.client->pushes.size(), 1u);

    // The selection changes while the old cycle's request is out; the new scope has its own item.
    const PersonalSyncScopeEpoch oldEpoch = h.persistence->epoch;
    // From here the running cycle holds an outdated epoch. The queue is replaced at the same time,
    // as the new scope has its own content.
    h.persistence->epoch = PersonalSyncScopeEpoch::fresh();
    const SyncContentMutationV2 newItem = contentItem();
    h.persistence->pendingContent = {newItem};
    // Clears the gate for new requests only. The old one stays held until the local handle is
    // resolved further down.
    h.client->gate.reset();
    const QDateTime retry = cycleStart.addSecs(300);
    h.client->pushAnswers.push_back(pushFails(std::make_exception_ptr(SyncError::rateLimited(retry))));
    // Runs to its end while the old request is still open, so the new cycle does not have to wait
    // for that answer.
    const SyncOutcome newOutcome = h.sync();
    waitForTask(std::move(oldCaller));

    EXPECT_EQ(newOutcome, SyncOutcome::cooldown(retry));
    // The old caller gets offline, not the cooldown of the new cycle, so the two outcomes are kept
    // apart.
    EXPECT_EQ(oldOutcome, SyncOutcome::offline());
    ASSERT_EQ(h.client->pushes.size(), 2u);
    // The second request carries the item of the new scope. Sending the old one would mix the two
    // selections.
    EXPECT_EQ(h.client->pushes[1].front().clientMutationID, newItem.clientMutationID);
    // One pin per cycle, each with the epoch that was current when it began.
    EXPECT_EQ(h.client->pinnedEpochs, (std::vector<PersonalSyncScopeEpoch>{oldEpoch, h.persistence->epoch}));
    // One cycleFinished: the new cycle's. The old answer, let through now, is never applied.
    EXPECT_EQ(h.count(Event::cycleStarted), 2);
    EXPECT_EQ(h.count(Event::cycleFinished), 1);
    gate.resolve(true);
    EngineHarness::settle();
    // Both requests have been answered by now, which makes the next checks meaningful: the old
    // answer did arrive and was discarded.
    EXPECT_EQ(h.client->answered, 2);
    EXPECT_TRUE(h.persistence->appliedContentResults.empty());
    // The single write belongs to the new cycle. The old one leaves no cooldown behind for the new
    // scope.
    EXPECT_EQ(h.persistence->nextAllowedWrites, (std::vector<std::optional<QDateTime>>{retry}));
    EXPECT_FALSE(h.engine->isCycleRunning());
}

// A cycle that is waiting before its next try has no request open, so cancelling must end the wait
// itself.
TEST(PersonalSyncEngineCycle, CancellingACycleEndsItsWaitBetweenTries)
{
    // With false the wait stays pending after the harness has settled, which catches the cycle
    // between two tries.
    EngineHarness h(false);
    h.persistence->pendingContent = {contentItem()};
    // A 503 is worth another try, in contrast to the 400 used elsewhere, so the engine starts to
    // wait.
    h.client->pushAnswers.push_back(pushFails(std::make_exception_ptr(SyncError::server(503, std::nullopt))));
    std::optional<SyncOutcome> oldOutcome;
    auto waitInto = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    QCoro::Task<void> oldCaller = waitInto(h.engine->sync(), oldOutcome);
    EngineHarness::settle();
    // Half a second is the wait before the second try. The test stops here if the cycle is not
    // waiting, as the rest depends on it.
    ASSERT_EQ(h.sleeps, std::vector<double>{0.5});

    h.persistence->epoch = PersonalSyncScopeEpoch::fresh();
    h.persistence->pendingContent.clear();
    // Ends the new cycle before its first request, so any second push would have to come from the
    // old one.
    h.client->hasSession = false;
    EXPECT_EQ(h.sync(), SyncOutcome::signedOut());
    waitForTask(std::move(oldCaller));
    EXPECT_EQ(oldOutcome, SyncOutcome::offline());
    // The clock never moved: the wait ended by the cancellation, and no second try went out.
    EXPECT_EQ(h.client->pushes.size(), 1u);
    EXPECT_EQ(h.clock->now(), cycleStart);
    EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
}

// With no account behind it the engine answers at once. It is asked twice to show that the first
// call leaves no state that changes the next answer.
TEST(PersonalSyncEngineCycle, TheLocalOnlyEngineAnswersSignedOutWithoutAnEvent)
{
    const std::unique_ptr<PersonalSyncEngine> engine = PersonalSyncEngine::localOnly();
    int events = 0;
    engine->setOnProgress([&events](const SyncProgressEvent &) { ++events; });
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::signedOut());
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::signedOut());
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(engine->isCycleRunning());
}

// Reaching the end is not the same as having nothing left. The time is recorded and the cooldown
// cleared in all rows, and only then do the counters decide which outcome is reported.
TEST(PersonalSyncEngineCycle, ACompletedCycleRecordsItsTimeClearsTheCooldownAndAnswersFromTheCounters)
{
    struct Case {
        const char *name;
        SyncPersistenceStatus counters;
        std::int64_t stagedMeanwhile; // outgoing items staged while the cycle ran
        SyncOutcome expected;
    };
    // The four arguments are in order of rank: the first one above zero decides, and staged items
    // count only when all four are zero.
    const auto counters = [](std::int64_t blocked, std::int64_t failures, std::int64_t conflicts, std::int64_t rejected) {
        SyncPersistenceStatus status;
        status.blockedIncoming = blocked;
        status.incomingApplyFailures = failures;
        status.conflicts = conflicts;
        status.rejectedItems = rejected;
        return status;
    };
    // The second row sets everything at once and must report the blocked records. Each later row
    // removes the leading reason, so the next one shows: two apply failures win over three
    // conflicts, three conflicts win over one rejected item, and four rejected items win over two
    // pending ones.
    const std::vector<Case> cases{
        {"nothing left", counters(0, 0, 0, 0), 0, SyncOutcome::synced()},
        {"blocked incoming first", counters(1, 1, 3, 1), 2, SyncOutcome::protocolUpgradeRequired()},
        {"apply failures next", counters(0, 2, 3, 1), 2, SyncOutcome::localApplicationFailed()},
        {"three conflicts and two pending", counters(0, 0, 3, 1), 2, SyncOutcome::attention(3)},
        {"rejected items", counters(0, 0, 0, 4), 2, SyncOutcome::rejected(4)},
        {"two pending", counters(0, 0, 0, 0), 2, SyncOutcome::pending(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        // A cooldown that ended five seconds ago does not stop the cycle, but it is still stored,
        // so clearing it can be observed.
        h.persistence->storedNextAllowedAt = cycleStart.addSecs(-5);
        h.persistence->pendingContent = {contentItem()};
        h.persistence->counters = c.counters;
        h.persistence->duringCall = [&h, &c](const QString &requirement) {
            // Stages the items after the push stages are over, so no request picks them up. They
            // count in the outcome only because the status is read after this call.
            if (requirement == "setLastSyncedAt") {
                for (std::int64_t index = 0; index < c.stagedMeanwhile; ++index)
                    h.persistence->pendingContent.push_back(contentItem());
            }
        };
        EXPECT_EQ(h.sync(), c.expected);
        EXPECT_EQ(h.persistence->lastSyncedWrites, std::vector<QDateTime>{cycleStart});
        // A single write of no value, which is how a cooldown is cleared.
        EXPECT_EQ(h.persistence->nextAllowedWrites, (std::vector<std::optional<QDateTime>>{std::nullopt}));
        ASSERT_FALSE(h.events.empty());
        EXPECT_EQ(h.events.back(), SyncProgressEvent::cycleFinished(c.expected));
    }
}

// The full order for a client that is already bootstrapped. Local changes go out before incoming
// ones are applied, and the second apply stage handles what the pull has brought.
TEST(PersonalSyncEngineCycle, AWholeCyclePushesBeforeItAppliesAndPullsAndAppliesAgain)
{
    EngineHarness h;
    h.persistence->pendingContent = {contentItem()};
    // The page returns the cursor that was sent and sets no items, so one pull is enough and the
    // cycle ends cleanly.
    h.persistence->storedCursor = QStringLiteral("c4");
    SyncPullPageV2 page;
    page.nextCursor = QStringLiteral("c4");
    h.client->pullPages.push_back(page);
    EXPECT_EQ(h.sync(), SyncOutcome::synced());
    // Each apply stage prepares the incoming media first and then asks for the next record, which
    // finds none here. The parked incoming records are requeued once, before the first stage. The
    // time is written before the cooldown is cleared, and both come last.
    const std::vector<QString> expected{
        "reconcileContentOutbox", "requeueParkedContent",    "prepareMedia",         "nextContentBatch",
        "applyContentResults",    "nextContentBatch",        "reconcileLearningOutbox", "checkLearningClocks",
        "nextLearningBatch",      "requeueParkedIncoming",   "prepareIncomingMedia", "applyNextIncoming",
        "commitDeltaPage",        "prepareIncomingMedia",    "applyNextIncoming",    "setLastSyncedAt",
        "setNextAllowedAt"};
    EXPECT_EQ(h.persistence->calls, expected);
    EXPECT_EQ(h.client->pulledCursors, std::vector<QString>{"c4"});
}

// A rewound bootstrap can put local content back into the queue. It has to be sent in the same
// cycle and before the pull.
TEST(PersonalSyncEngineCycle, ABootstrapThatReStagedLocalContentAppliesAndPushesItBeforeThePull)
{
    EngineHarness h;
    h.persistence->bootstrapped = false;
    h.persistence->reStagedByRewind = true;
    // An empty snapshot with its expiry an hour ahead, so the bootstrap is done after one page and
    // hands over the cursor from which the pull goes on.
    SyncBootstrapPageV2 snapshot;
    snapshot.snapshotID = QStringLiteral("s1");
    snapshot.expiresAt = cycleStart.addSecs(3600);
    snapshot.resumeCursor = QStringLiteral("c9");
    snapshot.totalItems = 0;
    h.client->snapshotPages.push_back(snapshot);
    SyncPullPageV2 page;
    page.nextCursor = QStringLiteral("c9");
    h.client->pullPages.push_back(page);
    const SyncContentMutationV2 reStaged = contentItem();
    // The item appears only when the flag is taken, that is after the first push stage. The single
    // push can therefore only come from the additional stage that the flag causes.
    h.persistence->duringCall = [&h, &reStaged](const QString &requirement) {
        if (requirement == "takeReStagedFlag")
            h.persistence->pendingContent.push_back(reStaged);
    };
    EXPECT_EQ(h.sync(), SyncOutcome::synced());
    ASSERT_EQ(h.client->pushes.size(), 1u);
    EXPECT_EQ(h.client->pushes[0].front().clientMutationID, reStaged.clientMutationID);
    // The order after the snapshot: apply, media, push, then apply, pull, apply.
    const std::vector<QString> &calls = h.persistence->calls;
    const auto flag = std::find(calls.begin(), calls.end(), "takeReStagedFlag");
    // Must stop the test: the range below starts one past this position, which would be invalid at
    // the end of the list.
    ASSERT_NE(flag, calls.end());
    // The calls before the flag belong to the first push and the bootstrap and are not the subject
    // here.
    const std::vector<QString> after(flag + 1, calls.end());
    const std::vector<QString> expected{
        "prepareIncomingMedia",    "applyNextIncoming",   "prepareMedia",        "nextContentBatch",
        "applyContentResults",     "nextContentBatch",    "reconcileLearningOutbox", "checkLearningClocks",
        "nextLearningBatch",       "prepareIncomingMedia", "applyNextIncoming",   "commitDeltaPage",
        "prepareIncomingMedia",    "applyNextIncoming",   "setLastSyncedAt",     "setNextAllowedAt"};
    EXPECT_EQ(after, expected);
}

// The failure is remembered and not thrown out of the cycle: the remaining stages still run, but
// the result is a local failure and the cycle does not count as a sync.
TEST(PersonalSyncEngineCycle, AFailedRequeueOfParkedIncomingEndsACompletedCycleAsALocalFailureWithoutDates)
{
    EngineHarness h;
    h.persistence->failures["requeueParkedIncoming"] = std::make_exception_ptr(std::runtime_error("save failed"));
    EXPECT_EQ(h.sync(), SyncOutcome::localApplicationFailed());
    // Neither date is written. The last sync time stays as it was, and a cooldown is neither set
    // nor cleared.
    EXPECT_TRUE(h.persistence->lastSyncedWrites.empty());
    EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
    // The cycle went on after the failure.
    EXPECT_EQ(h.persistence->callCount("applyNextIncoming"), 2);
}

// Two reasons to fail meet in one cycle, and the earlier one decides the outcome.
TEST(PersonalSyncEngineCycle, AFullJournalIsAProtocolUpgradeUnlessALocalIncomingFailureCameFirst)
{
    for (const bool requeueFails : {false, true}) {
        SCOPED_TRACE(requeueFails ? "after a failed requeue" : "on its own");
        EngineHarness h;
        h.persistence->storedCursor = QStringLiteral("c1");
        SyncPullPageV2 page;
        page.nextCursor = QStringLiteral("c2");
        // The page moves the cursor from c1 to c2, and saving that step is what the full journal
        // refuses.
        h.client->pullPages.push_back(page);
        h.persistence->failures["commitDeltaPage"] = std::make_exception_ptr(SyncError::incomingJournalFull());
        if (requeueFails)
            h.persistence->failures["requeueParkedIncoming"] = std::make_exception_ptr(std::runtime_error("save failed"));
        // With the requeue failing first, the full journal no longer decides, although the pull
        // stops at the same point in both passes.
        EXPECT_EQ(h.sync(), requeueFails ? SyncOutcome::localApplicationFailed() : SyncOutcome::protocolUpgradeRequired());
        EXPECT_TRUE(h.persistence->nextAllowedWrites.empty());
        EXPECT_TRUE(h.persistence->lastSyncedWrites.empty());
    }
}

// Media that cannot be fetched in the first apply stage gets another chance in the last one. Only
// there is it final for this cycle.
TEST(PersonalSyncEngineCycle, OnlyTheLastApplyStagesMediaDeferralFailsTheCycle)
{
    for (const int deferredCall : {1, 2}) {
        SCOPED_TRACE(deferredCall == 1 ? "deferred in the first apply stage" : "deferred in the last apply stage");
        EngineHarness h;
        // The count already includes the current call, so the failure is set from inside the
        // chosen call and hits that one. A scripted failure happens once, so the other stage is
        // not affected.
        h.persistence->duringCall = [&h, deferredCall](const QString &requirement) {
            if (requirement == "prepareIncomingMedia" && h.persistence->callCount(requirement) == deferredCall)
                h.persistence->failures[requirement] =
                    std::make_exception_ptr(IncomingMediaDeferred(std::make_exception_ptr(AuthError::network("offline"))));
        };
        const SyncOutcome outcome = h.sync();
        // Both passes reach the second stage, so the deferral in the first one does not cut the
        // cycle short.
        EXPECT_EQ(h.persistence->callCount("prepareIncomingMedia"), 2);
        if (deferredCall == 1) {
            EXPECT_EQ(outcome, SyncOutcome::synced());
            EXPECT_EQ(h.persistence->lastSyncedWrites.size(), 1u);
        } else {
            EXPECT_EQ(outcome, SyncOutcome::offline());
            EXPECT_TRUE(h.persistence->lastSyncedWrites.empty());
            // A deferral in the last stage is treated like a lost connection: offline, with the
            // usual 30 seconds before the next cycle.
            EXPECT_EQ(h.persistence->nextAllowedWrites,
                      (std::vector<std::optional<QDateTime>>{cycleStart.addSecs(30)}));
        }
    }
}
