/*
 * Drives the preparation of outgoing media end to end: a note is staged as waiting for media, its
 * images go up to a scripted fake backend, and the stored payload is then checked for the server's
 * asset ids. The fixture holds one persistence context, one media store and one settable clock,
 * and lookups by scoped key read back rows, issues and metadata. A wrapper around the real HTTP
 * client lets a test act between the backend's answer and the moment the preparation resumes. With
 * it the tests edit or delete a row, switch the scope or script the next reply in mid-upload.
 */
#include "Sync/Outbox/StoredOutgoingMediaPreparation.h"

#include "Accounts/AuthModel.h"
#include "CardContent/JSONValue.h"
#include "Foundation/Uuid.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/HTTPMediaSyncClient.h"
#include "Media/LocalMediaStore.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "OutgoingSyncStore.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Engine/PersonalSyncRequests.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/SyncErrors.h"
#include "SyncClientHarness.h"
#include "TaskWaiting.h"

#include <nlohmann/json.hpp>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::FakeReply;
using tavrel::testing::FakeSyncBackend;
using MediaOutboxRow = PersistedContentOutboxEntry;
using MediaMetadataRow = PersistedMediaSyncMetadata;

namespace {

// A type of its own, so that a test expecting the hook's exception can't be satisfied by a sync,
// auth or store error.
class MediaHookFailure : public Error {
public:
    MediaHookFailure() : Error("the test's fault hook") {}
};

// What the tests do while an upload is under way: after the backend answered, before the
// preparation sees the answer.
struct UploadHooks {
    // Runs only after an upload that succeeded, since an exception from the inner client leaves
    // the coroutine first.
    std::function<void()> afterUpload;
    // Counts attempts, failed ones included, because it goes up before the inner client is called.
    int uploads = 0;
};

// Passes calls on to the inner client and adds the hooks around uploads. The hooks are held by
// shared pointer, so a test can change them at any time and pinned copies use the same counter and
// callback.
class InterceptingMediaClient final : public MediaSyncClient {
public:
    InterceptingMediaClient(std::shared_ptr<MediaSyncClient> inner, std::shared_ptr<UploadHooks> hooks)
        : m_inner(std::move(inner))
        , m_hooks(std::move(hooks))
    {
    }

    QCoro::Task<QString> upload(QByteArray data, MediaUploadDescriptor descriptor, CancellationToken cancellation) override
    {
        ++m_hooks->uploads;
        QCoro::Task<QString> sending = m_inner->upload(std::move(data), std::move(descriptor), std::move(cancellation));
        QString key = co_await std::move(sending);
        if (m_hooks->afterUpload) {
            // Calls a copy, because hooks here clear afterUpload while they run. Running the
            // member itself would destroy the closure in the middle of its own call.
            const auto hook = m_hooks->afterUpload;
            hook();
        }
        co_return key;
    }
    QCoro::Task<MediaDownload> download(QString assetID, CancellationToken cancellation) override
    {
        return m_inner->download(std::move(assetID), std::move(cancellation));
    }
    std::shared_ptr<MediaSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &epoch) const override
    {
        // The pinned client has to be wrapped again, or uploads through it would bypass the
        // counter and the hook. A null result stays null, so the caller still sees that pinning
        // gave no client.
        auto pinned = m_inner->pinnedToSession(epoch);
        return pinned ? std::make_shared<InterceptingMediaClient>(std::move(pinned), m_hooks) : nullptr;
    }

private:
    std::shared_ptr<MediaSyncClient> m_inner;
    std::shared_ptr<UploadHooks> m_hooks;
};

class StoredOutgoingMediaPreparationTest : public tavrel::testing::OutgoingSyncStoreTest {
protected:
    tavrel::testing::SyncClientHarness harness;
    // The scope the preparation sees. It is separate from the fixed selection below, which the
    // outbox and the metadata store use, so a test can switch this one alone.
    LocalDataScopeProvider provider{*LocalDataScope::fromRawValue(scope)};
    FixedSelectedScope selected{scope};
    // The media store, the preparation and the outbox read this through lambdas, so assigning a
    // later time moves all three at once. The HTTP client runs on the harness's own clock.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    std::shared_ptr<InMemoryImageStorage> storage = std::make_shared<InMemoryImageStorage>();
    std::unique_ptr<LocalMediaStore> media = std::make_unique<LocalMediaStore>(
        storage, std::make_unique<mediatest::ControlledIndex>(), [this] { return now; });
    std::shared_ptr<UploadHooks> hooks = std::make_shared<UploadHooks>();
    std::shared_ptr<MediaSyncClient> client = std::make_shared<InterceptingMediaClient>(
        std::make_shared<HTTPMediaSyncClient>(harness.backend.configuration(), harness.transport, harness.authed,
                                              harness.clock),
        hooks);
    std::vector<S3PersistenceFaultPoint> hookCalls;
    // An empty optional never equals a fault point, so the hook only records until a test sets
    // this.
    std::optional<S3PersistenceFaultPoint::Case> failAt;
    // Records the point before it may throw, so a point that fails is listed as well.
    S3PersistenceFaultHook faultHook = [this](const S3PersistenceFaultPoint &point) {
        hookCalls.push_back(point);
        if (failAt == point.which())
            throw MediaHookFailure();
    };
    // Must stay below client, media, provider, now and faultHook: members are initialised in the
    // order of declaration, and make() uses them.
    StoredOutgoingMediaPreparation preparation = make(client, media.get());
    StoredContentOutbox outbox{context, selected, [this] { return now; }};
    int imageCount = 0;

    // Either argument may be null; one test relies on that to check that the preparation then does
    // nothing.
    StoredOutgoingMediaPreparation make(std::shared_ptr<MediaSyncClient> mediaClient, MediaStore *store)
    {
        return StoredOutgoingMediaPreparation(
            context, [this] { return provider.syncSnapshot(); }, std::move(mediaClient), store, [this] { return now; },
            faultHook);
    }

    QUuid image()
    {
        // The first argument differs on each call (5, 6, 7 and so on), so the images of a test are
        // not copies of one another.
        ++imageCount;
        return media->importImage(mediatest::decodablePng(4 + imageCount, 3), std::nullopt).id;
    }

    // A note whose document refers to the images (each in upper case, as documents write them), one of
    // them also as a legacy image reference; staged waiting for media and saved.
    static JSONValue payloadNaming(const std::vector<QUuid> &images)
    {
        // Keeps order and duplicates: {a, a, b} gives three attachment blocks and then the legacy
        // one for a, four in all. An empty list gives an empty array of blocks.
        JSONValue::Array blocks;
        for (const QUuid &id : images)
            blocks.push_back(JSONValue::object({{"attachmentID", JSONValue::string(uuidUpperText(id))}}));
        // Written in lower case on purpose: the tests expect upper case afterwards, so the
        // reference must be both recognised in this form and rewritten.
        if (!images.empty())
            blocks.push_back(JSONValue::object({{"type", JSONValue::string("imageReference")},
                                                {"value", JSONValue::string(uuidLowerText(images.front()))}}));
        return JSONValue::object({{"noteType", JSONValue::string("basic")}, {"blocks", JSONValue::array(std::move(blocks))}});
    }
    // Calling this again for the same entity is how the tests edit a row during an upload. The
    // save matters there too, as it leaves no pending change of the test's own in the shared
    // context.
    void stage(const QUuid &entity, const std::vector<QUuid> &images)
    {
        outbox.stage({.kind = SyncKind::note,
                      .entityId = entity,
                      .parentId = QUuid::createUuid(),
                      .payload = payloadNaming(images),
                      .deferredForMedia = true});
        context.save();
    }
    QUuid stageNote(const std::vector<QUuid> &images)
    {
        const QUuid entity = QUuid::createUuid();
        stage(entity, images);
        return entity;
    }

    // Fetches anew on each call, so it shows what the preparation left behind. The result tests
    // false when there is no such row, which the deletion test uses.
    MediaOutboxRow row(const QUuid &entity)
    {
        return fetchFirst<MediaOutboxRow>(
            context, where<MediaOutboxRow>(MediaOutboxRow::Property::scopedEntityKey, ScopedKeys::scopedEntityKey(scope, u"note", entity)));
    }
    nlohmann::json payload(const QUuid &entity) { return nlohmann::json::parse(row(entity).payloadData()->toStdString()); }
    PersistedSyncIssue issue(const QUuid &entity)
    {
        return fetchFirst<PersistedSyncIssue>(
            context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                               ScopedKeys::scopedEntityKey(scope, u"note", entity)));
    }
    MediaMetadataRow metadata(const QUuid &local)
    {
        return fetchFirst<MediaMetadataRow>(context, where<MediaMetadataRow>(MediaMetadataRow::Property::scopedAttachmentKey,
                                                             ScopedKeys::scopedAttachmentKey(scope, local)));
    }
    // Counts the requests that reached the backend, refused ones included. It differs from
    // hooks->uploads, which counts calls to the client and so also those that fail before sending.
    std::size_t sessionsOpened() const
    {
        return harness.requests("POST", FakeSyncBackend::uploadSessionsPath).size();
    }

    // Returns the number of rows prepared, not of images uploaded. The default limit is far above
    // the number of rows a test here stages.
    std::int64_t prepare(std::int64_t limit = 50) { return tavrel::testing::waitForTask(preparation.prepareMedia(limit)); }
    template <typename E>
    std::optional<E> prepareFailure(std::int64_t limit = 50)
    {
        return tavrel::testing::taskFailure<E>(preparation.prepareMedia(limit));
    }
};

TEST_F(StoredOutgoingMediaPreparationTest, ImagesGoUpOnceAndThePayloadNamesTheServersAssetsInUpperCase)
{
    const QUuid a = image();
    const QUuid b = image();
    const QUuid twice = stageNote({a, a, b}); // a referred to three times in all
    const QUuid again = stageNote({a});
    const QUuid plain = stageNote({});
    // Kept to show that a row without images comes through byte for byte, with no parsing and
    // rewriting that could reorder its keys.
    const QByteArray plainBytes = *row(plain).payloadData();
    // An issue left from an earlier attempt, planted so that the test can check that a successful
    // preparation removes it.
    context.insert(initSyncIssue(schema, scope, QUuid::createUuid(), QStringLiteral("note"), twice,
                                 QStringLiteral("media_unusable"), QStringLiteral("earlier"), now)
                       .record());
    context.save();

    // Three rows but two uploads: the row without images counts as prepared, and image a, shared
    // by two rows, goes up once.
    EXPECT_EQ(prepare(), 3);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(sessionsOpened(), 2u);

    const QUuid assetA = *metadata(a).remoteAssetId();
    const QUuid assetB = *metadata(b).remoteAssetId();
    EXPECT_TRUE(harness.sync.asset(assetA));
    EXPECT_TRUE(harness.sync.asset(assetB));
    const auto blocks = payload(twice)["blocks"];
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0]["attachmentID"], uuidUpperText(assetA).toStdString());
    EXPECT_EQ(blocks[1]["attachmentID"], uuidUpperText(assetA).toStdString());
    EXPECT_EQ(blocks[2]["attachmentID"], uuidUpperText(assetB).toStdString());
    EXPECT_EQ(blocks[3]["value"], uuidUpperText(assetA).toStdString());
    EXPECT_EQ(payload(again)["blocks"][0]["attachmentID"], uuidUpperText(assetA).toStdString());
    EXPECT_EQ(*row(plain).payloadData(), plainBytes);
    for (const QUuid &entity : {twice, again, plain})
        EXPECT_FALSE(row(entity).deferredForMedia());
    EXPECT_FALSE(issue(twice));

    EXPECT_EQ(metadata(a).checksum(), media->attachment(a)->checksum);
    EXPECT_EQ(metadata(a).ownerKind(), QStringLiteral("note"));
    // Both rows refer to a, but the metadata names the one for which it was uploaded. The later
    // row reuses the record and does not take it over.
    EXPECT_EQ(metadata(a).ownerId(), twice);
    // Two points for each of three rows. The row without images passes through both as well, so
    // commits are made per row and not per image.
    ASSERT_EQ(hookCalls.size(), 6u);
    EXPECT_EQ(hookCalls[0], S3PersistenceFaultPoint::beforeMediaMetadataCommit(QStringLiteral("note")));
    EXPECT_EQ(hookCalls[1], S3PersistenceFaultPoint::afterMediaMetadataCommit(QStringLiteral("note")));

    // Nothing waits any more: nothing is sent.
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(sessionsOpened(), 2u);
}

TEST_F(StoredOutgoingMediaPreparationTest, TheLimitCountsPreparedRowsAndNothingIsDoneWithoutClientOrStore)
{
    const QUuid first = stageNote({image()});
    const QUuid second = stageNote({image()});

    // A missing client or store gives a result of 0 and no exception, and the rows keep waiting
    // for a later call.
    StoredOutgoingMediaPreparation withoutClient = make(nullptr, media.get());
    StoredOutgoingMediaPreparation withoutStore = make(client, nullptr);
    EXPECT_EQ(tavrel::testing::waitForTask(withoutClient.prepareMedia(5)), 0);
    EXPECT_EQ(tavrel::testing::waitForTask(withoutStore.prepareMedia(5)), 0);
    EXPECT_EQ(prepare(0), 0);
    EXPECT_EQ(sessionsOpened(), 0u);
    EXPECT_TRUE(row(first).deferredForMedia());

    // With a limit of 1 the row staged first is taken and the second is left; the next call then
    // reaches the second.
    EXPECT_EQ(prepare(1), 1);
    EXPECT_FALSE(row(first).deferredForMedia());
    EXPECT_TRUE(row(second).deferredForMedia());
    EXPECT_EQ(prepare(1), 1);
    EXPECT_FALSE(row(second).deferredForMedia());
}

TEST_F(StoredOutgoingMediaPreparationTest, ARefusedImageBecomesAnIssueAndIsLeftAloneForSixHours)
{
    struct Case {
        const char *name;
        FakeReply reply;
        QString detail;
    };
    // The message carries the status, and the server's code after it only if the reply had one: "
    // (400 bad_image)" against " (413)".
    const Case cases[] = {
        {"with the server's code", FakeReply::error(400, QStringLiteral("bad_image")), QStringLiteral(" (400 bad_image)")},
        {"without a code", FakeReply::json(413, "{}"), QStringLiteral(" (413)")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QUuid entity = stageNote({image()});
        const QByteArray waiting = *row(entity).payloadData();
        harness.backend.respondOnce("POST", FakeSyncBackend::uploadSessionsPath, test.reply);
        // The backend's request log grows over both cases, so the counts below are relative to
        // this one.
        const std::size_t before = sessionsOpened();

        // A refusal belongs to the row: the call returns normally with 0, where a transient
        // failure would throw.
        EXPECT_EQ(prepare(), 0);
        ASSERT_TRUE(issue(entity));
        EXPECT_EQ(issue(entity).code(), StoredOutgoingMediaPreparation::mediaRefusedCode);
        EXPECT_EQ(issue(entity).message(), QStringLiteral("The cloud refused this item's image") + test.detail
                                               + QStringLiteral(", so the item hasn't been uploaded yet. Replace the "
                                                                "image to fix it."));
        EXPECT_EQ(issue(entity).createdAt(), now);
        EXPECT_TRUE(row(entity).deferredForMedia());
        EXPECT_EQ(*row(entity).payloadData(), waiting);

        // Within 21,600 s the row is not tried; from then on it is, and a new refusal starts the pause again.
        now = now.addSecs(21'599);
        // At 21,599 s the count is still the one request that was refused, so the pause holds
        // before anything is sent.
        EXPECT_EQ(prepare(), 0);
        EXPECT_EQ(sessionsOpened(), before + 1);
        // Exactly 21,600 s after the refusal the row is due again, so the end of the pause is
        // inclusive.
        now = now.addSecs(1);
        harness.backend.respondOnce("POST", FakeSyncBackend::uploadSessionsPath, test.reply);
        EXPECT_EQ(prepare(), 0);
        EXPECT_EQ(sessionsOpened(), before + 2);
        EXPECT_EQ(issue(entity).createdAt(), now);
        // Counted from the second refusal, whose time the issue now carries. No scripted reply is
        // left, so this attempt succeeds and the issue goes.
        now = now.addSecs(21'600);
        EXPECT_EQ(prepare(), 1);
        EXPECT_FALSE(issue(entity));
        EXPECT_FALSE(context.hasChanges());
    }
}

TEST_F(StoredOutgoingMediaPreparationTest, ASecondImageRefusedLeavesNoTraceOfTheFirstOne)
{
    const QUuid first = image();
    const QUuid second = image();
    const QUuid entity = stageNote({first, second});
    // Whichever image goes up first is answered; the next one is refused.
    hooks->afterUpload = [&] {
        harness.backend.respondOnce("POST", FakeSyncBackend::uploadSessionsPath,
                                    FakeReply::error(422, QStringLiteral("unsupported_image")));
        // Clears itself so that one refusal is scripted, not one per upload. Otherwise the retry
        // further down would be refused as well.
        hooks->afterUpload = {};
    };

    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(issue(entity).code(), StoredOutgoingMediaPreparation::mediaRefusedCode);
    // The first image did reach the server, but its metadata is dropped with the row's other
    // changes. The price is the repeated upload below: two new sessions, not one.
    EXPECT_FALSE(metadata(first));
    EXPECT_FALSE(metadata(second));

    now = now.addSecs(21'600);
    const std::size_t before = sessionsOpened();
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(sessionsOpened(), before + 2);
    EXPECT_TRUE(metadata(first).remoteAssetId());
    EXPECT_TRUE(metadata(second).remoteAssetId());
}

TEST_F(StoredOutgoingMediaPreparationTest, TransientFailuresEndTheCallAndRecordNothing)
{
    struct Case {
        const char *name;
        FakeReply reply;
        bool always;
        std::function<bool(const std::exception_ptr &)> expected;
    };
    const auto syncKind = [](SyncError::Kind kind, int status) {
        // Captures by value, because the returned check outlives the call that made it.
        return [kind, status](const std::exception_ptr &failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const SyncError &error) {
                return error.kind() == kind && error.status() == status;
            } catch (...) {
                return false;
            }
        };
    };
    // Rate limiting has a kind of its own and is expected with status 0, not 429. The dropped
    // connection is scripted for every session request until the script is cleared, and arrives as
    // an AuthError instead of a SyncError.
    const Case cases[] = {
        {"503", FakeReply::error(503, QStringLiteral("unavailable")), false, syncKind(SyncError::Kind::server, 503)},
        {"408", FakeReply::error(408, QStringLiteral("timeout")), false, syncKind(SyncError::Kind::server, 408)},
        {"rate limit", FakeReply::error(429, QStringLiteral("slow_down")), false, syncKind(SyncError::Kind::rateLimited, 0)},
        {"lost connection", FakeReply::faulty(FakeReply::Fault::drop), true,
         [](const std::exception_ptr &failure) { return isAuthError(failure, AuthError::Kind::network); }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Must be staged before the other row: its successful upload is what triggers the hook
        // that scripts the failure.
        const QUuid done = stageNote({image()});
        const QUuid entity = stageNote({image()});
        const QByteArray waiting = *row(entity).payloadData();
        // The first row's image goes up; the second one's meets the failure.
        hooks->afterUpload = [&] {
            if (test.always)
                harness.backend.respondAlways("POST", FakeSyncBackend::uploadSessionsPath, test.reply);
            else
                harness.backend.respondOnce("POST", FakeSyncBackend::uploadSessionsPath, test.reply);
            hooks->afterUpload = {};
        };
        // Caught by hand because the expected type changes from case to case, while prepareFailure
        // takes one type at compile time.
        std::exception_ptr failure;
        try {
            (void)tavrel::testing::waitForTask(preparation.prepareMedia(50));
        } catch (...) {
            failure = std::current_exception();
        }
        // Comes before the assertions and the retry, since a reply scripted with respondAlways
        // would otherwise make the last prepare() fail too.
        harness.backend.clearScript();
        ASSERT_TRUE(failure);
        EXPECT_TRUE(test.expected(failure));
        EXPECT_FALSE(context.hasChanges());
        EXPECT_FALSE(issue(entity));
        EXPECT_TRUE(row(entity).deferredForMedia());
        EXPECT_EQ(*row(entity).payloadData(), waiting);
        EXPECT_EQ(context.count(MediaMetadataRow::entityName.toString(), where<MediaMetadataRow>(MediaMetadataRow::Property::ownerId, entity)), 0);
        // Rows committed before the failure stay committed.
        EXPECT_FALSE(row(done).deferredForMedia());
        // Prepared at once on the next call.
        EXPECT_EQ(prepare(), 1);
    }
}

TEST_F(StoredOutgoingMediaPreparationTest, AnImageThatCannotBeVerifiedMakesTheRowWaitWithAnIssueAndIsRetriedEveryCall)
{
    const QUuid tampered = image();
    // Writes straight to the storage, past the media store, so the checksum recorded at import
    // still describes the old image.
    storage->saveImage(mediatest::decodablePng(40, 40), uuidUpperText(tampered));
    const QUuid changedFile = stageNote({tampered});
    const QUuid missing = stageNote({QUuid::createUuid()});
    const QUuid unreadable = stageNote({});
    // Cut off in the middle of the array, so it can't be parsed. The preparation must report this
    // as an issue and not let the parse error escape.
    row(unreadable).setPayloadData(QByteArray("{\"blocks\":["));
    context.save();

    // The clock stands still between the two calls, and both must leave the same issue on all
    // three rows. One bad row doesn't keep the others from being looked at.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(prepare(), 0);
        for (const QUuid &entity : {changedFile, missing, unreadable}) {
            ASSERT_TRUE(issue(entity));
            EXPECT_EQ(issue(entity).code(), StoredOutgoingMediaPreparation::mediaUnusableCode);
            EXPECT_EQ(issue(entity).message(), QStringLiteral("This item's image can't be verified on this device, so "
                                                              "it hasn't been uploaded yet. Re-add the image to fix it."));
            EXPECT_TRUE(row(entity).deferredForMedia());
        }
    }
    EXPECT_EQ(sessionsOpened(), 0u); // the checksum check comes before any request
}

TEST_F(StoredOutgoingMediaPreparationTest, ARowEditedDuringItsUploadIsPreparedFromItsNewPayload)
{
    const QUuid a = image();
    const QUuid c = image();
    const QUuid entity = stageNote({a});
    int edits = 0;
    hooks->afterUpload = [&] {
        // Edits the row after the first upload only. The preparation then finds a changed payload
        // and starts over with {a, c}; a already has a remote id, so c alone goes up and the row
        // can settle.
        if (++edits == 1)
            stage(entity, {a, c});
    };

    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(hooks->uploads, 2); // a once, then c: a is not uploaded again
    const auto blocks = payload(entity)["blocks"];
    EXPECT_EQ(blocks[0]["attachmentID"], uuidUpperText(*metadata(a).remoteAssetId()).toStdString());
    EXPECT_EQ(blocks[1]["attachmentID"], uuidUpperText(*metadata(c).remoteAssetId()).toStdString());
    EXPECT_FALSE(row(entity).deferredForMedia());
}

TEST_F(StoredOutgoingMediaPreparationTest, ARowThatKeepsChangingIsLeftWaitingAndADeletedOneIsNotCounted)
{
    std::vector<QUuid> images{image()};
    const QUuid busy = stageNote(images);
    // Every upload adds one more image, so the payload is out of date each time. The uploads cover
    // images one, two and three, then the call gives up with a fourth still waiting.
    hooks->afterUpload = [&] {
        images.push_back(image());
        stage(busy, images);
    };
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(hooks->uploads, 3);
    EXPECT_TRUE(row(busy).deferredForMedia());
    EXPECT_FALSE(context.hasChanges());
    // What went up is recorded, so the next call uploads only the image added last.
    EXPECT_EQ(context.count(MediaMetadataRow::entityName.toString(), where<MediaMetadataRow>(MediaMetadataRow::Property::ownerId, busy)), 3);
    // Without this the row would change again on the next upload and never be finished.
    hooks->afterUpload = {};
    EXPECT_EQ(prepare(), 1);
    EXPECT_EQ(hooks->uploads, 4);

    const QUuid img = image();
    const QUuid deleted = stageNote({img});
    // The row vanishes while its image is under way. That is neither a failure nor a prepared row,
    // but the image's metadata is kept, so another row could use it without a new upload.
    hooks->afterUpload = [&] {
        context.remove(row(deleted).record());
        context.save();
    };
    EXPECT_EQ(prepare(), 0);
    EXPECT_FALSE(row(deleted));
    EXPECT_TRUE(metadata(img).remoteAssetId());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredOutgoingMediaPreparationTest, ASwitchOfTheScopeDuringAnUploadCancelsTheCallAndKeepsNothingOfTheRow)
{
    const QUuid img = image();
    const QUuid entity = stageNote({img});
    // Changes only the provider's scope. The lookups below build their keys from the fixture's
    // scope and so still find the original rows.
    hooks->afterUpload = [&] { provider.setSelected(LocalDataScope::anonymous(QUuid::createUuid())); };

    EXPECT_TRUE(prepareFailure<ScopeEpochChanged>());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(entity).deferredForMedia());
    // The upload itself succeeded, but its result arrived under another epoch and must not be
    // recorded.
    EXPECT_FALSE(metadata(img));
    EXPECT_FALSE(issue(entity));
}

TEST_F(StoredOutgoingMediaPreparationTest, UploadsGoThroughTheClientPinnedToTheScopesEpoch)
{
    std::vector<PersonalSyncScopeEpoch> asked;
    // The lookup finds no session for any epoch, so an upload through the pinned client ends as
    // signed out. It also notes which epochs it was asked for.
    auto unbound = std::make_shared<HTTPMediaSyncClient>(
        harness.backend.configuration(), harness.transport, harness.authed, harness.clock,
        [&](const PersonalSyncScopeEpoch &epoch) -> std::optional<CredentialSession> {
            asked.push_back(epoch);
            return std::nullopt;
        });
    StoredOutgoingMediaPreparation signedOut = make(unbound, media.get());

    // Images the server holds already need no client; one it lacks does.
    const QUuid known = image();
    const QUuid held = stageNote({known});
    const QUuid asset = QUuid::createUuid();
    // Makes the image count as uploaded without any request, so the payload can be rewritten from
    // this record even though nobody is signed in.
    StoredMediaSyncMetadata(context, selected).record(known, asset, QStringLiteral("sum"), QStringLiteral("note"), held);
    context.save();
    EXPECT_EQ(tavrel::testing::waitForTask(signedOut.prepareMedia(50)), 1);
    EXPECT_EQ(payload(held)["blocks"][0]["attachmentID"], uuidUpperText(asset).toStdString());

    const QUuid entity = stageNote({image()});
    const auto failure = tavrel::testing::taskFailure<AuthError>(signedOut.prepareMedia(50));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), AuthError::Kind::signedOut);
    EXPECT_TRUE(row(entity).deferredForMedia());
    // Being signed out says nothing about the image, so the row waits without an issue and without
    // the pause that a refusal brings.
    EXPECT_FALSE(issue(entity));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], provider.syncSnapshot().epoch);
    EXPECT_EQ(sessionsOpened(), 0u);
}

TEST_F(StoredOutgoingMediaPreparationTest, TheFaultPointsSurroundEachRowsCommit)
{
    const QUuid img = image();
    const QUuid entity = stageNote({img});

    failAt = S3PersistenceFaultPoint::Case::beforeMediaMetadataCommit;
    // Thrown before the commit, so the flag, the payload and the metadata are rolled back
    // together, though the image has already gone up.
    EXPECT_TRUE(prepareFailure<MediaHookFailure>());
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(entity).deferredForMedia());
    EXPECT_FALSE(metadata(img));

    failAt = S3PersistenceFaultPoint::Case::afterMediaMetadataCommit;
    // Thrown after the commit: the caller sees a failure, yet the row is saved as prepared and
    // stays that way.
    EXPECT_TRUE(prepareFailure<MediaHookFailure>());
    EXPECT_FALSE(row(entity).deferredForMedia());
    EXPECT_TRUE(metadata(img).remoteAssetId());

    // A failed save is the row's too.
    failAt.reset();
    const QUuid other = stageNote({img});
    // Set only after stageNote, which saves too and would use up the failure. The image is already
    // known to the server, so the save that fails is the preparation's own.
    container->failNextSave();
    EXPECT_EQ(storeErrorOf([&] { (void)prepare(); }), store::ObjectStoreError::Code::saveFailed);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(row(other).deferredForMedia());
}

TEST_F(StoredOutgoingMediaPreparationTest, ARowReturnedToPreparationNamesLocalAttachmentsAgain)
{
    const QUuid gone = QUuid::createUuid(); // no longer in the media store
    const QUuid kept = image();
    const QUuid asset = QUuid::createUuid();
    StoredMediaSyncMetadata metadataStore(context, selected);
    // Both local images point to the same asset, so the way back is ambiguous. The one the media
    // store still holds has to win, even though the other was recorded first.
    metadataStore.record(gone, asset, QStringLiteral("x"), QStringLiteral("note"), std::nullopt);
    metadataStore.record(kept, asset, QStringLiteral("y"), QStringLiteral("note"), std::nullopt);
    const QUuid entity = stageNote({asset});
    auto r = row(entity);
    // Together with the asset id in the payload this imitates a row that had already been
    // prepared.
    r.setDeferredForMedia(false);
    context.save();

    preparation.returnToMediaPreparation(r);
    context.save();
    EXPECT_TRUE(row(entity).deferredForMedia());
    EXPECT_EQ(payload(entity)["blocks"][0]["attachmentID"], uuidUpperText(kept).toStdString());
    EXPECT_EQ(payload(entity)["blocks"][1]["value"], uuidUpperText(kept).toStdString());
    // Both records lose the remote id, not just the one chosen. If either kept it, the next
    // preparation would name the same asset again instead of uploading the image.
    EXPECT_FALSE(metadata(gone).remoteAssetId());
    EXPECT_FALSE(metadata(kept).remoteAssetId());

    // An unreadable payload only waits again.
    r.setDeferredForMedia(false);
    // The payload must come back unchanged and without an exception; the next preparation is then
    // the one to report it as unusable.
    r.setPayloadData(QByteArray("nope"));
    preparation.returnToMediaPreparation(r);
    EXPECT_TRUE(r.deferredForMedia());
    EXPECT_EQ(*r.payloadData(), QByteArray("nope"));
    context.rollback();
}

} // namespace
