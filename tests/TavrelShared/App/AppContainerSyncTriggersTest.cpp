// The container's sync trigger relay: every store that commits synced content sends a local-mutation
// trigger through it to the sync controller, attached when the container was built; the preview has none.

#include "App/AppContainer.h"
#include "CalendarRepositoryContract.h"
#include "InMemoryAppContainer.h"
#include "Library/LibraryEntities.h"
#include "Library/DeckRepository.h"
#include "Library/SchedulerDescriptor.h"
#include "Sync/SyncController.h"
#include "Sync/SyncTriggerRelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace tavrel;
using namespace tavrel::contract;

// Counts triggers at the controller's end of the relay, then swaps the sink to show that the
// stores send to the relay and not to the controller directly.
TEST(AppContainerSyncTriggers, SyncedWritesReachTheRelayAndThroughItTheController)
{
    tavrel::testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    const std::shared_ptr<SyncTriggerRelay> &relay = app.syncTriggerRelay();
    ASSERT_TRUE(relay);
    EXPECT_TRUE(relay->isAttached()) << "the sync controller is attached as the container's last step";
    // Reads the log afresh on each call and counts only local mutations, so triggers with other
    // reasons cannot disturb the sums.
    const auto localMutations = [&app] {
        return std::count_if(app.syncController().triggerLog().entries().begin(),
                             app.syncController().triggerLog().entries().end(), [](const SyncTriggerLogEntry &entry) {
                                 return entry.source == SyncTriggerSource::lifecycle(SyncTriggerReason::localMutation);
                             });
    };
    // A baseline rather than an assumed zero, so the test does not depend on what start-up logged.
    const auto before = localMutations();

    app.calendarRepository()->savePersonalEvent(calendarContractEvent(QStringLiteral("Exam"), calendarContractDay(3, 10)));
    app.deckRepository()->createDeck(Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Biology"), QString(),
                                                QStringLiteral("book"), DeckAccent::blue, SchedulerDescriptor::fsrs6(),
                                                std::nullopt, {}));
    // One calendar write and one deck write give one trigger each, so the count rises by exactly
    // 2.
    EXPECT_EQ(localMutations(), before + 2);

    // A sink attached later takes the relay over.
    std::vector<SyncTriggerReason> received;
    // The sink keeps a reference to the vector, which is declared earlier and so is still there
    // for the write below.
    relay->attach([&received](SyncTriggerReason reason) { received.push_back(reason); });
    EXPECT_TRUE(received.empty()) << "nothing was held";
    app.calendarRepository()->savePersonalEvent(calendarContractEvent(QStringLiteral("Trip"), calendarContractDay(4, 2)));
    EXPECT_EQ(received, std::vector{SyncTriggerReason::localMutation});
    // The third write went to the new sink alone. With a baseline of 0 the controller's count
    // would be 2 before it and still 2 after it, so attaching replaces the sink and does not add
    // one.
    EXPECT_EQ(localMutations(), before + 2);
}

TEST(AppContainerSyncTriggers, ThePreviewHasNoRelay)
{
    AppContainer::Environment environment;
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    EXPECT_FALSE(AppContainer::preview({}, environment)->syncTriggerRelay());
}
