/*
 * Exercises the sync request runner and the free functions that classify sync errors and cut
 * pending items into request-sized prefixes, without a network or real waiting. A harness gives
 * the runner its scope epoch, clock, sleep and jitter as callbacks and feeds it scripted answers,
 * so a test controls when a request fails, when the scope changes and when the token is cancelled.
 * The harness records requests, sleeps and jitter bounds as they happen, and tests read them after
 * the run has ended. The batching tests build padded items and encode them with the sync encoder,
 * so that size limits can be set to the exact byte.
 */
#include "Sync/Engine/PersonalSyncRequests.h"

#include "Accounts/AuthModel.h"
#include "Foundation/Clock.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

using namespace tavrel;

namespace requesttests {

// Both the harness clock and the retry-after dates in the rate limit cases start from this
// instant, which is why a date 30 s after it gives a wait of exactly 30.0.
const QDateTime requestStart = QDateTime::fromString(QStringLiteral("2026-03-10T09:00:00.000Z"), Qt::ISODateWithMs);

// One scripted answer of the request: a failure to throw, or success when empty.
using ScriptedAnswer = std::function<std::exception_ptr()>;

// Takes the error by base reference and copies it as its concrete type, so nothing is sliced and
// the caller's temporary may die before the script runs. Each call of the result makes a new
// exception object; a test that compares exception pointers needs its own lambda instead.
ScriptedAnswer fails(const std::exception &error)
{
    if (const auto *sync = dynamic_cast<const SyncError *>(&error))
        return [copy = *sync] { return std::make_exception_ptr(copy); };
    if (const auto *auth = dynamic_cast<const AuthError *>(&error))
        return [copy = *auth] { return std::make_exception_ptr(copy); };
    // Any type other than the two above ends up here, so passing a different exception scripts a
    // cancellation, not that exception.
    return [] { return std::make_exception_ptr(OperationCancelled()); };
}

ScriptedAnswer succeeds()
{
    // A null exception pointer tests false, which lets the harness request go on to return its
    // value.
    return [] { return std::exception_ptr(); };
}

// A runner over a clock whose sleeps take no time, a jitter that answers a chosen share of its upper
// bound, and a request that answers from a script.
class RunnerHarness {
public:
    // The callbacks capture this and read the fields at call time, so a test can replace the epoch
    // or the jitter after construction. For the same reason the harness has to stay at the address
    // where it was built.
    RunnerHarness()
        : runner({[this] { return epoch; }, [this] { return clock->now(); },
                  [this](double seconds, CancellationToken cancellation) { return sleep(seconds, std::move(cancellation)); },
                  [this](double lower, double upper) {
                      // The bounds are recorded before the draw, so they show what the runner
                      // asked for whatever share the test returns.
                      jitterBounds.emplace_back(lower, upper);
                      // Without a jitter function the draw is half the upper bound: bounds of 0.5,
                      // 1 and 2 give waits of 0.25, 0.5 and 1.
                      return jitter ? jitter(upper) : upper / 2;
                  }})
    {
    }

    // Runs the script through withRetry: the answer, or the failure it ended with.
    std::exception_ptr run(std::deque<ScriptedAnswer> answers)
    {
        // Answers left over at the end are not reported here, so tests check the request count to
        // show how far the script was used.
        script = std::move(answers);
        try {
            // The epoch passed in is the one the harness started with, while the runner's callback
            // reads the current one; a test makes the two differ to stand for a scope change.
            const int answer = tavrel::testing::waitForTask(runner.withRetry<int>(
                started, [this] { return request(); }, cancellation));
            EXPECT_EQ(answer, 42);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    [[nodiscard]] std::vector<double> upperBounds() const
    {
        std::vector<double> bounds;
        for (const auto &[lower, upper] : jitterBounds) {
            // Checks as a side effect that each draw had zero as its lower bound, so callers need
            // to compare only the upper ones.
            EXPECT_EQ(lower, 0.0);
            bounds.push_back(upper);
        }
        return bounds;
    }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(requestStart, true);
    PersonalSyncScopeEpoch started = PersonalSyncScopeEpoch::fresh();
    // Starts equal to the epoch above, so the scope counts as unchanged until a test assigns a
    // fresh one.
    PersonalSyncScopeEpoch epoch = started;
    CancellationToken cancellation;
    std::function<double(double upper)> jitter;
    std::function<void()> duringRequest;
    std::function<void()> duringSleep;
    // Consumed from the front, one answer per request.
    std::deque<ScriptedAnswer> script;
    int requests = 0;
    std::vector<double> sleeps;
    std::vector<std::pair<double, double>> jitterBounds;
    // Declared after the state its callbacks use, so that state is initialised before the runner
    // is built and destroyed after it.
    PersonalSyncRequestRunner runner;

private:
    // Stands for one load. A scripted failure is thrown inside the coroutine and reaches the
    // runner when it awaits the task.
    QCoro::Task<int> request()
    {
        ++requests;
        // The hook runs before the answer is taken, so a cancellation or scope change made in it
        // is already in force when the answer arrives.
        if (duringRequest)
            duringRequest();
        EXPECT_FALSE(script.empty()) << "a request past the script";
        // The expectation above only records a failure and carries on, and reading the front of an
        // empty deque is undefined. A decoding error is thrown because the runner is expected not
        // to retry it, which ends the run.
        if (script.empty())
            throw SyncError::decoding();
        // Copied, because removing the front element destroys the function that is about to be
        // called.
        const ScriptedAnswer answer = script.front();
        script.pop_front();
        if (const std::exception_ptr failure = answer())
            std::rethrow_exception(failure);
        co_return 42;
    }

    QCoro::Task<void> sleep(double seconds, CancellationToken token)
    {
        // Recorded ahead of the hook and the wait, so a wait that ends in cancellation is still
        // counted.
        sleeps.push_back(seconds);
        if (duringSleep)
            duringSleep();
        // Rounds to whole milliseconds instead of truncating, so 0.25 s becomes 250 ms even if the
        // product falls slightly short. The token goes along so that a cancellation made by the
        // hook above ends this wait.
        co_await clock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)), token);
    }
};

// Rethrows the failure to match its type and returns a copy. The result is empty both when there
// was no failure and when it had another type, so comparing it with an expected error fails in
// either case.
template <typename E>
std::optional<E> thrownAs(const std::exception_ptr &failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace requesttests

using requesttests::fails;
using requesttests::RunnerHarness;
using requesttests::succeeds;
using requesttests::thrownAs;

// Three failures before a success mean three waits, and the upper bound doubles from 0.5 each
// time. The success also sets the server-answered flag.
TEST(PersonalSyncRequestRunner, RetriesServerFailuresWithAGrowingJitter)
{
    RunnerHarness harness;
    const std::exception_ptr failure =
        harness.run({fails(SyncError::server(503, std::nullopt)), fails(SyncError::server(503, std::nullopt)),
                     fails(SyncError::server(503, std::nullopt)), succeeds()});
    EXPECT_FALSE(failure);
    EXPECT_EQ(harness.requests, 4);
    EXPECT_EQ(harness.upperBounds(), (std::vector<double>{0.5, 1, 2}));
    EXPECT_EQ(harness.sleeps, (std::vector<double>{0.25, 0.5, 1}));
    EXPECT_TRUE(harness.runner.serverAnswered());
}

// Six tries have five waits between them, so the bounds end at 8. The numbered codes tell the
// failures apart: try_5 shows that the last one surfaces, not the first. The flag stays false
// although the server did respond with errors.
TEST(PersonalSyncRequestRunner, GivesUpAfterSixTriesWithTheLastFailureUnchanged)
{
    RunnerHarness harness;
    std::deque<requesttests::ScriptedAnswer> answers;
    for (int index = 0; index < 6; ++index)
        answers.push_back(fails(SyncError::server(500, QStringLiteral("try_%1").arg(index))));
    const std::exception_ptr failure = harness.run(answers);
    EXPECT_EQ(harness.requests, 6);
    EXPECT_EQ(harness.upperBounds(), (std::vector<double>{0.5, 1, 2, 4, 8}));
    EXPECT_EQ(thrownAs<SyncError>(failure), SyncError::server(500, QStringLiteral("try_5")));
    EXPECT_FALSE(harness.runner.serverAnswered());
}

// The cases sit on the edges of the retried range: 499 is not retried, while 500 and 599 are. Of
// the 4xx statuses listed, only 408 is.
TEST(PersonalSyncRequestRunner, RetriesOnlyTransientStatuses)
{
    const std::pair<int, bool> statuses[] = {{408, true}, {500, true}, {599, true}, {400, false},
                                             {410, false}, {413, false}, {499, false}, {404, false}};
    for (const auto &[status, retried] : statuses) {
        SCOPED_TRACE(status);
        RunnerHarness harness;
        const SyncError error = SyncError::server(status, QStringLiteral("code"));
        // A status that must not be retried gets a single answer, so a second request would also
        // trip the harness check for an empty script.
        const std::exception_ptr failure = harness.run(retried ? std::deque{fails(error), succeeds()} : std::deque{fails(error)});
        EXPECT_EQ(harness.requests, retried ? 2 : 1);
        if (retried) {
            EXPECT_FALSE(failure);
        } else {
            EXPECT_EQ(thrownAs<SyncError>(failure), error);
            EXPECT_TRUE(harness.sleeps.empty());
        }
    }
}

// The limit is inclusive: 30 s is waited out, whereas 31 s surfaces the error at once with no
// sleep. A date in the past or none at all leaves the ordinary first wait, half of 0.5.
TEST(PersonalSyncRequestRunner, ARateLimitWaitsForItsRetryAfterUpToThirtySeconds)
{
    struct Case {
        const char *name;
        std::optional<qint64> retryAfterMs; // from the request's instant
        bool retried;
        double wait;
    };
    const Case cases[] = {{"30 s ahead", 30'000, true, 30.0},
                          {"31 s ahead", 31'000, false, 0},
                          {"in the past", -5'000, true, 0.25},
                          {"absent", std::nullopt, true, 0.25}};
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        RunnerHarness harness;
        const std::optional<QDateTime> retryAfter =
            one.retryAfterMs ? std::optional(requesttests::requestStart.addMSecs(*one.retryAfterMs)) : std::nullopt;
        const std::exception_ptr failure = harness.run(
            one.retried ? std::deque{fails(SyncError::rateLimited(retryAfter)), succeeds()}
                        : std::deque{fails(SyncError::rateLimited(retryAfter))});
        EXPECT_EQ(harness.requests, one.retried ? 2 : 1);
        if (one.retried) {
            EXPECT_FALSE(failure);
            EXPECT_EQ(harness.sleeps, std::vector<double>{one.wait});
        } else {
            EXPECT_EQ(thrownAs<SyncError>(failure), SyncError::rateLimited(retryAfter));
            EXPECT_TRUE(harness.sleeps.empty());
        }
    }
}

// The fifth wait has an upper bound of 8 and competes with a five second retry-after. A draw of 7
// wins over 5, and a draw of 3 loses to it.
TEST(PersonalSyncRequestRunner, ALateRateLimitWaitsTheLargerOfItsRetryAfterAndTheJitter)
{
    for (const auto &[drawn, wait] : {std::pair{7.0, 7.0}, std::pair{3.0, 5.0}}) {
        SCOPED_TRACE(drawn);
        RunnerHarness harness;
        // Only the fifth wait has the bound 8, so the four earlier ones draw zero. The init
        // capture is there because C++17 does not let a lambda capture a structured binding by
        // name.
        harness.jitter = [drawn = drawn](double upper) { return upper == 8 ? drawn : 0.0; };
        std::deque<requesttests::ScriptedAnswer> answers(4, fails(SyncError::server(502, std::nullopt)));
        // The fifth answer asks for five seconds from the moment it arrives.
        answers.push_back([&harness] {
            return std::make_exception_ptr(SyncError::rateLimited(harness.clock->now().addSecs(5)));
        });
        answers.push_back(succeeds());
        EXPECT_FALSE(harness.run(answers));
        EXPECT_EQ(harness.requests, 6);
        ASSERT_EQ(harness.sleeps.size(), 5U);
        EXPECT_EQ(harness.sleeps.back(), wait);
    }
}

TEST(PersonalSyncRequestRunner, TransportFailuresAreRetriedUnlessTheLoadWasCancelled)
{
    {
        RunnerHarness harness;
        EXPECT_FALSE(harness.run({fails(AuthError::network(QStringLiteral("Host not found"))), succeeds()}));
        EXPECT_EQ(harness.requests, 2);
    }
    {
        // The cycle's cancellation aborts the load, which then arrives as a transport failure.
        RunnerHarness harness;
        // The token is the only real difference from the block above, where the same kind of error
        // is retried. Once it is cancelled, the transport error itself surfaces after one request.
        harness.duringRequest = [&harness] { harness.cancellation.cancel(); };
        const std::exception_ptr failure = harness.run({fails(AuthError::network(QStringLiteral("Operation canceled")))});
        EXPECT_EQ(harness.requests, 1);
        EXPECT_TRUE(thrownAs<AuthError>(failure));
    }
    for (const std::exception_ptr &surfacing :
         {std::make_exception_ptr(OperationCancelled()), std::make_exception_ptr(AuthError::unauthorized()),
          std::make_exception_ptr(AuthError::sessionExpired()), std::make_exception_ptr(SyncError::decoding())}) {
        SCOPED_TRACE(describeError(surfacing));
        RunnerHarness harness;
        const std::exception_ptr failure = harness.run({[surfacing] { return surfacing; }});
        EXPECT_EQ(harness.requests, 1);
        // Exception pointers compare equal only when they refer to the same exception object, so
        // this is stricter than matching type and content.
        EXPECT_EQ(failure, surfacing) << "rethrown unchanged";
    }
}

TEST(PersonalSyncRequestRunner, AScopeChangeDropsTheAnswerAndStopsEveryFurtherRequest)
{
    {
        SCOPED_TRACE("in flight");
        RunnerHarness harness;
        // The scripted answer is a success, yet the caller gets the epoch failure and the runner
        // does not count the server as having answered.
        harness.duringRequest = [&harness] { harness.epoch = PersonalSyncScopeEpoch::fresh(); };
        EXPECT_TRUE(thrownAs<ScopeEpochChanged>(harness.run({succeeds()})));
        EXPECT_FALSE(harness.runner.serverAnswered());
    }
    {
        SCOPED_TRACE("during a wait");
        RunnerHarness harness;
        // The wait itself completes, and the change has to be noticed before the second request
        // goes out; hence a count of one.
        harness.duringSleep = [&harness] { harness.epoch = PersonalSyncScopeEpoch::fresh(); };
        EXPECT_TRUE(thrownAs<ScopeEpochChanged>(harness.run({fails(SyncError::server(503, std::nullopt)), succeeds()})));
        EXPECT_EQ(harness.requests, 1);
    }
    {
        SCOPED_TRACE("before the first try");
        RunnerHarness harness;
        harness.epoch = PersonalSyncScopeEpoch::fresh();
        EXPECT_TRUE(thrownAs<ScopeEpochChanged>(harness.run({succeeds()})));
        EXPECT_EQ(harness.requests, 0);
    }
    {
        SCOPED_TRACE("a cancelled wait");
        RunnerHarness harness;
        harness.duringSleep = [&harness] { harness.cancellation.cancel(); };
        // The cancellation replaces the 503 that caused the wait, and the success left in the
        // script is never requested.
        EXPECT_TRUE(thrownAs<OperationCancelled>(harness.run({fails(SyncError::server(503, std::nullopt)), succeeds()})));
        EXPECT_EQ(harness.requests, 1);
    }
}

// A match needs both the status and the exact code. The near misses change one thing at a time:
// letter case, a trailing space, a missing code, or a known code under the wrong status, such as
// sync_cursor_expired with 400 instead of 410.
TEST(PersonalSyncRequests, PredicatesMatchWholeCaseSensitiveCodes)
{
    struct Case {
        SyncError error;
        bool batchTooLarge;
        bool cursorRecovery;
    };
    const Case cases[] = {
        {SyncError::server(413, QStringLiteral("batch_too_large")), true, false},
        {SyncError::server(413, std::nullopt), false, false},
        {SyncError::server(413, QStringLiteral("Batch_Too_Large")), false, false},
        {SyncError::server(400, QStringLiteral("batch_too_large")), false, false},
        {SyncError::server(400, QStringLiteral("invalid_cursor")), false, true},
        {SyncError::server(410, QStringLiteral("sync_cursor_expired")), false, true},
        {SyncError::server(410, QStringLiteral("legacy_cursor_requires_bootstrap")), false, true},
        {SyncError::server(410, QStringLiteral("snapshot_expired")), false, false},
        {SyncError::server(400, QStringLiteral("sync_cursor_expired")), false, false},
        {SyncError::server(410, std::nullopt), false, false},
        {SyncError::server(410, QStringLiteral("sync_cursor_expired ")), false, false},
        {SyncError::rateLimited(std::nullopt), false, false},
        {SyncError::decoding(), false, false},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(one.error.status()).arg(one.error.code().value_or("-")).toStdString());
        EXPECT_EQ(isBatchTooLarge(one.error), one.batchTooLarge);
        EXPECT_EQ(needsCursorRecovery(one.error), one.cursorRecovery);
    }
}

TEST(PersonalSyncRequests, DefaultLimits)
{
    const PersonalSyncBatchLimits &limits = PersonalSyncBatchLimits::defaultValue();
    // Pins the four defaults in constructor order; the products come to 8,388,608, 262,144 and
    // 1,048,576.
    EXPECT_EQ(limits, PersonalSyncBatchLimits(500, 8 * 1024 * 1024, 256 * 1024, 1024 * 1024));
}

namespace requesttests {

// The padding is the number of extra characters, not the total length. It uses a plain ASCII
// letter, so each one adds a single byte to the encoded body. Fresh identifiers keep the items
// distinct.
LearningEventEnvelope envelopeOfLength(int padding)
{
    LearningEventEnvelope envelope;
    envelope.clientMutationID = QUuid::createUuid();
    envelope.eventID = QUuid::createUuid();
    envelope.subject = LearningEventSubject::memoryUnit(QUuid::createUuid());
    envelope.occurredAt = requestStart;
    envelope.deviceInstallationID = QUuid::createUuid();
    envelope.activityLocalDate = QStringLiteral("2026-03-10");
    envelope.timezoneName = QString(padding, QLatin1Char('z'));
    return envelope;
}

// The body the client sends for these items, as the server receives it.
std::int64_t eventsBodyLength(const std::vector<LearningEventEnvelope> &items)
{
    nlohmann::json body = {{"events", nlohmann::json::array()}};
    for (const LearningEventEnvelope &item : items)
        body["events"].push_back(item);
    // Uses the sync encoder, so the count includes the wrapping object and the commas between
    // items, not just the items' own sizes.
    return static_cast<std::int64_t>(SyncJSON::encoder().encode(body).size());
}

SyncContentMutationV2 mutationOfLength(int padding)
{
    SyncContentMutationV2 mutation;
    mutation.clientMutationID = QUuid::createUuid();
    mutation.op = QStringLiteral("upsert");
    mutation.kind = QStringLiteral("deck");
    mutation.entityID = QUuid::createUuid();
    mutation.updatedAt = requestStart;
    mutation.payload = JSONValue::string(QString(padding, QLatin1Char('p')));
    return mutation;
}

std::int64_t mutationsBodyLength(const std::vector<SyncContentMutationV2> &items)
{
    nlohmann::json body = {{"mutations", nlohmann::json::array()}};
    for (const SyncContentMutationV2 &item : items)
        body["mutations"].push_back(item);
    return static_cast<std::int64_t>(SyncJSON::encoder().encode(body).size());
}

} // namespace requesttests

TEST(PersonalSyncRequests, TheContentRequestPrefixMeasuresTheBodyTheClientWrites)
{
    using requesttests::mutationOfLength;
    using requesttests::mutationsBodyLength;
    const std::vector<SyncContentMutationV2> items{mutationOfLength(5), mutationOfLength(500), mutationOfLength(50),
                                                   mutationOfLength(0)};
    // The empty wrapper {"mutations":[]} is 16 bytes long, which also shows that the encoder
    // writes no spaces.
    EXPECT_EQ(mutationsBodyLength({}), 16);
    EXPECT_EQ(splitIntoRequests(items, mutationsBodyLength(items)), items);
    // One byte below the full size drops exactly the last item. The parentheses matter: with
    // braces the vector would hold the two iterators instead of the range.
    EXPECT_EQ(splitIntoRequests(items, mutationsBodyLength(items) - 1), (std::vector(items.begin(), items.begin() + 3)));
    // The second item's padding alone exceeds 100 bytes, so the run ends before it. The smaller
    // items behind it are not pulled forward, as the result must stay a prefix.
    EXPECT_EQ(splitIntoRequests(items, 100), std::vector{items[0]});
}

// Covers three paths of the local refusal: results reach the callback in item order, a callback
// that throws turns into a sync error, and a stale epoch stops the work before the callback is
// called.
TEST(PersonalSyncRequestRunner, OversizedItemsAreAnsweredLocallyAsRefusedInTheirOrder)
{
    RunnerHarness harness;
    const std::vector<SyncContentMutationV2> items{requesttests::mutationOfLength(1), requesttests::mutationOfLength(2)};
    std::vector<SyncResultV2DTO> applied;
    harness.runner.rejectOversized(items, harness.started,
                                   [&applied](const std::vector<SyncResultV2DTO> &results) { applied = results; });
    // Stops the test on a wrong count, since the loop below indexes the results by item position.
    ASSERT_EQ(applied.size(), 2U);
    for (std::size_t index = 0; index < items.size(); ++index) {
        EXPECT_EQ(applied[index].clientMutationID, items[index].clientMutationID);
        EXPECT_EQ(applied[index].status, "rejected");
        EXPECT_EQ(applied[index].code, QStringLiteral("payload_too_large"));
        EXPECT_EQ(applied[index].message,
                  QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it."));
        EXPECT_FALSE(applied[index].revision || applied[index].seq || applied[index].conflict);
    }

    // A failed application is a local failure, whatever it threw.
    const std::vector<LearningEventEnvelope> events{requesttests::envelopeOfLength(1), requesttests::envelopeOfLength(2)};
    try {
        harness.runner.rejectOversized(events, harness.started, [](const std::vector<SyncResultV2DTO> &) {
            throw std::runtime_error("the store refused the save");
        });
        // Reached only if the exception was swallowed. An exception of another type is not caught
        // below and fails the test too.
        ADD_FAILURE() << "the failed application surfaced nothing";
    } catch (const SyncError &error) {
        EXPECT_EQ(error, SyncError::localApplicationFailed());
    }

    // Nothing is applied for a scope that is no longer selected.
    harness.epoch = PersonalSyncScopeEpoch::fresh();
    bool called = false;
    EXPECT_THROW(harness.runner.rejectOversized(items, harness.started,
                                                [&called](const std::vector<SyncResultV2DTO> &) { called = true; }),
                 ScopeEpochChanged);
    EXPECT_FALSE(called);
}

TEST(PersonalSyncRequests, TheRequestPrefixIsTheLongestRunWhoseBodyFits)
{
    using requesttests::envelopeOfLength;
    using requesttests::eventsBodyLength;
    const std::vector<LearningEventEnvelope> items{envelopeOfLength(10), envelopeOfLength(300), envelopeOfLength(40)};
    const std::int64_t whole = eventsBodyLength(items);

    EXPECT_EQ(splitIntoRequests(items, whole), items) << "a body of exactly the limit";
    EXPECT_EQ(splitIntoRequests(items, whole - 1), (std::vector(items.begin(), items.begin() + 2)));
    // The limit is one byte short of the first two items together, so only the first remains.
    EXPECT_EQ(splitIntoRequests(items, eventsBodyLength({items[0], items[1]}) - 1), std::vector{items[0]});
    // An empty prefix here would leave a caller with items but nothing to send, so the limit does
    // not apply to the first one. Only empty input gives an empty result.
    EXPECT_EQ(splitIntoRequests(items, 1), std::vector{items[0]}) << "the first item goes even alone over the limit";
    EXPECT_TRUE(splitIntoRequests(std::vector<LearningEventEnvelope>{}, 1000).empty());
    // {"events":[]} is 13 bytes, three fewer than the mutations wrapper because its key is three
    // letters shorter.
    EXPECT_EQ(eventsBodyLength({}), 13);
}
