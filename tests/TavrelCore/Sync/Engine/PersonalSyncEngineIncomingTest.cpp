/*
 * Drives the sync engine's incoming side through scripted endpoints and scripted persistence, and
 * checks what is requested, journalled, applied and reported. A harness joins engine, client and
 * persistence; requests, persistence calls and progress reports land in one list, so a test can
 * check the order across all three. Each test fills the answer queues and persistence state first,
 * then runs one stage (apply, bootstrap or pull) to its end on the event loop. Hooks fire inside a
 * request or persistence call to inject a failure or replace the scope epoch at an exact point.
 */
#include "Sync/Engine/PersonalSyncEngine.h"

#include "ScriptedSyncPersistence.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/PersonalSyncClient.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tavrel;
using tavrel::testing::ScriptedSyncPersistence;
using tavrel::testing::taskFailure;
using tavrel::testing::waitForTask;

namespace incomingtests {

// An entry of a script is a function rather than a value, so that it can return a page or throw,
// and does so only when its request is answered.
template <typename T>
using Answer = std::function<T()>;

// Captures a copy of the value and returns a fresh copy per call, so the page a test builds needs
// no lifetime of its own.
template <typename T>
Answer<T> answers(T value)
{
    return [value] { return value; };
}

// T cannot be deduced from the error, so callers name the page type, as in
// failsWith<SyncPullPageV2>(error). The explicit return type is needed too: a body that only
// throws would deduce void and not convert to Answer<T>.
template <typename T>
Answer<T> failsWith(SyncError error)
{
    return [error]() -> T { throw error; };
}

// The sync endpoints from scripts, one answer per request in turn; every request is written into
// `trace` (the persistence's call list, so one list shows the order of both sides).
class ScriptedIncomingClient final : public PersonalSyncClient,
                                     public std::enable_shared_from_this<ScriptedIncomingClient> {
public:
    // Each endpoint has its own queue, used from the front. Order between endpoints is therefore
    // not enforced here; tests check it through the trace.
    std::deque<Answer<SyncPullPageV2>> pulls;
    std::deque<Answer<SyncBootstrapPageV2>> starts;
    std::deque<Answer<SyncBootstrapPageV2>> pages;
    // Requests are recorded before the answer is taken, so a request that ends in a scripted error
    // is counted as well.
    std::vector<std::pair<QString, std::int64_t>> pullRequests;
    std::vector<std::pair<QString, QString>> pageRequests;
    int startRequests = 0;
    int pushRequests = 0;
    // Not owned, and may be null, in which case nothing is noted. The harness points it at the
    // list inside the persistence, which it declares before the client and so destroys after its
    // own hold on the client.
    std::vector<QString> *trace = nullptr;
    // Runs while a request is outstanding, before it answers.
    std::function<void(const QString &endpoint)> duringRequest;

    // Accepts every mutation at revision 1 and echoes its clientMutationID, so results can be
    // matched to what was sent. No script is needed, and duringRequest does not run for a push.
    QCoro::Task<SyncResultsV2DTO> push(std::vector<SyncContentMutationV2> mutations, CancellationToken) override
    {
        ++pushRequests;
        note(QStringLiteral("push"));
        // Even a zero-length timer suspends the coroutine, so the answer arrives through a later
        // turn of the event loop, as a network reply would, and not inside the caller's own call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        SyncResultsV2DTO results;
        for (const SyncContentMutationV2 &mutation : mutations) {
            SyncResultV2DTO result;
            result.clientMutationID = mutation.clientMutationID;
            result.status = QStringLiteral("accepted");
            result.revision = 1;
            results.results.push_back(result);
        }
        co_return results;
    }

    // A call here marks the test as failed but still returns an empty result, because ADD_FAILURE
    // does not stop execution; the stage can then finish and show its trace.
    QCoro::Task<SyncResultsV2DTO> sendLearningEvents(LearningEventsRequestDTO, CancellationToken) override
    {
        ADD_FAILURE() << "no learning events are sent by these stages";
        note(QStringLiteral("sendLearningEvents"));
        co_return SyncResultsV2DTO{};
    }

    QCoro::Task<SyncPullPageV2> pull(QString cursor, std::int64_t limit, CancellationToken) override
    {
        pullRequests.emplace_back(cursor, limit);
        // The cursor is part of the entry, so an expected trace such as "pull after-s1" also
        // proves where the pull went on from.
        note(QStringLiteral("pull ") + cursor);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        // Runs after the suspension and before the script is read. A hook that replaces the
        // persistence's epoch here makes the scope change while the request is in flight, and the
        // engine finds out only once it has the answer.
        if (duringRequest)
            duringRequest(QStringLiteral("pull"));
        co_return next(pulls, "pull");
    }

    QCoro::Task<SyncBootstrapPageV2> startBootstrap(CancellationToken) override
    {
        ++startRequests;
        note(QStringLiteral("startBootstrap"));
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (duringRequest)
            duringRequest(QStringLiteral("startBootstrap"));
        co_return next(starts, "startBootstrap");
    }

    QCoro::Task<SyncBootstrapPageV2> fetchBootstrapPage(QString snapshotID, QString pageToken, CancellationToken) override
    {
        pageRequests.emplace_back(snapshotID, pageToken);
        // Only the page token goes into the trace; the snapshot it belongs to is kept in
        // pageRequests.
        note(QStringLiteral("fetchBootstrapPage ") + pageToken);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (duringRequest)
            duringRequest(QStringLiteral("fetchBootstrapPage"));
        co_return next(pages, "fetchBootstrapPage");
    }

    // Hands back this same object whatever the epoch, so requests made through a pinned client use
    // the same scripts and counters. shared_from_this needs an object already owned by a
    // shared_ptr, which is why the harness creates it with make_shared; the cast is needed because
    // the method is const.
    std::shared_ptr<PersonalSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &) const override
    {
        return std::const_pointer_cast<ScriptedIncomingClient>(shared_from_this());
    }

private:
    void note(const QString &entry)
    {
        if (trace)
            trace->push_back(entry);
    }

    template <typename T>
    static T next(std::deque<Answer<T>> &script, const char *endpoint)
    {
        // Calling front() on an empty deque is undefined behaviour, so running out of answers
        // fails the test and throws instead. The thrown error is a decoding error, which a test
        // expecting decoding must tell apart by other checks, such as the number of requests.
        if (script.empty()) {
            ADD_FAILURE() << "a " << endpoint << " request past the script";
            throw SyncError::decoding("past the script");
        }
        // The answer is copied out and removed before it runs, so an entry that throws is used up
        // as well and the next request gets the next entry.
        const Answer<T> answer = script.front();
        script.pop_front();
        return answer();
    }
};

// Builds count envelopes with consecutive seq values and a random entity each; 3 rows from 1 give
// seq 1, 2 and 3, and a count of 0 gives an empty list. Both page builders leave firstSeq at 1, so
// pages of one test repeat the same seq values.
std::vector<RawSyncEnvelope> changes(std::int64_t count, std::int64_t firstSeq = 1)
{
    std::vector<RawSyncEnvelope> envelopes;
    for (std::int64_t index = 0; index < count; ++index) {
        RawSyncEnvelope envelope;
        envelope.seq = firstSeq + index;
        envelope.kind = QStringLiteral("deck");
        envelope.entityID = QUuid::createUuid();
        envelope.revision = 1;
        envelopes.push_back(envelope);
    }
    return envelopes;
}

SyncPullPageV2 pullPage(std::int64_t count, const QString &nextCursor, bool hasMore)
{
    SyncPullPageV2 page;
    page.changes = changes(count);
    page.nextCursor = nextCursor;
    page.hasMore = hasMore;
    return page;
}

// The running count of a page is ordinalOffset plus count: offset 4 with 3 rows is expected to be
// reported as 7. The expiry lies one day after the harness clock, so a page is never out of date
// by that clock.
SyncBootstrapPageV2 snapshotPage(const QString &snapshotID, std::int64_t ordinalOffset, std::int64_t count,
                                 std::optional<QString> nextPageToken, std::optional<std::int64_t> totalItems = 10)
{
    SyncBootstrapPageV2 page;
    page.snapshotID = snapshotID;
    page.expiresAt = QDateTime(QDate(2026, 3, 11), QTime(9, 0), Qt::UTC);
    page.coveredKinds = {QStringLiteral("deck")};
    page.ordinalOffset = ordinalOffset;
    page.changes = changes(count);
    page.nextPageToken = std::move(nextPageToken);
    // Only the last page, the one without a next token, carries a cursor. For snapshot "s1" it is
    // "after-s1", the value tests look for as the stored cursor and in the following pull request.
    if (!page.nextPageToken)
        page.resumeCursor = QStringLiteral("after-") + snapshotID;
    page.totalItems = totalItems;
    return page;
}

// Gives every event a text starting with "report", so one prefix picks all progress entries out of
// the trace while a longer one such as "report applied" picks a single sort. The count is included
// where the tests compare it.
QString eventText(const SyncProgressEvent &event)
{
    switch (event.eventCase()) {
    case SyncProgressEvent::Case::incomingBatchApplied:
        return QStringLiteral("report applied %1").arg(event.count());
    case SyncProgressEvent::Case::bootstrapPageCommitted:
        return QStringLiteral("report page %1").arg(event.count());
    case SyncProgressEvent::Case::pullStarted:
        return QStringLiteral("report pullStarted");
    case SyncProgressEvent::Case::cursorRecoveryStarted:
        return QStringLiteral("report cursorRecoveryStarted");
    case SyncProgressEvent::Case::pushStarted:
        return QStringLiteral("report pushStarted");
    // Other events still leave an entry, so an unexpected report breaks a trace comparison that
    // asks for "report" instead of passing unnoticed.
    default:
        return QStringLiteral("report other");
    }
}

// An engine over the scripted persistence and client, on a clock that never moves and sleeps that
// take no time. Every progress event is recorded, and written into the common trace.
class IncomingHarness {
public:
    // The engine is declared after the persistence and client, so both exist when it is built from
    // them. Its sleep callback and the progress handler hold this, so a harness must stay where it
    // was built and not be copied or moved.
    IncomingHarness()
        : engine(
              persistence, client, [] { return SyncAccountState::signedIn; },
              [] { return QDateTime(QDate(2026, 3, 10), QTime(9, 0), Qt::UTC); },
              [this](double seconds, CancellationToken cancellation) { return recordSleep(seconds, std::move(cancellation)); },
              [](double, double) { return 0.0; }, PersonalSyncBatchLimits::defaultValue())
    {
        // From here on, requests are written between the persistence's own calls in the order they
        // happen.
        client->trace = &persistence->calls;
        // Each event is kept twice: as an object for comparing counts and totals, and as text in
        // the trace for comparing order.
        engine.setOnProgress([this](const SyncProgressEvent &event) {
            events.push_back(event);
            persistence->calls.push_back(eventText(event));
        });
    }

    // Returns the epoch the harness began with, not the persistence's current one. After a hook
    // replaces the latter, the two differ, and that difference is what the engine must answer with
    // ScopeEpochChanged.
    [[nodiscard]] PersonalSyncScopeEpoch epoch() const { return started; }

    // The sizes of the applied batches in the order reported; 60 rows give 25, 25, 10.
    [[nodiscard]] std::vector<std::int64_t> appliedReports() const
    {
        std::vector<std::int64_t> counts;
        for (const SyncProgressEvent &event : events)
            if (event.eventCase() == SyncProgressEvent::Case::incomingBatchApplied)
                counts.push_back(event.count());
        return counts;
    }

    [[nodiscard]] std::int64_t eventCount(SyncProgressEvent::Case eventCase) const
    {
        return std::count_if(events.begin(), events.end(),
                             [eventCase](const SyncProgressEvent &event) { return event.eventCase() == eventCase; });
    }

    // The trace, only the entries that start with one of `prefixes`.
    [[nodiscard]] std::vector<QString> traceOf(std::initializer_list<const char *> prefixes) const
    {
        std::vector<QString> picked;
        for (const QString &entry : persistence->calls)
            for (const char *prefix : prefixes)
                if (entry.startsWith(QLatin1String(prefix))) {
                    picked.push_back(entry);
                    // Without this, an entry that fits two of the prefixes would be listed twice.
                    break;
                }
        return picked;
    }

    // Counts the calls of `requirement` and runs `action` with the call's number (1 first).
    void onCall(const QString &requirement, std::function<void(int)> action)
    {
        persistence->duringCall = [requirement, action = std::move(action), count = 0](const QString &name) mutable {
            if (name == requirement)
                action(++count);
        };
    }

    std::shared_ptr<ScriptedSyncPersistence> persistence = std::make_shared<ScriptedSyncPersistence>();
    std::shared_ptr<ScriptedIncomingClient> client = std::make_shared<ScriptedIncomingClient>();
    // Copied at construction, before a test can replace the persistence's epoch.
    PersonalSyncScopeEpoch started = persistence->epoch;
    std::vector<SyncProgressEvent> events;
    std::vector<double> sleeps;
    PersonalSyncEngine engine;

private:
    // Completes at once, so a wait inside the engine costs a test no time; the clock does not
    // advance either.
    QCoro::Task<void> recordSleep(double seconds, CancellationToken)
    {
        sleeps.push_back(seconds);
        co_return;
    }
};

// Empty means either that there was no failure or that it was of another type. A test that needs
// to know nothing was thrown therefore checks the exception pointer itself, or some result that
// only success produces.
template <typename E>
std::optional<E> failureAs(const std::exception_ptr &failure)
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

// Runs the task to its end and returns what it threw, or null on success. The task's own result is
// dropped, so a test that needs both has to store the result from inside the task.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace incomingtests

using incomingtests::answers;
using incomingtests::failsWith;
using incomingtests::failureAs;
using incomingtests::failureOf;
using incomingtests::IncomingHarness;
using incomingtests::pullPage;
using incomingtests::snapshotPage;

// --- The apply stage --------------------------------------------------------------------------

TEST(PersonalSyncEngineApplyIncoming, ReportsAppliedRowsInBatchesOfTwentyFiveWithTheRemainderLast)
{
    struct Case {
        std::int64_t rows;
        std::vector<std::int64_t> reports;
    };
    // The cases sit around the batch size of 25: no rows give no report at all, exactly 25 give
    // one report and no empty remainder, and 60 give two full batches and the 10 left over.
    const Case cases[] = {{0, {}}, {1, {1}}, {25, {25}}, {60, {25, 25, 10}}};
    for (const Case &one : cases) {
        SCOPED_TRACE(one.rows);
        IncomingHarness harness;
        harness.persistence->pendingIncoming = one.rows;
        // Having nothing to apply is also a success, so the case of 0 rows answers true like the
        // others.
        EXPECT_TRUE(waitForTask(harness.engine.applyIncoming(harness.epoch())));
        EXPECT_EQ(harness.appliedReports(), one.reports);
        EXPECT_EQ(harness.persistence->pendingIncoming, 0);
        // One media preparation before every row application, the last one finding nothing.
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("applyNextIncoming")), one.rows + 1);
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("prepareIncomingMedia")), one.rows + 1);
    }
}

TEST(PersonalSyncEngineApplyIncoming, TheEventLoopGetsATurnBetweenTwoAppliedRows)
{
    // Media preparation that never waits: the stage itself must hand the loop a turn per row.
    IncomingHarness harness;
    harness.persistence->pendingIncoming = 3;
    // Takes away the wait inside the media preparation, so that a turn of the loop seen between
    // two rows cannot come from there.
    harness.persistence->incomingMediaAtOnce = true;
    int turns = 0;
    std::vector<int> turnsAtCall;
    // Owns the posted timers, so none outlives the test.
    QObject guard;
    // Each call notes how many timers have fired so far and then posts another. A later call sees
    // a higher number only if the event loop ran in between. Three rows take four calls, the last
    // finding nothing, and the notes must be at least 0, 1, 2 and 3.
    harness.onCall(QStringLiteral("applyNextIncoming"), [&](int) {
        turnsAtCall.push_back(turns);
        QTimer::singleShot(0, &guard, [&turns] { ++turns; });
    });
    EXPECT_TRUE(waitForTask(harness.engine.applyIncoming(harness.epoch())));
    ASSERT_EQ(turnsAtCall.size(), 4u);
    // Starts at the second call, because no timer has been posted before the first.
    for (std::size_t call = 1; call < turnsAtCall.size(); ++call)
        EXPECT_GE(turnsAtCall[call], int(call)) << call;
}

TEST(PersonalSyncEngineApplyIncoming, PreparesMediaUntilItAnswersFalseBeforeEveryRow)
{
    IncomingHarness harness;
    harness.persistence->pendingIncoming = 2;
    // Three answers of true make the stage ask a fourth time before the first row, so the trace
    // begins with four preparations. Later rows need one each, and the third applyNextIncoming is
    // the one that finds no row left.
    harness.persistence->incomingMediaAnswers = {true, true, true};
    EXPECT_TRUE(waitForTask(harness.engine.applyIncoming(harness.epoch())));
    EXPECT_EQ(harness.traceOf({"prepareIncomingMedia", "applyNextIncoming"}),
              (std::vector<QString>{"prepareIncomingMedia", "prepareIncomingMedia", "prepareIncomingMedia",
                                    "prepareIncomingMedia", "applyNextIncoming", "prepareIncomingMedia",
                                    "applyNextIncoming", "prepareIncomingMedia", "applyNextIncoming"}));
}

TEST(PersonalSyncEngineApplyIncoming, ADeferredImageKeepsItsReasonUntilTheNextRun)
{
    IncomingHarness harness;
    harness.persistence->pendingIncoming = 40;
    const SyncError reason = SyncError::mediaUnavailable(QStringLiteral("download refused"));
    harness.onCall(QStringLiteral("prepareIncomingMedia"), [&harness, reason](int call) {
        // With one preparation per row, the 31st comes after 30 applied rows. These are reported
        // as 25 and 5, and 10 of the 40 stay pending.
        if (call == 31)
            harness.persistence->failures[QStringLiteral("prepareIncomingMedia")] =
                std::make_exception_ptr(IncomingMediaDeferred(std::make_exception_ptr(reason)));
    });
    // A deferral is not a failed row: the stage stops early, still answers true, and makes the
    // reason available separately. That reason is the inner SyncError, not the
    // IncomingMediaDeferred around it.
    EXPECT_TRUE(waitForTask(harness.engine.applyIncoming(harness.epoch())));
    EXPECT_EQ(harness.appliedReports(), (std::vector<std::int64_t>{25, 5}));
    EXPECT_EQ(harness.persistence->pendingIncoming, 10);
    EXPECT_EQ(failureAs<SyncError>(harness.engine.incomingMediaDeferral()), reason);

    // A run that ends normally forgets the earlier deferral.
    harness.persistence->duringCall = nullptr;
    // This run succeeds only because the scripted failure was spent by the one throw in the first
    // run.
    EXPECT_TRUE(waitForTask(harness.engine.applyIncoming(harness.epoch())));
    EXPECT_FALSE(harness.engine.incomingMediaDeferral());
    // The batch count starts anew with each run: the 10 remaining rows are reported as 10, not
    // added to the 5 reported when the first run stopped.
    EXPECT_EQ(harness.appliedReports(), (std::vector<std::int64_t>{25, 5, 10}));
}

TEST(PersonalSyncEngineApplyIncoming, AFailedRowAnswersFalseAndACancelledOneIsAScopeChange)
{
    // The seventh row fails: the six before it are reported; a cancellation is no row failure.
    struct Case {
        const char *name;
        std::exception_ptr failure;
        bool scopeChanged;
    };
    // An ordinary exception and a SyncError from a row are treated alike, both ending in an answer
    // of false. Only OperationCancelled leaves the stage as an exception, and as
    // ScopeEpochChanged.
    const Case cases[] = {{"row failure", std::make_exception_ptr(std::runtime_error("constraint")), false},
                          {"row decoding", std::make_exception_ptr(SyncError::decoding()), false},
                          {"cancellation", std::make_exception_ptr(OperationCancelled()), true}};
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        IncomingHarness harness;
        harness.persistence->pendingIncoming = 10;
        harness.onCall(QStringLiteral("applyNextIncoming"), [failure = one.failure](int call) {
            if (call == 7)
                std::rethrow_exception(failure);
        });
        // Stays empty if the stage throws before answering, which keeps "threw" apart from
        // "answered false".
        std::optional<bool> answer;
        // The coroutine takes what it needs as parameters, because these are kept in the
        // coroutine's frame, while captures would live in the temporary lambda object. The
        // references point to locals that outlive the wait.
        const std::exception_ptr failure = failureOf(
            [](PersonalSyncEngine &engine, PersonalSyncScopeEpoch epoch, std::optional<bool> &into) -> QCoro::Task<void> {
                into = co_await engine.applyIncoming(epoch);
            }(harness.engine, harness.epoch(), answer));
        if (one.scopeChanged) {
            // The six rows applied before the cancellation get no report, since the scope they
            // belong to is treated as gone.
            EXPECT_TRUE(failureAs<ScopeEpochChanged>(failure));
            EXPECT_TRUE(harness.appliedReports().empty());
        } else {
            EXPECT_FALSE(failure);
            EXPECT_EQ(answer, false);
            EXPECT_EQ(harness.appliedReports(), (std::vector<std::int64_t>{6}));
        }
        // The rows after the failed one wait for a later run.
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("applyNextIncoming")), 7);
    }
}

TEST(PersonalSyncEngineApplyIncoming, ScopeChangeOrMediaFailureEndsTheStageWithoutAReport)
{
    {
        SCOPED_TRACE("the scope changes while images download");
        IncomingHarness harness;
        harness.persistence->pendingIncoming = 5;
        // The epoch is replaced during the third preparation, after two rows. The third row must
        // not be applied, and the two that were are not reported.
        harness.onCall(QStringLiteral("prepareIncomingMedia"), [&harness](int call) {
            if (call == 3)
                harness.persistence->epoch = PersonalSyncScopeEpoch::fresh();
        });
        EXPECT_TRUE(taskFailure<ScopeEpochChanged>(harness.engine.applyIncoming(harness.epoch())));
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("applyNextIncoming")), 2);
        EXPECT_TRUE(harness.events.empty());
    }
    {
        SCOPED_TRACE("the media preparation fails");
        IncomingHarness harness;
        harness.persistence->pendingIncoming = 5;
        // This error is thrown bare, not wrapped in IncomingMediaDeferred, and that alone makes it
        // a failure of the stage: it reaches the caller unchanged and leaves no deferral behind.
        // The fourth preparation fails, so three rows were applied.
        harness.onCall(QStringLiteral("prepareIncomingMedia"), [&harness](int call) {
            if (call == 4)
                harness.persistence->failures[QStringLiteral("prepareIncomingMedia")] =
                    std::make_exception_ptr(SyncError::mediaUnavailable(QStringLiteral("disk")));
        });
        EXPECT_EQ(taskFailure<SyncError>(harness.engine.applyIncoming(harness.epoch())),
                  SyncError::mediaUnavailable(QStringLiteral("disk")));
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("applyNextIncoming")), 3);
        EXPECT_TRUE(harness.events.empty());
        EXPECT_FALSE(harness.engine.incomingMediaDeferral());
    }
}

// --- The bootstrap stage ----------------------------------------------------------------------

TEST(PersonalSyncEngineBootstrap, ASnapshotOfOnePageIsCommittedAndReportedWithItsTotal)
{
    const std::optional<std::int64_t> totals[] = {10, std::nullopt};
    for (const std::optional<std::int64_t> &total : totals) {
        SCOPED_TRACE(total ? "with a total" : "without a total");
        IncomingHarness harness;
        harness.persistence->bootstrapped = false;
        // The page starts at offset 4 and holds 3 rows, so the report must say 7, which tells a
        // count taken from the page's position from a mere count of its rows. A missing total is
        // passed on as missing.
        harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 4, 3, std::nullopt, total))};
        waitForTask(harness.engine.bootstrap(harness.epoch(), harness.client));
        EXPECT_EQ(harness.client->startRequests, 1);
        EXPECT_TRUE(harness.client->pageRequests.empty());
        ASSERT_EQ(harness.persistence->committedBootstrapPages.size(), 1u);
        ASSERT_EQ(harness.events.size(), 1u);
        EXPECT_EQ(harness.events[0], SyncProgressEvent::bootstrapPageCommitted(7, total));
        EXPECT_TRUE(harness.persistence->bootstrapped);
        // The snapshot's closing cursor becomes the stored one, which is where a following pull
        // begins.
        EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("after-s1"));
    }
}

TEST(PersonalSyncEngineBootstrap, PagesFollowTheirTokensAndReportTheirRunningCount)
{
    IncomingHarness harness;
    harness.persistence->bootstrapped = false;
    harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 4, QStringLiteral("t1")))};
    harness.client->pages = {answers(snapshotPage(QStringLiteral("s1"), 4, 4, QStringLiteral("t2"))),
                             answers(snapshotPage(QStringLiteral("s1"), 8, 2, std::nullopt))};
    waitForTask(harness.engine.bootstrap(harness.epoch(), harness.client));
    EXPECT_EQ(harness.client->pageRequests,
              (std::vector<std::pair<QString, QString>>{{"s1", "t1"}, {"s1", "t2"}}));
    // Each report is the page's offset plus its rows: 0+4, 4+4 and 8+2. The last equals the total
    // of 10.
    EXPECT_EQ(harness.events, (std::vector<SyncProgressEvent>{SyncProgressEvent::bootstrapPageCommitted(4, 10),
                                                              SyncProgressEvent::bootstrapPageCommitted(8, 10),
                                                              SyncProgressEvent::bootstrapPageCommitted(10, 10)}));
    EXPECT_EQ(harness.persistence->pendingIncoming, 10);
    // Journalling only: nothing is applied by the stage itself.
    EXPECT_EQ(harness.persistence->callCount(QStringLiteral("applyNextIncoming")), 0);
}

TEST(PersonalSyncEngineBootstrap, AResumedPageThatCannotBeServedStartsANewSnapshotOrFails)
{
    struct Case {
        const char *name;
        SyncError answer;
        bool startsOver;
        std::vector<std::int64_t> rewinds;
        std::int64_t discards;
    };
    // The status and the code must both fit: 410 without a code and 404 with the snapshot_expired
    // code do not start over. A rewound feed also passes its number, here 7, to the persistence,
    // while an expired snapshot only discards the progress.
    const Case cases[] = {
        {"expired snapshot", SyncError::server(410, QStringLiteral("snapshot_expired")), true, {}, 1},
        {"rewound feed", SyncError::feedRewound(7), true, {7}, 1},
        {"another 410", SyncError::server(410, std::nullopt), false, {}, 0},
        {"not found", SyncError::server(404, QStringLiteral("snapshot_expired")), false, {}, 0},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        IncomingHarness harness;
        harness.persistence->bootstrapped = false;
        harness.persistence->resumePoint = SyncBootstrapResumePoint{QStringLiteral("old"), QStringLiteral("t5")};
        harness.client->pages = {failsWith<SyncBootstrapPageV2>(one.answer)};
        // Scripted for the failing cases too, so that an unwanted new start shows up in
        // startRequests rather than as a request past the script.
        harness.client->starts = {answers(snapshotPage(QStringLiteral("new"), 0, 2, std::nullopt))};
        const std::exception_ptr failure = failureOf(harness.engine.bootstrap(harness.epoch(), harness.client));
        EXPECT_EQ(harness.client->pageRequests, (std::vector<std::pair<QString, QString>>{{"old", "t5"}}));
        EXPECT_EQ(harness.persistence->rewoundBootstraps, one.rewinds);
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("discardBootstrapProgress")), one.discards);
        if (one.startsOver) {
            EXPECT_FALSE(failure);
            EXPECT_EQ(harness.client->startRequests, 1);
            ASSERT_EQ(harness.persistence->committedBootstrapPages.size(), 1u);
            EXPECT_EQ(harness.persistence->committedBootstrapPages[0].snapshotID, QStringLiteral("new"));
        } else {
            // The server's error must come through as it was, since the engine has nothing to
            // recover from.
            EXPECT_EQ(failureAs<SyncError>(failure), one.answer);
            EXPECT_EQ(harness.client->startRequests, 0);
            EXPECT_TRUE(harness.persistence->committedBootstrapPages.empty());
            // The resume point is kept for the next cycle.
            EXPECT_TRUE(harness.persistence->bootstrapResumePoint());
        }
    }
}

TEST(PersonalSyncEngineBootstrap, AResumedPageContinuesTheSnapshot)
{
    IncomingHarness harness;
    harness.persistence->bootstrapped = false;
    harness.persistence->resumePoint = SyncBootstrapResumePoint{QStringLiteral("s1"), QStringLiteral("t2")};
    // A first run would have begun at offset 0; this page begins at 8. The report must be 10, not
    // 2, so the count may not depend on the pages seen in this run.
    harness.client->pages = {answers(snapshotPage(QStringLiteral("s1"), 8, 2, std::nullopt))};
    waitForTask(harness.engine.bootstrap(harness.epoch(), harness.client));
    EXPECT_EQ(harness.client->startRequests, 0);
    EXPECT_EQ(harness.events, (std::vector<SyncProgressEvent>{SyncProgressEvent::bootstrapPageCommitted(10, 10)}));
    EXPECT_TRUE(harness.persistence->bootstrapped);
}

TEST(PersonalSyncEngineBootstrap, AnExpiredSnapshotBetweenPagesDiscardsTheProgressAndFails)
{
    IncomingHarness harness;
    harness.persistence->bootstrapped = false;
    const SyncError expired = SyncError::server(410, QStringLiteral("snapshot_expired"));
    harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 3, QStringLiteral("t1")))};
    harness.client->pages = {answers(snapshotPage(QStringLiteral("s1"), 3, 3, QStringLiteral("t2"))),
                             answers(snapshotPage(QStringLiteral("s1"), 6, 3, QStringLiteral("t3"))),
                             failsWith<SyncBootstrapPageV2>(expired)};
    // Unlike an expired page at the very start of a resumed run, one that expires after pages were
    // committed in the same run does not start over at once; the error ends the run.
    EXPECT_EQ(taskFailure<SyncError>(harness.engine.bootstrap(harness.epoch(), harness.client)), expired);
    EXPECT_EQ(harness.persistence->callCount(QStringLiteral("discardBootstrapProgress")), 1);
    // With the resume point gone, the next run cannot ask for a page of the expired snapshot
    // again.
    EXPECT_FALSE(harness.persistence->bootstrapResumePoint());
    // Committed pages stay committed; the next run starts a new snapshot.
    EXPECT_EQ(harness.persistence->committedBootstrapPages.size(), 3u);
    // A snapshot of a single page, so the second run adds a start but no page request: the
    // counters, which cover both runs, end at 2 and 3.
    harness.client->starts = {answers(snapshotPage(QStringLiteral("s2"), 0, 1, std::nullopt))};
    waitForTask(harness.engine.bootstrap(harness.epoch(), harness.client));
    EXPECT_EQ(harness.client->startRequests, 2);
    EXPECT_EQ(harness.client->pageRequests.size(), 3u);
}

TEST(PersonalSyncEngineBootstrap, OneRewoundFeedBetweenPagesRestartsTheSnapshotASecondFails)
{
    IncomingHarness harness;
    harness.persistence->bootstrapped = false;
    // Two snapshots, each with a page to follow, so that each of them can meet a rewound feed
    // between its pages.
    harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 2, QStringLiteral("a1"))),
                              answers(snapshotPage(QStringLiteral("s2"), 0, 2, QStringLiteral("b1")))};
    harness.client->pages = {failsWith<SyncBootstrapPageV2>(SyncError::feedRewound(3)),
                             failsWith<SyncBootstrapPageV2>(SyncError::feedRewound(4))};
    EXPECT_EQ(taskFailure<SyncError>(harness.engine.bootstrap(harness.epoch(), harness.client)),
              SyncError::feedRewound(4));
    // Only the first rewind, 3, reaches the persistence. The second, 4, is thrown to the caller
    // without a third snapshot, which bounds the number of restarts in a run.
    EXPECT_EQ(harness.persistence->rewoundBootstraps, (std::vector<std::int64_t>{3}));
    EXPECT_EQ(harness.client->startRequests, 2);
    EXPECT_EQ(harness.client->pageRequests, (std::vector<std::pair<QString, QString>>{{"s1", "a1"}, {"s2", "b1"}}));
    EXPECT_EQ(harness.traceOf({"beginRewoundBootstrap", "startBootstrap", "commitBootstrapPage"}),
              (std::vector<QString>{"startBootstrap", "commitBootstrapPage", "beginRewoundBootstrap", "startBootstrap",
                                    "commitBootstrapPage"}));
}

TEST(PersonalSyncEngineBootstrap, AFullJournalIsDrainedOnceBeforeThePageIsOfferedAgain)
{
    struct Case {
        const char *name;
        // Runs after the common set-up below, so a case can add its own failure to the first
        // refused commit.
        std::function<void(IncomingHarness &)> arrange;
        std::optional<SyncError> failure; // none: the stage succeeds
        std::size_t committed;
    };
    const SyncError media = SyncError::mediaUnavailable(QStringLiteral("offline"));
    const Case cases[] = {
        {"drained", [](IncomingHarness &) {}, std::nullopt, 2},
        {"a row fails",
         [](IncomingHarness &harness) {
             // A row that fails while the journal is being drained ends the bootstrap as
             // localApplicationFailed, where the apply stage on its own would only answer false.
             harness.persistence->failures[QStringLiteral("applyNextIncoming")] =
                 std::make_exception_ptr(std::runtime_error("row"));
         },
         SyncError::localApplicationFailed(), 0},
        {"images must wait",
         [media](IncomingHarness &harness) {
             // When the drain stops for a deferred image, the bootstrap fails with the reason
             // inside the deferral, not with the full journal that led to the drain.
             harness.persistence->failures[QStringLiteral("prepareIncomingMedia")] =
                 std::make_exception_ptr(IncomingMediaDeferred(std::make_exception_ptr(media)));
         },
         media, 0},
        {"still full",
         [](IncomingHarness &harness) {
             // The first commit already fails through the failures entry below, so the second call
             // is the offer after the drain. Refusing that one too shows that the drain is not
             // repeated.
             harness.onCall(QStringLiteral("commitBootstrapPage"), [](int call) {
                 if (call == 2)
                     throw SyncError::incomingJournalFull();
             });
         },
         SyncError::incomingJournalFull(), 0},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        IncomingHarness harness;
        harness.persistence->bootstrapped = false;
        harness.persistence->pendingIncoming = 30;
        harness.persistence->failures[QStringLiteral("commitBootstrapPage")] =
            std::make_exception_ptr(SyncError::incomingJournalFull());
        one.arrange(harness);
        // There is a single start answer, so the refused page has to be offered again as it was
        // received; asking the server for it anew would run past the script.
        harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 5, QStringLiteral("t1")))};
        harness.client->pages = {answers(snapshotPage(QStringLiteral("s1"), 5, 5, std::nullopt))};
        const std::exception_ptr failure = failureOf(harness.engine.bootstrap(harness.epoch(), harness.client));
        // For the drained case the expected value is empty. An error of another type would look
        // empty here too, so the count of 2 committed pages is what proves success.
        EXPECT_EQ(failureAs<SyncError>(failure), one.failure);
        EXPECT_EQ(harness.persistence->committedBootstrapPages.size(), one.committed);
        if (!one.failure) {
            // The 30 pending rows are drained as 25 and 5 between the refused commit and the
            // accepted one. The refused commit is in the trace but has no page report after it.
            EXPECT_EQ(harness.traceOf({"commitBootstrapPage", "report"}),
                      (std::vector<QString>{"commitBootstrapPage", "report applied 25", "report applied 5",
                                            "commitBootstrapPage", "report page 5", "commitBootstrapPage",
                                            "report page 10"}));
        } else {
            // Nothing was reported as committed.
            EXPECT_EQ(harness.eventCount(SyncProgressEvent::Case::bootstrapPageCommitted), 0);
        }
    }
}

TEST(PersonalSyncEngineBootstrap, AnAnswerArrivingAfterAScopeChangeIsNotCommitted)
{
    for (const char *endpoint : {"startBootstrap", "fetchBootstrapPage"}) {
        SCOPED_TRACE(endpoint);
        IncomingHarness harness;
        harness.persistence->bootstrapped = false;
        harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 2, QStringLiteral("t1")))};
        harness.client->pages = {answers(snapshotPage(QStringLiteral("s1"), 2, 2, std::nullopt))};
        // Replaces the epoch only during the named request, so the other one is answered under the
        // starting scope.
        harness.client->duringRequest = [&harness, endpoint](const QString &name) {
            if (name == QLatin1String(endpoint))
                harness.persistence->epoch = PersonalSyncScopeEpoch::fresh();
        };
        EXPECT_TRUE(taskFailure<ScopeEpochChanged>(harness.engine.bootstrap(harness.epoch(), harness.client)));
        // A change during the start leaves nothing committed. A change during the page request
        // leaves the first page, which was committed while the scope still held.
        EXPECT_EQ(harness.persistence->committedBootstrapPages.size(),
                  std::string_view(endpoint) == "startBootstrap" ? 0u : 1u);
    }
}

// --- The pull stage ---------------------------------------------------------------------------

TEST(PersonalSyncEnginePull, WithoutACursorNothingIsAsked)
{
    // A missing cursor and a null string count alike as having no place to pull from. The stage
    // answers true without even a pullStarted report, and with no pulls scripted, any request
    // would fail the test.
    for (const std::optional<QString> &cursor : {std::optional<QString>(), std::optional<QString>(QString())}) {
        IncomingHarness harness;
        harness.persistence->storedCursor = cursor;
        EXPECT_TRUE(waitForTask(harness.engine.pullChanges(harness.epoch(), harness.client)));
        EXPECT_TRUE(harness.client->pullRequests.empty());
        EXPECT_TRUE(harness.events.empty());
    }
}

TEST(PersonalSyncEnginePull, PagesAreAskedWithTheCursorEachPreviousPageReturned)
{
    IncomingHarness harness;
    harness.persistence->storedCursor = QStringLiteral("c0");
    harness.client->pulls = {answers(pullPage(200, QStringLiteral("c200"), true)),
                             answers(pullPage(200, QStringLiteral("c400"), true)),
                             answers(pullPage(0, QStringLiteral("c401"), false))};
    EXPECT_TRUE(waitForTask(harness.engine.pullChanges(harness.epoch(), harness.client)));
    // The stored cursor c0 is used for the first request only; c200 and c400 come from the pages
    // before. The limit is 200 each time.
    EXPECT_EQ(harness.client->pullRequests,
              (std::vector<std::pair<QString, std::int64_t>>{{"c0", 200}, {"c200", 200}, {"c400", 200}}));
    ASSERT_EQ(harness.persistence->committedDeltaPages.size(), 3u);
    // The last page, empty, is still committed so that its cursor is stored.
    EXPECT_TRUE(harness.persistence->committedDeltaPages[2].first.empty());
    EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c401"));
    // One pullStarted covers all three pages, and a committed page brings no report of its own.
    EXPECT_EQ(harness.events, (std::vector<SyncProgressEvent>{SyncProgressEvent::pullStarted()}));
}

TEST(PersonalSyncEnginePull, AnEmptyPageWithMoreToComeMustMoveTheCursor)
{
    {
        SCOPED_TRACE("unmoved: the pull ends instead of asking for ever");
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("c7");
        // The same page is scripted twice so that a second request would be answered, not fail
        // past the script with the same decoding error. The request count of 1 then shows that the
        // engine itself rejected the page.
        harness.client->pulls = {answers(pullPage(0, QStringLiteral("c7"), true)),
                                 answers(pullPage(0, QStringLiteral("c7"), true))};
        EXPECT_EQ(taskFailure<SyncError>(harness.engine.pullChanges(harness.epoch(), harness.client)),
                  SyncError::decoding());
        EXPECT_EQ(harness.client->pullRequests.size(), 1u);
        EXPECT_TRUE(harness.persistence->committedDeltaPages.empty());
        // A cursor that does not move is a bad answer, not a refused cursor, so no recovery
        // through a snapshot is begun.
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("discardBootstrapProgress")), 0);
    }
    {
        SCOPED_TRACE("moved: the pull goes on");
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("c7");
        // Also empty and with more to come, but c7 has become c9, so the next request differs and
        // the pull can make progress.
        harness.client->pulls = {answers(pullPage(0, QStringLiteral("c9"), true)),
                                 answers(pullPage(1, QStringLiteral("c10"), false))};
        EXPECT_TRUE(waitForTask(harness.engine.pullChanges(harness.epoch(), harness.client)));
        EXPECT_EQ(harness.client->pullRequests.size(), 2u);
        EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c10"));
    }
}

TEST(PersonalSyncEnginePull, ARefusedCursorIsRecoveredThroughANewSnapshotOnce)
{
    struct Case {
        const char *name;
        SyncError refusal;
        bool rowFails;
    };
    // Each refusal is recognised by its status together with its code. The last case repeats the
    // first refusal but fails a snapshot row, to show how that changes the answer.
    const Case cases[] = {
        {"expired cursor", SyncError::server(410, QStringLiteral("sync_cursor_expired")), false},
        {"invalid cursor", SyncError::server(400, QStringLiteral("invalid_cursor")), false},
        {"legacy cursor", SyncError::server(410, QStringLiteral("legacy_cursor_requires_bootstrap")), false},
        {"a snapshot row fails to apply", SyncError::server(410, QStringLiteral("sync_cursor_expired")), true},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("stale");
        if (one.rowFails)
            harness.persistence->failures[QStringLiteral("applyNextIncoming")] =
                std::make_exception_ptr(std::runtime_error("row"));
        harness.client->pulls = {failsWith<SyncPullPageV2>(one.refusal),
                                 answers(pullPage(2, QStringLiteral("c12"), false))};
        harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 3, std::nullopt))};
        // A failed row during the recovery does not stop it: the feed is still read on from the
        // snapshot's cursor. The failure is remembered and turns the final answer into false.
        const bool answer = waitForTask(harness.engine.pullChanges(harness.epoch(), harness.client));
        EXPECT_EQ(answer, !one.rowFails);
        // Three snapshot rows take four calls, the last finding nothing, and are reported together
        // as 3. If the first row fails there is one call and, with nothing applied, no report.
        const std::vector<QString> applied =
            one.rowFails ? std::vector<QString>{"applyNextIncoming"}
                         : std::vector<QString>{"applyNextIncoming", "applyNextIncoming", "applyNextIncoming",
                                                "applyNextIncoming", "report applied 3"};
        std::vector<QString> expected = {"report pullStarted", "pull stale", "discardBootstrapProgress",
                                         "report cursorRecoveryStarted", "startBootstrap", "commitBootstrapPage",
                                         "report page 3"};
        expected.insert(expected.end(), applied.begin(), applied.end());
        // The pull resumes at the snapshot's closing cursor, not at "stale". Nothing follows the
        // last commit, so the 2 rows of that page are journalled but not applied by this stage.
        expected.insert(expected.end(), {"report pullStarted", "pull after-s1", "commitDeltaPage"});
        EXPECT_EQ(harness.traceOf({"pull", "discard", "report", "startBootstrap", "commit", "applyNextIncoming"}),
                  expected);
        EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c12"));
    }
}

TEST(PersonalSyncEnginePull, ASecondRefusalAfterTheRecoveryEndsThePull)
{
    IncomingHarness harness;
    harness.persistence->storedCursor = QStringLiteral("stale");
    const SyncError refusal = SyncError::server(400, QStringLiteral("invalid_cursor"));
    // The same refusal is given to the pull before the recovery and to the one after it.
    // Recovering each time could go on without end, so the second refusal is thrown to the caller
    // and only one snapshot is started.
    harness.client->pulls = {failsWith<SyncPullPageV2>(refusal), failsWith<SyncPullPageV2>(refusal)};
    harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 1, std::nullopt))};
    EXPECT_EQ(taskFailure<SyncError>(harness.engine.pullChanges(harness.epoch(), harness.client)), refusal);
    EXPECT_EQ(harness.client->startRequests, 1);
    EXPECT_EQ(harness.persistence->callCount(QStringLiteral("discardBootstrapProgress")), 1);
}

TEST(PersonalSyncEnginePull, OtherFailuresEndThePullUnchanged)
{
    // Near misses of the recoverable refusals: a code that matters for snapshot pages but not for
    // a pull, the right statuses without a code, and an expired-cursor code under 404. None may
    // start a snapshot.
    const SyncError failures[] = {SyncError::server(410, QStringLiteral("snapshot_expired")),
                                  SyncError::server(410, std::nullopt), SyncError::server(400, std::nullopt),
                                  SyncError::server(404, QStringLiteral("sync_cursor_expired")),
                                  SyncError::decoding()};
    for (const SyncError &error : failures) {
        SCOPED_TRACE(error.what());
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("c3");
        harness.client->pulls = {failsWith<SyncPullPageV2>(error)};
        EXPECT_EQ(taskFailure<SyncError>(harness.engine.pullChanges(harness.epoch(), harness.client)), error);
        EXPECT_EQ(harness.client->startRequests, 0);
        EXPECT_EQ(harness.persistence->callCount(QStringLiteral("discardBootstrapProgress")), 0);
        // The cursor survives the failure, so a later pull can ask from the same place.
        EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c3"));
    }
}

TEST(PersonalSyncEnginePull, AFailedCommitKeepsTheCursorOfTheLastCommittedPage)
{
    IncomingHarness harness;
    harness.persistence->storedCursor = QStringLiteral("c0");
    // The first page commits and moves the cursor to c200; the second is refused. The stored
    // cursor must stay at c200, because advancing it to c400 would skip 200 changes that were
    // never journalled.
    harness.onCall(QStringLiteral("commitDeltaPage"), [](int call) {
        if (call == 2)
            throw SyncError::incomingJournalFull();
    });
    harness.client->pulls = {answers(pullPage(200, QStringLiteral("c200"), true)),
                             answers(pullPage(200, QStringLiteral("c400"), true))};
    EXPECT_EQ(taskFailure<SyncError>(harness.engine.pullChanges(harness.epoch(), harness.client)),
              SyncError::incomingJournalFull());
    EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c200"));
    EXPECT_EQ(harness.client->pullRequests.size(), 2u);
    // No journal relief in the pull: nothing was applied.
    EXPECT_EQ(harness.persistence->callCount(QStringLiteral("applyNextIncoming")), 0);
}

TEST(PersonalSyncEnginePull, APageArrivingAfterAScopeChangeIsNotCommitted)
{
    IncomingHarness harness;
    harness.persistence->storedCursor = QStringLiteral("c0");
    harness.client->pulls = {answers(pullPage(3, QStringLiteral("c3"), false))};
    // The endpoint name is ignored because only one pull is made here. The epoch changes before
    // the page is returned, so the engine receives a valid page for a scope that has ended.
    harness.client->duringRequest = [&harness](const QString &) { harness.persistence->epoch = PersonalSyncScopeEpoch::fresh(); };
    EXPECT_TRUE(taskFailure<ScopeEpochChanged>(harness.engine.pullChanges(harness.epoch(), harness.client)));
    EXPECT_TRUE(harness.persistence->committedDeltaPages.empty());
    EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c0"));
}

// --- The rewound-feed recovery ----------------------------------------------------------------

namespace incomingtests {

// Each call makes a separate mutation with its own random ids, so two of them in one test are not
// taken for the same change. Its update time is an hour before the harness clock.
SyncContentMutationV2 localChange()
{
    SyncContentMutationV2 change;
    change.clientMutationID = QUuid::createUuid();
    change.op = QStringLiteral("upsert");
    change.kind = QStringLiteral("deck");
    change.entityID = QUuid::createUuid();
    change.updatedAt = QDateTime(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);
    return change;
}

// Re-stages one local change when the rewind begins and adds another while the snapshot is journalled.
void restageOnRewind(IncomingHarness &harness)
{
    // Fills the same slot as onCall, so the two cannot be used together on one harness. The hook
    // keeps a reference to the harness and must not outlive it.
    harness.persistence->duringCall = [&harness](const QString &requirement) {
        if (requirement == QLatin1String("beginRewoundBootstrap")) {
            harness.persistence->pendingContent.push_back(localChange());
            harness.persistence->reStagedByRewind = true;
        } else if (requirement == QLatin1String("commitBootstrapPage")) {
            // Runs once per committed snapshot page, so the single-page snapshots used here add
            // one change. It arrives after the first push, which leaves work for the push that
            // follows the apply stage.
            harness.persistence->pendingContent.push_back(localChange());
        }
    };
}

} // namespace incomingtests

TEST(PersonalSyncEngineRewoundFeed, PushesBeforeTheNewSnapshotAndAgainAfterItIsApplied)
{
    IncomingHarness harness;
    harness.persistence->storedCursor = QStringLiteral("c40");
    incomingtests::restageOnRewind(harness);
    // The first pull meets the rewind, and the second, made after the recovery, ends the feed.
    harness.client->pulls = {failsWith<SyncPullPageV2>(SyncError::feedRewound(12)),
                             answers(pullPage(1, QStringLiteral("c3"), false))};
    harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 2, std::nullopt))};

    EXPECT_TRUE(waitForTask(harness.engine.pullChanges(harness.epoch(), harness.client)));

    EXPECT_EQ(harness.persistence->rewoundBootstraps, (std::vector<std::int64_t>{12}));
    // The change staged by the rewind is pushed before the snapshot is asked for. The one added
    // during the commit goes out after the snapshot's 2 rows are applied and before the feed is
    // read again from after-s1.
    EXPECT_EQ(harness.traceOf({"beginRewoundBootstrap", "report cursorRecoveryStarted", "prepareMedia", "push",
                               "startBootstrap", "commit", "takeReStagedFlag", "report applied", "pull"}),
              (std::vector<QString>{"pull c40", "beginRewoundBootstrap", "report cursorRecoveryStarted",
                                    "prepareMedia", "push", "startBootstrap", "commitBootstrapPage",
                                    "takeReStagedFlag", "report applied 2", "prepareMedia", "push",
                                    "pull after-s1", "commitDeltaPage"}));
    EXPECT_EQ(harness.client->pushRequests, 2);
    // The client accepts each mutation it is sent, so both changes have left the pending list
    // after two pushes.
    EXPECT_TRUE(harness.persistence->pendingContent.empty());
    EXPECT_FALSE(harness.persistence->reStagedByRewind);
    EXPECT_EQ(harness.persistence->storedCursor, QStringLiteral("c3"));
}

TEST(PersonalSyncEngineRewoundFeed, AnswersTheApplyStageAndEndsOnTheFirstFailedStep)
{
    {
        SCOPED_TRACE("a snapshot row fails to apply: the recovery goes on and answers false");
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("c40");
        // Fails one row of the snapshot. The second pull request below shows that the recovery
        // still ran to its end, and false is the only trace of the failure in the answer.
        harness.persistence->failures[QStringLiteral("applyNextIncoming")] =
            std::make_exception_ptr(std::runtime_error("row"));
        harness.client->pulls = {failsWith<SyncPullPageV2>(SyncError::feedRewound(2)),
                                 answers(pullPage(0, QStringLiteral("c3"), false))};
        harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 2, std::nullopt))};
        EXPECT_FALSE(waitForTask(harness.engine.pullChanges(harness.epoch(), harness.client)));
        EXPECT_EQ(harness.client->pullRequests.size(), 2u);
    }
    {
        SCOPED_TRACE("the push before the snapshot fails: nothing more is asked");
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("c40");
        incomingtests::restageOnRewind(harness);
        // The server accepts the push, but storing its results fails. That counts as a failed
        // local application and must end the recovery before a snapshot is requested.
        harness.persistence->failures[QStringLiteral("applyContentResults")] =
            std::make_exception_ptr(std::runtime_error("disk"));
        harness.client->pulls = {failsWith<SyncPullPageV2>(SyncError::feedRewound(2))};
        EXPECT_EQ(taskFailure<SyncError>(harness.engine.pullChanges(harness.epoch(), harness.client)),
                  SyncError::localApplicationFailed());
        EXPECT_EQ(harness.client->startRequests, 0);
        EXPECT_EQ(harness.client->pullRequests.size(), 1u);
    }
    {
        SCOPED_TRACE("a second rewind while the feed is read again ends the stage");
        IncomingHarness harness;
        harness.persistence->storedCursor = QStringLiteral("c40");
        // The feed rewinds again right after a completed recovery. Only the first rewind, 2, is
        // handed to the persistence; the second, 3, is thrown, so one pull recovers from a rewind
        // at most once.
        harness.client->pulls = {failsWith<SyncPullPageV2>(SyncError::feedRewound(2)),
                                 failsWith<SyncPullPageV2>(SyncError::feedRewound(3))};
        harness.client->starts = {answers(snapshotPage(QStringLiteral("s1"), 0, 1, std::nullopt))};
        EXPECT_EQ(taskFailure<SyncError>(harness.engine.pullChanges(harness.epoch(), harness.client)),
                  SyncError::feedRewound(3));
        EXPECT_EQ(harness.persistence->rewoundBootstraps, (std::vector<std::int64_t>{2}));
    }
}
