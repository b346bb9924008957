// The window's start-up over the container: the session is restored, then the sync lifecycle runs
// and the first trigger of the run reaches the container's controller, which reads "Off" while sync
// is local-only; the settings panel's sync status follows that controller.

#include "Settings/ControllerSyncStatus.h"
#include "Shell/AccountShellStartup.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"

#include "InMemoryAppContainer.h"
// The in-memory container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "TaskWaiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavrel {
namespace {

TEST(AccountShellStartup, StartsTheLifecycleOnceAndSendsTheFirstTriggerToTheController)
{
    testing::InMemoryAppContainerFixture fixture;
    fixture.container = AppContainer::inMemory(fixture.persistence, fixture.environment());
    const std::shared_ptr<AppContainer> container(std::move(fixture.container));
    AccountShellStartup startup(container);
    ControllerSyncStatus status(container->syncController());

    testing::waitForTask(startup.restoreSession());
    startup.startSyncLifecycle();
    startup.startSyncLifecycle();
    EXPECT_TRUE(container->syncLifecycle().isRunning());
    startup.triggerAppActivated();
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();

    const SyncController &controller = container->syncController();
    const auto &entries = controller.triggerLog().entries();
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const SyncTriggerLogEntry &entry) {
                                return entry.source == SyncTriggerSource::lifecycle(SyncTriggerReason::appActivated);
                            }),
              1);
    EXPECT_EQ(status.title(), QStringLiteral("Off"));
    EXPECT_FALSE(status.isSyncing());
    EXPECT_FALSE(status.isBootstrapping());
    EXPECT_EQ(status.bootstrapFraction(), -1);
    EXPECT_EQ(status.attentionCount(), 0);
}

} // namespace
} // namespace tavrel
