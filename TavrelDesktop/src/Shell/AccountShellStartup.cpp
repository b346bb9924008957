/*
 * Forwards each start-up step to an object of the container, and skips a step whose object is
 * already gone.
 */
#include "Shell/AccountShellStartup.h"

#include "Accounts/AuthSessionController.h"
#include "App/AppContainer.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"

namespace tavrel {

// The container is dereferenced here, so it must not be null; afterwards only weak handles remain,
// and none of them keeps it alive.
AccountShellStartup::AccountShellStartup(const std::shared_ptr<AppContainer> &container)
    : m_container(container), m_controller(&container->authSessionController()), m_sync(&container->syncController())
{
}

QCoro::Task<void> AccountShellStartup::restoreSession()
{
    if (m_controller)
        co_await m_controller->restoreSession();
}

void AccountShellStartup::startSyncLifecycle()
{
    // Built on first use, then started once for the run.
    if (const std::shared_ptr<AppContainer> container = m_container.lock())
        container->syncLifecycle().start();
}

void AccountShellStartup::triggerAppActivated()
{
    if (m_sync)
        m_sync->trigger(SyncTriggerReason::appActivated);
}

} // namespace tavrel
