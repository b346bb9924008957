#pragma once

// One device of a sync test: a library folder (a temporary one of its own, or one given) holding the
// device's user defaults, installation identity, store file and media, and a live container on it.
// The container's backend address is the tests' backend (the user default's override), its session
// controller the live one on that backend, with tokens in memory (they stand for the keyring and
// outlive a restart) and the fake's browser signing in. Several devices may share one backend and
// one account; each keeps an installation identity of its own.
//
// A device in another process (a child a test kills) has no backend object: it is given the
// backend's address and the tokens a sign-in left, and restores that session.

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/TokenStore.h"
#include "App/AppContainer.h"
#include "Foundation/DateProvider.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Stores/UserDefaults.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/SyncController.h"

#include "FakeBackend.h"
#include "InMemoryAppContainer.h"
#include "TaskWaiting.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

namespace tavrel::testing {

// The system clock, moved on by a test: a device that waits out a cooldown without waiting.
class ShiftedDateProvider final : public DateProvider {
public:
    [[nodiscard]] QDateTime now() const override { return QDateTime::currentDateTimeUtc().addSecs(m_shift); }
    void advance(std::chrono::seconds by) { m_shift += by.count(); }

private:
    qint64 m_shift = 0;
};

class LiveSyncDevice {
public:
    struct Options {
        QUrl backendURL;
        // Opens a sign-in page: the fake's browser role. None: this device cannot sign in with the
        // browser (a child restores the session it was given).
        std::function<bool(const QUrl &)> openBrowser;
        // None: a temporary folder, removed with the device.
        std::optional<QString> folder;
        // None: an empty store.
        std::shared_ptr<InMemoryTokenStore> tokens;
    };

    explicit LiveSyncDevice(FakeBackend &backend, std::optional<QString> folder = std::nullopt,
                            std::shared_ptr<InMemoryTokenStore> tokens = nullptr)
        : LiveSyncDevice(Options{backend.baseURL(), backend.browser(), std::move(folder), std::move(tokens)})
    {
    }

    explicit LiveSyncDevice(Options options) : m_options(std::move(options))
    {
        if (!m_options.folder) {
            m_temporary.emplace();
            m_options.folder = m_temporary->path();
        }
        if (!m_options.tokens)
            m_options.tokens = std::make_shared<InMemoryTokenStore>();
        UserDefaults::open(filePath(QStringLiteral("defaults.json")))
            ->setValue(QString::fromLatin1(backendBaseURLOverrideKey), m_options.backendURL.toString());
        open();
    }

    ~LiveSyncDevice() { close(); }
    LiveSyncDevice(const LiveSyncDevice &) = delete;
    LiveSyncDevice &operator=(const LiveSyncDevice &) = delete;

    // A live container on the folder, the stored session restored (signed out when there is none).
    void open()
    {
        if (container)
            throw std::logic_error("the device's library is open already");
        const QString defaultsFile = filePath(QStringLiteral("defaults.json"));
        AppContainer::Environment environment;
        environment.openUserDefaults = [defaultsFile] { return UserDefaults::open(defaultsFile); };
        environment.dateProvider = m_clock;
        environment.makeChime = [] { return std::make_shared<CountingPomodoroChime>(); };
        environment.installationIdentityFile = filePath(QStringLiteral("installation-identity.v1.json"));
        environment.makeAuthSessionController = [options = m_options, authDefaults = filePath(QStringLiteral("auth-defaults.json"))](
                                                    std::shared_ptr<AccountCredentialRelay> relay) {
            AuthSessionController::LiveEnvironment live;
            live.userDefaults = UserDefaults::open(authDefaults);
            live.tokenStore = options.tokens;
            live.openBrowser = options.openBrowser;
            return AuthSessionController::makeLive(BackendConfiguration{options.backendURL}, std::move(relay),
                                                   std::move(live));
        };
        container = std::make_unique<AppContainer>(filePath(QStringLiteral("Tavrel.store")), filePath(QStringLiteral("Media")),
                                                   std::nullopt, std::nullopt, nullptr, std::move(environment));
        waitForTask(container->authSessionController().restoreSession());
    }

    // The container gone, as when the application quits: pending sync triggers are dropped first and
    // a request still out is let end, so nothing of this device runs on into the next test.
    void close()
    {
        if (!container)
            return;
        container->syncController().policy().cancelPending();
        container.reset();
        QEventLoop settle;
        QTimer::singleShot(std::chrono::milliseconds(20), &settle, &QEventLoop::quit);
        settle.exec();
    }

    // The application started again on the same folder: the tokens stay, the session is restored.
    void restart()
    {
        close();
        open();
    }

    void signIn() const
    {
        waitForTask(container->authSessionController().signInWithBrowser(BrowserSignInProvider::google));
        ASSERT_TRUE(container->authSessionController().state().isSignedIn());
    }

    // One manual cycle through the container's controller, waited for to its end (with any trailing
    // cycle the controller ran after it).
    void syncNowAndWait() const { waitForTask(container->syncController().syncNowAndWait()); }

    // The device's clock moves on (past a failed cycle's cooldown, say); it stays moved across restarts.
    void advanceClock(std::chrono::seconds by) const { m_clock->advance(by); }

    [[nodiscard]] const CloudSyncStatus &status() const { return container->syncController().status(); }
    [[nodiscard]] CloudSyncPhase::Case phase() const { return status().phase.phaseCase(); }
    // The outcome of the controller's last finished cycle; none before the first.
    [[nodiscard]] std::optional<SyncOutcome> lastOutcome() const
    {
        const auto &entries = container->syncController().triggerLog().entries();
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (const auto *finished = std::get_if<SyncTriggerLogEntry::CycleFinished>(&entry->kind))
                return finished->outcome;
        }
        return std::nullopt;
    }

    [[nodiscard]] PersonalSyncScopeEpoch epoch() const
    {
        return container->persistence()->scopeProvider().syncSnapshot().epoch;
    }
    [[nodiscard]] QString scope() const
    {
        return container->persistence()->scopeProvider().syncSnapshot().scope.rawValue();
    }
    [[nodiscard]] QByteArray bearer() const { return "Bearer " + tokens()->storedTokens()->accessToken.toUtf8(); }

    [[nodiscard]] const std::shared_ptr<InMemoryTokenStore> &tokens() const { return m_options.tokens; }
    [[nodiscard]] const QString &folder() const { return *m_options.folder; }
    [[nodiscard]] QString filePath(const QString &name) const { return *m_options.folder + QLatin1Char('/') + name; }

    std::unique_ptr<AppContainer> container;

private:
    Options m_options;
    std::optional<QTemporaryDir> m_temporary;
    std::shared_ptr<ShiftedDateProvider> m_clock = std::make_shared<ShiftedDateProvider>();
};

} // namespace tavrel::testing
