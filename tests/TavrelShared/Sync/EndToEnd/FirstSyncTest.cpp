// A library's first sync over the real store, engine and HTTP clients, signed in on the tests'
// backend: what it sends and in which order, and that a restart picks up where it ended.

#include "Accounts/AuthSessionController.h"
#include "Library/DeckRepository.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Engine/PersonalSyncPersistence.h"
#include "Sync/SyncController.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tavrel::first_sync_test {

using testing::FakeRequest;
using testing::FakeSyncBackend;
using testing::LiveSyncDevice;

class FirstSync : public ::testing::Test {
protected:
    testing::FakeBackend backend;
    FakeSyncBackend sync{backend};
    LiveSyncDevice device{backend};
};

// The deck's creation records its initial scheduler policy in the learning history (a policy event
// whose subject is the deck): it goes out once the content is accepted, before the snapshot is asked
// for. Every accepted change and event takes the next number of the backend's one feed, so the
// snapshot's resume cursor is the one after the fourth.
TEST_F(FirstSync, PushesTheLibraryThenBootstrapsAndPullsFromTheSnapshotsCursor)
{
    device.signIn();
    const Deck deck = testing::addLiveSyncDeck(device, QStringLiteral("Capitals"), {QStringLiteral("France")});
    const Flashcard &card = deck.cards.front();
    backend.clearRequests();

    device.syncNowAndWait();

    const std::vector<FakeRequest> sent = testing::liveSyncRequests(backend);
    ASSERT_EQ(testing::liveSyncRoutes(sent),
              (QStringList{QStringLiteral("POST /v1/sync/push"), QStringLiteral("POST /v1/sync/events"),
                           QStringLiteral("POST /v1/sync/bootstrap"), QStringLiteral("GET /v1/sync/pull")}))
        << "no media, one push, one snapshot page, one feed page";
    const std::vector<std::pair<QString, QUuid>> expected{
        {QStringLiteral("deck"), deck.id}, {QStringLiteral("note"), card.noteID}, {QStringLiteral("card"), card.id}};
    EXPECT_EQ(testing::pushedEntities(sent[0]), expected);
    const QJsonArray events = sent[1].json().value(QLatin1String("events")).toArray();
    ASSERT_EQ(events.size(), 1) << "no review was recorded";
    EXPECT_EQ(events[0].toObject().value(QLatin1String("kind")).toString(), QStringLiteral("schedulerPolicyEvent"));
    EXPECT_EQ(QUuid(events[0].toObject().value(QLatin1String("subject")).toObject().value(QLatin1String("id")).toString()),
              deck.id);
    EXPECT_EQ(sent[2].body, QByteArray("{}"));
    EXPECT_EQ(sync.lastSeq(), 4);
    EXPECT_EQ(sent[3].target, QByteArray("/v1/sync/pull?cursor=c4&limit=200"));

    ASSERT_TRUE(device.lastOutcome());
    EXPECT_EQ(device.lastOutcome()->outcomeCase(), SyncOutcome::Case::synced);
    EXPECT_EQ(device.phase(), CloudSyncPhase::Case::upToDate);
    const CloudSyncStatus &status = device.status();
    EXPECT_EQ(status.outgoingPending, 0);
    EXPECT_EQ(status.incomingPending, 0);
    EXPECT_EQ(status.conflicts, 0);
    EXPECT_EQ(status.incomingApplyFailures, 0);
    EXPECT_TRUE(status.lastSuccessfulSyncAt);

    // The snapshot brought the device's own library back: nothing of it changed, and the push's
    // answers are the revisions its next edit starts from.
    const std::optional<Deck> stored = device.container->deckRepository()->fetchDeck(deck.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->title, deck.title);
    ASSERT_EQ(stored->cards.size(), 1);
    EXPECT_EQ(stored->cards.front().document, card.document);
    const std::optional<SyncEditBaseline> baseline = device.container->deckRepository()->editBaseline(card.id);
    ASSERT_TRUE(baseline);
    EXPECT_EQ(baseline->revision(SyncKind::card, card.id), 1);
    EXPECT_EQ(baseline->revision(SyncKind::note, card.noteID), 1);
}

TEST_F(FirstSync, ARestartRestoresTheSessionAndTheNextCycleOnlyPullsFromWhereTheFirstEnded)
{
    device.signIn();
    const Deck deck = testing::addLiveSyncDeck(device, QStringLiteral("Rivers"), {QStringLiteral("Nile")});
    device.syncNowAndWait();
    ASSERT_EQ(device.phase(), CloudSyncPhase::Case::upToDate);
    const std::int64_t served = sync.lastSeq();

    device.restart();
    EXPECT_TRUE(device.container->authSessionController().state().isSignedIn()) << "restored from the stored tokens";
    EXPECT_EQ(device.phase(), CloudSyncPhase::Case::off) << "no cycle has run in this start";
    backend.clearRequests();
    device.syncNowAndWait();

    const std::vector<FakeRequest> sent = testing::liveSyncRequests(backend);
    ASSERT_EQ(testing::liveSyncRoutes(sent), QStringList{QStringLiteral("GET /v1/sync/pull")})
        << "nothing pushed again, no second snapshot";
    EXPECT_EQ(sent[0].target, QByteArray("/v1/sync/pull?cursor=c%1&limit=200").replace("%1", QByteArray::number(served)));
    EXPECT_EQ(sync.lastSeq(), served);
    EXPECT_EQ(device.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(device.phase(), CloudSyncPhase::Case::upToDate);
    const std::optional<Deck> stored = device.container->deckRepository()->fetchDeck(deck.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->cards.size(), 1);
}

} // namespace tavrel::first_sync_test
