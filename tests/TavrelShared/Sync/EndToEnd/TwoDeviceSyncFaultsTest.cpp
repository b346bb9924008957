// Two devices of one account through the tests' backend, with faults on the paths between them: a
// snapshot that expires, or whose page fetch keeps dropping, while a device downloads the library; a
// session the backend no longer renews; an image whose upload drops or whose download grant has
// expired; a device killed while it settles a conflict. After each fault the devices end equal to the
// backend, with nothing lost, nothing applied twice and nothing left waiting.

#include "Accounts/AuthSessionController.h"
#include "CardContent/CardContentDocument.h"
#include "Foundation/Sha256Hex.h"
#include "Foundation/Uuid.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "Media/LocalMediaStore.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Conflicts/SyncConflictRepository.h"
#include "Sync/SyncController.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "MediaDecodableImages.h"
#include "Sync/EndToEnd/LiveSyncChild.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"
#include "TaskWaiting.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

namespace tavrel::two_device_sync_faults_test {

using namespace persistence;
using tavrel::testing::FakeBackend;
using tavrel::testing::FakeReply;
using tavrel::testing::FakeRequest;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::FakeSyncEntity;
using tavrel::testing::LiveSyncDevice;
using tavrel::testing::waitForTask;

const QString refreshPath = QStringLiteral("/v1/auth/refresh");

// Past any cooldown a failed cycle sets.
constexpr std::chrono::seconds afterCooldown{300};

// --- Making and reading a device's library ---------------------------------------------------------

CardContentDocument textDocument(const QString &question, const QString &answer)
{
    return CardContentDocument::fromLegacySides(CardSide::withText(question), CardSide::withText(answer));
}

// The content with an image of `size` pixels square imported into the device's media store, in its front.
CardContentDocument pictureDocument(const LiveSyncDevice &device, const QString &question, int size)
{
    const MediaAttachment image =
        device.container->mediaStore().importImage(mediatest::decodablePng(size, size), QStringLiteral("map.png"));
    CardContentDocument document = textDocument(question, question + QLatin1Char('!'));
    ImageBlock block;
    block.attachmentID = image.id;
    document.front.blocks.push_back({QUuid::createUuid(), BlockKind::image(block)});
    return document;
}

// A deck of one card showing an image, made in one write.
Deck addPictureDeck(const LiveSyncDevice &device, const QString &title, int size)
{
    Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"),
                           DeckAccent::blue, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    const Flashcard card = Flashcard::make(QUuid::createUuid(), deck.id, QUuid::createUuid(), 0, CardDirection::forward,
                                           {}, std::nullopt, CardType::basic,
                                           pictureDocument(device, title, size), {}, ReviewState::newState());
    device.container->deckRepository()->createDeckWithCards(deck, {card});
    deck.cards = {card};
    return deck;
}

std::optional<Flashcard> storedCard(const LiveSyncDevice &device, const QUuid &cardID)
{
    const QList<Flashcard> found = device.container->deckRepository()->cards({cardID});
    return found.isEmpty() ? std::nullopt : std::optional(found.front());
}

// The edit the card editor saves, from the revisions the card was last synced at.
void editCard(const LiveSyncDevice &device, const QUuid &cardID, const CardContentDocument &document)
{
    const std::shared_ptr<DeckRepository> &repository = device.container->deckRepository();
    std::optional<Flashcard> card = storedCard(device, cardID);
    ASSERT_TRUE(card);
    card->document = document;
    repository->updateCard(*card, repository->editBaseline(cardID));
}

// The digests of the images a content shows, as the device's media store holds them ("missing" for
// one it cannot read): the same on every device, whatever the attachment is called there.
QStringList imageDigests(const LiveSyncDevice &device, const CardContentDocument &document)
{
    QStringList digests;
    for (const QUuid &id : document.referencedMediaIDs()) {
        const QByteArray bytes = device.container->mediaStore().attachment(id)
                                     ? device.container->mediaStore().imageData(id)
                                     : QByteArray();
        digests.append(bytes.isEmpty() ? QStringLiteral("missing") : sha256HexString(bytes));
    }
    digests.sort();
    return digests;
}

// What the device's library shows, by id: each deck's title, each card's deck, note, texts and images.
using ShownLibrary = std::map<std::string, std::string>;
ShownLibrary libraryOf(const LiveSyncDevice &device)
{
    ShownLibrary shown;
    for (const Deck &deck : device.container->deckRepository()->fetchDecks()) {
        EXPECT_TRUE(shown.emplace(uuidUpperText(deck.id).toStdString(), "deck " + deck.title.toStdString()).second);
        for (const Flashcard &card : deck.cards) {
            const CardContentDocument document = card.noteDocument();
            // An image's plain text names its attachment, which each device calls differently.
            QString front = document.front.plainText(), back = document.back.plainText();
            for (const QUuid &image : document.referencedMediaIDs()) {
                front.remove(uuidUpperText(image), Qt::CaseInsensitive);
                back.remove(uuidUpperText(image), Qt::CaseInsensitive);
            }
            const QString line = QStringList{QStringLiteral("card"), uuidUpperText(deck.id), uuidUpperText(card.noteID),
                                             front, back,
                                             imageDigests(device, document).join(QLatin1Char(','))}
                                     .join(QLatin1Char('|'));
            EXPECT_TRUE(shown.emplace(uuidUpperText(card.id).toStdString(), line.toStdString()).second)
                << "a card held twice";
        }
    }
    return shown;
}

// Both devices show the same library, with every image, and it is the backend's: its live decks
// and cards, each once.
void expectDevicesAgree(const FakeSyncBackend &sync, const LiveSyncDevice &a, const LiveSyncDevice &b)
{
    const ShownLibrary onA = libraryOf(a), onB = libraryOf(b);
    EXPECT_EQ(onA, onB);
    std::set<std::string> served, shown;
    for (const FakeSyncEntity &entity : sync.entities()) {
        if (!entity.deletedAt && (entity.kind == QLatin1String("deck") || entity.kind == QLatin1String("card")))
            served.insert(uuidUpperText(entity.id).toStdString());
    }
    for (const auto &[id, line] : onA) {
        shown.insert(id);
        EXPECT_EQ(line.find("missing"), std::string::npos) << line;
    }
    EXPECT_EQ(served, shown);
    for (const LiveSyncDevice *device : {&a, &b}) {
        EXPECT_EQ(device->status().outgoingPending, 0);
        EXPECT_EQ(device->status().incomingPending, 0);
        EXPECT_EQ(device->status().conflicts, 0);
        EXPECT_EQ(device->status().incomingApplyFailures, 0);
    }
}

template <typename Row>
std::size_t rowsOfScope(const LiveSyncDevice &device, const QString &scope)
{
    store::ModelContext context = device.container->persistence()->container()->mainContext();
    return fetchAll<Row>(context, where<Row>(Row::Property::scopeId, scope)).size();
}

class TwoDeviceSyncFaults : public tavrel::testing::TwoLiveSyncDevices {
protected:
    // A's library on the backend: a deck of 30 cards (60 entities and a policy event with the deck).
    Deck syncedAtlas()
    {
        QStringList questions;
        for (int i = 0; i < 30; ++i)
            questions.append(QStringLiteral("Country %1").arg(i));
        const Deck atlas = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Atlas"), questions);
        a.syncNowAndWait();
        EXPECT_EQ(a.lastOutcome(), SyncOutcome::synced());
        return atlas;
    }

    std::size_t requestsTo(const QByteArray &method, const QString &path) const
    {
        return backend.requests(method, path).size();
    }
};

// --- Snapshot pages ------------------------------------------------------------------------------

// B's first sync, with a deck of its own, downloads A's library in pages of 20. A snapshot that expires
// between two pages is dropped with what it journalled and the next cycle downloads a new one; a page
// fetch that keeps dropping ends the cycle and the next one goes on from that page; a snapshot that
// expired while the device was away is replaced at once when the device comes back to it.
TEST_F(TwoDeviceSyncFaults, ASnapshotThatExpiresOrWhosePageFetchDropsIsDownloadedOnceWhole)
{
    struct Case {
        const char *name;
        bool expiresBetweenPages; // else the page fetch drops every try
        bool expiresWhileAway;    // after the dropped fetch, before the next cycle
        std::size_t snapshotsStarted;
    };
    const Case cases[] = {
        {"the third page has expired", true, false, 2},
        {"the second page's fetch keeps dropping", false, false, 1},
        {"the second page's fetch drops and the snapshot expires meanwhile", false, true, 2},
    };
    const Deck atlas = syncedAtlas();
    sync.setSnapshotPageSize(20);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        LiveSyncDevice fresh(backend);
        fresh.signIn();
        const Deck own = tavrel::testing::addLiveSyncDeck(fresh, QString::fromLatin1(test.name), {QStringLiteral("Q")});
        const std::size_t snapshotsBefore = requestsTo("POST", FakeSyncBackend::bootstrapPath);

        if (test.expiresBetweenPages)
            sync.expireSnapshotsAfterPages(1);
        else
            backend.respondAlways("GET", FakeSyncBackend::bootstrapPagesPath, FakeReply::faulty(FakeReply::Fault::drop));
        fresh.syncNowAndWait();
        backend.clearScript();
        EXPECT_EQ(fresh.lastOutcome(), SyncOutcome::offline());
        ASSERT_TRUE(sync.entity(QStringLiteral("deck"), own.id)) << "pushed before the download";
        EXPECT_EQ(fresh.status().outgoingPending, 0);
        EXPECT_FALSE(fresh.container->deckRepository()->fetchDeck(atlas.id)) << "nothing applied of a part";

        if (test.expiresWhileAway)
            sync.expireSnapshots();
        fresh.advanceClock(afterCooldown);
        const FakeRequest lastPage = backend.requests("GET", FakeSyncBackend::bootstrapPagesPath).back();
        fresh.syncNowAndWait();
        EXPECT_EQ(fresh.lastOutcome(), SyncOutcome::synced());
        EXPECT_EQ(requestsTo("POST", FakeSyncBackend::bootstrapPath) - snapshotsBefore, test.snapshotsStarted);
        if (!test.expiresBetweenPages) {
            const auto pages = backend.requests("GET", FakeSyncBackend::bootstrapPagesPath);
            const auto resumed = std::find_if(pages.begin(), pages.end(), [&](const FakeRequest &request) {
                return request.receivedAfterMs > lastPage.receivedAfterMs;
            });
            ASSERT_NE(resumed, pages.end());
            EXPECT_EQ(resumed->target, lastPage.target) << "the next cycle asks first for the page it lacked";
        }

        a.syncNowAndWait();
        ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
        ASSERT_TRUE(fresh.container->deckRepository()->fetchDeck(atlas.id));
        EXPECT_EQ(fresh.container->deckRepository()->fetchDeck(atlas.id)->cards.size(), 30);
        for (const FakeSyncEntity &entity : sync.entities())
            EXPECT_EQ(entity.revision, 1) << "each change taken once: " << entity.kind.toStdString();
        expectDevicesAgree(sync, a, fresh);
    }
}

// --- A session the backend no longer renews ------------------------------------------------------

// B has changes queued when the backend refuses its access token on some request and then refuses
// the refresh as well (or refuses the renewed token too): B is signed out, with nothing lost and its
// queue (or the page it was reading) kept in the account's library; signed in again, it sends the
// queue once and reads on. A refresh that fails for a passing reason keeps the session, and the next
// cycle sends the queue.
struct RefusedSessionCase {
    const char *name;
    QByteArray method;
    QString path;
    int refreshStatus; // 401: refused for good; 0: renewed, and the request refused again; else a passing failure
    bool firstSync = false; // B has never synced: the refusal comes during its snapshot
    bool withImage = false; // the queued deck's card shows an image
};

class TwoDeviceSyncRefusedSession : public TwoDeviceSyncFaults,
                                    public ::testing::WithParamInterface<RefusedSessionCase> {};

TEST_P(TwoDeviceSyncRefusedSession, NothingIsLostAndTheQueueIsSentOnceTheSessionIsBack)
{
    const RefusedSessionCase test = GetParam();
    const Deck atlas = syncedAtlas();
    if (test.firstSync) {
        sync.setSnapshotPageSize(20);
    } else {
        b.syncNowAndWait();
        ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
        editCard(a, atlas.cards[0].id, textDocument(QStringLiteral("Country 0?"), QStringLiteral("Edited on A")));
        a.syncNowAndWait();
    }
    const Deck queued = test.withImage ? addPictureDeck(b, QStringLiteral("Queued"), 6)
                                       : tavrel::testing::addLiveSyncDeck(b, QStringLiteral("Queued"),
                                                                          {QStringLiteral("a"), QStringLiteral("b")});
    const QString scope = b.scope();
    const std::size_t queuedRows = rowsOfScope<PersistedContentOutboxEntry>(b, scope);
    ASSERT_GT(queuedRows, 0U);

    backend.respondOnce(test.method, test.path, FakeReply::error(401, QStringLiteral("invalid_token")));
    if (test.refreshStatus == 0)
        backend.respondOnce(test.method, test.path, FakeReply::error(401, QStringLiteral("invalid_token")));
    else
        backend.respondOnce("POST", refreshPath, FakeReply::error(test.refreshStatus, QStringLiteral("refused")));
    const bool sessionEnds = test.refreshStatus == 401 || test.refreshStatus == 0;
    b.syncNowAndWait();
    ASSERT_GT(requestsTo("POST", refreshPath), 0U) << "the refusal was met";
    // Pages come after the push: a refused page finds the queue sent.
    const bool pushedFirst = test.method == "GET";
    EXPECT_EQ(bool(sync.entity(QStringLiteral("deck"), queued.id)), pushedFirst);
    EXPECT_EQ(rowsOfScope<PersistedContentOutboxEntry>(b, scope), pushedFirst ? 0U : queuedRows) << "the queue is kept";
    EXPECT_EQ(rowsOfScope<PersistedDeck>(b, scope), test.firstSync ? 1U : 2U);

    if (sessionEnds) {
        EXPECT_FALSE(b.tokens()->storedTokens());
        EXPECT_FALSE(b.container->authSessionController().state().isSignedIn())
            << "a session that cannot be renewed reads as signed out, so that the user can sign in again";
        EXPECT_NE(b.status().phase, CloudSyncPhase::paused(SyncPauseReason::offline())) << "no network pause";
        EXPECT_EQ(b.phase(), CloudSyncPhase::Case::off);
        b.signIn();
        ASSERT_EQ(b.scope(), scope) << "the same account's library";
    } else {
        EXPECT_EQ(b.lastOutcome(), SyncOutcome::offline());
        EXPECT_TRUE(b.container->authSessionController().state().isSignedIn());
        b.advanceClock(afterCooldown);
    }
    const std::size_t snapshotsBefore = requestsTo("POST", FakeSyncBackend::bootstrapPath);
    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    if (test.firstSync) {
        EXPECT_EQ(requestsTo("POST", FakeSyncBackend::bootstrapPath), snapshotsBefore) << "the snapshot resumed";
    }
    const std::optional<FakeSyncEntity> pushed = sync.entity(QStringLiteral("deck"), queued.id);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->revision, 1);
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    ASSERT_TRUE(a.container->deckRepository()->fetchDeck(queued.id));
    expectDevicesAgree(sync, a, b);
}

INSTANTIATE_TEST_SUITE_P(
    TwoDeviceSyncFaults, TwoDeviceSyncRefusedSession,
    ::testing::Values(RefusedSessionCase{"pushRefreshRefused", "POST", FakeSyncBackend::pushPath, 401},
                      RefusedSessionCase{"feedPageRefreshRefused", "GET", FakeSyncBackend::pullPath, 401},
                      RefusedSessionCase{"snapshotPageRefreshRefused", "GET", FakeSyncBackend::bootstrapPagesPath, 401, true},
                      RefusedSessionCase{"imageUploadRefreshRefused", "POST", FakeSyncBackend::uploadSessionsPath, 401,
                                         false, true},
                      RefusedSessionCase{"pushRefusedAgainAfterTheRefresh", "POST", FakeSyncBackend::pushPath, 0},
                      RefusedSessionCase{"pushRefreshUnavailable", "POST", FakeSyncBackend::pushPath, 503}),
    [](const ::testing::TestParamInfo<RefusedSessionCase> &info) { return std::string(info.param.name); });

// --- Images on the way -----------------------------------------------------------------------------

// A's image upload loses its connection every try: nothing of A's changes goes out, nothing is given
// up, and the next cycle uploads and sends them. B's download of it meets a grant that expired before
// the bytes were fetched: the card waits, parked with the reason, and the next cycle fetches the image
// under a new grant and shows the card.
TEST_F(TwoDeviceSyncFaults, AnImageWhoseUploadDropsOrWhoseGrantExpiredArrivesOnTheNextCycle)
{
    const Deck plain = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Plain"), {QStringLiteral("Q")});
    const Deck pictured = addPictureDeck(a, QStringLiteral("Map"), 7);
    const QUuid card = pictured.cards[0].id;

    sync.setUploadReply(FakeReply::faulty(FakeReply::Fault::drop));
    a.syncNowAndWait();
    sync.setUploadReply(std::nullopt);
    EXPECT_EQ(a.lastOutcome(), SyncOutcome::offline());
    EXPECT_GT(requestsTo("POST", FakeSyncBackend::uploadSessionsPath), 0U);
    EXPECT_TRUE(sync.entities().empty()) << "nothing is sent while an image of the queue is not up";
    EXPECT_GT(a.status().outgoingPending, 0);
    EXPECT_EQ(a.status().rejectedItems, 0) << "a lost connection is no reason to give up";

    a.advanceClock(afterCooldown);
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    ASSERT_TRUE(sync.entity(QStringLiteral("card"), card));
    ASSERT_TRUE(sync.entity(QStringLiteral("deck"), plain.id));
    const std::optional<FakeSyncEntity> note = sync.entity(QStringLiteral("note"), pictured.cards[0].noteID);
    ASSERT_TRUE(note);
    const QJsonObject document = note->payload.toObject().value(QLatin1String("document")).toObject();
    const QSet<QUuid> assets =
        CardContentDocument::fromJSONText(QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString())
            .referencedMediaIDs();
    ASSERT_EQ(assets.size(), 1);
    const QUuid asset = *assets.begin();
    ASSERT_TRUE(sync.asset(asset)) << "the bytes are on the backend";

    // The grant is answered; the bytes' address has expired by the time B asks for it.
    const QString blob = QStringLiteral("/v1/media/blobs/") + uuidUpperText(asset);
    const QString grant = QStringLiteral("/v1/media/assets/") + uuidUpperText(asset) + QStringLiteral("/download-url");
    const std::size_t blobsBefore = requestsTo("GET", blob), grantsBefore = requestsTo("GET", grant);
    backend.respondOnce("GET", blob, FakeReply::error(403, QStringLiteral("grant_expired")));
    b.syncNowAndWait();
    EXPECT_EQ(requestsTo("GET", blob), blobsBefore + 1);
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::localApplicationFailed());
    EXPECT_FALSE(storedCard(b, card));
    EXPECT_TRUE(b.container->deckRepository()->fetchDeck(plain.id)) << "what does not wait for the image applies";
    const QList<SyncIssueSummary> issues = b.container->conflictRepository()->issueSummaries();
    ASSERT_EQ(issues.size(), 1);

    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(requestsTo("GET", grant), grantsBefore + 2) << "a new grant";
    ASSERT_TRUE(storedCard(b, card));
    EXPECT_TRUE(b.container->conflictRepository()->issueSummaries().isEmpty());
    a.syncNowAndWait();
    expectDevicesAgree(sync, a, b);
}

// --- A device killed while it settles a conflict ---------------------------------------------------

constexpr const char *childResolutionVariable = "TAVREL_SYNC_CHILD_RESOLUTION";

// The device a test stops: the library folder it is given, signed in with the tokens it is given,
// settles its one conflict as it is told and syncs, until the parent kills this process.
TEST(TwoDeviceSyncFaultsChild, ResolvesUntilStopped)
{
    const auto handover = tavrel::testing::liveSyncChildHandover();
    if (handover.folder.isEmpty())
        GTEST_SKIP() << "runs only as the device that TwoDeviceSyncResolutionKill stops";
    ASSERT_TRUE(handover.tokens);
    LiveSyncDevice device(LiveSyncDevice::Options{handover.backend, {}, handover.folder,
                                                  std::make_shared<InMemoryTokenStore>(*handover.tokens)});
    ASSERT_TRUE(device.container->authSessionController().state().isSignedIn());
    const QList<SyncConflictSummary> conflicts = device.container->conflictRepository()->conflictSummaries();
    ASSERT_EQ(conflicts.size(), 1);
    const auto resolution = static_cast<ConflictResolution>(qEnvironmentVariableIntValue(childResolutionVariable));
    waitForTask(device.container->conflictRepository()->resolve(conflicts.front().id, resolution));
    device.syncNowAndWait();
    ADD_FAILURE() << "the resolution and its sync ended before the device was stopped";
}

// Runs the child above on the device's library until the backend has received one more request of
// the route, then kills it.
void resolveInChildUntil(FakeBackend &backend, const LiveSyncDevice &device, ConflictResolution resolution,
                         const QByteArray &method, const QString &path)
{
    tavrel::testing::runLiveSyncChildUntil(
        backend, device, QStringLiteral("TwoDeviceSyncFaultsChild.ResolvesUntilStopped"),
        {{QString::fromLatin1(childResolutionVariable), QString::number(static_cast<int>(resolution))}}, method, path, 1);
}

struct ResolutionKillCase {
    const char *name;
    ConflictResolution resolution;
    bool duringItsImages; // killed while the cloud side's image downloads, else during the push after it
};

class TwoDeviceSyncResolutionKill : public TwoDeviceSyncFaults,
                                    public ::testing::WithParamInterface<ResolutionKillCase> {};

// A card edited on both devices, A's edit adding an image: B's push meets A's version and holds a
// conflict. B is killed while it settles it: taking the cloud's side, while that side's image
// downloads (nothing is settled: the conflict is still there and settles as ever); keeping its own
// or both, after the settlement was saved, while the push it made is under way (the settlement stands
// and the next cycle sends the push once).
TEST_P(TwoDeviceSyncResolutionKill, NothingIsLostAndTheSettlementReachesBothDevicesOnce)
{
    const ResolutionKillCase test = GetParam();
    const Deck deck = tavrel::testing::addLiveSyncDeck(a, QStringLiteral("Capitals"), {QStringLiteral("France")});
    a.syncNowAndWait();
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    const Flashcard &card = deck.cards[0];
    editCard(a, card.id, pictureDocument(a, QStringLiteral("France, on the map"), 9));
    const CardContentDocument mine = textDocument(QStringLiteral("France"), QStringLiteral("Paris, on the Seine"));
    editCard(b, card.id, mine);
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    const std::int64_t theirRevision = sync.entity(QStringLiteral("note"), card.noteID)->revision;
    const QJsonObject theirs = sync.entity(QStringLiteral("note"), card.noteID)->payload.toObject();
    const QSet<QUuid> served = CardContentDocument::fromJSONText(
                                   QJsonDocument(theirs.value(QLatin1String("document")).toObject())
                                       .toJson(QJsonDocument::Compact)
                                       .toStdString())
                                   .referencedMediaIDs();
    ASSERT_EQ(served.size(), 1);
    const QString asset = uuidUpperText(*served.begin());
    const QString grant = QStringLiteral("/v1/media/assets/") + asset + QStringLiteral("/download-url");
    // B's push meets A's version; A's change reaches B through the feed without its image this time,
    // so that taking the cloud's side has to download it.
    backend.respondOnce("GET", QStringLiteral("/v1/media/blobs/") + asset, FakeReply::error(404, QStringLiteral("gone")));
    const std::size_t grantsBefore = requestsTo("GET", grant);
    b.syncNowAndWait();
    ASSERT_EQ(b.status().conflicts, 1);
    ASSERT_EQ(requestsTo("GET", grant), grantsBefore + 1) << "the image was asked for";
    const ShownLibrary beforeOnB = libraryOf(b);
    const std::size_t entitiesBefore = sync.entities().size();
    const QByteArray method = test.duringItsImages ? QByteArray("GET") : QByteArray("POST");
    const QString path = test.duringItsImages ? grant : FakeSyncBackend::pushPath;
    backend.holdAnswerOnce(method, path);
    b.close();
    resolveInChildUntil(backend, b, test.resolution, method, path);
    b.open();
    ASSERT_TRUE(b.container->authSessionController().state().isSignedIn());

    const QList<SyncConflictSummary> conflicts = b.container->conflictRepository()->conflictSummaries();
    if (test.duringItsImages) {
        ASSERT_EQ(conflicts.size(), 1) << "nothing of the settlement was saved";
        EXPECT_EQ(libraryOf(b), beforeOnB);
        waitForTask(b.container->conflictRepository()->resolve(conflicts.front().id, test.resolution));
    } else {
        EXPECT_TRUE(conflicts.isEmpty()) << "the settlement was saved before the push";
    }
    b.syncNowAndWait();
    EXPECT_EQ(b.lastOutcome(), SyncOutcome::synced());
    a.syncNowAndWait();
    EXPECT_EQ(a.lastOutcome(), SyncOutcome::synced());

    const std::optional<Flashcard> settled = storedCard(b, card.id);
    ASSERT_TRUE(settled);
    const std::int64_t noteRevision = sync.entity(QStringLiteral("note"), card.noteID)->revision;
    switch (test.resolution) {
    case ConflictResolution::keepLocal:
        EXPECT_EQ(settled->noteDocument(), mine);
        EXPECT_EQ(noteRevision, theirRevision + 1) << "sent again on the cloud's revision, taken once";
        EXPECT_EQ(sync.entities().size(), entitiesBefore);
        break;
    case ConflictResolution::takeServer:
        EXPECT_EQ(imageDigests(b, settled->noteDocument()), imageDigests(a, storedCard(a, card.id)->noteDocument()));
        EXPECT_EQ(noteRevision, theirRevision);
        EXPECT_EQ(sync.entities().size(), entitiesBefore);
        break;
    case ConflictResolution::saveCopy:
        EXPECT_EQ(noteRevision, theirRevision);
        EXPECT_EQ(sync.entities().size(), entitiesBefore + 2) << "the copy's note and card, once";
        break;
    }
    expectDevicesAgree(sync, a, b);
    const ShownLibrary library = libraryOf(b);
    const bool keepsMine = std::any_of(library.begin(), library.end(), [](const auto &entry) {
        return entry.second.find("Paris, on the Seine") != std::string::npos;
    });
    EXPECT_EQ(keepsMine, test.resolution != ConflictResolution::takeServer);
}

INSTANTIATE_TEST_SUITE_P(
    TwoDeviceSyncFaults, TwoDeviceSyncResolutionKill,
    ::testing::Values(ResolutionKillCase{"takeServerWhileItsImageDownloads", ConflictResolution::takeServer, true},
                      ResolutionKillCase{"keepLocalWhileItsPushIsUnderWay", ConflictResolution::keepLocal, false},
                      ResolutionKillCase{"saveCopyWhileItsPushIsUnderWay", ConflictResolution::saveCopy, false}),
    [](const ::testing::TestParamInfo<ResolutionKillCase> &info) { return std::string(info.param.name); });

} // namespace tavrel::two_device_sync_faults_test
