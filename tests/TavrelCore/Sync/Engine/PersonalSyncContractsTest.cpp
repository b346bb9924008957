#include "Sync/Engine/LocalOnlyPersonalSyncClient.h"
#include "Sync/Engine/PersonalSyncPersistence.h"

#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Protocol/CloudSyncStatus.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"
#include "ScriptedSyncPersistence.h"
#include "TaskWaiting.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tavrel;

// The epoch belongs to the object: two objects differ, and reading one twice gives the same value,
// so it is not created anew on each call.
TEST(LocalOnlyPersonalSyncPersistence, EachObjectKeepsAnEpochOfItsOwn)
{
    const LocalOnlyPersonalSyncPersistence first;
    const LocalOnlyPersonalSyncPersistence second;
    EXPECT_NE(first.scopeEpoch(), second.scopeEpoch());
    EXPECT_EQ(first.scopeEpoch(), first.scopeEpoch());
    EXPECT_FALSE(first.scopeEpoch().rawValue.isNull());
}

TEST(LocalOnlyPersonalSyncPersistence, HasNothingToSendOrApplyAndIgnoresEveryWrite)
{
    // All writes come before the first read, so the reads below show that nothing was kept. The
    // date a minute ahead, for example, must not come back as a next allowed time.
    LocalOnlyPersonalSyncPersistence persistence;
    persistence.setNextAllowedAt(QDateTime::currentDateTimeUtc().addSecs(60));
    persistence.setLastSyncedAt(QDateTime::currentDateTimeUtc());
    persistence.applyContentResults({SyncResultV2DTO::payloadTooLarge(QUuid::createUuid())});
    persistence.beginRewoundBootstrap(7);
    persistence.reconcileContentOutbox();
    persistence.requeueParkedContent();

    EXPECT_FALSE(persistence.awaitsOwnershipDecision());
    EXPECT_TRUE(persistence.nextContentBatch(500).empty());
    EXPECT_TRUE(persistence.nextLearningBatch(500).empty());
    // Counts as bootstrapped although it has neither a cursor nor a resume point, so there is no
    // first download left to do.
    EXPECT_TRUE(persistence.isBootstrapped());
    EXPECT_EQ(persistence.cursor(), std::nullopt);
    EXPECT_EQ(persistence.bootstrapResumePoint(), std::nullopt);
    EXPECT_FALSE(persistence.takeReStagedFlag());
    EXPECT_EQ(persistence.requeueParkedIncoming(), 0);
    EXPECT_FALSE(persistence.applyNextIncoming());
    EXPECT_EQ(persistence.nextAllowedAt(), std::nullopt);
    EXPECT_EQ(persistence.lastSyncedAt(), std::nullopt);
    // Everything but the bootstrap flag stays at its default, so a counter moved by one of the
    // writes above would show up here.
    SyncPersistenceStatus expected;
    expected.isBootstrapped = true;
    EXPECT_EQ(persistence.status(), expected);
    EXPECT_EQ(tavrel::testing::waitForTask(persistence.prepareMedia(50)), 0);
    EXPECT_FALSE(tavrel::testing::waitForTask(persistence.prepareIncomingMedia(true)));
    // Called once more without the argument, so the default is covered as well.
    EXPECT_FALSE(tavrel::testing::waitForTask(persistence.prepareIncomingMedia()));
}

TEST(LocalOnlyPersonalSyncClient, SendsNothingAndPinsToEveryScope)
{
    LocalOnlyPersonalSyncClient client;
    // Each request awaits its call and drops the result, which gives calls with different result
    // types one common signature. The array holds the closures and outlives the coroutines made
    // from them, so the captured client reference stays valid.
    const std::function<QCoro::Task<void>()> requests[] = {
        [&client]() -> QCoro::Task<void> { co_await client.push({}); },
        [&client]() -> QCoro::Task<void> { co_await client.sendLearningEvents({}); },
        [&client]() -> QCoro::Task<void> { co_await client.pull(QStringLiteral("c"), 200); },
        [&client]() -> QCoro::Task<void> { co_await client.startBootstrap(); },
        [&client]() -> QCoro::Task<void> { co_await client.fetchBootstrapPage(QStringLiteral("s"), QStringLiteral("p")); },
    };
    for (const auto &request : requests) {
        // The failure must be a SyncError of the decoding kind for all five requests, so a caller
        // handles the local-only client like one whose answer cannot be read.
        const std::optional<SyncError> failure = tavrel::testing::taskFailure<SyncError>(request());
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->kind(), SyncError::Kind::decoding);
    }
    const std::shared_ptr<PersonalSyncClient> pinned = client.pinnedToSession(PersonalSyncScopeEpoch::fresh());
    ASSERT_TRUE(pinned);
    // The pinned client must be local-only too. Otherwise pinning would be a way to get a client
    // that sends.
    EXPECT_TRUE(dynamic_cast<LocalOnlyPersonalSyncClient *>(pinned.get()));
}

// The scripted persistence the engine's tests run over keeps the contract the engine relies on:
// items that received a result leave their batch, and a scripted failure happens once.
TEST(ScriptedSyncPersistence, AnsweredItemsLeaveTheBatchAndAScriptedFailureHappensOnce)
{
    tavrel::testing::ScriptedSyncPersistence persistence;
    for (int index = 0; index < 3; ++index) {
        SyncContentMutationV2 mutation;
        mutation.clientMutationID = QUuid::createUuid();
        persistence.pendingContent.push_back(mutation);
    }
    // Asks for two of the three items, so that one remains outside the batch.
    const std::vector<SyncContentMutationV2> batch = persistence.nextContentBatch(2);
    ASSERT_EQ(batch.size(), 2U);
    // Only the first item gets a result. It is a refusal, and it still takes the item out of the
    // queue.
    persistence.applyContentResults({SyncResultV2DTO::payloadTooLarge(batch[0].clientMutationID)});
    // The second item has moved to the front, which also shows that taking a batch does not remove
    // its items. The limit of 5 is larger than what is left and does no harm.
    EXPECT_EQ(persistence.nextContentBatch(5).front().clientMutationID, batch[1].clientMutationID);
    EXPECT_EQ(persistence.status().outgoingPending, 2);

    persistence.failures[QStringLiteral("reconcileContentOutbox")] = std::make_exception_ptr(SyncError::decoding());
    EXPECT_THROW(persistence.reconcileContentOutbox(), SyncError);
    EXPECT_NO_THROW(persistence.reconcileContentOutbox());
    // The call that threw is counted too, so a test can tell that a step was reached even when it
    // failed.
    EXPECT_EQ(persistence.callCount(QStringLiteral("reconcileContentOutbox")), 2);
}
