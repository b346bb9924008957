// The account session controller over the real authenticated client and credential relay, with a
// scripted auth API, a token store whose keyring can refuse, and a scripted browser sign-in.

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AccountRepository.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/GoogleSignInService.h"
#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BrowserSignInError.h"
#include "Foundation/Clock.h"

#include "ScriptedAuthAPI.h"
#include "TaskWaiting.h"
#include "TestGate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimeZone>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tavrel::session_controller_test {

using testing_support::ScriptedTokenStore;
using testing_support::TestGate;

// Drives the account session controller through restore, sign-in, sign-out and deletion, and
// checks what the user would see against what the store, relay and client ended up holding.
// SessionParts wires the controller to the doubles; a test sets failure fields or a gate, starts a
// controller call, then reads state, message, tokens and epoch. Requests run from the controller
// through the client to SessionAuthAPI, which notes each token it is sent. Most tests finish
// restoreSession before they sign in, since a new controller starts in the restoring state. All
// times derive from this one fixed instant, so no result depends on the day of the run.
const QDateTime sessionTestNow(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());

// Builds a token pair whose parts can be told apart: sessionTokens("A1") gives access token A1,
// refresh token R-A1, and times one hour and 30 days past the test clock, 10:00 on 2 March and
// 09:00 on 1 April. No test here advances the clock, so tokens do not age during a run. Passing
// std::nullopt makes tokens that name no account.
AuthTokens sessionTokens(const QString &access, const std::optional<QString> &accountID = QStringLiteral("acct-1"))
{
    return AuthTokens{access, sessionTestNow.addSecs(3600), QStringLiteral("R-") + access, sessionTestNow.addDays(30),
                      accountID};
}

Account sessionAccount(const QString &id = QStringLiteral("acct-1"))
{
    return Account{id, id + QStringLiteral("@example.com")};
}

// The account endpoints as each test scripts them: answers, failures and holds at a gate.
class SessionAuthAPI final : public AuthAPI {
public:
    QCoro::Task<AuthSession> signInWithApple(AppleCredential, std::optional<QString>) override
    {
        throw AuthError::appleFailed(QStringLiteral("not scripted"));
        // Unreachable after the throw, but the co_return makes this function a coroutine, so the
        // error travels in the task and surfaces where it is awaited instead of escaping from the
        // call itself.
        co_return AuthSession({}, {});
    }
    QCoro::Task<AuthSession> refresh(QString refreshToken, std::optional<QString>) override
    {
        refreshTokensSent.push_back(refreshToken);
        // A scripted failure wins over a scripted answer. With neither set, the call fails as a
        // network error, so a refresh that a test did not expect cannot pass for a success.
        if (refreshFailure)
            throw *refreshFailure;
        if (!refreshAnswer)
            throw AuthError::network(QStringLiteral("no refresh scripted"));
        co_return AuthSession(*refreshAnswer); // copies: co_return of a member moves it out
    }
    QCoro::Task<Account> fetchMe(QString accessToken) override
    {
        // The token is noted before the gate, so a test can spin until this list is non-empty and
        // know that the request has arrived and is being held.
        fetchMeTokens.push_back(accessToken);
        if (fetchMeGate)
            co_await fetchMeGate->next();
        // Read only after the gate has let the call through, so what counts is the failure set at
        // that moment. The throw copies the error and leaves the field set, so later calls fail
        // the same way until the test resets it.
        if (fetchMeFailure)
            throw *fetchMeFailure;
        // Copied for the same reason as the answer in refresh: a second fetch in the same test
        // must still find the account.
        co_return Account(me);
    }
    QCoro::Task<void> logout(QString accessToken) override
    {
        logoutTokens.push_back(accessToken);
        if (logoutFailure)
            throw *logoutFailure;
        co_return;
    }
    QCoro::Task<void> deleteAccount(QString accessToken) override
    {
        // Same order as in fetchMe: note the token, wait at the gate, then fail or confirm. The
        // deletion tests use the wait to change the session while the request is under way.
        deleteTokens.push_back(accessToken);
        if (deleteGate)
            co_await deleteGate->next();
        if (deleteFailure)
            throw *deleteFailure;
        co_return;
    }

    Account me{QStringLiteral("acct-1"), QStringLiteral("acct-1@example.com")};
    std::optional<AuthError> fetchMeFailure;
    // Not owned: the test keeps the gate on its own stack, and null means that calls are not held.
    TestGate *fetchMeGate = nullptr;
    std::optional<AuthError> logoutFailure;
    std::optional<AuthError> deleteFailure;
    TestGate *deleteGate = nullptr;
    std::optional<AuthError> refreshFailure;
    std::optional<AuthSession> refreshAnswer;

    std::vector<QString> fetchMeTokens;
    std::vector<QString> logoutTokens;
    std::vector<QString> deleteTokens;
    std::vector<QString> refreshTokensSent;
};

// A free coroutine with by-value parameters, so its frame keeps the API, the result slot and the
// token alive across the suspension. emplace replaces an earlier value, so if the request is run
// again the last answer stands.
QCoro::Task<void> fetchSessionAccount(std::shared_ptr<AuthAPI> api, std::shared_ptr<std::optional<Account>> into,
                                      QString accessToken)
{
    into->emplace(co_await api->fetchMe(std::move(accessToken)));
}

// Turns fetchMe into the token-taking request that the client runs, with the account delivered
// through the shared slot because the request itself returns nothing.
std::function<QCoro::Task<void>(QString)> sessionAccountRequest(std::shared_ptr<AuthAPI> api,
                                                                std::shared_ptr<std::optional<Account>> into)
{
    // The lambda only forwards and is not a coroutine itself. A coroutine lambda would read its
    // captures through the closure object, which may be gone by the time it resumes; here the
    // captures are copied into the frame of fetchSessionAccount.
    return [api = std::move(api), into = std::move(into)](QString accessToken) {
        return fetchSessionAccount(api, into, std::move(accessToken));
    };
}

// GET /v1/me through the authorised request routine, as the backend repository does.
class RoutineAccountRepository final : public AccountRepository {
public:
    RoutineAccountRepository(std::shared_ptr<AuthenticatedHTTPClient> client, std::shared_ptr<AuthAPI> api)
        : m_client(std::move(client)), m_api(std::move(api))
    {
    }
    QCoro::Task<Account> currentAccount() override
    {
        // Shared instead of a local value, because the request holds the slot as well and either
        // side may let go first.
        const auto fetched = std::make_shared<std::optional<Account>>();
        co_await m_client->performErased(std::nullopt, sessionAccountRequest(m_api, fetched));
        // Reached only when performErased returned without throwing, which means that the request
        // ran and filled the slot. A failure leaves through the co_await above, so the empty
        // optional is not dereferenced.
        co_return Account(**fetched);
    }

private:
    std::shared_ptr<AuthenticatedHTTPClient> m_client;
    std::shared_ptr<AuthAPI> m_api;
};

// Runs the event loop until the condition holds or five seconds have passed, in slices of up to 10
// ms. It returns normally in both cases, so the expectations after the call are what reveal a
// timeout.
void sessionSpinUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// One run of the application: a client and controller over the fixture's store, relay and API.
// Counts the sign-outs a controller asks of the in-app Google client.
class CountingGoogleSignIn final : public GoogleSignInService {
public:
    // Reads the field at each call, so a test can switch the client on after the controller has
    // been built.
    [[nodiscard]] bool isConfigured() const override { return configured; }
    [[nodiscard]] QCoro::Task<QString> signIn(QString) override { co_return QString(); }
    void signOut() override { ++signOuts; }

    bool configured = false;
    int signOuts = 0;
};

// The fixture behind the controller tests. Store, relay, API and clock last as long as the
// fixture, while client and controller are replaced by start, which is how a test plays a restart
// of the application on the same stored tokens.
struct SessionParts {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(sessionTestNow);
    std::shared_ptr<SessionAuthAPI> api = std::make_shared<SessionAuthAPI>();
    std::shared_ptr<ScriptedTokenStore> store;
    std::shared_ptr<AccountCredentialRelay> relay = std::make_shared<AccountCredentialRelay>();
    std::shared_ptr<AuthenticatedHTTPClient> client;
    std::unique_ptr<AuthSessionController> controller;

    // What the relay's callbacks heard.
    bool refusesSelection = false;
    std::vector<QString> selected;
    std::vector<QString> deleted;
    std::vector<QString> deletionRequested;
    int credentialChanges = 0;

    // The browser sign-in: held at its gate while `holdsBrowser`, then answers or fails.
    bool holdsBrowser = false;
    TestGate browserGate;
    // The answer for tests that call signInWithBrowser directly: access token B1 for acct-1. The
    // signIn helper overwrites it with a token that carries the account, such as B-acct-1.
    std::optional<AuthSession> browserAnswer = AuthSession(sessionTokens(QStringLiteral("B1")), sessionAccount());
    std::exception_ptr browserFailure;
    int browserStarts = 0;
    QString browserDeviceID;

    // The callbacks capture this, so the fixture has to stay where it was built. They are set
    // before start so that the first controller already finds them, and the body runs after all
    // member initialisers, including that of google, which is declared further down.
    explicit SessionParts(std::optional<AuthTokens> stored = std::nullopt)
        : store(std::make_shared<ScriptedTokenStore>(std::move(stored)))
    {
        // Records the account even when it is about to be refused. The flag is read at the time of
        // the call, so a test can sign in first and refuse a later account.
        relay->setOnAccountSelected([this](const QString &id) {
            selected.push_back(id);
            return !refusesSelection;
        });
        relay->setOnCredentialsChanged([this] { ++credentialChanges; });
        relay->setOnAccountDeleted([this](const QString &id) {
            deleted.push_back(id);
            return true;
        });
        relay->setOnAccountDeletionRequested([this](const QString &id) {
            deletionRequested.push_back(id);
            return true;
        });
        start();
    }

    // A new run over the same store: a fresh client and controller, in `restoring`.
    std::shared_ptr<CountingGoogleSignIn> google = std::make_shared<CountingGoogleSignIn>();

    void start()
    {
        // Destroys the old controller before the new one is built. Without this line the
        // assignment at the end would do it only afterwards, and for a moment two controllers
        // would share the relay and the store.
        controller.reset();
        // A new client over the same store starts without the in-memory session of the previous
        // run, so whatever the restored controller knows comes from the stored tokens.
        client = std::make_shared<AuthenticatedHTTPClient>(store, api, QStringLiteral("device-1"), clock);
        AuthSessionController::Parts parts;
        parts.api = api;
        parts.authedClient = client;
        parts.accountRepository = std::make_shared<RoutineAccountRepository>(client, api);
        parts.deviceInstallationID = QStringLiteral("device-1");
        parts.credentialBridge = relay;
        parts.googleSignInService = google;
        // The cancellation token is ignored on purpose of the scenario: a cancelled sign-in still
        // gets its scripted answer, which lets a test check that the controller itself discards
        // it.
        parts.browserSignIn = [this](BrowserSignInProvider, QString deviceID, CancellationToken) {
            return browse(std::move(deviceID));
        };
        controller = std::make_unique<AuthSessionController>(std::move(parts), AuthSessionState::restoring());
    }

    QCoro::Task<AuthSession> browse(QString deviceID)
    {
        // Counted before the hold, so a test can tell how many sign-ins were started while the
        // first is still waiting.
        ++browserStarts;
        browserDeviceID = deviceID;
        if (holdsBrowser)
            co_await browserGate.next();
        // A failure takes precedence over the answer, so a test that wants a success after a
        // failure has to set browserFailure back to null.
        if (browserFailure)
            std::rethrow_exception(browserFailure);
        co_return AuthSession(*browserAnswer);
    }

    // Signs in with Google from start to finish, with tokens and account both for the given
    // identifier. It checks nothing itself: with refusesSelection or refuseSaves set it returns as
    // usual and leaves the controller signed out. The controller must be idle and signed out
    // beforehand, or no browser sign-in starts.
    void signIn(const QString &accountID = QStringLiteral("acct-1"))
    {
        browserAnswer = AuthSession(sessionTokens(QStringLiteral("B-") + accountID, accountID), sessionAccount(accountID));
        QCoro::waitFor(controller->signInWithBrowser(BrowserSignInProvider::google));
    }

    [[nodiscard]] std::optional<Account> account() const { return controller->state().account(); }
    // No message and an empty message look the same here, so comparing with QString() means that
    // the user sees nothing.
    [[nodiscard]] QString error() const { return controller->errorMessage().value_or(QString()); }
};

// Calls the static errorText on its own, without a controller. Some errors carry text such as
// "secret detail" or "Connection refused", and the exact comparison shows that none of it reaches
// the user.
TEST(AuthSessionMessages, EveryFailureIsOneFixedSentenceAndNeverItsText)
{
    const QString otherwise = QStringLiteral("Something went wrong. Please try again.");
    // Several failures share a sentence: providerFailed and randomUnavailable read alike, as do
    // status 500 without text and 503 with text. The last group, including a KeychainError and a
    // plain runtime_error, falls back to the general sentence.
    const std::vector<std::pair<std::exception_ptr, QString>> cases{
        {std::make_exception_ptr(BrowserSignInError(BrowserSignInError::Kind::callbackUnavailable)),
         QStringLiteral("Couldn't receive the browser's sign-in response. Please try again.")},
        {std::make_exception_ptr(BrowserSignInError(BrowserSignInError::Kind::browserUnavailable)),
         QStringLiteral("Couldn't open your default browser. Please try again.")},
        {std::make_exception_ptr(BrowserSignInError(BrowserSignInError::Kind::timedOut)),
         QStringLiteral("Browser sign-in expired. Start sign-in again.")},
        {std::make_exception_ptr(BrowserSignInError(BrowserSignInError::Kind::providerFailed)),
         QStringLiteral("Browser sign-in didn't complete. Please try again.")},
        {std::make_exception_ptr(BrowserSignInError(BrowserSignInError::Kind::randomUnavailable)),
         QStringLiteral("Browser sign-in didn't complete. Please try again.")},
        {std::make_exception_ptr(AuthError::googleFailed(QStringLiteral("secret detail"))),
         QStringLiteral("Google sign-in didn't complete. Please try again.")},
        {std::make_exception_ptr(AuthError::network(QStringLiteral("Connection refused"))),
         QStringLiteral("Couldn't reach the server. Check your connection and try again.")},
        {std::make_exception_ptr(AuthError::server(500, std::nullopt)),
         QStringLiteral("The server couldn't complete the request. Please try again.")},
        {std::make_exception_ptr(AuthError::server(503, QStringLiteral("maintenance"))),
         QStringLiteral("The server couldn't complete the request. Please try again.")},
        {std::make_exception_ptr(AuthError::appleCanceled()), QStringLiteral("Sign in was cancelled.")},
        {std::make_exception_ptr(AuthError::missingIdentityToken()),
         QStringLiteral("Apple didn't return a usable credential. Please try again.")},
        {std::make_exception_ptr(AuthError::appleFailed(QStringLiteral("code 1000"))), otherwise},
        {std::make_exception_ptr(AuthError::signedOut()), otherwise},
        {std::make_exception_ptr(AuthError::unauthorized()), otherwise},
        {std::make_exception_ptr(AuthError::sessionExpired()), otherwise},
        {std::make_exception_ptr(AuthError::accountDeleted()), otherwise},
        {std::make_exception_ptr(AuthError::decoding()), otherwise},
        {std::make_exception_ptr(KeychainError(9, QStringLiteral("locked"))), otherwise},
        {std::make_exception_ptr(std::runtime_error("anything else")), otherwise},
    };
    for (const auto &[failure, sentence] : cases) {
        // Names the failure in the test output, since otherwise every row would report the same
        // source line.
        SCOPED_TRACE(describeError(failure));
        EXPECT_EQ(AuthSessionController::errorText(failure), sentence);
    }
}

TEST(AuthSessionRestore, NoStoredTokensSignsOutWithoutAskingTheBackend)
{
    SessionParts parts;
    EXPECT_EQ(parts.controller->state(), AuthSessionState::restoring()) << "from construction until the restore ends";
    QCoro::waitFor(parts.controller->restoreSession());
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
    // The list of fetchMe calls is empty, so the signed-out result came from the store alone.
    EXPECT_TRUE(parts.api->fetchMeTokens.empty());
    EXPECT_FALSE(parts.controller->isBusy());
    EXPECT_EQ(parts.error(), QString());
}

// Plays two runs over one store. The first fails offline and must leave the tokens alone; the
// second finds them and restores the account. Deleting them on a network error would force the
// user to sign in again after each start without a connection.
TEST(AuthSessionRestore, StoredTokensRestoreTheAccountAndAnOfflineStartTriesAgainNextRun)
{
    SessionParts parts(sessionTokens(QStringLiteral("A1")));
    TestGate gate;
    parts.api->fetchMeGate = &gate;
    parts.api->fetchMeFailure = AuthError::network(QStringLiteral("offline"));
    // The task starts running at once and stops at the gate. It is kept in a variable so that the
    // state can be checked halfway, and awaited after the gate opens.
    auto restoring = parts.controller->restoreSession();
    sessionSpinUntil([&] { return !parts.api->fetchMeTokens.empty(); });
    EXPECT_EQ(parts.controller->state(), AuthSessionState::restoring()) << "while the account is fetched";
    gate.open();
    QCoro::waitFor(std::move(restoring));
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
    EXPECT_EQ(parts.error(), QString()) << "no message for a failed restore";
    ASSERT_TRUE(parts.store->tokens()) << "the tokens stay for the next start";

    parts.api->fetchMeGate = nullptr;
    parts.api->fetchMeFailure.reset();
    // Only the client and controller are new; the store still holds A1 from the failed run.
    parts.start();
    QCoro::waitFor(parts.controller->restoreSession());
    EXPECT_EQ(parts.account(), sessionAccount());
    // Both runs sent A1, so the offline start neither replaced nor refreshed the token.
    EXPECT_EQ(parts.api->fetchMeTokens.back(), QStringLiteral("A1"));
    ASSERT_TRUE(parts.controller->signedInCredential());
    // The credential is tied to the client's current session by its epoch; a differing number
    // would mark it as belonging to an earlier session.
    EXPECT_EQ(parts.controller->signedInCredential()->epoch, parts.client->sessionEpoch());
    const auto held = parts.relay->currentAccountCredential();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->accountID, QStringLiteral("acct-1"));
}

// A refusal by the relay's selection callback must undo the session on both paths that lead to an
// account, a restore and a fresh sign-in. Unlike the offline start, it empties the store, so the
// next run does not pick up the refused account.
TEST(AuthSessionRestore, ARefusedAccountSignsOutEmptiesTheStoreAndSaysNothingChanged)
{
    const QString refused = QStringLiteral(
        "Couldn't open your library on this device, so you weren't signed in. Nothing was changed. Please try again.");
    {
        SCOPED_TRACE("restore");
        SessionParts parts(sessionTokens(QStringLiteral("A1")));
        parts.refusesSelection = true;
        QCoro::waitFor(parts.controller->restoreSession());
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
        EXPECT_FALSE(parts.store->tokens());
        EXPECT_EQ(parts.error(), refused);
        EXPECT_FALSE(parts.relay->currentAccountCredential());
    }
    {
        SCOPED_TRACE("sign-in");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        // Set after the restore, so the refusal meets the sign-in. The browser part succeeds, and
        // only the selection of the account fails.
        parts.refusesSelection = true;
        parts.signIn();
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
        EXPECT_FALSE(parts.store->tokens());
        EXPECT_EQ(parts.error(), refused);
        EXPECT_FALSE(parts.controller->isBusy());
    }
}

// Calls apply directly, without a sign-in through the client. That separates the rule for keeping
// a credential from the rest of the sign-in.
TEST(AuthSessionGate, TheSameAccountKeepsItsCredentialAnotherStoresNone)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.signIn();
    const std::optional<CredentialSession> first = parts.controller->signedInCredential();
    ASSERT_TRUE(first);
    // Applying the account that is already signed in is accepted and keeps the very same
    // credential, so holders of it are not cut off.
    EXPECT_TRUE(parts.controller->apply(AuthSessionState::signedIn(sessionAccount())));
    EXPECT_EQ(parts.controller->signedInCredential(), first);
    // acct-2 is accepted, but the client began no session for it, so there is no credential to
    // hold. Keeping the old one would pair acct-2 with the session of acct-1.
    EXPECT_TRUE(parts.controller->apply(AuthSessionState::signedIn(sessionAccount(QStringLiteral("acct-2")))));
    EXPECT_FALSE(parts.controller->signedInCredential());
    parts.refusesSelection = true;
    EXPECT_FALSE(parts.controller->apply(AuthSessionState::signedIn(sessionAccount(QStringLiteral("acct-3")))));
    EXPECT_EQ(parts.account(), sessionAccount(QStringLiteral("acct-2"))) << "a refused state changes nothing";
}

TEST(AuthSessionBrowser, ASignInStoresTheTokensAndSelectsTheAccount)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    const SessionEpoch before = parts.client->sessionEpoch();
    parts.holdsBrowser = true;
    // Runs up to the closed gate before it returns, so both flags can be checked on the next lines
    // without turning the event loop.
    auto signingIn = parts.controller->signInWithBrowser(BrowserSignInProvider::apple);
    EXPECT_TRUE(parts.controller->isBusy());
    EXPECT_TRUE(parts.controller->isBrowserSignInRunning());
    parts.browserGate.open();
    QCoro::waitFor(std::move(signingIn));
    EXPECT_EQ(parts.account(), sessionAccount());
    EXPECT_FALSE(parts.controller->isBusy());
    EXPECT_FALSE(parts.controller->isBrowserSignInRunning());
    EXPECT_EQ(parts.browserDeviceID, QStringLiteral("device-1"));
    ASSERT_TRUE(parts.store->tokens());
    EXPECT_EQ(parts.store->tokens()->accessToken, QStringLiteral("B1"));
    // Exactly one session was begun: if the epoch was 0 before the sign-in, it is 1 now, and the
    // credential in the relay must carry that same number.
    EXPECT_EQ(parts.client->sessionEpoch(), before + 1);
    EXPECT_EQ(parts.selected, std::vector<QString>{QStringLiteral("acct-1")});
    EXPECT_EQ(parts.relay->currentAccountCredential()->credential.epoch, before + 1);
}

TEST(AuthSessionBrowser, ASignInWhileSignedInOrBusyStartsNothing)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.holdsBrowser = true;
    auto first = parts.controller->signInWithBrowser(BrowserSignInProvider::google);
    // Awaited while the first attempt is still held. It can finish only because the controller
    // turns it away; had it waited for the first, this line would not return, as the gate opens
    // further down.
    QCoro::waitFor(parts.controller->signInWithBrowser(BrowserSignInProvider::google));
    EXPECT_EQ(parts.browserStarts, 1) << "busy";
    parts.browserGate.open();
    QCoro::waitFor(std::move(first));
    ASSERT_TRUE(parts.account());
    QCoro::waitFor(parts.controller->signInWithBrowser(BrowserSignInProvider::google));
    EXPECT_EQ(parts.browserStarts, 1) << "signed in";
}

TEST(AuthSessionBrowser, CancellingWinsOverALateSessionAndShowsNoMessage)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.holdsBrowser = true;
    auto signingIn = parts.controller->signInWithBrowser(BrowserSignInProvider::google);
    // Comes before the answer, so the session arrives when the user has already given up. Storing
    // it would sign the user in against their choice.
    parts.controller->cancelBrowserSignIn();
    parts.browserGate.open(); // the browser's answer still comes in
    QCoro::waitFor(std::move(signingIn));
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
    EXPECT_FALSE(parts.store->tokens());
    EXPECT_EQ(parts.error(), QString());
    EXPECT_FALSE(parts.controller->isBusy());
    EXPECT_FALSE(parts.controller->isBrowserSignInRunning());
}

// Goes through three attempts on one controller, a timeout, a cancellation and a refused save, and
// checks after each what message remains from it or from the one before.
TEST(AuthSessionBrowser, FailuresShowTheirSentenceAndALockedKeyringKeepsThePreviousSession)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.browserFailure = std::make_exception_ptr(BrowserSignInError(BrowserSignInError::Kind::timedOut));
    QCoro::waitFor(parts.controller->signInWithBrowser(BrowserSignInProvider::google));
    EXPECT_EQ(parts.error(), QStringLiteral("Browser sign-in expired. Start sign-in again."));
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
    // The timeout message is still showing at this point, so the empty message afterwards proves
    // two things: the new attempt cleared it, and the cancellation added none.
    parts.browserFailure = std::make_exception_ptr(OperationCancelled());
    QCoro::waitFor(parts.controller->signInWithBrowser(BrowserSignInProvider::google));
    EXPECT_EQ(parts.error(), QString()) << "a new attempt clears the message; a cancellation shows none";
    parts.browserFailure = nullptr;

    // The browser delivers a session, but its tokens cannot be saved. The epoch must then stay
    // where it was, since a session that exists only in memory would be gone at the next start.
    parts.store->refuseSaves = true;
    const SessionEpoch before = parts.client->sessionEpoch();
    parts.signIn();
    EXPECT_EQ(parts.error(), QStringLiteral("Something went wrong. Please try again."));
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
    EXPECT_EQ(parts.client->sessionEpoch(), before) << "no new session";
    EXPECT_FALSE(parts.store->tokens());
    EXPECT_FALSE(parts.controller->isBusy());
}

// The backend call is a courtesy to the server: the user is signed out on this device whether or
// not it gets through, and sees no message about its failure.
TEST(AuthSessionSignOut, ClearsTheStoreEvenWhenTheLogoutFails)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.signIn();
    const SessionEpoch before = parts.client->sessionEpoch();
    parts.api->logoutFailure = AuthError::network(QStringLiteral("offline"));
    QCoro::waitFor(parts.controller->signOut());
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
    // The logout still carried the access token of the session being ended, B-acct-1 as built by
    // signIn, so the token was taken before the store was emptied.
    EXPECT_EQ(parts.api->logoutTokens, std::vector<QString>{QStringLiteral("B-acct-1")});
    EXPECT_FALSE(parts.store->tokens());
    // Ending a session advances the epoch just as beginning one does, so work that still holds the
    // old number can be recognised as outdated.
    EXPECT_EQ(parts.client->sessionEpoch(), before + 1);
    EXPECT_FALSE(parts.relay->currentAccountCredential());
    EXPECT_FALSE(parts.controller->isBusy());
    EXPECT_EQ(parts.error(), QString());
    EXPECT_EQ(parts.google->signOuts, 1) << "the Google client signs out whichever provider the session came from";
}

TEST(AuthSessionSignOut, GoogleSignInIsOfferedOnlyWhenItsClientIsConfigured)
{
    SessionParts parts;
    EXPECT_FALSE(parts.controller->isGoogleSignInAvailable());
    parts.google->configured = true;
    EXPECT_TRUE(parts.controller->isGoogleSignInAvailable());
    // Only the API and the client are filled in, so this also shows that a controller can be built
    // with the other parts left at their defaults.
    AuthSessionController::Parts bare;
    bare.api = parts.api;
    bare.authedClient = std::make_shared<AuthenticatedHTTPClient>(parts.store, parts.api, QStringLiteral("device-2"), parts.clock);
    EXPECT_FALSE(AuthSessionController(std::move(bare), AuthSessionState::signedOut()).isGoogleSignInAvailable())
        << "no client given: the unavailable one";
}

// With the tokens still on the device, a signed-out display would be false: the next start would
// restore the account. The controller therefore stays signed in and asks the user to try again.
TEST(AuthSessionSignOut, AFailingKeyringDeleteKeepsTheUserSignedIn)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.signIn();
    parts.store->refuseClears = true;
    QCoro::waitFor(parts.controller->signOut());
    EXPECT_EQ(parts.account(), sessionAccount());
    EXPECT_EQ(parts.error(), QStringLiteral("Couldn't sign out on this device. Please try again."));
    EXPECT_TRUE(parts.store->tokens());
    EXPECT_FALSE(parts.controller->isBusy());
}

// Outcomes of one account deletion, each from a signed-in session of acct-1.
TEST(AuthSessionDeletion, OutcomesFollowWhatTheBackendAndTheSessionDid)
{
    const QString ended =
        QStringLiteral("Your session ended before your account could be deleted. Sign in again to delete it.");
    {
        SCOPED_TRACE("no stored session");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        // Returns true although nothing was sent: without a session there is nothing to delete,
        // and the controller ends signed out.
        EXPECT_TRUE(QCoro::waitFor(parts.controller->deleteAccount()));
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
        EXPECT_TRUE(parts.api->deleteTokens.empty()) << "no backend call";
    }
    {
        SCOPED_TRACE("confirmed, session current");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        parts.signIn();
        const SessionEpoch before = parts.client->sessionEpoch();
        EXPECT_TRUE(QCoro::waitFor(parts.controller->deleteAccount()));
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
        EXPECT_FALSE(parts.store->tokens());
        EXPECT_EQ(parts.client->sessionEpoch(), before + 1);
        // Two separate notices, one when the deletion is requested and one when it is done. Each
        // hears acct-1 exactly once.
        EXPECT_EQ(parts.deletionRequested, std::vector<QString>{QStringLiteral("acct-1")});
        EXPECT_EQ(parts.deleted, std::vector<QString>{QStringLiteral("acct-1")});
        EXPECT_EQ(parts.error(), QString());
        EXPECT_FALSE(parts.controller->isBusy());
    }
    {
        SCOPED_TRACE("the backend confirmed, then the session changed");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        parts.signIn();
        TestGate gate;
        parts.api->deleteGate = &gate;
        auto deleting = parts.controller->deleteAccount();
        // Waits until the API has noted the delete token. Starting the other session earlier could
        // overtake the request, and the test would check a different order of events.
        sessionSpinUntil([&] { return !parts.api->deleteTokens.empty(); });
        // Another session begins while the deletion is at the backend; the routine then drops the answer.
        const CredentialSession other = testing::waitForTask(parts.client->beginSession(sessionTokens(QStringLiteral("N1"), QStringLiteral("acct-2"))));
        gate.open();
        // The backend confirmed the deletion, so the result is true even though the session that
        // asked for it had been replaced in the meantime.
        EXPECT_TRUE(QCoro::waitFor(std::move(deleting)));
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut()) << "acct-1 was the signed-in account";
        ASSERT_TRUE(parts.store->tokens());
        EXPECT_EQ(parts.store->tokens()->accessToken, QStringLiteral("N1")) << "the new session's tokens are untouched";
        // Signing out acct-1 must not end the session of acct-2: the epoch is still the one that
        // beginSession returned, and N1 is still in the store.
        EXPECT_EQ(parts.client->sessionEpoch(), other.epoch);
        EXPECT_EQ(parts.deleted, std::vector<QString>{QStringLiteral("acct-1")});
    }
    {
        SCOPED_TRACE("cancelled before any confirmation");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        parts.signIn();
        TestGate gate;
        parts.api->deleteGate = &gate;
        // The request will fail once the gate opens, so the backend confirms nothing. That is the
        // difference from the block above, where the session also changes but the account is
        // really gone.
        parts.api->deleteFailure = AuthError::network(QStringLiteral("cut"));
        auto deleting = parts.controller->deleteAccount();
        sessionSpinUntil([&] { return !parts.api->deleteTokens.empty(); });
        parts.client->invalidateSession();
        gate.open();
        EXPECT_FALSE(QCoro::waitFor(std::move(deleting)));
        EXPECT_EQ(parts.account(), sessionAccount());
        // errorText has a sentence for a network failure, but the session was invalidated first,
        // so the attempt counts as cancelled and stays silent. The account remains signed in and
        // no deletion is announced.
        EXPECT_EQ(parts.error(), QString());
        EXPECT_TRUE(parts.deleted.empty());
        EXPECT_FALSE(parts.controller->isBusy());
    }
    {
        SCOPED_TRACE("any other failure");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        parts.signIn();
        parts.api->deleteFailure = AuthError::server(500, std::nullopt);
        // The session is still current here, so the failure is the user's to see: the account and
        // tokens stay, and the message invites another try.
        EXPECT_FALSE(QCoro::waitFor(parts.controller->deleteAccount()));
        EXPECT_EQ(parts.account(), sessionAccount());
        EXPECT_TRUE(parts.store->tokens());
        EXPECT_EQ(parts.error(), QStringLiteral("The server couldn't complete the request. Please try again."));
        EXPECT_FALSE(parts.controller->isBusy());
    }
}

// The deletion's token refresh refused by the backend, plainly or because the account is already
// gone.
TEST(AuthSessionDeletion, ARefusedRefreshEndsTheSessionAndAReportedDeletionCounts)
{
    const QString ended =
        QStringLiteral("Your session ended before your account could be deleted. Sign in again to delete it.");
    {
        SCOPED_TRACE("the refresh was refused");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        parts.signIn();
        // The refused delete makes the client try a refresh with the stored refresh token. The
        // refresh is refused too, which ends the session before the account could be deleted.
        parts.api->deleteFailure = AuthError::unauthorized();
        parts.api->refreshFailure = AuthError::unauthorized();
        EXPECT_FALSE(QCoro::waitFor(parts.controller->deleteAccount()));
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
        // A dedicated sentence instead of the general one that errorText gives for an unauthorized
        // error, because the user has to know that the account still exists.
        EXPECT_EQ(parts.error(), ended);
        EXPECT_FALSE(parts.store->tokens());
    }
    {
        SCOPED_TRACE("the refresh reported the account deleted");
        SessionParts parts;
        QCoro::waitFor(parts.controller->restoreSession());
        parts.signIn();
        parts.api->deleteFailure = AuthError::unauthorized();
        // The same path as above, but the refresh answers that the account no longer exists. The
        // goal of the deletion has been reached, so the result is true and no message is shown.
        parts.api->refreshFailure = AuthError::accountDeleted();
        EXPECT_TRUE(QCoro::waitFor(parts.controller->deleteAccount()));
        EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut());
        EXPECT_EQ(parts.error(), QString());
        EXPECT_TRUE(parts.controller->accountsReportedDeleted().contains(QStringLiteral("acct-1")));
        EXPECT_EQ(parts.deleted, std::vector<QString>{QStringLiteral("acct-1")});
    }
}

// Sends three reports to one signed-in controller. A report that names an account is taken at its
// word; one without a name can be matched only by its epoch.
TEST(AuthSessionDeletedElsewhere, AnotherAccountIsRecordedAndAnOldAnonymousReportDropped)
{
    SessionParts parts;
    QCoro::waitFor(parts.controller->restoreSession());
    parts.signIn();
    const SessionEpoch epoch = parts.controller->signedInCredential()->epoch;

    // Names acct-9 and carries the current epoch. The name decides, so acct-9 is recorded and
    // acct-1 stays signed in.
    parts.controller->handleAccountDeletedElsewhere({epoch, sessionTokens(QStringLiteral("X"), QStringLiteral("acct-9"))});
    EXPECT_TRUE(parts.controller->accountsReportedDeleted().contains(QStringLiteral("acct-9")));
    EXPECT_EQ(parts.deleted, std::vector<QString>{QStringLiteral("acct-9")});
    EXPECT_EQ(parts.account(), sessionAccount()) << "the signed-in account stays";

    // No account and an epoch one behind the current session: nothing tells whose account it was,
    // so it is dropped and both lists keep their single entry. Blaming the present account would
    // sign out the wrong user.
    parts.controller->handleAccountDeletedElsewhere({epoch - 1, sessionTokens(QStringLiteral("Y"), std::nullopt)});
    EXPECT_EQ(parts.controller->accountsReportedDeleted().size(), 1U);
    EXPECT_EQ(parts.deleted.size(), 1U);

    // Again without a name, but the epoch matches the signed-in credential, so the report can only
    // mean acct-1.
    parts.controller->handleAccountDeletedElsewhere({epoch, sessionTokens(QStringLiteral("Z"), std::nullopt)});
    EXPECT_EQ(parts.controller->state(), AuthSessionState::signedOut()) << "the signed-in account's own report";
    EXPECT_EQ(parts.deleted.back(), QStringLiteral("acct-1"));
}

} // namespace tavrel::session_controller_test
