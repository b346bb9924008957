#include "Accounts/AccountRepository.h"
#include "Accounts/AuthAPI.h"
#include "Accounts/AuthModel.h"
#include "Accounts/TokenStore.h"
#include "Foundation/TextEnum.h"

#include "TaskWaiting.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

namespace tavrel {

namespace {

// Builds the same tokens for the same argument, so whole values can be compared. The first expiry
// is 2026-03-01 09:30:00.250 UTC and the second is 30 days later, 2026-03-31 at the same time. The
// 250 milliseconds make a loss of precision show up as a difference.
AuthTokens authModelTokens(std::optional<QString> accountID)
{
    const QDateTime expiry(QDate(2026, 3, 1), QTime(9, 30, 0, 250), Qt::UTC);
    return AuthTokens{QStringLiteral("A1"), expiry, QStringLiteral("R1"), expiry.addDays(30), std::move(accountID)};
}

// The failure a task ends with, or none.
} // namespace

TEST(AuthSession, TokensWithoutAnAccountTakeTheAccountsIdentifierAndOthersKeepTheirs)
{
    const Account account{QStringLiteral("A"), std::nullopt};
    // The account's identifier only fills a gap: missing becomes "A", but "B" stays "B" although
    // the account says "A".
    EXPECT_EQ(AuthSession(authModelTokens(std::nullopt), account).tokens().accountID, QStringLiteral("A"));
    EXPECT_EQ(AuthSession(authModelTokens(QStringLiteral("B")), account).tokens().accountID, QStringLiteral("B"));
    // Clearing the identifier must give back exactly what the helper builds without one, so both
    // token texts and both expiries are compared as well.
    const AuthTokens renamed = authModelTokens(QStringLiteral("B")).withAccountID(std::nullopt);
    EXPECT_EQ(renamed, authModelTokens(std::nullopt)) << "only the account identifier changes";
}

TEST(AuthSessionState, OnlySignedInCarriesAnAccount)
{
    const Account withoutEmail{QStringLiteral("u1"), std::nullopt};
    EXPECT_EQ(AuthSessionState::restoring().account(), std::nullopt);
    EXPECT_EQ(AuthSessionState::signedOut().account(), std::nullopt);
    EXPECT_EQ(AuthSessionState::signedIn(withoutEmail).account(), withoutEmail);
    // Same identifier, different email: the states differ, so a changed email counts as a change
    // of state.
    EXPECT_NE(AuthSessionState::signedIn(withoutEmail),
              AuthSessionState::signedIn(Account{QStringLiteral("u1"), QStringLiteral("a@example.com")}));
    // Neither state has an account, so account() alone cannot tell them apart; the comparison must
    // look at the state itself.
    EXPECT_NE(AuthSessionState::restoring(), AuthSessionState::signedOut());
}

TEST(AuthError, EqualityComparesTheCaseAndItsCarriedValues)
{
    // A missing text is not equal to a present one, even with the same status code.
    EXPECT_NE(AuthError::server(500, std::nullopt), AuthError::server(500, QStringLiteral("x")));
    EXPECT_EQ(AuthError::server(500, QStringLiteral("x")), AuthError::server(500, QStringLiteral("x")));
    EXPECT_NE(AuthError::server(500, std::nullopt), AuthError::server(503, std::nullopt));
    EXPECT_EQ(AuthError::unauthorized(), AuthError::unauthorized());
    EXPECT_NE(AuthError::network(QStringLiteral("a")), AuthError::network(QStringLiteral("b")));
    EXPECT_NE(AuthError::sessionExpired(), AuthError::signedOut());
}

TEST(AuthError, EveryCaseIsShownAsOneFixedSentenceNeverItsText)
{
    // The number 42 appears in none of the sentences, so finding it would mean that the carried
    // text had leaked into what is shown.
    const QString secret = QStringLiteral("secret detail 42");
    const QString other = QStringLiteral("Something went wrong. Please try again.");
    // Cases without a sentence of their own share the general one. Apple and Google failures
    // differ here: appleFailed gets the general sentence, googleFailed a specific one.
    const std::vector<std::pair<AuthError, QString>> cases{
        {AuthError::appleFailed(secret), other},
        {AuthError::googleFailed(secret), QStringLiteral("Google sign-in didn't complete. Please try again.")},
        {AuthError::network(secret), QStringLiteral("Couldn't reach the server. Check your connection and try again.")},
        {AuthError::server(500, secret), QStringLiteral("The server couldn't complete the request. Please try again.")},
        {AuthError::signedOut(), other},
        {AuthError::unauthorized(), other},
        {AuthError::sessionExpired(), other},
        {AuthError::accountDeleted(), other},
        {AuthError::appleCanceled(), QStringLiteral("Sign in was cancelled.")},
        {AuthError::missingIdentityToken(), QStringLiteral("Apple didn't return a usable credential. Please try again.")},
        {AuthError::decoding(), other},
    };
    for (const auto &[error, sentence] : cases) {
        // The kind's text names the failing case, since several rows expect the same sentence.
        SCOPED_TRACE(rawValue(error.kind()).toStdString());
        EXPECT_EQ(authErrorSentence(error), sentence);
        EXPECT_FALSE(authErrorSentence(error).contains(QStringLiteral("42")));
    }
}

TEST(BrowserSignInProvider, IsMadeFromItsTwoTextsOnly)
{
    EXPECT_EQ(fromRawValue<BrowserSignInProvider>(u"apple"), BrowserSignInProvider::apple);
    EXPECT_EQ(fromRawValue<BrowserSignInProvider>(u"google"), BrowserSignInProvider::google);
    // The match is case-sensitive, so a capital letter is enough to be refused.
    EXPECT_EQ(fromRawValue<BrowserSignInProvider>(u"Google"), std::nullopt);
    EXPECT_EQ(rawValue(BrowserSignInProvider::google), QStringLiteral("google"));
}

TEST(InMemoryTokenStore, SavesReplacesAndClearsWithoutFailing)
{
    InMemoryTokenStore store;
    EXPECT_EQ(testing::waitForTask(store.load()), std::nullopt);
    testing::waitForTask(store.save(authModelTokens(std::nullopt)));
    // The second save replaces the first: the load below gives the tokens with account "A", not
    // the earlier ones without an account.
    testing::waitForTask(store.save(authModelTokens(QStringLiteral("A"))));
    EXPECT_EQ(testing::waitForTask(store.load()), authModelTokens(QStringLiteral("A")));
    testing::waitForTask(store.clear());
    EXPECT_EQ(testing::waitForTask(store.load()), std::nullopt);
    // Clearing a store that is already empty must also finish without an error.
    testing::waitForTask(store.clear());
    EXPECT_EQ(store.storedTokens(), std::nullopt);
    EXPECT_FALSE(store.keepsTokensOnlyForThisRun());
}

TEST(NullAuthAPI, SendsNothingAndAnswersAsAPreviewDoes)
{
    NullAuthAPI api;
    // The Apple sign-in, refresh and fetchMe calls must all end with this same network error.
    const AuthError unavailable = AuthError::network(QStringLiteral("Unavailable in preview"));
    EXPECT_EQ(testing::taskFailure<AuthError>(api.signInWithApple(AppleCredential{QStringLiteral("t"), {}, {}}, {})), unavailable);
    EXPECT_EQ(testing::taskFailure<AuthError>(api.refresh(QStringLiteral("R1"), QStringLiteral("d"))), unavailable);
    EXPECT_EQ(testing::taskFailure<AuthError>(api.fetchMe(QStringLiteral("A1"))), unavailable);
    // Google sign-in fails with its own kind of error, so it is shown with the Google sentence and
    // not the connection one.
    EXPECT_EQ(testing::taskFailure<AuthError>(api.signInWithGoogle(GoogleCredential{QStringLiteral("g"), {}}, {})),
              AuthError::googleFailed(QStringLiteral("Google sign-in is not supported by this client.")));
    // Logging out and deleting the account succeed, so a caller can finish both flows without a
    // server.
    EXPECT_EQ(testing::taskFailure<AuthError>(api.logout(QStringLiteral("A1"))), std::nullopt);
    EXPECT_EQ(testing::taskFailure<AuthError>(api.deleteAccount(QStringLiteral("A1"))), std::nullopt);
}

} // namespace tavrel
