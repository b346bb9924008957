/*
 * Runs the sync engine with the real HTTP client against a scripted backend and a scripted
 * persistence, and judges it by the requests that reach the one and the results applied to the
 * other. The fixture's build() joins engine and client on one manual clock; a test calls it first,
 * then fills the persistence, scripts the replies and starts either a bare push or a whole cycle.
 * Waits asked for by the engine, its jitter ranges and its progress events collect in fixture
 * vectors. Back-off passes in virtual time, whereas a delayed reply and a run of the event loop
 * take real time.
 */
#include "Sync/Engine/PersonalSyncEngine.h"

#include "Foundation/Clock.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "ScriptedSyncPersistence.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::engineoverfaketests {

using testing::FakeReply;
using testing::FakeRequest;
using testing::FakeSyncBackend;
using testing::ScriptedSyncPersistence;
using testing::waitForTask;
using Event = SyncProgressEvent::Case;

// Blocks the caller for this much real time while Qt still delivers events, so a network reply
// that is under way can arrive. The manual clock does not move meanwhile.
void runEventLoopFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Fresh mutation and entity IDs keep two changes from being mistaken for each other in an answer.
// IDs of fixed width, a fixed time and a plain string payload give changes with equally long
// titles the same encoded length, which the byte-limit test depends on.
SyncContentMutationV2 deckChange(qsizetype titleCharacters = 8)
{
    SyncContentMutationV2 change;
    change.clientMutationID = QUuid::createUuid();
    change.op = QStringLiteral("upsert");
    change.kind = QStringLiteral("deck");
    change.entityID = QUuid::createUuid();
    change.position = QStringLiteral("a0");
    change.updatedAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    change.payload = JSONValue::string(QString(titleCharacters, QLatin1Char('t')));
    return change;
}

std::vector<SyncContentMutationV2> deckChanges(int count)
{
    std::vector<SyncContentMutationV2> changes;
    for (int index = 0; index < count; ++index)
        changes.push_back(deckChange());
    return changes;
}

// Leaves by the events path, through pendingLearning, and not by the push path that carries
// content. A scripted answer has to name its clientMutationID to count as a result for it.
LearningEventEnvelope reviewEvent()
{
    LearningEventEnvelope envelope;
    envelope.clientMutationID = QUuid::createUuid();
    envelope.eventID = QUuid::createUuid();
    envelope.subject = LearningEventSubject::memoryUnit(QUuid::createUuid());
    envelope.occurredAt = QDateTime(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    envelope.deviceInstallationID = QUuid::createUuid();
    envelope.activityLocalDate = QStringLiteral("2024-03-01");
    envelope.timezoneName = QStringLiteral("Europe/Berlin");
    return envelope;
}

// The number of items in each request body sent to `path`, under `key`.
std::vector<qsizetype> requestSizes(const std::vector<FakeRequest> &requests, const char *key)
{
    std::vector<qsizetype> sizes;
    // A body without `key`, or with something other than an array there, counts as 0 and does not
    // fail, because toArray() then gives an empty array.
    for (const FakeRequest &request : requests)
        sizes.push_back(request.json().value(QLatin1String(key)).toArray().size());
    return sizes;
}

// The engine over the real client on the tests' backend, on virtual time: a sleep moves the clock by
// its length at once, and the client reads the same clock for Retry-After.
class EngineOverFakeBackend : public ::testing::Test {
protected:
    // The harness's clock has to be replaced before build() passes it to the client; otherwise
    // engine and client would measure a cooldown on two different clocks.
    EngineOverFakeBackend() { harness.clock = [this] { return clock->now(); }; }

    // The body runs before any member is destroyed, so backend, client and engine are all still
    // there while the last events are delivered.
    ~EngineOverFakeBackend() override
    {
        // A dropped request may still be out: let it end before the backend goes.
        runEventLoopFor(std::chrono::milliseconds(20));
    }

    // Makes a new client and a new engine over the persistence that is current at the time of the
    // call. A test that swaps `persistence` must therefore call this again, since the earlier
    // engine was given the earlier object. The vectors of sleeps, jitter ranges and events are not
    // cleared and go on growing over several builds.
    void build(PersonalSyncBatchLimits limits = PersonalSyncBatchLimits::defaultValue(),
               HTTPPersonalSyncClient::SessionBinding binding = {})
    {
        client = std::make_shared<HTTPPersonalSyncClient>(harness.backend.configuration(), harness.transport,
                                                          harness.authed, harness.clock, std::move(binding));
        // The account callback reports signed in throughout, so a signed-out outcome in a test
        // does not come from here but from the session binding given to the client.
        engine = std::make_unique<PersonalSyncEngine>(
            persistence, client, [] { return SyncAccountState::signedIn; }, [this] { return clock->now(); },
            [this](double seconds, CancellationToken cancellation) -> QCoro::Task<void> {
                // Noted in seconds as the engine asked for it, before the rounding to whole
                // milliseconds: 0.25 is recorded as 0.25 and moves the clock by 250 ms.
                sleeps.push_back(seconds);
                return clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), std::move(cancellation));
            },
            [this](double lower, double upper) {
                // The range is kept because its growing upper end is the back-off itself.
                // Returning half of that end in place of a random draw makes the waits exact: 0 to
                // 0.5 gives 0.25 seconds.
                jitterRanges.emplace_back(lower, upper);
                return upper / 2;
            },
            limits);
        engine->setOnProgress([this](const SyncProgressEvent &event) { events.push_back(event); });
    }

    // Runs the outgoing side alone and lets its error through, where sync() would turn it into an
    // outcome. The engine and the pinned client must be given the same epoch, so both read it from
    // the persistence at the moment of the call.
    void push()
    {
        waitForTask(engine->pushOutgoing(persistence->epoch, client->pinnedToSession(persistence->epoch)));
    }

    // Null means that the push ended without throwing. The exception is carried as a pointer so
    // that a test can look at the requests first and at the error's type afterwards, through
    // syncErrorOf().
    std::exception_ptr pushFailure()
    {
        try {
            push();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    [[nodiscard]] std::vector<FakeRequest> pushes() const { return harness.requests("POST", FakeSyncBackend::pushPath); }
    [[nodiscard]] std::int64_t count(Event eventCase) const
    {
        return std::count_if(events.begin(), events.end(),
                             [eventCase](const SyncProgressEvent &event) { return event.eventCase() == eventCase; });
    }

    // Declared first because `clock` starts from harness.now. For the same reason it is destroyed
    // last, after the engine and the client that use its transport and backend.
    testing::SyncClientHarness harness;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(harness.now, true);
    std::shared_ptr<ScriptedSyncPersistence> persistence = std::make_shared<ScriptedSyncPersistence>();
    std::shared_ptr<HTTPPersonalSyncClient> client;
    std::unique_ptr<PersonalSyncEngine> engine;
    std::vector<double> sleeps;
    std::vector<std::pair<double, double>> jitterRanges;
    std::vector<SyncProgressEvent> events;
};

// Rethrows the captured failure to find out its type. No failure and a failure of another type
// both give nullopt, so a comparison with an expected SyncError reports a mismatch and the test is
// not torn down by a stray exception.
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

// The upper end of the jitter doubles from half a second: 0.5, 1, 2. With the fixture's draw at
// half of it, the waits are 0.25, 0.5 and 1 second. Each scripted 503 is used up by one request,
// so the fourth gets the backend's normal answer.
TEST_F(EngineOverFakeBackend, ThreeUnavailableAnswersAreRetriedWithAGrowingJitterAndTheFourthIsApplied)
{
    build();
    persistence->pendingContent = deckChanges(1);
    for (int attempt = 0; attempt < 3; ++attempt)
        harness.backend.respondOnce("POST", FakeSyncBackend::pushPath, FakeReply::error(503, QStringLiteral("busy")));
    push();
    EXPECT_EQ(pushes().size(), 4U);
    EXPECT_EQ(jitterRanges, (std::vector<std::pair<double, double>>{{0.0, 0.5}, {0.0, 1.0}, {0.0, 2.0}}));
    EXPECT_EQ(sleeps, (std::vector<double>{0.25, 0.5, 1.0}));
    EXPECT_EQ(persistence->appliedContentResults.size(), 1U);
    EXPECT_TRUE(engine->requests().serverAnswered());
}

// Six attempts have five waits between them, after which the push gives up and the cycle ends.
TEST_F(EngineOverFakeBackend, SixServerErrorsEndTheCycleOfflineWithAThirtySecondCooldown)
{
    build();
    persistence->pendingContent = deckChanges(1);
    harness.backend.respondAlways("POST", FakeSyncBackend::pushPath, FakeReply::error(500, QStringLiteral("boom")));
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::offline());
    EXPECT_EQ(pushes().size(), 6U);
    EXPECT_EQ(sleeps.size(), 5U);
    // Read after the cycle on purpose: the five waits have moved the virtual clock, and the 30
    // seconds count from the moment of giving up, not from the start of the cycle.
    const QDateTime until = clock->now().addSecs(30);
    EXPECT_EQ(persistence->storedNextAllowedAt, until);
    EXPECT_EQ(engine->runPermission(), SyncRunPermission::cooldown(until));
    // A cycle that fails still reports its end, and does so once. Only a cycle dropped by a scope
    // switch, tested further down, ends without this event.
    EXPECT_EQ(count(Event::cycleFinished), 1);
}

// 31 seconds is one more than the engine waits inside a cycle. It therefore sends one request,
// does not sleep and takes the server's time as the cooldown in place of its own 30 seconds.
TEST_F(EngineOverFakeBackend, ARetryAfterBeyondThirtySecondsIsNotWaitedForAndBecomesTheCooldown)
{
    build();
    persistence->pendingContent = deckChanges(1);
    FakeReply limited = FakeReply::error(429, QStringLiteral("rate_limited"));
    limited.headers.emplaceBack("Retry-After", "31");
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath, limited);
    // Since no sleep is expected, the virtual clock still stands at this time when the header is
    // turned into a date, which makes the result exactly 31 seconds later.
    const QDateTime start = clock->now();
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::cooldown(start.addSecs(31)));
    EXPECT_EQ(pushes().size(), 1U);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(persistence->storedNextAllowedAt, start.addSecs(31));
}

// One refusal is scripted per case, so a second request would get a normal answer: 408 ends as two
// requests and no failure, 400 as one request and an error with the server's status and code. The
// 413 also ends at once, because a batch of one item cannot be halved and the code is not
// batch_too_large.
TEST_F(EngineOverFakeBackend, OnlyATimeOutAmongTheClientErrorsIsTriedAgain)
{
    struct Case {
        int status;
        std::size_t requests;
    };
    for (const Case c : {Case{408, 2}, Case{400, 1}, Case{410, 1}, Case{413, 1}, Case{499, 1}}) {
        SCOPED_TRACE(c.status);
        // The backend is shared by all cases, so its log is emptied for each. Persistence and
        // engine are replaced as well, which keeps pending rows and engine state from reaching the
        // next case.
        harness.backend.clearRequests();
        persistence = std::make_shared<ScriptedSyncPersistence>();
        build();
        persistence->pendingContent = deckChanges(1);
        harness.backend.respondOnce("POST", FakeSyncBackend::pushPath,
                                    FakeReply::error(c.status, QStringLiteral("refused")));
        const std::exception_ptr failure = pushFailure();
        EXPECT_EQ(pushes().size(), c.requests);
        if (c.requests == 1) {
            EXPECT_EQ(syncErrorOf(failure), SyncError::server(c.status, QStringLiteral("refused")));
            EXPECT_TRUE(persistence->appliedContentResults.empty());
        } else {
            EXPECT_FALSE(failure);
        }
    }
}

// Changes this small fill a request by number long before they fill it by bytes, so the default
// limit of 500 items alone decides where the batches are cut.
TEST_F(EngineOverFakeBackend, TwelveHundredRowsGoOutAsFiveHundredFiveHundredAndTwoHundred)
{
    build();
    persistence->pendingContent = deckChanges(1200);
    push();
    EXPECT_EQ(requestSizes(pushes(), "mutations"), (std::vector<qsizetype>{500, 500, 200}));
    // Applying the results takes the answered rows out of the store, so an empty list shows that
    // the last, partly filled batch was pushed and answered too.
    EXPECT_TRUE(persistence->pendingContent.empty());
}

// Both changes are pending in the same push. The one above the limit is answered on the device and
// appears in no request, and it does not hold back the one that fits.
TEST_F(EngineOverFakeBackend, APayloadOfTheLimitIsSentAndOneByteMoreIsRejectedOnThisDevice)
{
    build();
    // A text payload encodes with its two quotes: 262,142 characters make 262,144 bytes.
    const SyncContentMutationV2 atLimit = deckChange(262'142);
    const SyncContentMutationV2 over = deckChange(262'143);
    persistence->pendingContent = {atLimit, over};
    push();
    const std::vector<FakeRequest> sent = pushes();
    ASSERT_EQ(sent.size(), 1U);
    const QJsonArray mutations = sent[0].json().value(QLatin1String("mutations")).toArray();
    ASSERT_EQ(mutations.size(), 1);
    EXPECT_EQ(QUuid(mutations[0].toObject().value(QLatin1String("clientMutationId")).toString()),
              atLimit.clientMutationID);
    ASSERT_FALSE(persistence->appliedContentResults.empty());
    // The engine hands its own rejection to the persistence in the form of a server result, and it
    // is the first entry of the first set applied.
    const SyncResultV2DTO &rejection = persistence->appliedContentResults[0].at(0);
    EXPECT_EQ(rejection.clientMutationID, over.clientMutationID);
    EXPECT_EQ(rejection.code, QStringLiteral("payload_too_large"));
    EXPECT_EQ(rejection.message,
              QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it."));
}

// The limit is taken from the real encoding of three changes. With exactly that many bytes the
// five go out as 3 and 2. With one byte less the third no longer fits, and as all five are equally
// long, the next batch stops at two as well: 2, 2, 1.
TEST_F(EngineOverFakeBackend, ARequestBodyOfExactlyTheByteLimitIsSentAndOneByteLessLeavesItsLastItemForLater)
{
    const std::vector<SyncContentMutationV2> changes = deckChanges(5);
    // Has to match the body the client sends, an object with nothing but the "mutations" array. If
    // the two differed in length, the exact size check at the end of the loop would fail.
    nlohmann::json body = {{"mutations", nlohmann::json::array()}};
    for (int index = 0; index < 3; ++index)
        body["mutations"].push_back(changes[static_cast<std::size_t>(index)]);
    const auto threeItems = static_cast<std::int64_t>(body.dump().size());
    struct Case {
        std::int64_t maxRequestBytes;
        std::vector<qsizetype> sizes;
    };
    for (const Case &c : {Case{threeItems, {3, 2}}, Case{threeItems - 1, {2, 2, 1}}}) {
        SCOPED_TRACE(c.maxRequestBytes);
        harness.backend.clearRequests();
        persistence = std::make_shared<ScriptedSyncPersistence>();
        // Only the byte limit varies between the cases; five changes are nowhere near 500 items.
        build(PersonalSyncBatchLimits(500, c.maxRequestBytes, 262'144, 1'048'576));
        persistence->pendingContent = changes;
        push();
        const std::vector<FakeRequest> sent = pushes();
        EXPECT_EQ(requestSizes(sent, "mutations"), c.sizes);
        ASSERT_FALSE(sent.empty());
        EXPECT_LE(sent[0].body.size(), c.maxRequestBytes);
        // Equality in the exact case shows two things: the limit is inclusive, and the body
        // measured above is the one really sent.
        if (c.sizes.front() == 3) {
            EXPECT_EQ(sent[0].body.size(), threeItems);
        }
    }
}

// Halving rounds down, and the smaller size then holds for the rest of the push: 7 is refused, 3
// is tried, and the seven items leave as 3, 3 and 1. The full size returns only after a single
// item has been rejected, as the second block shows.
TEST_F(EngineOverFakeBackend, A413HalvesTheRequestsAndOnlyAOneItemBatchTooLargeIsRejected)
{
    {
        SCOPED_TRACE("seven items, 413 with another code");
        build();
        persistence->pendingContent = deckChanges(7);
        harness.backend.respondOnce("POST", FakeSyncBackend::pushPath, FakeReply::error(413, QStringLiteral("other")));
        push();
        EXPECT_EQ(requestSizes(pushes(), "mutations"), (std::vector<qsizetype>{7, 3, 3, 1}));
    }
    {
        SCOPED_TRACE("halved to one item, then batch_too_large, then full batches");
        harness.backend.clearRequests();
        persistence = std::make_shared<ScriptedSyncPersistence>();
        // With at most 4 items a request, two refusals bring the size to one: 4, 2, 1. The third
        // refusal rejects that single change on the device, and the other eight go out at full
        // size again, as 4 and 4.
        build(PersonalSyncBatchLimits(4, 8'388'608, 262'144, 1'048'576));
        const std::vector<SyncContentMutationV2> changes = deckChanges(9);
        persistence->pendingContent = changes;
        // Replies are consumed in the order they were scripted, so the batch_too_large meets the
        // third request, the one that holds a single item. Met by a larger batch, this test could
        // not tell rejection from halving.
        for (const char *code : {"other", "other", "batch_too_large"})
            harness.backend.respondOnce("POST", FakeSyncBackend::pushPath,
                                        FakeReply::error(413, QString::fromLatin1(code)));
        push();
        EXPECT_EQ(requestSizes(pushes(), "mutations"), (std::vector<qsizetype>{4, 2, 1, 4, 4}));
        ASSERT_FALSE(persistence->appliedContentResults.empty());
        // The rejected change is the first of the nine, the one that stood alone in the refused
        // request. Its rejection is applied before the results of the batches that follow.
        EXPECT_EQ(persistence->appliedContentResults[0],
                  std::vector<SyncResultV2DTO>{SyncResultV2DTO::payloadTooLarge(changes[0].clientMutationID)});
        EXPECT_TRUE(persistence->pendingContent.empty());
    }
}

// An answer is taken whole or not at all. It must hold a result for each ID that was sent, and a
// learning event cannot be in conflict; if either rule is broken the push fails with a decoding
// error and the rows stay pending.
TEST_F(EngineOverFakeBackend, AnAnswerMissingASentIdOrALearningConflictIsUnreadableAndNothingIsApplied)
{
    build();
    const std::vector<SyncContentMutationV2> changes = deckChanges(2);
    persistence->pendingContent = changes;
    // The single result is valid in itself and accepts the first change. It must still not be
    // applied, because the second change that was sent has no result.
    const QJsonObject onlyFirst{
        {"results", QJsonArray{QJsonObject{{"clientMutationId", changes[0].clientMutationID.toString(QUuid::WithoutBraces)},
                                           {"status", "accepted"},
                                           {"revision", 1}}}}};
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath,
                                FakeReply::json(200, QJsonDocument(onlyFirst).toJson(QJsonDocument::Compact)));
    const std::optional<SyncError> missing = syncErrorOf(pushFailure());
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind(), SyncError::Kind::decoding);
    EXPECT_TRUE(persistence->appliedContentResults.empty());
    EXPECT_EQ(persistence->pendingContent.size(), 2U);

    // Removes the content left over from the first half, so that the second push has nothing but
    // the learning event to send.
    persistence->pendingContent.clear();
    const LearningEventEnvelope event = reviewEvent();
    persistence->pendingLearning = {event};
    // The ID is the right one and the result is well formed, so it is the status alone that makes
    // this answer unreadable.
    const QJsonObject conflict{
        {"results", QJsonArray{QJsonObject{{"clientMutationId", event.clientMutationID.toString(QUuid::WithoutBraces)},
                                           {"status", "conflict"}}}}};
    harness.backend.respondOnce("POST", FakeSyncBackend::eventsPath,
                                FakeReply::json(200, QJsonDocument(conflict).toJson(QJsonDocument::Compact)));
    const std::optional<SyncError> learning = syncErrorOf(pushFailure());
    ASSERT_TRUE(learning);
    EXPECT_EQ(learning->kind(), SyncError::Kind::decoding);
    EXPECT_TRUE(persistence->appliedLearningResults.empty());
    EXPECT_EQ(persistence->pendingLearning.size(), 1U);
}

// The scope changes while the request is at the backend. The cycle must notice this before it uses
// the answer, and ends as offline without writing anything.
TEST_F(EngineOverFakeBackend, AScopeSwitchWithAPushInFlightDropsItsAnswerAndRecordsNothing)
{
    build();
    persistence->pendingContent = deckChanges(2);
    // The delay leaves real time in which to switch the scope. An empty result list for two
    // changes would be a decoding error if it were read.
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath,
                                FakeReply::json(200, R"({"results":[]})").after(std::chrono::milliseconds(150)));
    std::optional<SyncOutcome> outcome;
    // Captures nothing and takes all it needs as parameters, so its coroutine frame does not
    // depend on the closure object. `into` is a reference, and the outcome it names must outlive
    // the task.
    auto waitInto = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    // The wait below is for one request more than this count, so requests logged before the cycle
    // cannot satisfy it.
    const std::size_t earlier = harness.backend.requests().size();
    QCoro::Task<void> cycle = waitInto(engine->sync(), outcome);
    ASSERT_TRUE(harness.backend.waitForRequests(earlier + 1));
    // Must come after the wait for the request. Switched earlier, the cycle could start in the new
    // scope and no push of the old one would be in flight.
    persistence->epoch = PersonalSyncScopeEpoch::fresh();
    waitForTask(std::move(cycle));

    EXPECT_EQ(outcome, SyncOutcome::offline());
    EXPECT_EQ(pushes().size(), 1U);
    EXPECT_EQ(count(Event::cycleStarted), 1);
    // The dropped cycle has reported its start but reports no end.
    EXPECT_EQ(count(Event::cycleFinished), 0);
    EXPECT_TRUE(persistence->appliedContentResults.empty());
    // A cooldown or a time of last sync written now would land in the scope that has just been
    // selected, which this cycle has nothing to do with.
    EXPECT_TRUE(persistence->nextAllowedWrites.empty());
    EXPECT_TRUE(persistence->lastSyncedWrites.empty());
    EXPECT_FALSE(engine->requests().serverAnswered());
}

// Two cycles overlap here. The second one, for a new scope, ends the first without waiting for its
// slow reply, and then ends itself as signed out, since the binding has no session for its epoch.
TEST_F(EngineOverFakeBackend, ASyncForANewScopeCutsTheOldPushShortAndAScopeWithoutCredentialSendsNothing)
{
    // Fetched in advance because the binding passed to build() has to return the session directly
    // and cannot wait for a task.
    const std::optional<CredentialSession> session = waitForTask(harness.authed->currentCredentialSession());
    ASSERT_TRUE(session);
    const PersonalSyncScopeEpoch signedInScope = persistence->epoch;
    // The binding keeps its own copies of session and epoch, so changing persistence->epoch later
    // does not change which scope has a credential.
    build(PersonalSyncBatchLimits::defaultValue(),
          [session, signedInScope](const PersonalSyncScopeEpoch &epoch) -> std::optional<CredentialSession> {
              if (epoch == signedInScope)
                  return session;
              return std::nullopt;
          });
    persistence->pendingContent = deckChanges(2);
    // 300 ms keep the old push open while the second sync runs, and the 400 ms wait at the end of
    // the test outlasts them.
    harness.backend.respondOnce("POST", FakeSyncBackend::pushPath,
                                FakeReply::json(200, R"({"results":[]})").after(std::chrono::milliseconds(300)));
    std::optional<SyncOutcome> oldOutcome;
    auto waitInto = [](QCoro::Task<SyncOutcome> task, std::optional<SyncOutcome> &into) -> QCoro::Task<void> {
        into = co_await task;
    };
    const std::size_t earlier = harness.backend.requests().size();
    QCoro::Task<void> oldCycle = waitInto(engine->sync(), oldOutcome);
    ASSERT_TRUE(harness.backend.waitForRequests(earlier + 1));

    persistence->epoch = PersonalSyncScopeEpoch::fresh();
    // Counted with the old push already at the backend. The same number at the end means that
    // neither cycle has sent anything more.
    const std::size_t before = harness.backend.requests().size();
    EXPECT_EQ(waitForTask(engine->sync()), SyncOutcome::signedOut());
    waitForTask(std::move(oldCycle));
    EXPECT_EQ(oldOutcome, SyncOutcome::offline());
    EXPECT_EQ(harness.backend.requests().size(), before) << "no request for the scope without credential";
    // The one start belongs to the old cycle; the new one ended before it reported any.
    EXPECT_EQ(count(Event::cycleStarted), 1);
    EXPECT_EQ(count(Event::cycleFinished), 0);
    EXPECT_TRUE(persistence->appliedContentResults.empty());
    EXPECT_TRUE(persistence->nextAllowedWrites.empty());
    // The old request's late answer, once it comes, changes nothing either.
    runEventLoopFor(std::chrono::milliseconds(400));
    EXPECT_TRUE(persistence->appliedContentResults.empty());
    EXPECT_FALSE(engine->isCycleRunning());
}

} // namespace tavrel::engineoverfaketests
