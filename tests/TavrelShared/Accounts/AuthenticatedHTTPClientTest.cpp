/*
 * Drives the authenticated client over a scripted auth API, token store and clock, so that timing
 * and failures are decided by the test. A test queues the API's answers, builds the client with
 * makeClient and sends requests through perform. It then compares the tokens those requests
 * carried with the refresh calls, the store's content and the session epoch. Where the
 * interleaving matters, gates hold a step until runPending has brought the other coroutines to
 * their waiting points. The API and the clock have to be in place before makeClient, because the
 * client is handed the ones the fixture holds at that moment.
 */
#include "Accounts/AuthenticatedHTTPClient.h"

#include "ScriptedAuthAPI.h"
#include "TestGate.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace tavrel::authclienttests {

using testing::waitForTask;

using testing_support::RecordedRequests;
using testing_support::ScriptedAuthAPI;
using testing_support::ScriptedTokenStore;
using testing_support::TestGate;
using testing_support::tokensExpiringAt;

// Lets every coroutine resumed through the event loop run on.
void runPending()
{
    // A resumed coroutine may post further events, so a single pass is not enough. The number of
    // turns is bounded because a coroutine held at a closed gate never finishes, and waiting for
    // it here would hang the test.
    for (int turn = 0; turn < 50; ++turn)
        QCoreApplication::processEvents();
}

// Runs the task to its end and hands back what it threw, or null when it succeeded. The result of
// a successful task is dropped, so tests that need the value call waitForTask themselves.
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

// An exception_ptr can be examined only by rethrowing it. Success and a failure of another type
// both give nullopt, so comparing the result with a kind fails in either case.
std::optional<AuthError::Kind> authErrorKind(const std::exception_ptr &failure)
{
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const AuthError &error) {
        return error.kind();
    } catch (...) {
        return std::nullopt;
    }
}

// Tells a cancelled request from one that failed with an AuthError; success counts as not
// cancelled.
bool isCancellation(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The one line the client logs when a rotated pair cannot be stored.
class RotatedTokenLogLines {
public:
    // The count is static and outlives each instance, so it is set back to zero here. Otherwise
    // lines counted by an earlier instance would show up in this one.
    RotatedTokenLogLines() : m_previous(qInstallMessageHandler(&collect)) { count() = 0; }
    ~RotatedTokenLogLines() { qInstallMessageHandler(m_previous); }
    // A copy would put the previous handler back a second time when it is destroyed.
    RotatedTokenLogLines(const RotatedTokenLogLines &) = delete;
    RotatedTokenLogLines &operator=(const RotatedTokenLogLines &) = delete;

    [[nodiscard]] int lines() const { return count(); }

private:
    // qInstallMessageHandler takes a plain function pointer, which cannot carry an instance, so
    // the count has to be reachable without one.
    static int &count()
    {
        static int lines = 0;
        return lines;
    }
    static void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        // The category pointer may be null, and the QByteArray makes the comparison one of text,
        // not of addresses. Messages that do not match are dropped while this handler is
        // installed, since nothing passes them on to the previous one.
        if (context.category && QByteArray(context.category) == "auth" &&
            message.startsWith(QStringLiteral("Could not store the rotated session tokens; keeping them in memory: ")))
            ++count();
    }
    QtMessageHandler m_previous;
};

class AuthenticatedClient : public ::testing::Test {
protected:
    const QDateTime start{QDate(2026, 3, 2), QTime(9, 0), Qt::UTC};
    // Declared after start and before api because both initializers depend on that order. A test
    // that replaces the clock also has to build a new api, which is otherwise still tied to the
    // old one.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(start);
    std::shared_ptr<ScriptedAuthAPI> api = std::make_shared<ScriptedAuthAPI>(*clock);
    std::shared_ptr<ScriptedTokenStore> store;
    std::unique_ptr<AuthenticatedHTTPClient> client;

    // The default of an hour lies well outside the thirty seconds in which the client refreshes
    // ahead of sending. Tests that want a refresh before the first send pass 10.
    [[nodiscard]] AuthTokens firstPair(int secondsLeft = 3600) const
    {
        return tokensExpiringAt(QStringLiteral("A1"), QStringLiteral("R1"), start.addSecs(secondsLeft));
    }
    [[nodiscard]] AuthTokens rotatedPair() const
    {
        return tokensExpiringAt(QStringLiteral("A2"), QStringLiteral("R2"), start.addSecs(3600));
    }

    // Builds a new store and client from the present api and clock, so a replacement of either
    // must come first. A client made this way starts at epoch 0.
    void makeClient(std::optional<AuthTokens> stored)
    {
        store = std::make_shared<ScriptedTokenStore>(std::move(stored));
        client = std::make_unique<AuthenticatedHTTPClient>(store, api, QStringLiteral("device-1"), clock);
    }

    // A plain function, not a coroutine: it returns perform's own task. The task's result is the
    // access token the answered request was sent with, which is how tests see whether "A1" or "A2"
    // was used.
    QCoro::Task<QString> send(RecordedRequests &requests, std::optional<SessionEpoch> pinned = std::nullopt)
    {
        return client->perform(pinned, requests.request());
    }
};

TEST_F(AuthenticatedClient, RefreshesBeforeSendingWhenTheAccessTokenExpiresWithinThirtySeconds)
{
    struct Case {
        int secondsLeft;
        bool refreshed;
    };
    // The limit is inclusive: 30 seconds left still refreshes and 31 does not. The negative case
    // is a token that expired a day ago.
    for (const Case &testCase : {Case{29, true}, Case{30, true}, Case{31, false}, Case{-86'400, true}}) {
        SCOPED_TRACE(testCase.secondsLeft);
        // A new API for each case lets the count of refresh calls start at zero.
        api = std::make_shared<ScriptedAuthAPI>(*clock);
        api->answerRefreshWithTokens(rotatedPair());
        makeClient(firstPair(testCase.secondsLeft));
        RecordedRequests requests;

        const QString usedToken = waitForTask(send(requests));

        EXPECT_EQ(usedToken, testCase.refreshed ? "A2" : "A1");
        EXPECT_EQ(requests.sentWith().size(), 1);
        EXPECT_EQ(api->refreshCalls().size(), testCase.refreshed ? 1U : 0U);
    }
}

TEST_F(AuthenticatedClient, ConcurrentRequestsThatNeedARefreshShareOne)
{
    TestGate refreshGate;
    api->holdRefreshesAt(&refreshGate);
    api->answerRefreshWithTokens(rotatedPair());
    makeClient(firstPair(10));
    RecordedRequests requests;

    std::vector<QCoro::Task<QString>> running;
    for (int i = 0; i < 5; ++i)
        running.push_back(send(requests));
    // All five requests have to be waiting for the refresh before the gate opens. A request that
    // came later would simply find the new pair, and the test would say nothing about sharing.
    runPending();
    refreshGate.open();
    for (QCoro::Task<QString> &task : running)
        EXPECT_EQ(waitForTask(std::move(task)), "A2");
    runPending();

    // An ASSERT, because the next lines read front(), which needs at least one call.
    ASSERT_EQ(api->refreshCalls().size(), 1U);
    EXPECT_EQ(api->refreshCalls().front().refreshToken, "R1");
    EXPECT_EQ(api->refreshCalls().front().deviceInstallationID, QStringLiteral("device-1"));
    // Five entries of "A2" also show that none of the waiting requests went out with the expiring
    // "A1".
    EXPECT_EQ(requests.sentWith(), QStringList(5, QStringLiteral("A2")));
    EXPECT_EQ(store->tokens(), rotatedPair());
    EXPECT_EQ(store->loads, 1) << "the store is read once, not at every request";
}

TEST_F(AuthenticatedClient, TwoUnauthorizedAnswersCauseOneRefreshWhetherTheyMeetItRunningOrFinished)
{
    // With false both requests wait at firstGate, so their 401s arrive together and meet the same
    // refresh. With true the second 401 is held back until the first request has refreshed and
    // retried.
    for (const bool secondArrivesAfterTheRefresh : {false, true}) {
        SCOPED_TRACE(secondArrivesAfterTheRefresh);
        api = std::make_shared<ScriptedAuthAPI>(*clock);
        api->answerRefreshWithTokens(rotatedPair());
        makeClient(firstPair());
        TestGate firstGate;
        TestGate secondGate;
        RecordedRequests first;
        RecordedRequests second;
        first.holdAt(&firstGate);
        second.holdAt(secondArrivesAfterTheRefresh ? &secondGate : &firstGate);
        first.answerUnauthorized();
        second.answerUnauthorized();

        QCoro::Task<QString> firstTask = send(first);
        QCoro::Task<QString> secondTask = send(second);
        // Both requests have to be sent with "A1" and held before a gate opens. Otherwise the
        // second could start after the refresh and never see a 401.
        runPending();
        firstGate.open(); // the first 401 (and, when they share the gate, the second)
        runPending();
        firstGate.open(); // the retries held at the same gate
        // Releases the second request's 401 when it has its own gate, and the later opening
        // releases its retry. In the shared case nobody is held here and the call releases
        // nothing.
        secondGate.open();
        runPending();
        secondGate.open();
        runPending();

        EXPECT_EQ(waitForTask(std::move(firstTask)), "A2");
        EXPECT_EQ(waitForTask(std::move(secondTask)), "A2");
        EXPECT_EQ(api->refreshCalls().size(), 1U);
        EXPECT_EQ(first.sentWith(), (QStringList{"A1", "A2"}));
        // The second request retries with "A2" in both cases. A 401 to "A1" that arrives when "A2"
        // is already current must not spend another refresh.
        EXPECT_EQ(second.sentWith(), (QStringList{"A1", "A2"}));
    }
}

TEST_F(AuthenticatedClient, RefreshRetriesNetworkFailuresAfterOneAndFourSeconds)
{
    const AuthError offline = AuthError::network(QStringLiteral("offline"));
    struct Case {
        const char *name;
        int failures;
        // The number of delays sets the number of attempts: two delays allow three. The attempts
        // then fall at 0, 0 + 1 = 1 and 1 + 4 = 5 seconds.
        std::vector<std::chrono::milliseconds> delays;
        std::vector<qint64> secondsOfAttempts;
        bool succeeds;
    };
    const std::vector<Case> cases{
        {"two failures, then the pair", 2, {1s, 4s}, {0, 1, 5}, true},
        {"three failures", 3, {1s, 4s}, {0, 1, 5}, false},
        {"zero delays retry at once", 3, {0ms, 0ms}, {0, 0, 0}, false},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The sleeps of the case before have moved its clock on, and attempts are measured from
        // start, so each case needs a new clock and an API built on it.
        clock = std::make_shared<ManualClock>(start);
        api = std::make_shared<ScriptedAuthAPI>(*clock);
        for (int i = 0; i < testCase.failures; ++i)
            api->answerRefreshWithError(offline);
        // Queued behind the failures on purpose. With three failures a fourth attempt would
        // receive this pair and succeed, so a client that retries too often is noticed.
        api->answerRefreshWithTokens(rotatedPair());
        makeClient(firstPair(10));
        client->setRefreshRetryDelays(testCase.delays);
        RecordedRequests requests;

        const std::exception_ptr failure = failureOf(send(requests));

        std::vector<qint64> attempts;
        for (const ScriptedAuthAPI::RefreshCall &call : api->refreshCalls())
            attempts.push_back(start.secsTo(call.at));
        EXPECT_EQ(attempts, testCase.secondsOfAttempts);
        if (testCase.succeeds) {
            EXPECT_FALSE(failure);
            EXPECT_EQ(requests.sentWith(), QStringList{"A2"});
        } else {
            EXPECT_EQ(authErrorKind(failure), AuthError::Kind::network);
            EXPECT_TRUE(requests.sentWith().isEmpty());
            EXPECT_EQ(client->sessionEpoch(), 0U) << "a network failure keeps the session";
            EXPECT_EQ(store->tokens(), firstPair(10));
        }
    }
}

TEST_F(AuthenticatedClient, ASignOutWhileTheRefreshWaitsToRetryCancelsEveryWaiter)
{
    clock = std::make_shared<ManualClock>(start, false); // sleeps wait for advance()
    api = std::make_shared<ScriptedAuthAPI>(*clock);
    api->answerRefreshWithError(AuthError::network(QStringLiteral("offline")));
    makeClient(firstPair(10));
    RecordedRequests requests;

    std::vector<QCoro::Task<QString>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(send(requests));
    // Brings the shared refresh past its first failure and into its one second sleep, which stays
    // pending because this clock does not move by itself.
    runPending();
    ASSERT_EQ(api->refreshCalls().size(), 1U);
    ASSERT_EQ(clock->sleeps(), std::vector<std::chrono::milliseconds>{1s});

    // The session can be asked for while the refresh is still waiting, and endSession needs it to
    // know which session to end.
    const std::optional<CredentialSession> signedIn = waitForTask(client->currentCredentialSession());
    ASSERT_TRUE(signedIn);
    waitForTask(client->endSession(*signedIn));
    for (QCoro::Task<QString> &task : waiting)
        EXPECT_TRUE(isCancellation(failureOf(std::move(task))));

    // Ten seconds is past both retry times, 1 and 5 seconds after the start, so a flight that was
    // still alive would have asked again by now.
    clock->advance(10s);
    runPending();
    EXPECT_EQ(api->refreshCalls().size(), 1U) << "the cancelled flight asks no more";
    EXPECT_TRUE(requests.sentWith().isEmpty());
    EXPECT_EQ(client->sessionEpoch(), 1U);
    EXPECT_FALSE(store->tokens());

    // The next session is untouched by the old flight.
    const AuthTokens next = tokensExpiringAt(QStringLiteral("B1"), QStringLiteral("S1"), start.addSecs(7200));
    const CredentialSession begun = waitForTask(client->beginSession(next));
    // Ending a session and beginning one each raise the epoch by one: 0 to 1 at the sign-out, then
    // 1 to 2 here.
    EXPECT_EQ(begun.epoch, 2U);
    EXPECT_EQ(waitForTask(send(requests)), "B1");
    EXPECT_EQ(store->tokens(), next);
}

TEST_F(AuthenticatedClient, ARefusedRefreshEndsTheSession)
{
    struct Case {
        const char *name;
        AuthError answer;
    };
    // Each of these means that the refresh token itself is refused. Unlike a network failure or a
    // 500, that leaves nothing to try again with, so the session ends.
    const std::vector<Case> cases{
        {"server 401", AuthError::server(401, std::nullopt)},
        {"server 403", AuthError::server(403, QStringLiteral("forbidden"))},
        {"unauthorized", AuthError::unauthorized()},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        api = std::make_shared<ScriptedAuthAPI>(*clock);
        api->answerRefreshWithError(testCase.answer);
        makeClient(firstPair(10));
        int deletions = 0;
        // Set to show that it stays uncalled: a refused refresh ends the session without reporting
        // a deleted account.
        client->accountDeletionRelay().setHandler([&deletions](CredentialSession) -> QCoro::Task<void> {
            ++deletions;
            co_return;
        });
        RecordedRequests requests;

        EXPECT_EQ(authErrorKind(failureOf(send(requests))), AuthError::Kind::sessionExpired);
        EXPECT_FALSE(store->tokens());
        EXPECT_EQ(client->sessionEpoch(), 1U);
        EXPECT_EQ(deletions, 0);
        // The request that met the refusal reports sessionExpired, while a later one finds no
        // tokens and reports signedOut.
        EXPECT_EQ(authErrorKind(failureOf(send(requests))), AuthError::Kind::signedOut);
        EXPECT_TRUE(requests.sentWith().isEmpty());
    }
}

TEST_F(AuthenticatedClient, ARefreshAnsweredAccountDeletedRunsTheDeletionHandlerOnceWithTheEndingSession)
{
    TestGate refreshGate;
    api->holdRefreshesAt(&refreshGate);
    api->answerRefreshWithError(AuthError::accountDeleted());
    makeClient(firstPair(10));
    // Keeps the sessions themselves instead of a count, so that the number of calls and the
    // session handed over can both be checked.
    std::vector<CredentialSession> handed;
    client->accountDeletionRelay().setHandler([&handed](CredentialSession session) -> QCoro::Task<void> {
        handed.push_back(session);
        co_return;
    });
    RecordedRequests requests;

    std::vector<QCoro::Task<QString>> waiting;
    for (int i = 0; i < 3; ++i)
        waiting.push_back(send(requests));
    runPending();
    refreshGate.open();
    // The waiting requests see sessionExpired; the deletion itself reaches the handler alone.
    for (QCoro::Task<QString> &task : waiting)
        EXPECT_EQ(authErrorKind(failureOf(std::move(task))), AuthError::Kind::sessionExpired);

    ASSERT_EQ(handed.size(), 1U);
    // The handler gets the session as it was, with epoch 0 and the old pair, although the client
    // has moved on to epoch 1 and the store is empty.
    EXPECT_EQ(handed.front(), (CredentialSession{0, firstPair(10)}));
    EXPECT_FALSE(store->tokens());
    EXPECT_EQ(client->sessionEpoch(), 1U);
}

TEST_F(AuthenticatedClient, AServerErrorOnRefreshKeepsTheSessionForTheNextRequestToRefreshAgain)
{
    // Answers are taken in order: the first request's refresh gets the 500, the second request's
    // refresh gets the pair.
    api->answerRefreshWithError(AuthError::server(500, std::nullopt));
    api->answerRefreshWithTokens(rotatedPair());
    makeClient(firstPair(10));
    RecordedRequests requests;

    const std::exception_ptr failure = failureOf(send(requests));
    ASSERT_EQ(authErrorKind(failure), AuthError::Kind::server);
    EXPECT_EQ(client->sessionEpoch(), 0U);
    EXPECT_EQ(store->tokens(), firstPair(10));

    EXPECT_EQ(waitForTask(send(requests)), "A2");
    // One call for each request. A 500 is not retried within the same refresh as a network failure
    // is, or the first request would have taken the queued pair and succeeded.
    EXPECT_EQ(api->refreshCalls().size(), 2U);
}

TEST_F(AuthenticatedClient, TwoUnauthorizedAnswersExpireTheSessionAndEmptyTheStore)
{
    api->answerRefreshWithTokens(rotatedPair());
    makeClient(firstPair());
    RecordedRequests requests;
    // The first 401 answers "A1" and leads to the refresh, the second answers the retry with "A2".
    // The client then gives the session up instead of refreshing once more.
    requests.answerUnauthorized();
    requests.answerUnauthorized();

    EXPECT_EQ(authErrorKind(failureOf(send(requests))), AuthError::Kind::sessionExpired);
    EXPECT_EQ(requests.sentWith(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(api->refreshCalls().size(), 1U);
    EXPECT_FALSE(store->tokens());
    EXPECT_EQ(client->sessionEpoch(), 1U);

    EXPECT_EQ(authErrorKind(failureOf(send(requests))), AuthError::Kind::signedOut);
    EXPECT_EQ(requests.sentWith().size(), 2) << "nothing is sent without tokens";
}

TEST_F(AuthenticatedClient, AnUnauthorizedAnswerThenSuccessAnswersTheRetry)
{
    api->answerRefreshWithTokens(rotatedPair());
    makeClient(firstPair());
    RecordedRequests requests;
    requests.answerUnauthorized();

    EXPECT_EQ(waitForTask(send(requests)), "A2");
    EXPECT_EQ(requests.sentWith(), (QStringList{"A1", "A2"}));
    // Rotating the tokens is not a change of session, so requests pinned to this epoch stay valid.
    EXPECT_EQ(client->sessionEpoch(), 0U);
}

TEST_F(AuthenticatedClient, ARequestsOwnFailuresPassUnchangedWithoutRefresh)
{
    makeClient(firstPair());
    // The three cases share one client, so the checks after the loop cover them together. An
    // accountDeleted answer to the request itself leaves the epoch alone, unlike the same answer
    // to a refresh.
    for (const AuthError &answer : {AuthError::accountDeleted(), AuthError::server(500, QStringLiteral("boom")),
                                    AuthError::decoding()}) {
        SCOPED_TRACE(rawValue(answer.kind()).toStdString());
        RecordedRequests requests;
        requests.answerWith([answer](const QString &) { throw answer; });
        const std::exception_ptr failure = failureOf(send(requests));
        ASSERT_EQ(authErrorKind(failure), answer.kind());
        // The kind alone would not show that the status 500 and the text "boom" came through, so
        // the whole error is compared.
        try {
            std::rethrow_exception(failure);
        } catch (const AuthError &error) {
            EXPECT_EQ(error, answer);
        }
        EXPECT_EQ(requests.sentWith().size(), 1);
    }
    EXPECT_TRUE(api->refreshCalls().empty());
    EXPECT_EQ(client->sessionEpoch(), 0U);
}

TEST_F(AuthenticatedClient, ARequestPinnedToAnotherEpochFailsWithoutSending)
{
    makeClient(firstPair());
    // Each call raises the epoch by one but leaves the token pair usable, which is why the request
    // pinned to 4 below is still sent with "A1".
    for (int i = 0; i < 4; ++i)
        client->invalidateSession();
    ASSERT_EQ(client->sessionEpoch(), 4U);
    RecordedRequests requests;

    // Epoch 3 is one behind the current 4. The mismatch is found before sending and reported as a
    // cancellation, not as an AuthError.
    EXPECT_TRUE(isCancellation(failureOf(send(requests, 3))));
    EXPECT_TRUE(requests.sentWith().isEmpty());
    EXPECT_EQ(waitForTask(send(requests, 4)), "A1");
}

TEST_F(AuthenticatedClient, ASessionChangeDuringARequestTurnsItsAnswerIntoACancellation)
{
    for (const bool answersUnauthorized : {false, true}) {
        SCOPED_TRACE(answersUnauthorized);
        api = std::make_shared<ScriptedAuthAPI>(*clock);
        // A refresh would succeed if one were tried, so the empty list of refresh calls shows that
        // the late 401 was not acted on.
        api->answerRefreshWithTokens(rotatedPair());
        makeClient(firstPair());
        TestGate gate;
        RecordedRequests requests;
        requests.holdAt(&gate);
        if (answersUnauthorized)
            requests.answerUnauthorized();

        QCoro::Task<QString> running = send(requests);
        // The request must already be out with "A1" and held at the gate before the session ends.
        // Otherwise the test would cover a request started without tokens.
        runPending();
        const std::optional<CredentialSession> session = waitForTask(client->currentCredentialSession());
        ASSERT_TRUE(session);
        waitForTask(client->endSession(*session));
        gate.open();

        EXPECT_TRUE(isCancellation(failureOf(std::move(running))));
        EXPECT_TRUE(api->refreshCalls().empty());
        EXPECT_EQ(requests.sentWith().size(), 1);
    }
}

TEST_F(AuthenticatedClient, RotatedTokensTheStoreRefusesAreUsedFromMemoryAndWrittenAgainAtTheNextUse)
{
    const RotatedTokenLogLines log;
    api->answerRefreshWithTokens(rotatedPair());
    makeClient(firstPair(10));
    store->refuseSaves = true;
    RecordedRequests requests;

    EXPECT_EQ(waitForTask(send(requests)), "A2");
    // The answer does not wait for the store, so the write and its log line may still be pending
    // when the request returns.
    runPending();
    EXPECT_EQ(store->tokens(), firstPair(10));
    EXPECT_EQ(log.lines(), 1);

    EXPECT_EQ(waitForTask(send(requests)), "A2");
    runPending();
    // Refused writes count as well: one at the refresh and one at the second use.
    EXPECT_EQ(store->saves, 2) << "each use tries the write again";
    EXPECT_EQ(log.lines(), 1) << "one line per streak of failures";
    EXPECT_EQ(api->refreshCalls().size(), 1U);

    store->refuseSaves = false;
    EXPECT_EQ(waitForTask(send(requests)), "A2");
    runPending();
    EXPECT_EQ(store->tokens(), rotatedPair());
    const int savesOnceStored = store->saves;
    EXPECT_EQ(waitForTask(send(requests)), "A2");
    runPending();
    EXPECT_EQ(store->saves, savesOnceStored) << "a stored pair is not written again";

    // A new streak of failures logs again.
    const AuthTokens third = tokensExpiringAt(QStringLiteral("A3"), QStringLiteral("R3"), start.addSecs(7200));
    api->answerRefreshWithTokens(third);
    store->refuseSaves = true;
    // The stored pair expires at 3600 seconds, so ten are left. That is within the thirty second
    // limit, and the next request refreshes to "A3".
    clock->setNow(start.addSecs(3590));
    EXPECT_EQ(waitForTask(send(requests)), "A3");
    runPending();
    // The successful write in between ended the first streak, so this refusal adds a second line
    // to the count.
    EXPECT_EQ(log.lines(), 2);
}

TEST_F(AuthenticatedClient, ASignOutWhileARotatedPairIsBeingWrittenLeavesTheStoreEmpty)
{
    api->answerRefreshWithTokens(rotatedPair());
    makeClient(firstPair(10));
    TestGate saveGate;
    store->saveGate = &saveGate;
    RecordedRequests requests;

    EXPECT_EQ(waitForTask(send(requests)), "A2"); // used at once, its write still held
    runPending();
    const std::optional<CredentialSession> session = waitForTask(client->currentCredentialSession());
    ASSERT_TRUE(session);
    // The task is kept instead of awaited so that the gate can open while the sign-out is under
    // way. A sign-out that waits for the held write would never finish if it were awaited here.
    QCoro::Task<void> signingOut = client->endSession(*session);
    runPending();
    saveGate.open();
    waitForTask(std::move(signingOut));
    runPending();

    EXPECT_FALSE(store->tokens()) << "the rotated pair's write must not land after the sign-out's delete";
    EXPECT_EQ(client->sessionEpoch(), 1U);
    EXPECT_FALSE(waitForTask(client->currentCredentialSession()));
}

TEST_F(AuthenticatedClient, SessionsBeginAndEndOnlyWhenTheStoreTookTheWrite)
{
    makeClient(firstPair());
    // The dereference relies on makeClient having been given a stored pair; without one the answer
    // is empty.
    const CredentialSession first = *waitForTask(client->currentCredentialSession());
    EXPECT_EQ(first.epoch, 0U);

    // A failed save leaves the old session as it was.
    store->refuseSaves = true;
    const AuthTokens next = tokensExpiringAt(QStringLiteral("B1"), QStringLiteral("S1"), start.addSecs(7200));
    const std::exception_ptr refused = failureOf(client->beginSession(next));
    EXPECT_TRUE(refused);
    EXPECT_EQ(client->sessionEpoch(), 0U);
    // Comparing the whole session shows that neither the epoch nor the tokens in memory moved
    // ahead of the store.
    EXPECT_EQ(waitForTask(client->currentCredentialSession()), first);

    // A failed delete keeps the session going.
    store->refuseClears = true;
    EXPECT_TRUE(failureOf(client->endSession(first)));
    EXPECT_EQ(client->sessionEpoch(), 0U);
    EXPECT_EQ(store->tokens(), firstPair());

    // A credential of an older epoch ends nothing.
    store->refuseSaves = false;
    store->refuseClears = false;
    // Begins while the first session is still current: the new pair replaces the old one in a
    // single step, from epoch 0 to 1.
    const CredentialSession second = waitForTask(client->beginSession(next));
    EXPECT_EQ(second.epoch, 1U);
    // Completes without a failure. The epoch in the credential, 0 against the current 1, keeps a
    // late sign-out from deleting the newer session's tokens.
    waitForTask(client->endSession(first));
    EXPECT_EQ(client->sessionEpoch(), 1U);
    EXPECT_EQ(store->tokens(), next);
    EXPECT_EQ(waitForTask(client->currentCredentialSession()), second);
}

TEST_F(AuthenticatedClient, WithoutTokensNothingIsSent)
{
    makeClient(std::nullopt);
    RecordedRequests requests;

    // A client that never had tokens reports signedOut, not sessionExpired, which is kept for the
    // request that sees a session end.
    EXPECT_EQ(authErrorKind(failureOf(send(requests))), AuthError::Kind::signedOut);
    EXPECT_TRUE(requests.sentWith().isEmpty());
    EXPECT_FALSE(waitForTask(client->currentCredentialSession()));
}

} // namespace tavrel::authclienttests
