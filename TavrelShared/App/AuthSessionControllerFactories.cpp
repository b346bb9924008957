/*
 * Wires the session controller for live use: transport, settings, token store, clock and browser
 * opener come from the environment where it supplies them, and have defaults otherwise. The
 * authenticated client, the account repository and the browser sign-in share one API object, and
 * the client and the controller get the same device ID. The browser sign-in runs as a coroutine
 * only once the function stored in the parts is called.
 */
#include "Accounts/AuthSessionController.h"

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthenticatedHTTPClient.h"
#include "Accounts/BackendAccountRepository.h"
#include "Accounts/BackendAuthAPI.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/BrowserSignIn/DesktopBrowserSignIn.h"
#include "Accounts/KeychainTokenStore.h"
#include "Accounts/NetworkHTTPClient.h"
#include "Foundation/Clock.h"

#include <QNetworkAccessManager>
#include <QSettings>

namespace tavrel {

namespace {

// The running attempt keeps its sign-in even if the controller goes first.
QCoro::Task<AuthSession> runLiveBrowserSignIn(std::shared_ptr<DesktopBrowserSignIn> browser,
                                              BrowserSignInProvider provider, QString deviceInstallationID,
                                              CancellationToken cancellation)
{
    // The shared pointer is a by-value parameter, so the coroutine's frame holds it across the
    // suspension. A capturing lambda written as the coroutine would lose its captures once the
    // lambda itself was destroyed.
    co_return co_await browser->signIn(provider, std::move(deviceInstallationID), std::move(cancellation));
}

} // namespace

std::unique_ptr<AuthSessionController>
AuthSessionController::makeLive(const BackendConfiguration &configuration,
                                std::shared_ptr<AccountCredentialRelay> credentialBridge, LiveEnvironment environment)
{
    const std::shared_ptr<HTTPClient> transport =
        environment.transport ? environment.transport
                              : std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>());
    const auto api = std::make_shared<BackendAuthAPI>(configuration, transport);
    const std::shared_ptr<QSettings> defaults =
        environment.userDefaults ? environment.userDefaults : std::make_shared<QSettings>();
    // Loaded before the client is built because the client takes the ID at construction; it is
    // created only where the settings hold none yet.
    const QString deviceID = loadOrCreateDeviceInstallationID(*defaults, QString::fromLatin1(deviceInstallationIDKey));
    const std::shared_ptr<TokenStore> store =
        environment.tokenStore ? environment.tokenStore : std::make_shared<KeychainTokenStore>();
    const std::shared_ptr<const Clock> clock =
        environment.clock ? environment.clock : std::make_shared<const SystemClock>();
    const auto client = std::make_shared<AuthenticatedHTTPClient>(store, api, deviceID, clock);
    const auto browser = environment.openBrowser
                             ? std::make_shared<DesktopBrowserSignIn>(api, environment.openBrowser,
                                                                      DesktopBrowserSignIn::liveCallbackTimeout)
                             : std::make_shared<DesktopBrowserSignIn>(DesktopBrowserSignIn::makeLive(api));

    Parts parts;
    parts.api = api;
    parts.authedClient = client;
    parts.accountRepository = std::make_shared<BackendAccountRepository>(client, api);
    parts.deviceInstallationID = deviceID;
    parts.credentialBridge = std::move(credentialBridge);
    parts.browserSignIn = [browser](BrowserSignInProvider provider, QString deviceInstallationID,
                                    CancellationToken cancellation) {
        return runLiveBrowserSignIn(browser, provider, std::move(deviceInstallationID), std::move(cancellation));
    };
    // The lambda shares ownership of the store and asks it on each call, so the answer is the
    // store's current one, not the one at start-up.
    parts.keepsSessionForThisRunOnly = [store] { return store->keepsTokensOnlyForThisRun(); };
    return std::make_unique<AuthSessionController>(std::move(parts), AuthSessionState::restoring());
}

} // namespace tavrel
