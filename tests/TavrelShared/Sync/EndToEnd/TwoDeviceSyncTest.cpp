// Two devices of one account, each a library folder with a live container, syncing through the
// tests' backend: what one does arrives on the other, an edit made on both is kept twice, and a
// device killed in the middle of a cycle loses nothing. The device that is killed is this test binary
// run again (TwoDeviceSyncChild) on the device's folder while this process serves the backend.

#include "Accounts/AuthSessionController.h"
#include "CardContent/CardContentDocument.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Study/ReviewRecords.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/SyncController.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "Sync/EndToEnd/LiveSyncChild.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>

namespace tavrel::two_device_sync_test {

using namespace persistence;
using tavrel::testing::FakeBackend;
using tavrel::testing::FakeRequest;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::FakeSyncEntity;
using tavrel::testing::LiveSyncDevice;

// --- Reading a device and the backend --------------------------------------------------------------

std::optional<Flashcard> storedCard(const LiveSyncDevice &device, const QUuid &cardID)
{
    const QList<Flashcard> found = device.container->deckRepository()->cards({cardID});
    return found.isEmpty() ? std::nullopt : std::optional(found.front());
}

CardContentDocument twoDeviceDocument(const QString &question, const QString &answer)
{
    return CardContentDocument::fromLegacySides(CardSide::withText(question), CardSide::withText(answer));
}

// The edit the card editor saves: the new content from the revisions the card was last synced at.
void editCard(const LiveSyncDevice &device, const QUuid &cardID, const QString &question, const QString &answer)
{
    const std::shared_ptr<DeckRepository> &repository = device.container->deckRepository();
    std::optional<Flashcard> card = storedCard(device, cardID);
    ASSERT_TRUE(card);
    card->document = twoDeviceDocument(question, answer);
    repository->updateCard(*card, repository->editBaseline(cardID));
}

std::set<QUuid> reviewEventIDs(const LiveSyncDevice &device)
{
    std::set<QUuid> ids;
    for (const ReviewEvent &event : device.container->learningHistoryStore()->reviewEvents(std::nullopt)) {
        EXPECT_TRUE(ids.insert(event.id).second) << "a review held twice";
    }
    return ids;
}

std::set<QUuid> serverEventIDs(const FakeSyncBackend &sync, const QString &kind)
{
    std::set<QUuid> ids;
    for (const QJsonObject &change : sync.learningHistory()) {
        if (change.value(QLatin1String("kind")).toString() == kind)
            ids.insert(QUuid(change.value(QLatin1String("entityId")).toString()));
    }
    return ids;
}

// The content a card note's payload carries, as the server holds it or as a conflict keeps it.
CardContentDocument documentOf(const QJsonValue &notePayload)
{
    const QJsonObject document = notePayload.toObject().value(QLatin1String("document")).toObject();
    return CardContentDocument::fromJSONText(QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString());
}
CardContentDocument documentOf(const JSONValue &notePayload)
{
    const JSONValue *document = notePayload.member(QStringLiteral("document"));
    return document ? CardContentDocument::fromJSONText(document->toJSONText()) : CardContentDocument();
}

QUuid uuidField(const QJsonValue &payload, const char *key)
{
    return QUuid(payload.toObject().value(QLatin1String(key)).toString());
}

// The backend's library (its decks, card notes and cards that are not deleted) equals the device's: the same
// ids of each kind, once each, and for each the fields the other device shows: a deck's title, a card's
// deck and note, a note's content and deck. `exceptNote` is a note whose two versions are both kept.
void expectLibraryMatches(const FakeSyncBackend &sync, const LiveSyncDevice &device, const char *name,
                          const std::optional<QUuid> &exceptNote = std::nullopt)
{
    SCOPED_TRACE(name);
    std::map<std::pair<QString, QUuid>, FakeSyncEntity> server;
    static const std::set<QString> libraryKinds{QStringLiteral("deck"), QStringLiteral("note"), QStringLiteral("card")};
    for (const FakeSyncEntity &entity : sync.entities()) {
        if (!entity.deletedAt && libraryKinds.contains(entity.kind))
            server.emplace(std::pair{entity.kind, entity.id}, entity);
    }
    std::set<std::pair<QString, QUuid>> local;
    for (const Deck &deck : device.container->deckRepository()->fetchDecks()) {
        EXPECT_TRUE(local.emplace(QStringLiteral("deck"), deck.id).second);
        const auto held = server.find({QStringLiteral("deck"), deck.id});
        if (held == server.end()) {
            ADD_FAILURE() << "deck " << deck.title.toStdString() << " is not on the backend";
            continue;
        }
        EXPECT_EQ(held->second.payload.toObject().value(QLatin1String("title")).toString(), deck.title);
        for (const Flashcard &card : deck.cards) {
            EXPECT_TRUE(local.emplace(QStringLiteral("card"), card.id).second) << "a card held twice";
            EXPECT_TRUE(local.emplace(QStringLiteral("note"), card.noteID).second) << "a note held twice";
            const auto serverCard = server.find({QStringLiteral("card"), card.id});
            const auto serverNote = server.find({QStringLiteral("note"), card.noteID});
            if (serverCard == server.end() || serverNote == server.end()) {
                ADD_FAILURE() << "a card or its note is not on the backend";
                continue;
            }
            EXPECT_EQ(uuidField(serverCard->second.payload, "deckID"), deck.id);
            EXPECT_EQ(uuidField(serverCard->second.payload, "noteID"), card.noteID);
            EXPECT_EQ(uuidField(serverNote->second.payload, "deckID"), deck.id);
            if (card.noteID != exceptNote) {
                EXPECT_EQ(documentOf(serverNote->second.payload), card.noteDocument());
            }
        }
    }
    std::set<std::pair<QString, QUuid>> served;
    for (const auto &[key, entity] : server)
        served.insert(key);
    EXPECT_EQ(served, local) << "every live entity of the backend is on the device, and nothing else";
}

PersistedContentOutboxEntry outboxRow(const LiveSyncDevice &device, SyncKind kind, const QUuid &id)
{
    store::ModelContext context = device.container->persistence()->container()->mainContext();
    return fetchFirst<PersistedContentOutboxEntry>(
        context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey,
                                                    ScopedKeys::scopedEntityKey(device.scope(), rawValue(kind), id)));
}

PersistedSyncConflict conflictRow(const LiveSyncDevice &device, SyncKind kind, const QUuid &id)
{
    store::ModelContext context = device.container->persistence()->container()->mainContext();
    return fetchFirst<PersistedSyncConflict>(
        context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey,
                                              ScopedKeys::scopedEntityKey(device.scope(), rawValue(kind), id)));
}

class TwoDeviceSync : public tavrel::testing::TwoLiveSyncDevices {};

TEST_F(TwoDeviceSync, AReviewACardEditAndADeckDeletionOnOneDeviceArriveOnTheOther)
{
    const Deck kept = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Capitals"), {QStringLiteral("France"), QStringLiteral("Peru")});
    const Deck dropped = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Rivers"), {QStringLiteral("Nile")});
    a.syncNowAndWait();
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    ASSERT_TRUE(b.container->deckRepository()->fetchDeck(dropped.id)) << "the first sync of B brought both decks";
    const QUuid reviewed = kept.cards[0].id, edited = kept.cards[1].id;

    tavrel::testing::reviewLiveSyncCard(a, kept.id, reviewed, ReviewRating::good);
    editCard(a, edited, QStringLiteral("Peru?"), QStringLiteral("Lima"));
    a.container->deckRepository()->deleteDeck(dropped.id);
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(b.phase(), CloudSyncPhase::Case::upToDate);

    // The review: the same event, and the card's learning state folded from it as on A.
    EXPECT_EQ(reviewEventIDs(b), reviewEventIDs(a));
    EXPECT_EQ(reviewEventIDs(b), serverEventIDs(sync, QStringLiteral("reviewEvent")));
    EXPECT_EQ(reviewEventIDs(b).size(), 1U);
    const std::optional<Flashcard> onA = storedCard(a, reviewed), onB = storedCard(b, reviewed);
    ASSERT_TRUE(onA && onB);
    EXPECT_EQ(onB->reviewState, onA->reviewState);
    EXPECT_EQ(onB->schedulerState, onA->schedulerState);
    EXPECT_TRUE(onB->reviewState.lastReviewedAt) << "B's card counts as reviewed";

    // The edit, and the deck gone with its card.
    const std::optional<Flashcard> editedOnB = storedCard(b, edited);
    ASSERT_TRUE(editedOnB);
    EXPECT_EQ(editedOnB->document, twoDeviceDocument(QStringLiteral("Peru?"), QStringLiteral("Lima")));
    EXPECT_FALSE(b.container->deckRepository()->fetchDeck(dropped.id));
    EXPECT_FALSE(storedCard(b, dropped.cards[0].id));

    expectLibraryMatches(sync, a, "A");
    expectLibraryMatches(sync, b, "B");
    EXPECT_EQ(b.status().outgoingPending, 0);
    EXPECT_EQ(b.status().conflicts, 0);
}

TEST_F(TwoDeviceSync, ACardEditedOnBothIsAConflictOnTheLaterOneWithBothVersionsKept)
{
    const Deck deck = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Capitals"), {QStringLiteral("France"), QStringLiteral("Peru")});
    a.syncNowAndWait();
    b.syncNowAndWait();
    const Flashcard &card = deck.cards[0];
    const CardContentDocument aSide = twoDeviceDocument(QStringLiteral("France?"), QStringLiteral("Paris"));
    const CardContentDocument bSide = twoDeviceDocument(QStringLiteral("France"), QStringLiteral("Paris, on the Seine"));

    editCard(a, card.id, QStringLiteral("France?"), QStringLiteral("Paris"));
    editCard(b, card.id, QStringLiteral("France"), QStringLiteral("Paris, on the Seine"));
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    const std::optional<FakeSyncEntity> serverNote = sync.entity(QStringLiteral("note"), card.noteID);
    ASSERT_TRUE(serverNote);
    const std::int64_t acceptedRevision = serverNote->revision;
    b.syncNowAndWait();

    // B: its own version stays, its change waits as a conflict with the server's side beside it.
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::attention(1));
    EXPECT_EQ(b.status().phase, CloudSyncPhase::actionRequired(SyncActionReason::conflicts));
    EXPECT_EQ(b.status().conflicts, 1);
    const std::optional<Flashcard> onB = storedCard(b, card.id);
    ASSERT_TRUE(onB);
    EXPECT_EQ(onB->noteDocument(), bSide);
    const PersistedContentOutboxEntry pending = outboxRow(b, SyncKind::note, card.noteID);
    ASSERT_TRUE(pending) << "B's change is still held";
    EXPECT_EQ(pending.terminalCode(), QStringLiteral("conflict"));
    const PersistedSyncConflict conflict = conflictRow(b, SyncKind::note, card.noteID);
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict.serverRevision(), acceptedRevision);
    ASSERT_TRUE(conflict.localMutationData() && conflict.serverSnapshotData()) << "both sides recorded";
    const SyncLocalMutationSnapshot mine = decodeLocalMutationSnapshot(*conflict.localMutationData());
    const SyncRemoteSnapshot theirs = decodeRemoteSnapshot(*conflict.serverSnapshotData());
    ASSERT_TRUE(mine.payload && theirs.payload);
    EXPECT_EQ(documentOf(*mine.payload), bSide);
    EXPECT_EQ(documentOf(*theirs.payload), aSide);
    EXPECT_EQ(theirs.serverRevision, acceptedRevision);

    // The server: A's version, untouched by B's push.
    const std::optional<FakeSyncEntity> afterB = sync.entity(QStringLiteral("note"), card.noteID);
    ASSERT_TRUE(afterB);
    EXPECT_EQ(afterB->revision, acceptedRevision);
    EXPECT_EQ(documentOf(afterB->payload), aSide);
    const std::optional<Flashcard> onA = storedCard(a, card.id);
    ASSERT_TRUE(onA);
    EXPECT_EQ(onA->noteDocument(), aSide);

    // A syncing again changes nothing of either side; the rest of the library is the same everywhere.
    a.syncNowAndWait();
    EXPECT_EQ(a.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(storedCard(a, card.id)->noteDocument(), aSide);
    expectLibraryMatches(sync, a, "A");
    expectLibraryMatches(sync, b, "B", card.noteID);
}

// --- A device killed mid-cycle ---------------------------------------------------------------------

// The device a test stops: the library folder it is given, signed in with the stored tokens it is
// given, runs one cycle, which the parent cuts short by killing this process.
TEST(TwoDeviceSyncChild, SyncsUntilStopped)
{
    const auto handover = tavrel::testing::liveSyncChildHandover();
    if (handover.folder.isEmpty())
        GTEST_SKIP() << "runs only as the device that TwoDeviceSyncKill stops";
    ASSERT_TRUE(handover.tokens);
    LiveSyncDevice device(LiveSyncDevice::Options{handover.backend, {}, handover.folder,
                                                  std::make_shared<InMemoryTokenStore>(*handover.tokens)});
    ASSERT_TRUE(device.container->authSessionController().state().isSignedIn());
    device.syncNowAndWait();
    ADD_FAILURE() << "the cycle ended before the device was stopped";
}

// Runs the device's library in a child process until the backend has received `arrivals` more
// requests of the route, then kills the child.
void syncInChildUntil(FakeBackend &backend, const LiveSyncDevice &device, const QByteArray &method, const QString &path,
                      std::size_t arrivals)
{
    tavrel::testing::runLiveSyncChildUntil(backend, device, QStringLiteral("TwoDeviceSyncChild.SyncsUntilStopped"), {}, method,
                                   path, arrivals);
}

class TwoDeviceSyncKill : public TwoDeviceSync {};

// B's first sync, with local work of its own, is killed twice: once after the backend took its push
// but before the answer arrived, once between two snapshot pages. The next cycle sends nothing twice,
// goes on from the page it was waiting for, and both libraries end equal to the backend's.
TEST_F(TwoDeviceSyncKill, AChildKilledMidCycleLosesNothingAndTheNextCycleResumes)
{
    const Deck atlas = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Atlas"), [] {
        QStringList questions;
        for (int i = 0; i < 30; ++i)
            questions.append(QStringLiteral("Country %1").arg(i));
        return questions;
    }());
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    const Deck local = tavrel::testing::addLiveSyncDeck(b, QStringLiteral("Local"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    b.close();
    sync.setSnapshotPageSize(20); // 70 items: 4 pages

    // 1: the backend accepts the push; the device never hears of it.
    backend.holdAnswerOnce("POST", FakeSyncBackend::pushPath);
    syncInChildUntil(backend, b, "POST", FakeSyncBackend::pushPath, 1);
    ASSERT_TRUE(sync.entity(QStringLiteral("deck"), local.id)) << "the push reached the backend";
    const std::int64_t afterPush = sync.lastSeq();

    // 2: the same push again, then the snapshot's first two pages; the third is waited for in vain.
    backend.holdAnswerOnce("GET", FakeSyncBackend::bootstrapPagesPath, 1);
    syncInChildUntil(backend, b, "GET", FakeSyncBackend::bootstrapPagesPath, 2);
    const std::vector<FakeRequest> pushes = backend.requests("POST", FakeSyncBackend::pushPath);
    ASSERT_EQ(pushes.size(), 3U) << "A's, then B's twice";
    EXPECT_EQ(pushes[2].json(), pushes[1].json()) << "the unanswered push is sent again as it was";
    EXPECT_EQ(sync.lastSeq(), afterPush + 1) << "only B's policy event is new: the push was a duplicate";
    const FakeRequest held = backend.requests("GET", FakeSyncBackend::bootstrapPagesPath).back();

    // 3: opened again, the device resumes at the page it was waiting for.
    b.open();
    ASSERT_TRUE(b.container->authSessionController().state().isSignedIn());
    backend.clearRequests();
    b.syncNowAndWait();
    const std::vector<FakeRequest> sent = tavrel::testing::liveSyncRequests(backend);
    ASSERT_EQ(tavrel::testing::liveSyncRoutes(sent),
              (QStringList{QStringLiteral("GET /v1/sync/bootstrap/pages"), QStringLiteral("GET /v1/sync/bootstrap/pages"),
                           QStringLiteral("GET /v1/sync/pull")}))
        << "nothing pushed again, no new snapshot";
    EXPECT_EQ(sent[0].target, held.target);
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(b.phase(), CloudSyncPhase::Case::upToDate);

    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    for (const FakeSyncEntity &entity : sync.entities())
        EXPECT_EQ(entity.revision, 1) << "each change taken once: " << entity.kind.toStdString();
    EXPECT_EQ(sync.entities().size(), 2U + 2 * 33U);
    EXPECT_EQ(sync.learningEventsReceived(), 2U);
    for (const LiveSyncDevice *device : {&a, &b}) {
        EXPECT_EQ(device->container->learningHistoryStore()->schedulerPolicyEvents(std::nullopt).size(), 2U)
            << "each deck's initial policy, once";
        EXPECT_EQ(device->status().outgoingPending, 0);
        EXPECT_EQ(device->status().incomingPending, 0);
    }
    ASSERT_TRUE(b.container->deckRepository()->fetchDeck(atlas.id));
    EXPECT_EQ(b.container->deckRepository()->fetchDeck(atlas.id)->cards.size(), 30);
    ASSERT_TRUE(a.container->deckRepository()->fetchDeck(local.id));
    EXPECT_EQ(a.container->deckRepository()->fetchDeck(local.id)->cards.size(), 3);
    expectLibraryMatches(sync, a, "A");
    expectLibraryMatches(sync, b, "B");
}

} // namespace tavrel::two_device_sync_test
