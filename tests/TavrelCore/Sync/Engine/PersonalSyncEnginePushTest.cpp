/*
 * Runs the engine's media preparation and push stages against a harness whose persistence and
 * client are scripted and keep a record of what happened. A test loads the pending content or
 * learning items, queues server answers or failures, runs a stage to its end, then reads the
 * recorded calls, requests, applied results and progress events. Scripts and hooks must be in
 * place before the stage starts, because one run drains both outboxes, content first and learning
 * after it. With no scripted answer left, the client accepts what it is sent, so a test queues
 * only the answers that differ.
 */
#include "Sync/Engine/PersonalSyncEngine.h"

#include "PersonalSyncEngineHarness.h"
#include "Sync/Protocol/SyncJSON.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>

#include <memory>
#include <optional>
#include <vector>

using namespace tavrel;
using tavrel::enginetests::contentItem;
using tavrel::enginetests::EngineHarness;
using tavrel::enginetests::learningItem;
using tavrel::enginetests::pushFails;
using tavrel::testing::ScriptedSyncClient;
using tavrel::testing::waitForTask;
using Event = SyncProgressEvent::Case;

namespace enginepushtests {

// Hands the engine the epoch that is current when the push begins. A test that replaces the
// persistence's epoch during the run therefore leaves the stage holding the old one. A failure of
// the stage is thrown out of this call.
void push(EngineHarness &h)
{
    waitForTask(h.engine->pushOutgoing(h.persistence->epoch, h.client));
}

// The failure the push stage ends with.
std::exception_ptr pushFailure(EngineHarness &h)
{
    try {
        push(h);
    } catch (...) {
        return std::current_exception();
    }
    // Null means the stage succeeded, which is what callers expecting no failure check for.
    return nullptr;
}

// Gives an empty optional both when there was no failure and when the failure is of another type.
// An empty optional never equals a SyncError, so comparing the result with an expected error fails
// in both cases.
std::optional<SyncError> syncErrorOf(const std::exception_ptr &failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

std::vector<SyncContentMutationV2> contentItems(int count)
{
    std::vector<SyncContentMutationV2> items;
    for (int index = 0; index < count; ++index)
        items.push_back(contentItem());
    return items;
}

// Collects the counts in event order without telling the outboxes apart. Learning batches follow
// the content batches, so a trailing 1 after 500, 500, 200 is the single learning event.
std::vector<std::int64_t> batchCounts(const EngineHarness &h)
{
    std::vector<std::int64_t> counts;
    for (const SyncProgressEvent &event : h.events) {
        if (event.eventCase() == Event::pushBatchCompleted)
            counts.push_back(event.count());
    }
    return counts;
}

ScriptedSyncClient::Answer server413(const char *code)
{
    return ScriptedSyncClient::fails(SyncError::server(413, QString::fromLatin1(code)));
}

// The second limit stays fixed, and the payload limits have defaults, so a test tightens just the
// bound it is about.
PersonalSyncBatchLimits limits(std::int64_t items, std::int64_t contentPayloadBytes = 262'144,
                               std::int64_t learningPayloadBytes = 1'048'576)
{
    return PersonalSyncBatchLimits(items, 8'388'608, contentPayloadBytes, learningPayloadBytes);
}

// Pushes with a zero-interval timer noting "turn" among the persistence's calls whenever the event
// loop got a turn since the last call.
void pushRecordingTurns(EngineHarness &h)
{
    QTimer ticks;
    ticks.setInterval(0);
    QObject::connect(&ticks, &QTimer::timeout, [&h] {
        // Successive ticks collapse into one "turn". The zero-interval timer fires again and again
        // while the stage waits, and without this check the call list would fill with repeats.
        if (h.persistence->calls.empty() || h.persistence->calls.back() != QStringLiteral("turn"))
            h.persistence->calls.push_back(QStringLiteral("turn"));
    });
    // Started right before the push and stopped right after it, so the turns noted belong to the
    // stage. If the push throws, the timer's destructor stops it before the captured harness goes
    // away.
    ticks.start();
    push(h);
    ticks.stop();
}

} // namespace enginepushtests

using enginepushtests::batchCounts;
using enginepushtests::contentItems;
using enginepushtests::limits;
using enginepushtests::push;
using enginepushtests::pushFailure;
using enginepushtests::pushRecordingTurns;
using enginepushtests::server413;
using enginepushtests::syncErrorOf;

TEST(PersonalSyncEnginePush, TheMediaStageReportsItsRunningTotalAndNothingWhenNothingIsPrepared)
{
    EngineHarness h;
    h.persistence->mediaPreparations = {50, 20, 0};
    waitForTask(h.engine->prepareMedia(h.persistence->epoch));
    // The events carry the running total, not the size of each step: 50, then 50 + 20 = 70. The
    // third call prepares 0, which ends the loop and adds no event.
    EXPECT_EQ(h.events, (std::vector<SyncProgressEvent>{SyncProgressEvent::preparingMedia(50),
                                                        SyncProgressEvent::preparingMedia(70)}));
    EXPECT_EQ(h.persistence->callCount("prepareMedia"), 3);

    // An empty push must stay silent too: no start event and no request to either endpoint.
    EngineHarness idle;
    waitForTask(idle.engine->prepareMedia(idle.persistence->epoch));
    push(idle);
    EXPECT_TRUE(idle.events.empty());
    EXPECT_TRUE(idle.client->pushes.empty());
    EXPECT_TRUE(idle.client->learningSends.empty());
}

TEST(PersonalSyncEnginePush, AFailingMediaPreparationEndsTheStageWithItsFailure)
{
    EngineHarness h;
    h.persistence->mediaPreparations = {5};
    h.persistence->failures["prepareMedia"] = std::make_exception_ptr(SyncError::mediaUnavailable(QStringLiteral("image")));
    try {
        waitForTask(h.engine->prepareMedia(h.persistence->epoch));
        FAIL() << "the stage succeeded";
    } catch (const SyncError &error) {
        // The stage passes a SyncError from the preparation on unchanged, with its detail intact.
        EXPECT_EQ(error, SyncError::mediaUnavailable(QStringLiteral("image")));
    }
}

TEST(PersonalSyncEnginePush, TwelveHundredRowsGoInRequestsOfFiveHundredFiveHundredAndTwoHundred)
{
    EngineHarness h;
    h.persistence->pendingContent = contentItems(1200);
    h.persistence->pendingLearning = {learningItem()};
    push(h);
    // The harness's default limits allow 500 items per request, so 1200 rows split into 500 + 500
    // + 200.
    EXPECT_EQ(h.client->pushSizes(), (std::vector<std::size_t>{500, 500, 200}));
    EXPECT_EQ(h.count(Event::pushStarted), 1);
    // The start is announced once for the whole stage, ahead of the first batch, not once per
    // request.
    EXPECT_EQ(h.events.front().eventCase(), Event::pushStarted);
    EXPECT_EQ(batchCounts(h), (std::vector<std::int64_t>{500, 500, 200, 1}));
    EXPECT_TRUE(h.persistence->pendingContent.empty());
    EXPECT_EQ(h.client->learningSends.size(), 1u);
}

TEST(PersonalSyncEnginePush, TheEventLoopGetsATurnBetweenApplyingOneAnswerAndHandingOutTheNextBatch)
{
    // Applying 500 results and handing out the next 500 rows are each a long step on the main
    // thread: the window must get a turn between the two.
    EngineHarness h;
    h.persistence->pendingContent = contentItems(1200);
    pushRecordingTurns(h);

    std::vector<QString> steps;
    for (const QString &call : h.persistence->calls)
        if (call == QStringLiteral("applyContentResults") || call == QStringLiteral("nextContentBatch") ||
            call == QStringLiteral("turn"))
            steps.push_back(call);
    int checked = 0;
    // For each applied answer, looks for a turn between it and the next request for rows. The last
    // answer has such a successor as well, because the stage asks again until it gets an empty
    // batch.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] != QStringLiteral("applyContentResults"))
            continue;
        const auto next = std::find(steps.begin() + std::ptrdiff_t(i), steps.end(), QStringLiteral("nextContentBatch"));
        ASSERT_NE(next, steps.end());
        EXPECT_NE(std::find(steps.begin() + std::ptrdiff_t(i), next, QStringLiteral("turn")), next) << "after answer " << checked;
        ++checked;
    }
    // Guards against a vacuous pass: with no answers recorded the loop would check nothing. The
    // 1200 rows give three.
    EXPECT_EQ(checked, 3);
}

TEST(PersonalSyncEnginePush, TheEventLoopGetsATurnBetweenHandingOutABatchAndSendingIt)
{
    // Reading 500 rows and measuring and encoding them are long steps too: never one slice.
    EngineHarness h;
    h.persistence->pendingContent = contentItems(1200);
    h.client->duringRequest = [&h] { h.persistence->calls.push_back(QStringLiteral("send")); };
    pushRecordingTurns(h);

    int checked = 0;
    const std::vector<QString> &calls = h.persistence->calls;
    // The increment steps past the send just examined; without it the search would find the same
    // entry forever.
    for (auto send = calls.begin(); (send = std::find(send, calls.end(), QStringLiteral("send"))) != calls.end(); ++send) {
        if (checked == 3)
            break; // the learning outbox's send
        // Searches backwards from the send for the latest handed-out batch. The base of a reverse
        // iterator points one past its element, so the range from there to the send holds exactly
        // the calls between the two.
        const auto batch = std::find(std::make_reverse_iterator(send), calls.rend(), QStringLiteral("nextContentBatch"));
        ASSERT_NE(batch, calls.rend());
        EXPECT_NE(std::find(batch.base(), send, QStringLiteral("turn")), send) << "before send " << checked;
        ++checked;
    }
    EXPECT_EQ(checked, 3);
}

TEST(PersonalSyncEnginePush, APayloadOverItsLimitIsRejectedLocallyAndTheRestOfItsBatchGoesInTheNextOne)
{
    // A payload of n characters encodes as n + 2 bytes: 98 characters is the 100-byte limit exactly.
    EngineHarness h(true, limits(500, 100));
    // Item 0 encodes to 98 + 2 = 100 bytes and still fits, while item 4 encodes to 99 + 2 = 101
    // and is one byte over.
    std::vector<SyncContentMutationV2> items = contentItems(10);
    items[0] = contentItem(98);
    items[4] = contentItem(99);
    const QUuid oversized = items[4].clientMutationID;
    h.persistence->pendingContent = items;
    push(h);

    // Two rounds of results are applied: first the local rejection on its own, then the server's
    // answer for the nine others.
    ASSERT_EQ(h.persistence->appliedContentResults.size(), 2u);
    const std::vector<SyncResultV2DTO> &rejection = h.persistence->appliedContentResults[0];
    ASSERT_EQ(rejection.size(), 1u);
    EXPECT_EQ(rejection[0].clientMutationID, oversized);
    EXPECT_EQ(rejection[0].status, "rejected");
    EXPECT_EQ(rejection[0].code, QStringLiteral("payload_too_large"));
    EXPECT_EQ(rejection[0].message,
              QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it."));
    // Nothing went out with the oversized item; the nine others, the one at the limit first, went next.
    ASSERT_EQ(h.client->pushSizes(), std::vector<std::size_t>{9});
    EXPECT_EQ(h.client->pushes[0].front().clientMutationID, items[0].clientMutationID);
    // The locally rejected item is not counted as pushed, so progress shows 9 and not 10.
    EXPECT_EQ(batchCounts(h), std::vector<std::int64_t>{9});
}

TEST(PersonalSyncEnginePush, AnOversizedLearningEventIsRejectedLocallyThroughTheLearningResults)
{
    LearningEventEnvelope small = learningItem();
    LearningEventEnvelope large = learningItem();
    SchedulerPolicyPayloadV1 policy = SchedulerPolicyPayloadV1::fsrsDefault();
    // A hundred long decimals make this payload's encoding clearly larger than the small one's.
    policy.parameters.assign(100, 0.123456789);
    large.payload = policy;
    // Measures with the sync encoder rather than a fixed number, so the limit below follows the
    // encoding if its format changes.
    const auto bytes = [](const LearningEventEnvelope &event) {
        return static_cast<std::int64_t>(std::visit(
            [](const auto &record) { return SyncJSON::encoder().encode(record).size(); }, event.payload));
    };
    // Needed for the limit to separate the two: it is set one byte below the large event, and the
    // small one must still fit under it.
    ASSERT_LT(bytes(small), bytes(large));
    EngineHarness h(true, limits(500, 262'144, bytes(large) - 1));
    h.persistence->pendingLearning = {small, large};
    push(h);
    ASSERT_EQ(h.persistence->appliedLearningResults.size(), 2u);
    EXPECT_EQ(h.persistence->appliedLearningResults[0],
              std::vector<SyncResultV2DTO>{SyncResultV2DTO::payloadTooLarge(large.clientMutationID)});
    ASSERT_EQ(h.client->learningSends.size(), 1u);
    EXPECT_EQ(h.client->learningSends[0], std::vector<LearningEventEnvelope>{small});
    // The rejection goes through the learning results, and the content outbox is not touched.
    EXPECT_TRUE(h.persistence->appliedContentResults.empty());
}

TEST(PersonalSyncEnginePush, A413HalvesTheNextBatchesUntilAOneItemBatchTooLargeRestoresTheFullLimit)
{
    {
        SCOPED_TRACE("413 with another code on seven items");
        EngineHarness h(true, limits(7));
        h.persistence->pendingContent = contentItems(7);
        h.client->pushAnswers.push_back(server413("other"));
        push(h);
        // The refused batch of 7 halves to 3, rounding down, and the same seven items then go as 3
        // + 3 + 1. The smaller limit holds for the batches that follow, not just for the retry.
        EXPECT_EQ(h.client->pushSizes(), (std::vector<std::size_t>{7, 3, 3, 1}));
        EXPECT_EQ(h.count(Event::pushStarted), 1);
    }
    {
        SCOPED_TRACE("halved down to one, then batch_too_large");
        EngineHarness h(true, limits(10));
        std::vector<SyncContentMutationV2> items = contentItems(12);
        h.persistence->pendingContent = items;
        h.client->pushAnswers = {server413("other"), server413("other"), server413("other"),
                                 server413("batch_too_large")};
        push(h);
        // Three refusals shrink the batch 10, 5, 2, 1. The fourth, batch_too_large on a single
        // item, rejects that item locally and restores the limit of 10, so the 11 items left go as
        // 10 + 1.
        EXPECT_EQ(h.client->pushSizes(), (std::vector<std::size_t>{10, 5, 2, 1, 10, 1}));
        ASSERT_FALSE(h.persistence->appliedContentResults.empty());
        // A refused batch stays at the front of the outbox, so the batch of one holds the first
        // item, and that is the one rejected.
        EXPECT_EQ(h.persistence->appliedContentResults[0],
                  std::vector<SyncResultV2DTO>{SyncResultV2DTO::payloadTooLarge(items[0].clientMutationID)});
        EXPECT_TRUE(h.persistence->pendingContent.empty());
    }
}

TEST(PersonalSyncEnginePush, A413WithAnotherCodeOnOneItemEndsTheStageWithThatFailure)
{
    EngineHarness h;
    h.persistence->pendingContent = contentItems(1);
    h.persistence->pendingLearning = {learningItem()};
    h.client->pushAnswers.push_back(server413("payload_limit"));
    // One item cannot be halved, and only batch_too_large turns it into a local rejection. Any
    // other code surfaces as the stage's own failure, and no result is applied.
    EXPECT_EQ(syncErrorOf(pushFailure(h)), SyncError::server(413, QStringLiteral("payload_limit")));
    EXPECT_TRUE(h.persistence->appliedContentResults.empty());
    // Content failed, so no learning event of this cycle went out.
    EXPECT_EQ(h.persistence->callCount("nextLearningBatch"), 0);
    EXPECT_TRUE(h.client->learningSends.empty());
}

TEST(PersonalSyncEnginePush, AnAnswerThatLeavesASentItemWithoutAValidResultIsNotApplied)
{
    struct Case {
        const char *name;
        bool learning;
        // Rewrites the accepted answer.
        std::function<void(SyncResultsV2DTO &)> spoil;
        bool fails;
    };
    // Each sent id needs at least one result with a valid status, compared case-sensitively. A
    // conflict is valid for content but not for learning events. Results for unsent ids, and an
    // invalid one beside a valid one for the same id, do not spoil the answer.
    const std::vector<Case> cases{
        {"a sent item missing", false, [](SyncResultsV2DTO &a) { a.results.pop_back(); }, true},
        {"status pending", false, [](SyncResultsV2DTO &a) { a.results[1].status = "pending"; }, true},
        {"status with another case", false, [](SyncResultsV2DTO &a) { a.results[1].status = "Accepted"; }, true},
        {"the missing item answered under another id", false,
         [](SyncResultsV2DTO &a) { a.results[1].clientMutationID = QUuid::createUuid(); }, true},
        {"a learning conflict", true, [](SyncResultsV2DTO &a) { a.results[0].status = "conflict"; }, true},
        {"a content conflict", false, [](SyncResultsV2DTO &a) { a.results[0].status = "conflict"; }, false},
        {"an extra result for an unsent id", false,
         [](SyncResultsV2DTO &a) {
             SyncResultV2DTO extra = a.results[0];
             extra.clientMutationID = QUuid::createUuid();
             // The status is nonsense on purpose: a result for an id that was not sent must be
             // passed over before its status matters.
             extra.status = "whatever";
             a.results.push_back(extra);
         },
         false},
        {"a second, invalid result beside a valid one", false,
         [](SyncResultsV2DTO &a) {
             SyncResultV2DTO extra = a.results[0];
             extra.status = "pending";
             a.results.push_back(extra);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        if (c.learning)
            h.persistence->pendingLearning = {learningItem(), learningItem()};
        else
            h.persistence->pendingContent = contentItems(2);
        // Builds a fully accepted answer for the ids really sent, then alters it, so each case
        // differs from a good answer in one respect. The case's function is captured by copy, so
        // the queued answer owns it.
        ScriptedSyncClient::Answer spoiled = [spoil = c.spoil](const std::vector<QUuid> &sent) {
            SyncResultsV2DTO answer = ScriptedSyncClient::acceptAll(sent);
            spoil(answer);
            return answer;
        };
        (c.learning ? h.client->learningAnswers : h.client->pushAnswers).push_back(spoiled);
        const std::exception_ptr failure = pushFailure(h);
        if (c.fails) {
            const std::optional<SyncError> error = syncErrorOf(failure);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), SyncError::Kind::decoding);
            // The answer is dropped as a whole. In the first case the remaining result is valid,
            // and still it is not applied.
            EXPECT_TRUE(h.persistence->appliedContentResults.empty());
            EXPECT_TRUE(h.persistence->appliedLearningResults.empty());
            EXPECT_TRUE(batchCounts(h).empty());
        } else {
            EXPECT_FALSE(failure);
            // The cases expected to succeed are all content cases, so looking at the content
            // results alone is enough.
            ASSERT_EQ(h.persistence->appliedContentResults.size(), 1u);
        }
    }
}

TEST(PersonalSyncEnginePush, LearningEventsAloneReportTheirBatchesButNeverAPushStart)
{
    EngineHarness h(true, limits(2));
    h.persistence->pendingLearning = {learningItem(), learningItem(), learningItem()};
    push(h);
    // Three events under a limit of 2 go as 2 + 1, with a completion event for each batch. The
    // start event belongs to content requests, and none is made here.
    EXPECT_EQ(h.eventCases(), (std::vector<Event>{Event::pushBatchCompleted, Event::pushBatchCompleted}));
    EXPECT_EQ(batchCounts(h), (std::vector<std::int64_t>{2, 1}));
    EXPECT_TRUE(h.client->pushes.empty());
    // The learning outbox is repaired and its clocks checked once, after the content part.
    EXPECT_EQ(std::vector<QString>(h.persistence->calls.begin(), h.persistence->calls.begin() + 3),
              (std::vector<QString>{"nextContentBatch", "reconcileLearningOutbox", "checkLearningClocks"}));
}

TEST(PersonalSyncEnginePush, LocalFailuresAreLocalApplicationFailedAndWhatWasPushedStaysPushed)
{
    struct Case {
        const char *requirement;
        std::size_t contentApplied;
    };
    // The count tells how far the stage got. A failure while applying content leaves 0 applied,
    // whereas the three learning steps run after content is finished, so its one answer is already
    // stored.
    for (const Case c : {Case{"applyContentResults", 0}, Case{"reconcileLearningOutbox", 1},
                         Case{"checkLearningClocks", 1}, Case{"applyLearningResults", 1}}) {
        SCOPED_TRACE(c.requirement);
        EngineHarness h;
        h.persistence->pendingContent = contentItems(1);
        h.persistence->pendingLearning = {learningItem()};
        // A plain runtime_error, so the SyncError seen below can only come from the engine's own
        // translation.
        h.persistence->failures[c.requirement] = std::make_exception_ptr(std::runtime_error("save failed"));
        EXPECT_EQ(syncErrorOf(pushFailure(h)), SyncError::localApplicationFailed());
        EXPECT_EQ(h.persistence->appliedContentResults.size(), c.contentApplied);
        // An item leaves the outbox when its result is applied: 1 - 0 = 1 still pending after a
        // failed apply, 1 - 1 = 0 otherwise.
        EXPECT_EQ(h.persistence->pendingContent.size(), 1 - c.contentApplied);
    }
}

TEST(PersonalSyncEnginePush, AScopeChangeDuringARequestDropsItsAnswer)
{
    EngineHarness h;
    h.persistence->pendingContent = contentItems(3);
    // Swaps the epoch while the request is under way, after the stage has received the old one, so
    // the mismatch is there when the answer arrives.
    h.client->duringRequest = [&h] { h.persistence->epoch = PersonalSyncScopeEpoch::fresh(); };
    EXPECT_TRUE(tavrel::testing::taskFailure<ScopeEpochChanged>(
        h.engine->pushOutgoing(h.persistence->epoch, h.client)));
    EXPECT_EQ(h.client->pushes.size(), 1u);
    EXPECT_TRUE(h.persistence->appliedContentResults.empty());
    // A dropped answer does not count as the server having answered, although the request itself
    // was made.
    EXPECT_FALSE(h.engine->requests().serverAnswered());
}

TEST(PersonalSyncEnginePush, TheStageKeepsNoMemoryOfAnsweredItemsAnItemOfferedAgainIsSentAgain)
{
    EngineHarness h;
    const SyncContentMutationV2 item = contentItem();
    h.persistence->pendingContent = {item};
    int offeredAgain = 0;
    h.persistence->duringCall = [&](const QString &requirement) {
        // Puts the item back once, when rows are asked for and the outbox is empty. The first
        // request finds it pending, the second refills it, and the third finds the counter at 1
        // and gets nothing. The counter moves only when the first two conditions hold; without it
        // the stage would never run dry.
        if (requirement == "nextContentBatch" && h.persistence->pendingContent.empty() && offeredAgain++ == 0)
            h.persistence->pendingContent = {item};
    };
    push(h);
    ASSERT_EQ(h.client->pushes.size(), 2u);
    // The same mutation id goes out twice, so deciding what is still pending rests with the
    // persistence and not with the engine.
    EXPECT_EQ(h.client->pushes[1].front().clientMutationID, item.clientMutationID);
}
