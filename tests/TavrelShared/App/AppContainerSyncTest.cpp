// The container's sync wiring: one controller over the local-only engine ("Off"), attached to the
// relay so that a store's commit reaches it, the lifecycle coordinator made once, and the conflict
// list's resolutions refreshing the controller's status.

#include "App/AppContainer.h"
#include "Library/LibraryEntities.h"
#include "Sync/Conflicts/SyncConflictListViewModel.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"
#include "Sync/SyncTriggerRelay.h"

#include "InMemoryAppContainer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

void settleContainerTurns()
{
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
}

TEST(AppContainerSync, TheControllerIsAttachedToTheRelayAndReadsOffWhileSyncIsLocalOnly)
{
    testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    SyncController &controller = app.syncController();
    EXPECT_TRUE(app.syncTriggerRelay()->isAttached());
    EXPECT_EQ(controller.status(), CloudSyncStatus::off());

    // A store's synced commit is a local change for the controller.
    Folder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("Biology");
    app.deckRepository()->createFolder(folder);
    ASSERT_FALSE(controller.triggerLog().entries().empty());
    const SyncTriggerLogEntry &last = controller.triggerLog().entries().back();
    EXPECT_EQ(last.source, SyncTriggerSource::lifecycle(SyncTriggerReason::localMutation));

    controller.trigger(SyncTriggerReason::appActivated);
    settleContainerTurns();
    EXPECT_EQ(controller.status().phase, CloudSyncPhase::off()) << "the local-only engine is signed out";
    EXPECT_EQ(&app.syncLifecycle(), &app.syncLifecycle());
    EXPECT_FALSE(app.syncLifecycle().isRunning()) << "the start-up task starts it";
    EXPECT_EQ(app.syncLifecycle().configuration(), SyncTriggerConfiguration::standard());
}

TEST(AppContainerSync, ThePreviewHasAControllerWithoutARelay)
{
    const auto app = AppContainer::preview();
    EXPECT_FALSE(app->syncTriggerRelay());
    EXPECT_EQ(app->syncController().status().phase, CloudSyncPhase::off());
    const auto list = app->makeSyncConflictListViewModel();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isEmpty());
}

} // namespace
} // namespace tavrel
