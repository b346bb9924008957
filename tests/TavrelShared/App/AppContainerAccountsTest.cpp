// The container's account wiring over the shared in-memory store and the fake backend: the relay's
// callbacks on the credential binding (a sign-in selects the account's scope, a sign-out renews the
// scope epoch), and the sync session binding's answers.

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/TokenStore.h"
#include "App/AppContainer.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"

#include "FakeBackend.h"
#include "InMemoryAppContainer.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tavrel::container_accounts_test {

// The in-memory container with the live controller on the fake backend, the browser signing in.
struct AccountContainer {
    // The members are already initialized when this body runs, so the factory can use the backend,
    // tokens and fixture. It captures this, so the object must stay where it was built. The
    // factory has to be set before inMemory takes the environment, since that is where the
    // container gets its controller.
    AccountContainer()
    {
        AppContainer::Environment environment = fixture.environment();
        environment.makeAuthSessionController = [this](std::shared_ptr<AccountCredentialRelay> relay) {
            // Copied before the relay is moved on to makeLive, so a test can compare it with the
            // container's own.
            relayGiven = relay;
            AuthSessionController::LiveEnvironment live;
            live.userDefaults = fixture.userDefaults;
            live.tokenStore = tokens;
            live.openBrowser = backend.browser();
            return AuthSessionController::makeLive(backend.configuration(), std::move(relay), std::move(live));
        };
        fixture.container = AppContainer::inMemory(fixture.persistence, std::move(environment));
    }

    [[nodiscard]] AppContainer &container() const { return *fixture.container; }
    [[nodiscard]] AuthSessionController &controller() const { return container().authSessionController(); }
    [[nodiscard]] LocalDataScopeProvider &scopes() const { return fixture.persistence->scopeProvider(); }
    // Reads the current snapshot on each call. A test that wants to compare epochs across a
    // sign-out must therefore keep the earlier value itself.
    [[nodiscard]] PersonalSyncScopeEpoch epoch() const { return scopes().syncSnapshot().epoch; }

    // Backend and token store are declared before the fixture, so they are destroyed after the
    // container that uses them.
    testing::FakeBackend backend;
    std::shared_ptr<InMemoryTokenStore> tokens = std::make_shared<InMemoryTokenStore>();
    testing::InMemoryAppContainerFixture fixture;
    std::shared_ptr<AccountCredentialRelay> relayGiven;
};

TEST(AppContainerAccounts, ASignInSelectsTheAccountScopeAndTheBindingHandsOutItsSession)
{
    AccountContainer parts;
    ASSERT_TRUE(parts.relayGiven);
    EXPECT_EQ(parts.relayGiven, parts.container().accountCredentialRelay()) << "the controller is built over the container's relay";
    EXPECT_EQ(parts.controller().state(), AuthSessionState::restoring());
    QCoro::waitFor(parts.controller().restoreSession());
    // The epoch passed is the current one, so the empty answer comes from the missing session and
    // not from a stale scope.
    EXPECT_FALSE(parts.container().syncSessionBinding(parts.epoch())) << "signed out";

    QCoro::waitFor(parts.controller().signInWithBrowser(BrowserSignInProvider::google));
    ASSERT_TRUE(parts.controller().state().isSignedIn());
    EXPECT_EQ(parts.scopes().currentScope(), LocalDataScope::account(testing::FakeBackend::firstUserID));
    // Taken after the sign-in has selected the account's scope, and kept to show below that
    // signing out replaces it.
    const PersonalSyncScopeEpoch signedInEpoch = parts.epoch();
    const std::optional<CredentialSession> bound = parts.container().syncSessionBinding(signedInEpoch);
    ASSERT_TRUE(bound);
    // Two different epochs are at work: the binding is asked with the scope's epoch, but the
    // session it returns carries the credential's.
    EXPECT_EQ(bound->epoch, parts.controller().signedInCredential()->epoch);
    EXPECT_EQ(bound->tokens, parts.tokens->storedTokens());
    // The account is still signed in here, so only the mismatched epoch can make the answer empty.
    EXPECT_FALSE(parts.container().syncSessionBinding(PersonalSyncScopeEpoch::fresh())) << "another scope epoch";

    QCoro::waitFor(parts.controller().signOut());
    // The scope stays on the account while its epoch changes. Work bound to the old epoch can thus
    // be told from later work in the same scope.
    EXPECT_EQ(parts.scopes().currentScope(), LocalDataScope::account(testing::FakeBackend::firstUserID))
        << "signing out keeps the selected scope";
    EXPECT_FALSE(parts.epoch() == signedInEpoch) << "the ended session's sync work is dropped";
    EXPECT_FALSE(parts.container().syncSessionBinding(parts.epoch()));
}

TEST(AppContainerAccounts, TheBindingAnswersNothingForAScopeThatIsNotTheAccounts)
{
    AccountContainer parts;
    QCoro::waitFor(parts.controller().restoreSession());
    QCoro::waitFor(parts.controller().signInWithBrowser(BrowserSignInProvider::apple));
    ASSERT_TRUE(parts.controller().state().isSignedIn());
    // Shows that the binding does answer for the account's own scope, so the empty answers in the
    // loop are due to the scope selected there.
    ASSERT_TRUE(parts.container().syncSessionBinding(parts.epoch()));

    const std::vector<std::pair<const char *, LocalDataScope>> scopes{
        {"another account's scope", LocalDataScope::account(QStringLiteral("user-2"))},
        {"an ownership still to decide", LocalDataScope::legacyAmbiguous(QUuid::createUuid())},
    };
    for (const auto &[name, scope] : scopes) {
        SCOPED_TRACE(name);
        // The epoch is read after the scope is selected. One read earlier could be refused for
        // being out of date, which would hide whether the scope itself is turned down.
        parts.scopes().setSelected(scope);
        EXPECT_FALSE(parts.container().syncSessionBinding(parts.epoch()));
    }
    // The session has stayed signed in through the loop, so the binding answers again as soon as
    // an acceptable scope is selected.
    parts.scopes().setSelected(LocalDataScope::anonymous(QUuid::createUuid()));
    EXPECT_TRUE(parts.container().syncSessionBinding(parts.epoch())) << "a signed-out scope syncs under the account";
}

TEST(AppContainerAccounts, TheInMemoryAndPreviewFormsStartOfflineAndSignedOut)
{
    testing::InMemoryAppContainerFixture fixture;
    // This fixture sets no controller factory, unlike AccountContainer, so the container's default
    // applies: it has a relay, but browser sign-in is not available.
    AppContainer &stored = fixture.start();
    ASSERT_TRUE(stored.accountCredentialRelay());
    QCoro::waitFor(stored.authSessionController().restoreSession());
    EXPECT_EQ(stored.authSessionController().state(), AuthSessionState::signedOut());
    EXPECT_FALSE(stored.authSessionController().isBrowserSignInAvailable());

    const auto preview = AppContainer::preview();
    EXPECT_FALSE(preview->accountCredentialRelay());
    // The preview is signed out from the start, without a call to restoreSession, while the stored
    // form above is asked to restore first.
    EXPECT_EQ(preview->authSessionController().state(), AuthSessionState::signedOut());
    EXPECT_FALSE(preview->syncSessionBinding(PersonalSyncScopeEpoch::fresh()));
}

} // namespace tavrel::container_accounts_test
