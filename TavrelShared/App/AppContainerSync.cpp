#include "App/AppContainer.h"
#include "App/AppContainerForms.h"
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "Sync/Conflicts/SyncConflictListViewModel.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"
#include "Sync/SyncTriggerRelay.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QPointer>

namespace tavrel {

void addSyncController(AppContainerParts &parts)
{
    // Until the stored sync persistence exists every form runs the local-only engine: always signed
    // out, so every trigger is skipped and the status reads "Off".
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

std::unique_ptr<SyncConflictListViewModel>
AppContainer::makeSyncConflictListViewModel(std::function<void()> onResolved) const
{
    // No sync records conflicts yet, so each sheet reads a store of its own that holds none; the stored
    // conflict store takes its place once sync exists.
    return std::make_unique<SyncConflictListViewModel>(
        std::make_shared<InMemorySyncConflictRepository>(SyncConflictRollout::enabledResolutions()),
        std::move(onResolved));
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
