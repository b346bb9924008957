// The live controller's graph on the fake backend: the browser sign-in over real TCP with the
// device installation identifier of the user defaults, a deletion confirmed by the backend, and a
// backend whose certificate no system authority signed.

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/TokenStore.h"

#include "FakeBackend.h"

#include <QSettings>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tavrel::session_live_test {

// Builds a controller through makeLive and points its settings, token store and browser at test
// doubles, while its requests go to the fake backend. The tests run a restore, then a browser
// sign-in, and compare what the controller reports with what the backend, the settings and the
// store hold. The members are set up in declaration order before the constructor body uses them
// and are destroyed in reverse, so the controller goes first and the settings file is closed
// before its folder is removed.
struct LiveSession {
    explicit LiveSession(testing::FakeBackend &backend)
    {
        relay->setOnAccountSelected([](const QString &) { return true; });
        relay->setOnAccountDeleted([this](const QString &id) {
            deleted.push_back(id);
            return true;
        });
        AuthSessionController::LiveEnvironment live;
        live.userDefaults = defaults;
        live.tokenStore = tokens;
        live.openBrowser = backend.browser();
        controller = AuthSessionController::makeLive(backend.configuration(), relay, std::move(live));
    }

    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(folder.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    std::shared_ptr<AccountCredentialRelay> relay = std::make_shared<AccountCredentialRelay>();
    std::vector<QString> deleted;
    std::unique_ptr<AuthSessionController> controller;
};

TEST(AuthSessionLive, ABrowserSignInAndADeletionGoThroughTheBackend)
{
    // Declared before the session so that it is destroyed after it; the controller talks to this
    // backend for its whole life.
    testing::FakeBackend backend;
    LiveSession session(backend);
    EXPECT_EQ(session.controller->state(), AuthSessionState::restoring());
    QCoro::waitFor(session.controller->restoreSession());
    EXPECT_EQ(session.controller->state(), AuthSessionState::signedOut());
    EXPECT_TRUE(backend.requests("GET", QStringLiteral("/v1/me")).empty()) << "no stored tokens, no request";

    QCoro::waitFor(session.controller->signInWithBrowser(BrowserSignInProvider::google));
    ASSERT_TRUE(session.controller->state().isSignedIn()) << session.controller->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(*session.controller->state().account(),
              (Account{testing::FakeBackend::firstUserID, QStringLiteral("learner@example.com")}));
    // Read from the settings file's own object, not from the controller, so the comparisons below
    // show one identifier in three places: the stored value, the controller and the request that
    // opened the sign-in flow.
    const QString deviceID = session.defaults->value(QString::fromLatin1(deviceInstallationIDKey)).toString();
    EXPECT_FALSE(deviceID.isEmpty()) << "made and stored on first use";
    EXPECT_EQ(session.controller->deviceInstallationID(), deviceID);
    const auto flows = backend.requests("POST", QStringLiteral("/v1/auth/web/flows"));
    ASSERT_EQ(flows.size(), 1U);
    EXPECT_EQ(flows.front().json().value(QStringLiteral("deviceInstallationId")).toString(), deviceID);
    ASSERT_TRUE(session.tokens->storedTokens());
    // Asks the backend itself, which shows that the stored token is one it issued and still
    // honours.
    EXPECT_TRUE(backend.acceptsAccessToken(session.tokens->storedTokens()->accessToken));

    EXPECT_TRUE(QCoro::waitFor(session.controller->deleteAccount()));
    EXPECT_EQ(session.controller->state(), AuthSessionState::signedOut());
    // The deletion is checked on both sides: the backend has marked the user deleted, and the
    // device has dropped the tokens and told the relay once.
    EXPECT_TRUE(backend.isDeleted(testing::FakeBackend::firstUserID));
    EXPECT_FALSE(session.tokens->storedTokens());
    EXPECT_EQ(session.deleted, std::vector<QString>{testing::FakeBackend::firstUserID});
    EXPECT_EQ(session.controller->errorMessage(), std::nullopt);
}

TEST(AuthSessionLive, ABackendWithAnUntrustedCertificateCannotBeReached)
{
    testing::FakeBackend backend(testing::FakeBackend::Options{true});
    LiveSession session(backend);
    // With an empty store the restore ends signed out, so the message checked below comes from the
    // sign-in.
    QCoro::waitFor(session.controller->restoreSession());
    QCoro::waitFor(session.controller->signInWithBrowser(BrowserSignInProvider::apple));
    EXPECT_EQ(session.controller->state(), AuthSessionState::signedOut());
    EXPECT_EQ(session.controller->errorMessage(),
              QStringLiteral("Couldn't reach the server. Check your connection and try again."));
    // The sign-in failed at its first contact with the backend, before there was a page to show,
    // so the user is not sent to a browser for an attempt that cannot finish.
    EXPECT_TRUE(backend.openedURLs().empty()) << "the browser never opened";
    EXPECT_FALSE(session.tokens->storedTokens());
}

} // namespace tavrel::session_live_test
