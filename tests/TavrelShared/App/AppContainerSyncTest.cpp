// The container's sync wiring: one controller over the local-only engine ("Off"), attached to the
// relay so that a store's commit reaches it, the lifecycle coordinator made once, and the conflict
// list's resolutions refreshing the controller's status.

#include "App/AppContainer.h"
#include "Library/LibraryEntities.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"
#include "Sync/SyncTriggerRelay.h"
#include "ViewModels/Sync/SyncConflictDetailViewModel.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include "InMemoryAppContainer.h"

#include "TaskWaiting.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Runs a fixed number of event rounds, so that work which queues more work gets its turn too. It
// does not wait for time to pass, so it suits queued calls and not timers that are still running.
void settleContainerTurns()
{
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
}

// Uses two routes into the controller: a store's commit, which arrives through the relay, and a
// direct trigger. Neither may move the status away from off.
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
    // The entry is expected as soon as createFolder returns, with no event rounds in between. The
    // check also guards back(), which is undefined on an empty log.
    ASSERT_FALSE(controller.triggerLog().entries().empty());
    const SyncTriggerLogEntry &last = controller.triggerLog().entries().back();
    EXPECT_EQ(last.source, SyncTriggerSource::lifecycle(SyncTriggerReason::localMutation));

    controller.trigger(SyncTriggerReason::appActivated);
    // What the trigger starts may finish in later event rounds, so the status is read only after
    // they have run.
    settleContainerTurns();
    EXPECT_EQ(controller.status().phase, CloudSyncPhase::off()) << "the local-only engine is signed out";
    // Compares addresses: two calls must give the same coordinator, not two equal ones.
    EXPECT_EQ(&app.syncLifecycle(), &app.syncLifecycle());
    EXPECT_FALSE(app.syncLifecycle().isRunning()) << "the start-up task starts it";
    EXPECT_EQ(app.syncLifecycle().configuration(), SyncTriggerConfiguration::standard());
}

// Builds a conflict by hand in the store that the container reads, resolves it through the view
// models, and then checks each party that has to hear of it: the list, the refresh callback, the
// trigger log and the outbox.
TEST(AppContainerSync, TheConflictSheetResolvesOverTheStoredStoreAndTellsSyncAndTheStatus)
{
    testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    Folder folder;
    folder.id = QUuid::createUuid();
    folder.name = QStringLiteral("Biology");
    // Must come before the conflict is recorded, because the local snapshot below is taken from
    // the outbox row that this write leaves.
    app.deckRepository()->createFolder(folder);

    // Sync's bookkeeping records the folder's conflict as a push answer would.
    StoredPersonalSync::Collaborators with;
    with.now = [] { return testing::kReferenceNow; };
    // A second sync bookkeeping object over the fixture's own context and scope provider, so its
    // writes land in the scope that the container's repositories read.
    StoredPersonalSync sync(fixture.context(), fixture.persistence->scopeProvider(), std::move(with));
    SyncLocalMutationSnapshot local = sync.scope().localMutationSnapshot(sync.scope().outboxRow(QStringLiteral("folder"), folder.id));
    SyncRemoteSnapshot cloud;
    cloud.kind = QStringLiteral("folder");
    cloud.entityID = folder.id;
    // Revision 3 is the number to follow: it is recorded with the conflict and must come back at
    // the end as the outbox row's base revision.
    cloud.serverRevision = 3;
    cloud.payload = JSONValue::object({{QStringLiteral("name"), JSONValue::string(QStringLiteral("Biologie"))}});
    sync.scope().recordConflict(QStringLiteral("folder"), folder.id, 3, QStringLiteral("conflict"),
                        SyncConflictOrigin::pushConflict, local, cloud);
    // Saved before the list view model is made, so that the list finds the conflict when it loads.
    auto context = fixture.context();
    context.save();

    // Declared before the list because the callback holds a reference to it and must not outlive
    // it.
    int refreshes = 0;
    const auto list = app.makeSyncConflictListViewModel([&refreshes] { ++refreshes; });
    ASSERT_EQ(list->items().size(), 1);
    EXPECT_EQ(app.conflictRepository()->conflictSummaries().size(), 1);
    const QUuid conflictID = app.conflictRepository()->conflictSummaries().value(0).id;
    const auto detail = list->makeDetailViewModel(conflictID);
    ASSERT_TRUE(detail);
    // The folder's creation has already logged a local mutation, so looking at the last entry
    // alone would prove nothing. The log must also have grown past this count.
    const std::size_t triggersBefore = app.syncController().triggerLog().entries().size();

    testing::waitForTask(detail->resolve(ConflictResolution::keepLocal));

    EXPECT_TRUE(detail->isResolved());
    EXPECT_TRUE(list->isEmpty());
    EXPECT_EQ(refreshes, 1);
    ASSERT_GT(app.syncController().triggerLog().entries().size(), triggersBefore);
    EXPECT_EQ(app.syncController().triggerLog().entries().back().source,
              SyncTriggerSource::lifecycle(SyncTriggerReason::localMutation));
    // Keeping the local version leaves the edit in the outbox but rebases it on the cloud's
    // revision 3.
    EXPECT_EQ(sync.scope().outboxRow(QStringLiteral("folder"), folder.id).baseRevision(), 3);
}

// The preview still answers the calls that screens make: its status reads off and its conflict
// list exists but is empty, even though no relay is present.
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
