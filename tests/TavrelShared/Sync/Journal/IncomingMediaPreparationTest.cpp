/*
 * Drives the step that fetches the images named by journaled incoming sync changes before those
 * changes are applied, against an in-memory store and a scripted backend. A typical test puts
 * images on the backend, writes journal rows that name them, runs one preparation and then checks
 * four places: the row's status, the media link rows, the image owners and the log of downloads.
 * One call handles one row, the lowest ordered pending or waiting one, so tests with several rows
 * must settle the first before the next is looked at. Fixture, client and pinned clients share one
 * backend script, which lets a test change the backend's behaviour at any moment. The last tests
 * call the preparation object directly, for resolution media, identifier mapping and error
 * classification.
 */
#include "Sync/Journal/StoredIncomingMediaPreparation.h"

#include "Accounts/AuthModel.h"
#include "CardContent/JSONValue.h"
#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaTransfer.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/PersistenceTestStore.h"
#include "Sync/Engine/PersonalSyncRequests.h"
#include "Sync/Journal/IncomingJournalVocabulary.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/StoredPersonalSync.h"
#include "TaskWaiting.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>

#include <chrono>
#include <deque>
#include <map>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;
using MediaJournal = PersistedIncomingSyncEnvelope;
using MediaLink = PersistedMediaSyncMetadata;
using S = IncomingApplyStatus;

namespace {

// What the backend holds and how its downloads go, shared by the client and its pinned copies.
struct MediaBackendScript {
    // Keyed by the parsed id rather than its text, so the letter case in which a download request
    // spells the asset id does not matter.
    std::map<QUuid, MediaDownload> assets;
    // Each download throws the front failure, if any, after its suspension.
    std::deque<std::exception_ptr> failures;
    // Runs while a download is suspended (a scope switch, say).
    std::function<void()> duringDownload;
    // Read each time a client is pinned, so clearing it in mid-test affects the next preparation
    // without rebuilding anything.
    bool hasSession = true;
    std::vector<QString> downloads;
};

// Stands in for the network side. It holds no state but the shared script, so a download made
// through a pinned copy shows up in the same log and takes from the same failure queue as one made
// through the original.
class ScriptedMediaClient final : public MediaSyncClient {
public:
    explicit ScriptedMediaClient(std::shared_ptr<MediaBackendScript> script) : m_script(std::move(script)) {}

    QCoro::Task<QString> upload(QByteArray, MediaUploadDescriptor, CancellationToken) override
    {
        // The co_return after the throw is unreachable but makes this function a coroutine. The
        // error therefore arrives when the task is awaited, as a real transfer failure would, and
        // not at the call itself.
        throw SyncError::server(500, std::nullopt);
        co_return QString();
    }
    QCoro::Task<MediaDownload> download(QString assetID, CancellationToken) override
    {
        // The coroutine frame keeps its own reference across the suspension below. Reading
        // m_script after resuming would go through this object, which may have been destroyed in
        // the meantime.
        std::shared_ptr<MediaBackendScript> script = m_script;
        // Logged before anything can fail, so the list counts attempts: a download that ends in a
        // 404 or a scripted failure is in it too.
        script->downloads.push_back(assetID);
        // A zero-length sleep still goes through the event loop, so the caller really suspends
        // here and has to cope with state that changed before it resumes.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (script->duringDownload)
            script->duringDownload();
        // Scripted failures come before the asset lookup and are used up one per download,
        // whichever asset is asked for. With two images in a row, a single queued failure hits
        // whichever is requested first.
        if (!script->failures.empty()) {
            const std::exception_ptr failure = script->failures.front();
            script->failures.pop_front();
            std::rethrow_exception(failure);
        }
        // The id must be readable UUID text, since the parsed result is dereferenced directly.
        const auto asset = script->assets.find(*parseUuidText(assetID));
        if (asset == script->assets.end())
            throw SyncError::server(404, QStringLiteral("asset_not_found"));
        MediaDownload copy = asset->second; // co_return would move the backend's own copy away
        co_return copy;
    }
    // A null result means that nobody is signed in. The epoch is ignored here, so noticing a scope
    // switch is left entirely to the code under test.
    std::shared_ptr<MediaSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &) const override
    {
        return m_script->hasSession ? std::make_shared<ScriptedMediaClient>(m_script) : nullptr;
    }

private:
    std::shared_ptr<MediaBackendScript> m_script;
};

// A type of its own, so a test that expects it cannot be satisfied by a sync or sign-in error
// thrown for another reason.
class IncomingMediaFault : public Error {
public:
    IncomingMediaFault() : Error("the test's fault point") {}
};

// Member order matters in this fixture, because the initializers call member functions that use
// earlier members: the persistence object needs the context, provider, media store and backend to
// exist already. Destruction runs in reverse, so the persistence object goes before the media
// store it points to.
class IncomingMediaPreparationTest : public ::testing::Test {
protected:
    std::shared_ptr<const store::Schema> schema = currentSchema();
    std::shared_ptr<store::ModelContainer> container =
        store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider provider{
        LocalDataScope::anonymous(QUuid::fromString(QStringLiteral("5b2e9c14-7a3d-4f61-9e08-c4d1a6b3f257")))};
    // A fixed clock, handed to both the media store and the persistence object. A row's age is
    // then exactly what the test subtracts from it, for example 600 seconds, however slowly the
    // test runs.
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, Qt::UTC);
    std::shared_ptr<InMemoryImageStorage> storage = std::make_shared<InMemoryImageStorage>();
    // Filled in by makeMediaStore() while the next members are initialized. It has to be declared
    // before the media store, or its own null initializer would run later and wipe the pointer.
    mediatest::ControlledIndex *index = nullptr;
    std::unique_ptr<LocalMediaStore> media = makeMediaStore();
    std::shared_ptr<MediaBackendScript> backend = std::make_shared<MediaBackendScript>();
    std::vector<S3PersistenceFaultPoint> faultPoints;
    bool failCommit = false;
    std::unique_ptr<StoredPersonalSync> persistence = make(std::make_shared<ScriptedMediaClient>(backend));
    int imageCount = 0;

    // Besides building the store, this points the index member at the store's index. The pointer
    // does not own it and is good for as long as the store returned here lives.
    std::unique_ptr<LocalMediaStore> makeMediaStore()
    {
        auto controlled = std::make_unique<mediatest::ControlledIndex>();
        index = controlled.get();
        return std::make_unique<LocalMediaStore>(storage, std::move(controlled), [this] { return now; });
    }

    // Builds the object under test, with the option of leaving out the client (pass null) or the
    // media store (pass false). Both are collaborators that the preparation has to do without in
    // some tests.
    std::unique_ptr<StoredPersonalSync> make(std::shared_ptr<MediaSyncClient> client, bool withStore = true)
    {
        StoredPersonalSync::Collaborators given;
        given.mediaClient = std::move(client);
        given.mediaStore = withStore ? media.get() : nullptr;
        given.now = [this] { return now; };
        // The lambda reads the fixture's flag at the moment of the call, so a test can switch
        // commit failures on and off on an existing object. The point is recorded before the
        // throw, which means that failed commits are listed as well.
        given.faultInjector = [this](const S3PersistenceFaultPoint &point) {
            faultPoints.push_back(point);
            if (failCommit)
                throw IncomingMediaFault();
        };
        return std::make_unique<StoredPersonalSync>(context, provider, std::move(given));
    }

    QString scope() const { return provider.selectedScopeId(); }

    // An image the backend holds under a fresh asset id, with what its download announces.
    QUuid remoteImage()
    {
        // The counter goes into the image's dimensions, 5 for the first image, 6 for the second
        // and so on, so the images of one test differ in content and checksum and cannot be
        // mistaken for one another.
        ++imageCount;
        MediaDownload download;
        download.data = mediatest::decodablePng(4 + imageCount, 3);
        download.contentType = QStringLiteral("image/png");
        // Computed from the bytes as they are now. A test that alters the data afterwards gets a
        // download whose announced checksum no longer matches.
        download.checksum = QString::fromLatin1(QCryptographicHash::hash(download.data, QCryptographicHash::Sha256).toHex());
        download.filename = QStringLiteral("image.png");
        const QUuid id = QUuid::createUuid();
        backend->assets[id] = download;
        return id;
    }

    // An image already on this device under the id, optionally linked to itself as a remote asset.
    QUuid localImage(bool linked)
    {
        // The image is put on the backend as well, under the same id. Preparation could therefore
        // fetch it successfully, and a needless download would be visible in the log instead of
        // ending in a 404.
        const QUuid id = remoteImage();
        const MediaDownload &download = backend->assets[id];
        (void)media->storeDownloaded(download.data, id, download.filename, download.contentType, download.checksum);
        if (linked) {
            const FixedSelectedScope selected(scope());
            // The owner is a card with a null id, a placeholder that a later preparation is
            // expected to replace with the real one.
            StoredMediaSyncMetadata(context, selected).record(id, id, download.checksum, MediaOwner::card(QUuid()));
            context.save();
        }
        return id;
    }

    // Builds the payload shape in which images are found: a document with a list of blocks, each
    // naming one attachment by its upper-case id. Order and duplicates are kept as given, and an
    // empty list gives an empty block list.
    static JSONValue payloadNaming(const std::vector<QUuid> &images)
    {
        JSONValue::Array blocks;
        for (const QUuid &id : images)
            blocks.push_back(JSONValue::object({{"attachmentID", JSONValue::string(uuidUpperText(id))}}));
        return JSONValue::object({{"document", JSONValue::object({{"blocks", JSONValue::array(std::move(blocks))}})}});
    }

    // The sequence number is the same for every envelope made here. A row's place in the journal
    // comes from the order given to journal(), so tests about order or superseding must vary that,
    // and the revision, instead.
    static RawSyncEnvelope change(const QString &kind, const QUuid &id, const std::vector<QUuid> &images,
                                  std::optional<std::int64_t> revision = 1)
    {
        RawSyncEnvelope envelope;
        envelope.seq = 1;
        envelope.kind = kind;
        envelope.entityID = id;
        envelope.revision = revision;
        envelope.payload = payloadNaming(images);
        return envelope;
    }

    static QString deliveryKey(std::int64_t order) { return QStringLiteral("delta:%1").arg(order); }

    // Takes the envelope as raw bytes and the kind separately, so a row can say "card" in its kind
    // column while its bytes cannot be decoded at all.
    void journalBytes(std::int64_t order, const QString &kind, const QByteArray &bytes, S status,
                      std::optional<QDateTime> receivedAt = std::nullopt)
    {
        auto row = initIncomingSyncEnvelope(schema, scope(), deliveryKey(order), order, bytes, kind,
                                            QStringLiteral("required"), rawValue(status), receivedAt.value_or(now));
        context.insert(row.record());
        // Saved at once, so that a later check for unsaved changes speaks about what the
        // preparation left behind and not about the test's own setup.
        context.save();
    }

    void journal(std::int64_t order, const RawSyncEnvelope &envelope, S status = S::pending,
                 std::optional<QDateTime> receivedAt = std::nullopt)
    {
        journalBytes(order, envelope.kind, QByteArray::fromStdString(SyncJSON::encoder().encode(envelope)), status,
                     receivedAt);
    }

    // Looks the row up afresh by its delivery key, for example "delta:4" for order 4. The row must
    // exist in the selected scope, as the result is used without a check.
    QString status(std::int64_t order)
    {
        return fetchFirst<MediaJournal>(context, where<MediaJournal>(MediaJournal::Property::scopedDeliveryKey,
                                                                     ScopedKeys::scopedDeliveryKey(scope(), deliveryKey(order))))
            .statusRaw();
    }

    // Gives an empty handle when the attachment has no link row, which the tests use to show that
    // nothing was recorded.
    MediaLink link(const QUuid &id)
    {
        return fetchFirst<MediaLink>(context, where<MediaLink>(MediaLink::Property::scopedAttachmentKey,
                                                               ScopedKeys::scopedAttachmentKey(scope(), id)));
    }

    // Incoming issues are filed under a prefixed kind, so a problem with a card is found as
    // "incoming.card" together with the card's id. Tests that record an issue by hand must use the
    // same prefixed form.
    PersistedSyncIssue issue(const QString &kind, const QUuid &id)
    {
        return fetchFirst<PersistedSyncIssue>(
            context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                               ScopedKeys::scopedEntityKey(scope(), QStringLiteral("incoming.") + kind, id)));
    }

    // Asks the index record directly for the owner's key, so ownership is checked separately from
    // the owner columns of the link row.
    bool owns(const QUuid &image, const MediaOwner &owner) const
    {
        return index->saved.records.value(uuidUpperText(image)).owners.contains(owner.key());
    }

    // Runs one preparation to its end. True means that a row was moved on, be it prepared,
    // released, parked or skipped; false means that the row at the front, if there is one, needs
    // nothing. The argument tells whether the server has answered in this sync cycle, which
    // decides whether a refusal counts.
    bool prepare(bool serverAnswered = true)
    {
        return tavrel::testing::waitForTask(persistence->incoming().prepareIncomingMedia(serverAnswered));
    }
    template <typename E>
    std::optional<E> prepareFailure(bool serverAnswered = true)
    {
        return tavrel::testing::taskFailure<E>(persistence->incoming().prepareIncomingMedia(serverAnswered));
    }
};

TEST_F(IncomingMediaPreparationTest, ACardsImagesAreDownloadedAttachedLinkedAndTheRowIsPendingAgain)
{
    const QUuid card = QUuid::createUuid();
    const QUuid first = remoteImage();
    const QUuid second = remoteImage();
    // The first image is named twice on purpose. Three mentions must lead to two downloads.
    journal(1, change(QStringLiteral("card"), card, {first, second, first}));

    EXPECT_TRUE(prepare());

    EXPECT_EQ(status(1), rawValue(S::pending));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(backend->downloads.size(), 2u);
    for (const QUuid &image : {first, second}) {
        ASSERT_TRUE(media->attachment(image)) << uuidUpperText(image).toStdString();
        EXPECT_EQ(media->imageData(image), backend->assets[image].data);
        EXPECT_TRUE(owns(image, MediaOwner::card(card)));
        const MediaLink row = link(image);
        ASSERT_TRUE(row);
        EXPECT_EQ(row.remoteAssetId(), image);
        EXPECT_EQ(row.checksum(), backend->assets[image].checksum);
        EXPECT_EQ(row.ownerKind(), QStringLiteral("card"));
        EXPECT_EQ(row.ownerId(), card);
    }
    // Two images, one commit: the fault point is passed once for the row and not once per image,
    // so the links are saved together.
    ASSERT_EQ(faultPoints.size(), 1u);
    EXPECT_EQ(faultPoints.front(), S3PersistenceFaultPoint::beforeMediaMetadataCommit(QStringLiteral("card")));

    // Everything is here now: the row needs nothing, and nothing is fetched again.
    EXPECT_FALSE(prepare());
    EXPECT_EQ(backend->downloads.size(), 2u);
}

TEST_F(IncomingMediaPreparationTest, RowsThatNeedNoImagesAnswerAtOnceAndAWaitingOneIsReleased)
{
    // Nothing to look at: an empty journal, then only settled or parked rows.
    EXPECT_FALSE(prepare());
    // The image exists on the backend but not on this device. If any of the rows below were
    // wrongly taken for work, the download log checked at the end would show it.
    const QUuid image = remoteImage();
    journal(1, change(QStringLiteral("card"), QUuid::createUuid(), {image}), S::parked);
    journal(2, change(QStringLiteral("card"), QUuid::createUuid(), {image}), S::skipped);
    journal(3, change(QStringLiteral("card"), QUuid::createUuid(), {image}), S::applied);
    EXPECT_FALSE(prepare());

    RawSyncEnvelope tombstone = change(QStringLiteral("card"), QUuid::createUuid(), {image});
    tombstone.deletedAt = now;
    struct Case {
        const char *name;
        std::function<void(std::int64_t, S)> write;
    };
    const std::vector<Case> cases{
        {"no images", [&](std::int64_t order, S s) { journal(order, change(QStringLiteral("card"), QUuid::createUuid(), {}), s); }},
        {"a deletion", [&](std::int64_t order, S s) { journal(order, tombstone, s); }},
        {"a kind without images",
         [&](std::int64_t order, S s) { journal(order, change(QStringLiteral("deck"), QUuid::createUuid(), {image}), s); }},
        {"undecodable", [&](std::int64_t order, S s) { journalBytes(order, QStringLiteral("card"), "{not json", s); }},
    };
    // Each case takes two orders, so the first uses 11 and 12 and the last 17 and 18. They stay
    // clear of rows 1 to 3, and each new row comes after the ones already settled.
    std::int64_t order = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.write(++order, S::pending);
        EXPECT_FALSE(prepare());
        EXPECT_EQ(status(order), rawValue(S::pending));
        // The apply loop would take it next; settle it so the waiting twin comes up.
        auto row = fetchFirst<MediaJournal>(context, where<MediaJournal>(MediaJournal::Property::scopedDeliveryKey,
                                                                          ScopedKeys::scopedDeliveryKey(scope(), deliveryKey(order))));
        row.setStatusRaw(rawValue(S::applied));
        context.save();

        c.write(++order, S::waitingForMedia);
        // Nothing is downloaded here, yet the answer is true: releasing a waiting row back to
        // pending is progress in itself. The call after it finds the row pending and in need of
        // nothing, so it answers false.
        EXPECT_TRUE(prepare());
        EXPECT_EQ(status(order), rawValue(S::pending));
        EXPECT_FALSE(prepare());
        row = fetchFirst<MediaJournal>(context, where<MediaJournal>(MediaJournal::Property::scopedDeliveryKey,
                                                                     ScopedKeys::scopedDeliveryKey(scope(), deliveryKey(order))));
        row.setStatusRaw(rawValue(S::applied));
        context.save();
    }
    EXPECT_TRUE(backend->downloads.empty());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingMediaPreparationTest, TheRowLookedAtIsTheLowestOrderedPendingOrWaitingOneAndNeverABlockedOne)
{
    // Whichever of the two statuses comes first in the journal's order is prepared first; a blocked
    // row ahead of both, and rows of another scope, are passed over.
    struct Case {
        const char *name;
        S lower;
        S higher;
    };
    for (const Case &c : {Case{"waiting before pending", S::waitingForMedia, S::pending},
                          Case{"pending before waiting", S::pending, S::waitingForMedia}}) {
        SCOPED_TRACE(c.name);
        backend->downloads.clear();
        context.rollback();
        // Both rounds write the same orders and therefore the same delivery keys, so the rows of
        // the first round have to go before the second begins.
        for (auto &row : fetchAll<MediaJournal>(context))
            context.remove(row.record());
        context.save();
        const QUuid blocked = remoteImage(), lower = remoteImage(), higher = remoteImage(), other = remoteImage();
        journal(1, change(QStringLiteral("card"), QUuid::createUuid(), {blocked}), S::blockedUnsupported);
        // Written out by hand because journal() puts its rows in the selected scope. With order 2
        // this row would come before both candidates if the scope were not part of the search.
        auto elsewhere = initIncomingSyncEnvelope(
            schema, QStringLiteral("anonymous:other"), deliveryKey(2), 2,
            QByteArray::fromStdString(SyncJSON::encoder().encode(change(QStringLiteral("card"), QUuid::createUuid(), {other}))),
            QStringLiteral("card"), QStringLiteral("required"), rawValue(S::pending), now);
        context.insert(elsewhere.record());
        context.save();
        // Row 7 is inserted before row 4, so picking rows by insertion instead of by journal order
        // would fetch the wrong image.
        journal(7, change(QStringLiteral("card"), QUuid::createUuid(), {higher}), c.higher);
        journal(4, change(QStringLiteral("card"), QUuid::createUuid(), {lower}), c.lower);

        EXPECT_TRUE(prepare());

        // One download shows both that the right row was chosen and that the call stopped after
        // it. Row 7 keeps the status it was written with.
        EXPECT_EQ(backend->downloads, std::vector<QString>{uuidUpperText(lower)});
        EXPECT_EQ(status(4), rawValue(S::pending));
        EXPECT_EQ(status(7), rawValue(c.higher));
        EXPECT_EQ(status(1), rawValue(S::blockedUnsupported));
    }
}

TEST_F(IncomingMediaPreparationTest, AStoredImageIsNotFetchedButStillAttachedAndLinkedInTheSameSave)
{
    const QUuid note = QUuid::createUuid();
    // The three images cover the possible starting points: bytes and link both here, bytes without
    // a link, and neither. Only the last one needs a download.
    const QUuid present = localImage(true);
    const QUuid unlinked = localImage(false);
    const QUuid missing = remoteImage();
    journal(1, change(QStringLiteral("note"), note, {present, unlinked, missing}));

    EXPECT_TRUE(prepare());

    EXPECT_EQ(backend->downloads, std::vector<QString>{uuidUpperText(missing)});
    for (const QUuid &image : {present, unlinked, missing}) {
        // Images of a "note" change are owned under the card owner kind, with the note's id. The
        // image that was already linked started with the placeholder owner, so this also shows
        // that an existing link gets its owner updated.
        EXPECT_TRUE(owns(image, MediaOwner::card(note)));
        EXPECT_EQ(link(image).remoteAssetId(), image);
        EXPECT_EQ(link(image).ownerId(), note);
    }
    EXPECT_EQ(status(1), rawValue(S::pending));
}

TEST_F(IncomingMediaPreparationTest, AnUnlinkedLocalImageNeedsASessionAndWithoutAClientTheRowWaits)
{
    const QUuid card = QUuid::createUuid();
    // The bytes are on the device but no link says which remote asset they are, so the row still
    // counts as work although there is nothing to download.
    journal(1, change(QStringLiteral("card"), card, {localImage(false)}));

    backend->hasSession = false;
    EXPECT_TRUE(prepareFailure<AuthError>());
    // The missing session is found before the row is touched, so it stays pending and is not
    // marked as waiting.
    EXPECT_EQ(status(1), rawValue(S::pending));
    EXPECT_TRUE(backend->downloads.empty());

    for (bool withStore : {false, true}) {
        SCOPED_TRACE(withStore ? "no media client" : "no media store");
        // The session is still missing in this loop, yet the round with a client and no store
        // expects the media error. The missing collaborator has to be noticed before the session
        // is asked for.
        persistence = withStore ? make(nullptr) : make(std::make_shared<ScriptedMediaClient>(backend), false);
        // The second round starts from a row that is already waiting and must end in the same
        // error and status, so repeated syncs neither park the row nor release it.
        for (int sync = 0; sync < 2; ++sync) {
            const auto failure = prepareFailure<SyncError>();
            ASSERT_TRUE(failure);
            // The error names the card whose row is held up, not the image.
            EXPECT_EQ(*failure, SyncError::mediaUnavailable(uuidUpperText(card)));
            EXPECT_EQ(status(1), rawValue(S::waitingForMedia));
        }
    }
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingMediaPreparationTest, PermanentFailuresParkTheRowAtOnceAndKeepNothingOfTheCall)
{
    struct Case {
        const char *name;
        std::function<void(const QUuid &)> breakImage;
    };
    const std::vector<Case> cases{
        {"404", [&](const QUuid &image) { backend->assets.erase(image); }},
        {"a checksum mismatch reported by the client",
         [&](const QUuid &) {
             backend->failures.push_back(
                 std::make_exception_ptr(SyncError::mediaUnavailable(QStringLiteral("media_checksum_mismatch"))));
         }},
        {"bytes that are not the announced ones", [&](const QUuid &image) { backend->assets[image].data.append('x'); }},
        {"an answer that does not read",
         [&](const QUuid &) { backend->failures.push_back(std::make_exception_ptr(SyncError::decoding())); }},
    };
    std::int64_t order = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid card = QUuid::createUuid();
        const QUuid fine = remoteImage();
        const QUuid broken = remoteImage();
        c.breakImage(broken);
        // The good image sorts first or second; either way nothing of the row is recorded.
        journal(++order, change(QStringLiteral("card"), card, {fine, broken}));

        EXPECT_TRUE(prepare());

        EXPECT_EQ(status(order), rawValue(S::parked));
        const PersistedSyncIssue parked = issue(QStringLiteral("card"), card);
        ASSERT_TRUE(parked);
        EXPECT_EQ(parked.code(), QStringLiteral("incoming_media_unavailable"));
        EXPECT_EQ(parked.message(), StoredIncomingMediaPreparation::permanentFailureMessage());
        EXPECT_FALSE(link(fine));
        EXPECT_FALSE(link(broken));
        EXPECT_FALSE(context.hasChanges());
    }
    // None of the four cases got as far as the point before the media metadata commit. The good
    // image was not committed and then undone; it was never offered for saving.
    EXPECT_TRUE(faultPoints.empty());
}

TEST_F(IncomingMediaPreparationTest, RetryableRefusalsDeferUntilTheRowIsOldRefusedThriceOrAlreadyAnIssue)
{
    const auto refusal = [] { return std::make_exception_ptr(SyncError::server(503, std::nullopt)); };
    const QUuid old = QUuid::createUuid();
    journal(1, change(QStringLiteral("card"), old, {remoteImage()}), S::pending, now.addSecs(-600));

    // Before the server answered anything in this cycle, the refusal defers and is not counted.
    backend->failures = {refusal(), refusal(), refusal()};
    // Three rounds, because three counted refusals would park the row. Still waiting after the
    // third, it shows that refusals count for nothing while the server has not answered, even for
    // a row this old.
    for (int sync = 0; sync < 3; ++sync) {
        const auto deferred = prepareFailure<IncomingMediaDeferred>(false);
        ASSERT_TRUE(deferred);
        EXPECT_TRUE(isSyncError(deferred->underlying(), SyncError::Kind::server));
        EXPECT_EQ(status(1), rawValue(S::waitingForMedia));
    }
    // Once it has, a row received ten minutes ago is parked at the first refusal.
    backend->failures = {refusal()};
    EXPECT_TRUE(prepare(true));
    EXPECT_EQ(status(1), rawValue(S::parked));
    EXPECT_EQ(issue(QStringLiteral("card"), old).message(), StoredIncomingMediaPreparation::repeatedRefusalMessage());

    // A fresh row is deferred twice and parked at the third refusal of this process.
    const QUuid fresh = QUuid::createUuid();
    journal(2, change(QStringLiteral("card"), fresh, {remoteImage()}));
    // A 408 among the 503s counts like them: the first two refusals defer the row and the third
    // parks it. The row was received at the fixed current time, so its age plays no part.
    backend->failures = {refusal(), std::make_exception_ptr(SyncError::server(408, std::nullopt)), refusal()};
    EXPECT_TRUE(prepareFailure<IncomingMediaDeferred>());
    EXPECT_TRUE(prepareFailure<IncomingMediaDeferred>());
    EXPECT_EQ(status(2), rawValue(S::waitingForMedia));
    EXPECT_TRUE(prepare());
    EXPECT_EQ(status(2), rawValue(S::parked));

    // Parked again after a requeue with the issue still there: at the first refusal.
    auto row = fetchFirst<MediaJournal>(context, where<MediaJournal>(MediaJournal::Property::scopedDeliveryKey,
                                                                      ScopedKeys::scopedDeliveryKey(scope(), deliveryKey(2))));
    row.setStatusRaw(rawValue(S::pending));
    context.save();
    backend->failures = {refusal()};
    EXPECT_TRUE(prepare());
    EXPECT_EQ(status(2), rawValue(S::parked));
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(IncomingMediaPreparationTest, PassingFailuresOtherThanServerRefusalsAlwaysDefer)
{
    const QUuid card = QUuid::createUuid();
    const QUuid image = remoteImage();
    // An hour old, with the server known to have answered: under these conditions a 503 would park
    // the row at once. There are also four failures in a row, one more than the limit for
    // refusals, so neither age nor count may matter for these errors.
    journal(1, change(QStringLiteral("card"), card, {image}), S::pending, now.addSecs(-3600));
    const auto lostConnection = [] { return std::make_exception_ptr(AuthError::network(QStringLiteral("lost"))); };
    const std::vector<std::exception_ptr> failures{lostConnection(), std::make_exception_ptr(AuthError::sessionExpired()),
                                                   std::make_exception_ptr(SyncError::rateLimited(std::nullopt)),
                                                   lostConnection()};
    for (const std::exception_ptr &failure : failures) {
        backend->failures = {failure};
        const auto deferred = prepareFailure<IncomingMediaDeferred>(true);
        ASSERT_TRUE(deferred);
        // The deferral carries the failure itself, for the engine to report.
        EXPECT_EQ(StoredIncomingMediaPreparation::isRetryableServerError(deferred->underlying()), false);
        EXPECT_TRUE(StoredIncomingMediaPreparation::isTransientTransferError(deferred->underlying()));
        EXPECT_EQ(status(1), rawValue(S::waitingForMedia));
    }
    // Deferring leaves no issue behind, so the user-visible record stays empty however often the
    // connection fails.
    EXPECT_FALSE(issue(QStringLiteral("card"), card));

    // The connection is back: the next sync prepares it.
    EXPECT_TRUE(prepare());
    EXPECT_EQ(status(1), rawValue(S::pending));
    EXPECT_EQ(link(image).remoteAssetId(), image);
}

TEST_F(IncomingMediaPreparationTest, ARowALaterRowOfItsCardReplacesIsSkippedAndTheIssueGoesWithIt)
{
    const QUuid card = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    const QUuid image = remoteImage();
    // With the asset gone the download ends in a 404, which normally parks the row. That makes the
    // outcome depend on whether a later row replaces this one.
    backend->assets.erase(image);
    persistence->scope().recordIssue(QStringLiteral("incoming.card"), card, QStringLiteral("incoming_media_unavailable"),
                             QStringLiteral("earlier"));
    context.save();
    journal(1, change(QStringLiteral("card"), card, {image}, 3));
    journal(2, change(QStringLiteral("card"), other, {image}, 9)); // another card
    // Same card, later in the journal and with an equal revision, which is enough to replace row
    // 1. That it has already been applied makes no difference.
    journal(3, change(QStringLiteral("card"), card, {}, 3), S::applied);

    EXPECT_TRUE(prepare());

    EXPECT_EQ(status(1), rawValue(S::skipped));
    EXPECT_FALSE(issue(QStringLiteral("card"), card));

    // An older later row supersedes nothing: the other card is parked.
    journal(4, change(QStringLiteral("card"), other, {}, 8));
    EXPECT_TRUE(prepare());
    EXPECT_EQ(status(2), rawValue(S::parked));
    EXPECT_TRUE(issue(QStringLiteral("card"), other));
}

TEST_F(IncomingMediaPreparationTest, SupersedingRowsTable)
{
    const QUuid card = QUuid::createUuid();
    struct Case {
        std::optional<std::int64_t> own;
        std::optional<std::int64_t> later;
        bool superseded;
    };
    // A later row replaces an earlier one if its revision is equal or higher: 3 then 3 and 3 then
    // 4 do, 3 then 2 does not. If either revision is missing there is nothing to compare, and the
    // later row wins.
    for (const Case &c : std::vector<Case>{{3, 3, true}, {3, 4, true}, {3, 2, false}, {std::nullopt, 1, true},
                                           {3, std::nullopt, true}}) {
        for (const MediaJournal &row : fetchAll<MediaJournal>(context))
            context.remove(row.record());
        context.save();
        journal(1, change(QStringLiteral("card"), card, {}, c.own));
        journal(2, change(QStringLiteral("card"), card, {}, c.later), S::parked);
        // A decoy with the same id and a much higher revision but another kind. Together with the
        // unreadable row after it, it would turn the 3 then 2 case into a wrong yes if kind or
        // readability were ignored.
        journal(3, change(QStringLiteral("note"), card, {}, 99));
        journalBytes(4, QStringLiteral("card"), "{broken", S::pending);
        EXPECT_EQ(persistence->incoming().incomingMedia().isSupersededInJournal(change(QStringLiteral("card"), card, {}, c.own), 1),
                  c.superseded);
    }
}

TEST_F(IncomingMediaPreparationTest, AStudyNoteBlocksImagesBelongToItsNoteOrElseToTheBlock)
{
    const QUuid note = QUuid::createUuid();
    const QUuid block = QUuid::createUuid();
    const QUuid orphan = QUuid::createUuid();
    const QUuid first = remoteImage();
    const QUuid second = remoteImage();
    RawSyncEnvelope withParent = change(QStringLiteral("studyNoteBlock"), block, {first});
    // With a parent the images go to that note. The second row has none, so its own id takes the
    // note's place.
    withParent.parentID = note;
    journal(1, withParent);
    journal(2, change(QStringLiteral("studyNoteBlock"), orphan, {second}));

    EXPECT_TRUE(prepare());
    // The apply loop takes row 1 here.
    auto row = fetchFirst<MediaJournal>(context, where<MediaJournal>(MediaJournal::Property::scopedDeliveryKey,
                                                                      ScopedKeys::scopedDeliveryKey(scope(), deliveryKey(1))));
    // Left pending, row 1 would remain the lowest candidate. The next call would find it complete
    // and answer false without reaching row 2.
    row.setStatusRaw(rawValue(S::applied));
    context.save();
    EXPECT_TRUE(prepare());

    EXPECT_TRUE(owns(first, MediaOwner::studyNote(note)));
    EXPECT_EQ(link(first).ownerKind(), MediaOwner::studyNote(note).kindName());
    EXPECT_EQ(link(first).ownerId(), note);
    EXPECT_TRUE(owns(second, MediaOwner::studyNote(orphan)));
    EXPECT_EQ(link(second).ownerId(), orphan);
}

TEST_F(IncomingMediaPreparationTest, AScopeSwitchDuringADownloadCancelsAndWritesNothingForTheOldScope)
{
    const QUuid image = remoteImage();
    journal(1, change(QStringLiteral("card"), QUuid::createUuid(), {image}));
    // Taken before the switch, because scope() asks the provider for whatever is selected at the
    // time of the call.
    const QString oldScope = scope();
    // The same scope under a new epoch: the account was switched away and back during the download.
    backend->duringDownload = [this] { provider.renewEpoch(); };

    EXPECT_TRUE(prepareFailure<OperationCancelled>());

    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.count(MediaLink::entityName.toString()), 0);
    const auto row = fetchFirst<MediaJournal>(context, where<MediaJournal>(MediaJournal::Property::scopedDeliveryKey,
                                                                            ScopedKeys::scopedDeliveryKey(oldScope, deliveryKey(1))));
    // The waiting status was saved before the download began, while the old epoch was still
    // current. Nothing after the switch may change it, not even to put it back to pending.
    EXPECT_EQ(row.statusRaw(), rawValue(S::waitingForMedia));
}

TEST_F(IncomingMediaPreparationTest, AFailedClosingSaveRollsBackAndTheRowKeepsWaiting)
{
    const QUuid image = remoteImage();
    journal(1, change(QStringLiteral("card"), QUuid::createUuid(), {image}));
    failCommit = true;

    EXPECT_TRUE(prepareFailure<IncomingMediaFault>());

    EXPECT_FALSE(context.hasChanges());
    // Marking the row as waiting is an earlier save of its own, so rolling back the closing save
    // returns to waiting and not to pending.
    EXPECT_EQ(status(1), rawValue(S::waitingForMedia));
    EXPECT_FALSE(link(image));

    // The bytes are kept: the next attempt links them without fetching again.
    failCommit = false;
    EXPECT_TRUE(prepare());
    EXPECT_EQ(backend->downloads.size(), 1u);
    EXPECT_EQ(status(1), rawValue(S::pending));
}

TEST_F(IncomingMediaPreparationTest, ResolutionMediaIsStoredInOneSaveAndAFailureLeavesNothing)
{
    const QUuid card = QUuid::createUuid();
    const QUuid image = remoteImage();
    const QUuid gone = remoteImage();
    backend->assets.erase(gone);
    SyncRemoteSnapshot side;
    side.kind = QStringLiteral("card");
    side.entityID = card;
    side.serverRevision = 4;
    side.payload = payloadNaming({image, gone});
    journal(1, change(QStringLiteral("card"), card, {}));

    const auto failure = tavrel::testing::taskFailure<SyncError>(
        persistence->incoming().incomingMedia().prepareResolutionMedia(side, provider.syncSnapshot()));
    ASSERT_TRUE(failure);
    // Unlike the journal path, this call hands the 404 itself to the caller. It neither parks nor
    // skips a row, so the card's pending journal row below is unchanged.
    EXPECT_EQ(failure->status(), 404);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(link(image));
    EXPECT_EQ(status(1), rawValue(S::pending));

    side.payload = payloadNaming({image});
    tavrel::testing::waitForTask(persistence->incoming().incomingMedia().prepareResolutionMedia(side, provider.syncSnapshot()));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(owns(image, MediaOwner::card(card)));
    EXPECT_EQ(link(image).remoteAssetId(), image);

    // A deletion has nothing to bring; without a session nothing can be brought.
    side.deletedAt = now;
    // A new image that is not on the device, so a download attempted for the deletion, or for the
    // call without a session, would add to the log.
    side.payload = payloadNaming({remoteImage()});
    tavrel::testing::waitForTask(persistence->incoming().incomingMedia().prepareResolutionMedia(side, provider.syncSnapshot()));
    side.deletedAt.reset();
    backend->hasSession = false;
    EXPECT_TRUE(tavrel::testing::taskFailure<AuthError>(
        persistence->incoming().incomingMedia().prepareResolutionMedia(side, provider.syncSnapshot())));
    // The total is two whichever image the first call starts with. If it fetches the good image
    // and then fails on the other, the second call finds the bytes kept; if it fails first, the
    // second call fetches the good one.
    EXPECT_EQ(backend->downloads.size(), 2u);
}

TEST_F(IncomingMediaPreparationTest, PayloadIdentifiersMapBetweenLocalAttachmentsAndRemoteAssets)
{
    StoredIncomingMediaPreparation &helpers = persistence->incoming().incomingMedia();
    const QUuid local = localImage(false);
    const QUuid asset = QUuid::createUuid();
    const QUuid unknown = QUuid::createUuid();
    const QUuid alsoLinked = QUuid::createUuid(); // linked to the asset, but not on this device
    const FixedSelectedScope selected(scope());
    StoredMediaSyncMetadata metadata(context, selected);
    // Recorded before the local one, so taking the first link found for the asset would give the
    // wrong attachment. The mapping has to prefer the one whose bytes are on this device.
    metadata.record(alsoLinked, asset, std::nullopt, MediaOwner::card(QUuid()));
    metadata.record(local, asset, std::nullopt, MediaOwner::card(QUuid()));
    context.save();

    // Ids without a link pass through unchanged in both directions, so a payload can mix mapped
    // and unmapped images without losing any.
    EXPECT_EQ(helpers.mapAttachmentIDsToLocal(payloadNaming({asset, unknown})), payloadNaming({local, unknown}));
    EXPECT_EQ(helpers.mapAttachmentIDsToRemote(payloadNaming({local, unknown})), payloadNaming({asset, unknown}));
    EXPECT_EQ(helpers.mapAttachmentIDsToRemote(std::nullopt), std::nullopt);

    // Forgetting the local attachment forgets its asset on every row linked to it.
    helpers.forgetRemoteMedia({local});
    EXPECT_FALSE(link(local).remoteAssetId());
    EXPECT_FALSE(link(alsoLinked).remoteAssetId());
    EXPECT_TRUE(context.hasChanges()); // left to the caller's save
    context.rollback();
}

// The two answers work together: a transient error makes the row wait, and a retryable one, which
// here is transient too, also counts towards parking. A 429 is the telling case, as it waits
// without being counted. A cancellation is neither.
TEST_F(IncomingMediaPreparationTest, TransferErrorsAreClassified)
{
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool transient;
        bool retryable;
    };
    // The generic parameter keeps each error's concrete type in the exception pointer, so the
    // classifiers meet the same types as they would from a real transfer.
    const auto e = [](auto error) { return std::make_exception_ptr(error); };
    for (const Case &c : std::vector<Case>{
             {"network", e(AuthError::network(QStringLiteral("x"))), true, false},
             {"signed out", e(AuthError::signedOut()), true, false},
             {"408", e(SyncError::server(408, std::nullopt)), true, true},
             {"500", e(SyncError::server(500, std::nullopt)), true, true},
             {"404", e(SyncError::server(404, std::nullopt)), false, false},
             {"429", e(SyncError::rateLimited(std::nullopt)), true, false},
             {"media unavailable", e(SyncError::mediaUnavailable(QStringLiteral("x"))), false, false},
             {"decoding", e(SyncError::decoding()), false, false},
             {"cancelled", e(OperationCancelled()), false, false},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredIncomingMediaPreparation::isTransientTransferError(c.error), c.transient);
        EXPECT_EQ(StoredIncomingMediaPreparation::isRetryableServerError(c.error), c.retryable);
    }
}

} // namespace
