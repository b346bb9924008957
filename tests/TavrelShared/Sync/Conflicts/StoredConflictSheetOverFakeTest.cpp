// The conflicts sheet's view models over the stored conflict store, with a conflict the tests'
// backend answered to a push: a card edited on this device while another device changed it first.
// The sheet shows both sides; keeping this device's version through the detail empties the sheet,
// clears "Needs attention", and the next push puts this device's version on the server.

#include "Foundation/Clock.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Conflicts/StoredSyncConflictStore.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/HTTPPersonalSyncClient.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/OutgoingSyncStore.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/StoredPersonalSync.h"
#include "Sync/SyncController.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"
#include "ViewModels/Sync/CloudSyncStatusPresenter.h"
#include "ViewModels/Sync/SyncConflictDetailViewModel.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <memory>

namespace tavrel::testing {
namespace {

class StoredConflictSheetOverFake : public OutgoingSyncStoreTest {
protected:
    StoredConflictSheetOverFake()
    {
        engine = std::make_shared<PersonalSyncEngine>(
            StoredPersonalSync::stagesOf(persistence), client, [] { return SyncAccountState::signedIn; }, [this] { return virtualClock->now(); },
            [this](double seconds, CancellationToken cancellation) -> QCoro::Task<void> {
                return virtualClock->sleep(std::chrono::milliseconds(std::llround(seconds * 1000.0)),
                                           std::move(cancellation));
            },
            [](double, double upper) { return upper / 2; }, PersonalSyncBatchLimits::defaultValue());
        controller = std::make_unique<SyncController>(engine, [] {});
    }

    ~StoredConflictSheetOverFake() override
    {
        // A dropped request may still be out: let it end before the backend goes.
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(20), &loop, &QEventLoop::quit);
        loop.exec();
    }

    SyncClientHarness harness;
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(scope)};
    std::function<QDateTime()> deviceClock = [] { return QDateTime::currentDateTimeUtc(); };
    StoredContentOutbox contentOutbox{context, provider, deviceClock};
    std::shared_ptr<StoredPersonalSync> persistence =
        std::make_shared<StoredPersonalSync>(context, provider, collaborators());
    std::shared_ptr<HTTPPersonalSyncClient> client = std::make_shared<HTTPPersonalSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock);
    std::shared_ptr<ManualClock> virtualClock = std::make_shared<ManualClock>(harness.now, true);
    std::shared_ptr<PersonalSyncEngine> engine;
    std::unique_ptr<SyncController> controller;
    int syncSignals = 0;
    std::shared_ptr<StoredSyncConflictStore> conflicts = std::make_shared<StoredSyncConflictStore>(
        context, provider, persistence->incoming(), [this] { ++syncSignals; }, nullptr, deviceClock,
        SyncConflictRollout::enabledResolutions());

    StoredPersonalSync::Collaborators collaborators()
    {
        StoredPersonalSync::Collaborators given;
        given.now = deviceClock;
        return given;
    }

    PersonalSyncScopeEpoch epoch() const { return persistence->statusStore().scopeEpoch(); }
    void push() { waitForTask(engine->pushOutgoing(epoch(), client->pinnedToSession(epoch()))); }
};

TEST_F(StoredConflictSheetOverFake, ACardEditedOnTwoDevicesIsShownWithBothSidesAndKeepingThisDevicesVersionSettlesIt)
{
    const auto deck = insertDeck();
    const QUuid cardID = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    const Flashcard mine = Flashcard::make(cardID, deck.id(), noteID, 0, CardDirection::forward, {}, std::nullopt,
                                           CardType::basic, CardContentDocument());
    context.insert(persistence::initFlashcard(schema, mine, 0, scope).record());
    context.save();
    const JSONValue payload = ContentSyncMapper::cardPayload(mine);
    contentOutbox.stage({.kind = SyncKind::card,
                         .entityId = cardID,
                         .parentId = deck.id(),
                         .position = QStringLiteral("0"),
                         .payload = payload});
    context.save();
    // The other device's edit reached the server first.
    QJsonObject theirs = QJsonDocument::fromJson(QByteArray::fromStdString(SyncJSON::encoder().encode(payload))).object();
    theirs.insert(QStringLiteral("tags"), QJsonArray{QStringLiteral("theirs")});
    harness.sync.putEntity(QStringLiteral("card"), cardID, theirs, deck.id(), QStringLiteral("0"));

    push();
    controller->refreshStatus();
    ASSERT_EQ(controller->uiState().stateCase(), CloudSyncUIState::Case::needsAttention);
    EXPECT_EQ(CloudSyncStatusPresenter::title(controller->status()), u"Needs attention");

    SyncConflictListViewModel list(conflicts, [this] { controller->refreshStatus(); });
    list.reload();
    ASSERT_EQ(list.items().size(), 1);
    const auto summaries = conflicts->conflictSummaries();
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].origin, SyncConflictOrigin::pushConflict);
    EXPECT_EQ(summaries[0].entityID, cardID);
    std::unique_ptr<SyncConflictDetailViewModel> detail = list.makeDetailViewModel(summaries[0].id);
    ASSERT_TRUE(detail);
    detail->load();
    EXPECT_FALSE(detail->localSide().fields.isEmpty());
    EXPECT_FALSE(detail->remoteSide().fields.isEmpty());
    EXPECT_NE(detail->localSide().fields, detail->remoteSide().fields);
    EXPECT_TRUE(detail->offeredResolutions().contains(ConflictResolution::keepLocal));

    waitForTask(detail->resolve(ConflictResolution::keepLocal));

    EXPECT_TRUE(detail->isResolved());
    EXPECT_FALSE(detail->errorMessage());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_NE(controller->uiState().stateCase(), CloudSyncUIState::Case::needsAttention);
    EXPECT_EQ(syncSignals, 1);
    push();
    const auto held = harness.sync.entity(QStringLiteral("card"), cardID);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->revision, 2);
    EXPECT_FALSE(held->payload.toObject().value(QStringLiteral("tags")).toArray().contains(QStringLiteral("theirs")));
    EXPECT_TRUE(conflicts->conflictSummaries().isEmpty());
}

} // namespace
} // namespace tavrel::testing
