#include "App/AppContainer.h"

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/BackendConfiguration.h"
#include "Accounts/NetworkHTTPClient.h"
#include "App/AppContainerForms.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/HTTPMediaSyncClient.h"
#include "Media/LocalMediaStore.h"
#include "ObjectStore/ModelContainer.h"
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "Sync/Conflicts/StoredSyncConflictStore.h"
#include "Sync/Engine/LocalOnlyPersonalSyncClient.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Outbox/LearningOutbox.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"
#include "Sync/SyncTriggerRelay.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

namespace tavrel {

namespace {

std::function<QDateTime()> partsClock(const AppContainerParts &parts)
{
    const std::shared_ptr<DateProvider> clockSource = parts.dateProvider;
    return [clockSource] { return clockSource->now(); };
}

// The stored bookkeeping of the opened library, with the parts' media client where there is one.
std::shared_ptr<StoredPersonalSync> storedSyncPersistence(const AppContainerParts &parts)
{
    StoredPersonalSync::Collaborators with;
    with.learningEngine = parts.engine;
    with.identityProvider = parts.installationIdentity.get();
    with.mediaClient = parts.mediaSyncClient;
    with.mediaStore = parts.mediaStore.get();
    with.journalBudget = IncomingSyncJournalBudget{20'000, 67'108'864, 10'000};
    with.now = partsClock(parts);
    return std::make_shared<StoredPersonalSync>(parts.persistence->container()->mainContext(),
                                                parts.persistence->scopeProvider(), std::move(with));
}

// The live form's engine: the stored bookkeeping of the opened library, the HTTP clients bound to
// the sync session, and the session controller's sign-in state.
std::shared_ptr<PersonalSyncEngine> storedSyncEngine(AppContainerParts &parts)
{
    const auto now = partsClock(parts);
    parts.syncPersistence = storedSyncPersistence(parts);
    const QPointer<AuthSessionController> session = parts.authSession.get();
    const auto accountState = [session] {
        return session && session->state().isSignedIn() ? SyncAccountState::signedIn : SyncAccountState::signedOut;
    };
    return std::make_shared<PersonalSyncEngine>(StoredPersonalSync::stagesOf(parts.syncPersistence), parts.personalSyncClient, accountState, now,
                                                PersonalSyncEngine::defaultSleep(),
                                                PersonalSyncEngine::defaultRandomDelay(),
                                                PersonalSyncBatchLimits::defaultValue());
}

} // namespace

void addSyncController(AppContainerParts &parts, AppContainerSessionForm sessionForm)
{
    // Only the live form reaches a backend; elsewhere the local-only engine is always signed out, so
    // every trigger is skipped and the status reads "Off".
    if (sessionForm == AppContainerSessionForm::live && parts.persistence && parts.mediaSyncClient) {
        parts.syncEngine = storedSyncEngine(parts);
        // A sign-out, another account or a renewed credential ends the cycle of the earlier epoch at
        // once, its request aborted, instead of at its next check after the request's answer.
        const std::weak_ptr<PersonalSyncEngine> engine = parts.syncEngine;
        parts.persistence->scopeProvider().setOnEpochChanged([engine] {
            QCoreApplication *application = QCoreApplication::instance();
            if (!application)
                return;
            // The engine is the main thread's: at once there, else on its next turn.
            QMetaObject::invokeMethod(application, [engine] {
                if (const std::shared_ptr<PersonalSyncEngine> held = engine.lock())
                    held->cancelStaleCycle();
            });
        });
    } else
        parts.syncEngine = std::shared_ptr<PersonalSyncEngine>(PersonalSyncEngine::localOnly());
    const QPointer<ProgressRefreshNotifier> notifier = parts.progressRefreshNotifier.get();
    parts.syncController = std::make_unique<SyncController>(parts.syncEngine, [notifier] {
        if (notifier)
            notifier->notifyChange();
    });
    if (parts.syncTriggerRelay)
        parts.syncController->attach(*parts.syncTriggerRelay);
}

SyncController &AppContainer::syncController() const
{
    return *m_parts->syncController;
}

SyncLifecycleCoordinator &AppContainer::syncLifecycle()
{
    if (!m_parts->syncLifecycle)
        m_parts->syncLifecycle =
            SyncLifecycleCoordinator::make(*m_parts->syncController, SyncTriggerConfiguration::standard());
    return *m_parts->syncLifecycle;
}


bool AppContainer::stopSync(std::chrono::milliseconds bound)
{
    QEventLoop loop;
    const auto ended = std::make_shared<bool>(false);
    QCoro::connect(m_parts->syncController->stop(), &loop, [ended, &loop] {
        *ended = true;
        loop.quit();
    });
    if (!*ended) {
        QTimer::singleShot(bound, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return *ended;
}

std::optional<CredentialSession> SyncSessionSource::session(const PersonalSyncScopeEpoch &epoch) const
{
    if (!persistence || !credentialRelay)
        return std::nullopt;
    // Scope and epoch in one hold of the provider's lock.
    const SyncScopeSnapshot snapshot = persistence->scopeProvider().syncSnapshot();
    if (!(snapshot.epoch == epoch))
        return std::nullopt;
    const QString &scope = snapshot.scope.rawValue();
    if (scope.startsWith(ScopePrefixes::legacyAmbiguous))
        return std::nullopt;
    const std::optional<AccountCredentialRelay::AccountCredential> held = credentialRelay->currentAccountCredential();
    if (!held)
        return std::nullopt;
    if (scope.startsWith(ScopePrefixes::account) && scope != QString(ScopePrefixes::account) + held->accountID)
        return std::nullopt;
    return held->credential;
}

void addSyncClients(AppContainerParts &parts, AppContainerSessionForm sessionForm)
{
    if (parts.persistence) {
        parts.syncSessionSource = std::make_shared<SyncSessionSource>();
        parts.syncSessionSource->persistence = parts.persistence;
        parts.syncSessionSource->credentialRelay = parts.credentialRelay;
    }
    if (sessionForm != AppContainerSessionForm::live || !parts.syncSessionSource) {
        parts.personalSyncClient = std::make_shared<LocalOnlyPersonalSyncClient>();
        return;
    }

    // Held weakly: a client copy that outlives the container finds no session and sends nothing.
    const std::weak_ptr<const SyncSessionSource> source = parts.syncSessionSource;
    const auto binding = [source](const PersonalSyncScopeEpoch &epoch) -> std::optional<CredentialSession> {
        const std::shared_ptr<const SyncSessionSource> held = source.lock();
        return held ? held->session(epoch) : std::nullopt;
    };
    const std::shared_ptr<DateProvider> clockSource = parts.dateProvider;
    const auto now = [clockSource] { return clockSource->now(); };
    // A transport of its own for sync, apart from the account endpoints'; it follows a redirect only
    // within the origin the request went to, so the bearer token never leaves the backend.
    const std::shared_ptr<HTTPClient> transport =
        std::make_shared<NetworkHTTPClient>(std::make_shared<QNetworkAccessManager>());
    const BackendConfiguration backend = BackendConfiguration::live(parts.userDefaults.get());
    const std::shared_ptr<AuthenticatedHTTPClient> &authed = parts.authSession->authedClient();
    parts.personalSyncClient = std::make_shared<HTTPPersonalSyncClient>(backend, transport, authed, now, binding);
    parts.mediaSyncClient = std::make_shared<HTTPMediaSyncClient>(backend, transport, authed, now, binding);
}

std::optional<CredentialSession> AppContainer::syncSessionBinding(const PersonalSyncScopeEpoch &epoch) const
{
    if (!m_parts->syncSessionSource)
        return std::nullopt;
    return m_parts->syncSessionSource->session(epoch);
}

const std::shared_ptr<PersonalSyncClient> &AppContainer::personalSyncClient() const
{
    return m_parts->personalSyncClient;
}

const std::shared_ptr<MediaSyncClient> &AppContainer::mediaSyncClient() const { return m_parts->mediaSyncClient; }

void addConflictRepository(AppContainerParts &parts)
{
    if (!parts.persistence) {
        parts.conflictRepository =
            std::make_shared<InMemorySyncConflictRepository>(SyncConflictRollout::enabledResolutions());
        return;
    }
    // Without live sync there is no engine's bookkeeping yet: the store gets its own.
    if (!parts.syncPersistence)
        parts.syncPersistence = storedSyncPersistence(parts);
    parts.conflictRepository = std::make_shared<StoredSyncConflictStore>(
        parts.persistence->container()->mainContext(), parts.persistence->scopeProvider(), parts.syncPersistence->incoming(),
        SyncTriggerRelay::localChangeCallback(parts.syncTriggerRelay), nullptr, partsClock(parts),
        SyncConflictRollout::enabledResolutions());
}

const std::shared_ptr<SyncConflictRepository> &AppContainer::conflictRepository() const
{
    return m_parts->conflictRepository;
}

std::unique_ptr<SyncConflictListViewModel>
AppContainer::makeSyncConflictListViewModel(std::function<void()> onResolved) const
{
    return std::make_unique<SyncConflictListViewModel>(m_parts->conflictRepository, std::move(onResolved));
}

std::unique_ptr<SyncConflictListViewModel> AppContainer::makeSyncConflictListViewModel() const
{
    const QPointer<SyncController> controller = m_parts->syncController.get();
    return makeSyncConflictListViewModel([controller] {
        if (controller)
            controller->refreshStatus();
    });
}

} // namespace tavrel
