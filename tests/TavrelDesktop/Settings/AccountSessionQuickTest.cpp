// The settings panel's account block over the real session controller on the fake backend: the
// browser sign-in's waiting row and its Cancel, a failure's line, the keyring line of a device
// without keyring, and the keyboard path, in Qt Quick tests.

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/TokenStore.h"
#include "QuickTestFolder.h"
#include "Settings/AccountServices.h"
#include "Settings/ControllerAccountSession.h"
#include "Settings/SettingsAbout.h"
#include "ViewModels/Progress/ProfileViewModel.h"

#include "FakeBackend.h"
#include "InMemoryAppContainer.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tavrel::account_quick_test {

// What the Quick tests ask of the backend and the browser between their steps.
class AccountScenario : public QObject {
    Q_OBJECT

public:
    // "signIn", "silent", "expired" or "denied": what the browser does with the next authorize page.
    Q_INVOKABLE void setBrowser(const QString &outcome)
    {
        if (outcome == QStringLiteral("silent"))
            browserOutcome = testing::FakeBrowserOutcome::silent;
        else if (outcome == QStringLiteral("expired"))
            browserOutcome = testing::FakeBrowserOutcome::expired;
        else if (outcome == QStringLiteral("denied"))
            browserOutcome = testing::FakeBrowserOutcome::denied;
        else
            browserOutcome = testing::FakeBrowserOutcome::signIn;
    }
    // The next flow request is refused with this status.
    Q_INVOKABLE void refuseNextFlow(int status)
    {
        backend->respondOnce("POST", QStringLiteral("/v1/auth/web/flows"),
                             testing::FakeReply::error(status, QStringLiteral("unavailable")));
    }
    Q_INVOKABLE void restore() { QCoro::waitFor(controller->restoreSession()); }
    Q_INVOKABLE void signOut() { QCoro::waitFor(controller->signOut()); }
    Q_INVOKABLE int flowRequests() const
    {
        return static_cast<int>(backend->requests("POST", QStringLiteral("/v1/auth/web/flows")).size());
    }
    Q_INVOKABLE int exchangeRequests() const
    {
        return static_cast<int>(backend->requests("POST", QStringLiteral("/v1/auth/web/exchange")).size());
    }

    testing::FakeBackend *backend = nullptr;
    AuthSessionController *controller = nullptr;
    testing::FakeBrowserOutcome browserOutcome = testing::FakeBrowserOutcome::signIn;
};

class AccountQuickSetup : public QObject {
    Q_OBJECT

public:
    AccountQuickSetup()
    {
        AppContainer::Environment environment = fixture.environment();
        environment.makeAuthSessionController = [this](std::shared_ptr<AccountCredentialRelay> relay) {
            AuthSessionController::LiveEnvironment live;
            live.userDefaults = fixture.userDefaults;
            // No keyring on this device: the session lasts for the run.
            live.tokenStore = std::make_shared<InMemoryTokenStore>(std::nullopt, true);
            live.openBrowser = [this](const QUrl &url) { return backend.browser(scenario.browserOutcome)(url); };
            return AuthSessionController::makeLive(backend.configuration(), std::move(relay), std::move(live));
        };
        fixture.container = AppContainer::inMemory(fixture.persistence, std::move(environment));
        profile = fixture.container->makeProfileViewModel();
        account = std::make_unique<ControllerAccountSession>(fixture.container->authSessionController());
        scenario.backend = &backend;
        scenario.controller = &fixture.container->authSessionController();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settingsProfile"), profile.get());
        context->setContextProperty(QStringLiteral("settingsAccount"), account.get());
        context->setContextProperty(QStringLiteral("settingsSync"), &sync);
        context->setContextProperty(QStringLiteral("settingsAbout"), &about);
        context->setContextProperty(QStringLiteral("accountScenario"), &scenario);
    }

public:
    testing::FakeBackend backend;
    testing::InMemoryAppContainerFixture fixture;
    std::unique_ptr<ProfileViewModel> profile;
    std::unique_ptr<ControllerAccountSession> account;
    InMemorySyncStatusSource sync;
    SettingsAbout about{[](const QUrl &) {}};
    AccountScenario scenario;
};

} // namespace tavrel::account_quick_test

TEST(AccountSessionQuick, BrowserSignInOverTheRealController)
{
    tavrel::account_quick_test::AccountQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder(
                  "AccountSession", tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("accountquick")), &setup),
              0);
}

#include "AccountSessionQuickTest.moc"
