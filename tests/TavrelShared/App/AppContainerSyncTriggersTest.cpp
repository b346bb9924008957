// The container's sync trigger relay: every store that commits synced content sends a local-mutation
// trigger through it, held until sync attaches; the preview has none.

#include "App/AppContainer.h"
#include "CalendarRepositoryContract.h"
#include "InMemoryAppContainer.h"
#include "Library/LibraryEntities.h"
#include "Library/DeckRepository.h"
#include "Library/SchedulerDescriptor.h"
#include "Sync/SyncTriggerRelay.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavrel;
using namespace tavrel::contract;

TEST(AppContainerSyncTriggers, SyncedWritesReachTheRelayAndAreHeldUntilSyncAttaches)
{
    tavrel::testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    const std::shared_ptr<SyncTriggerRelay> &relay = app.syncTriggerRelay();
    ASSERT_TRUE(relay);
    EXPECT_FALSE(relay->isAttached());

    app.calendarRepository()->savePersonalEvent(calendarContractEvent(QStringLiteral("Exam"), calendarContractDay(3, 10)));
    app.deckRepository()->createDeck(Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Biology"), QString(),
                                                QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(),
                                                std::nullopt, {}));
    std::vector<SyncTriggerReason> received;
    relay->attach([&received](SyncTriggerReason reason) { received.push_back(reason); });
    EXPECT_EQ(received, std::vector{SyncTriggerReason::localMutation}) << "two writes held as one trigger";

    app.calendarRepository()->savePersonalEvent(calendarContractEvent(QStringLiteral("Trip"), calendarContractDay(4, 2)));
    EXPECT_EQ(received.size(), 2U);
}

TEST(AppContainerSyncTriggers, ThePreviewHasNoRelay)
{
    AppContainer::Environment environment;
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    EXPECT_FALSE(AppContainer::preview({}, environment)->syncTriggerRelay());
}
