// The settings panel's cloud sync block over the real sync controller and engine on the scriptable
// persistence, with a client that holds each request until the test ends it: the restore rows, Sync
// Now off while a cycle runs, the needs-attention count, and the keyboard path, in Qt Quick tests.

#include "QuickTestFolder.h"
#include "Settings/AccountServices.h"
#include "Settings/ControllerSyncStatus.h"
#include "Settings/SettingsAbout.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/SyncController.h"
#include "ViewModels/Progress/ProfileViewModel.h"

#include "HeldSyncClient.h"
#include "InMemoryAppContainer.h"
#include "ScriptedSyncPersistence.h"

#include <QCoreApplication>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace tavrel::sync_quick_test {

// What the Quick tests set in the store and see of the engine between their steps.
class SyncScenario : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE void setCounts(int outgoing, int conflicts, int rejected)
    {
        persistence->pendingContent.clear();
        for (int item = 0; item < outgoing; ++item) {
            SyncContentMutationV2 mutation;
            mutation.clientMutationID = QUuid::createUuid();
            persistence->pendingContent.push_back(mutation);
        }
        persistence->counters.conflicts = conflicts;
        persistence->counters.rejectedItems = rejected;
        controller->refreshStatus();
    }
    // What a restore page reports; a total below 0 is none.
    Q_INVOKABLE void reportRestored(int completed, int total)
    {
        engine->onProgress()(SyncProgressEvent::bootstrapPageCommitted(
            completed, total < 0 ? std::nullopt : std::optional<std::int64_t>(total)));
    }
    Q_INVOKABLE void setLastSynced(int minutesAgo)
    {
        persistence->storedLastSyncedAt = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
        controller->refreshStatus();
    }
    // Where the section's pictures go: $TAVREL_SYNC_SHOTS; empty (no pictures) when unset.
    Q_INVOKABLE QString shotDirectory() const { return qEnvironmentVariable("TAVREL_SYNC_SHOTS"); }
    Q_INVOKABLE int heldRequests() const { return static_cast<int>(client->held.size()); }
    // Ends the waiting request as the server's refusal.
    Q_INVOKABLE void refuseHeld() { client->failOldest(std::make_exception_ptr(SyncError::server(400, std::nullopt))); }
    Q_INVOKABLE bool isSyncing() const { return controller->status().phase.isSyncing(); }
    Q_INVOKABLE int manualRequests() const
    {
        int count = 0;
        for (const SyncTriggerLogEntry &entry : controller->triggerLog().entries()) {
            if (std::holds_alternative<SyncTriggerLogEntry::Trigger>(entry.kind) && entry.source.isManual())
                ++count;
        }
        return count;
    }
    // Between tests: nothing held, no cooldown a refused cycle left, nothing counted.
    Q_INVOKABLE void reset()
    {
        client->cancelAll();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        persistence->storedNextAllowedAt.reset();
        persistence->storedLastSyncedAt.reset();
        setCounts(0, 0, 0);
    }

    std::shared_ptr<testing::ScriptedSyncPersistence> persistence;
    std::shared_ptr<testing::HeldSyncClient> client;
    std::shared_ptr<PersonalSyncEngine> engine;
    SyncController *controller = nullptr;
};

class SyncQuickSetup : public QObject {
    Q_OBJECT

public:
    SyncQuickSetup()
    {
        fixture.start();
        profile = fixture.container->makeProfileViewModel();
        account.setPublished(QStringLiteral("signedIn"), QStringLiteral("learner@example.com"), false, false, {});
        engine = std::make_shared<PersonalSyncEngine>(
            persistence, client, [] { return SyncAccountState::signedIn; }, [] { return QDateTime::currentDateTimeUtc(); },
            PersonalSyncEngine::defaultSleep(), [](double lower, double) { return lower; },
            PersonalSyncBatchLimits::defaultValue());
        controller = std::make_unique<SyncController>(engine, nullptr);
        status = std::make_unique<ControllerSyncStatus>(*controller);
        scenario.persistence = persistence;
        scenario.client = client;
        scenario.engine = engine;
        scenario.controller = controller.get();
    }
    ~SyncQuickSetup() override
    {
        client->cancelAll();
        status.reset();
        controller.reset();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
    }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine->rootContext();
        context->setContextProperty(QStringLiteral("settingsProfile"), profile.get());
        context->setContextProperty(QStringLiteral("settingsAccount"), &account);
        context->setContextProperty(QStringLiteral("settingsSync"), status.get());
        context->setContextProperty(QStringLiteral("settingsAbout"), &about);
        context->setContextProperty(QStringLiteral("syncScenario"), &scenario);
    }

public:
    testing::InMemoryAppContainerFixture fixture;
    std::unique_ptr<ProfileViewModel> profile;
    InMemoryAccountSession account;
    SettingsAbout about{[](const QUrl &) {}};
    std::shared_ptr<testing::ScriptedSyncPersistence> persistence = std::make_shared<testing::ScriptedSyncPersistence>();
    std::shared_ptr<testing::HeldSyncClient> client = std::make_shared<testing::HeldSyncClient>();
    std::shared_ptr<PersonalSyncEngine> engine;
    std::unique_ptr<SyncController> controller;
    std::unique_ptr<ControllerSyncStatus> status;
    SyncScenario scenario;
};

} // namespace tavrel::sync_quick_test

TEST(SyncSectionQuick, TheCloudSyncBlockOverTheRealController)
{
    tavrel::sync_quick_test::SyncQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder(
                  "SyncSection", tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("syncquick")), &setup),
              0);
}

#include "SyncSectionQuickTest.moc"
