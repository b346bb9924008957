/*
 * Drives StoredSyncConflictStore::resolve into refusals, faults and interruptions, and checks what
 * is left behind: the conflict summaries, pending changes in the context and the count of local
 * mutation signals. A test records a conflict, takes the summaries, resolves, then compares. The
 * base class works on deck conflicts through the fixture's own store. The media class puts a
 * second sync persistence and store over the same context and scope provider, with a scripted
 * client whose download hook runs while resolve is suspended, so a test can change the world
 * halfway through a call.
 */
#include "StoredConflictStoreFixture.h"

#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaTransfer.h"
#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "Sync/Protocol/SyncErrors.h"
#include "TaskWaiting.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <chrono>

namespace tavrel::testing {
namespace {

using persistence::PersistedSyncConflict;

// A media backend whose downloads suspend once and run `duringDownload` meanwhile.
struct ConflictTransactionMediaScript {
    // Called after the suspension and before the image is handed back. Left empty, the download
    // simply completes.
    std::function<void()> duringDownload;
    // Raised before the suspension, so a download whose resolution is later cancelled still
    // counts.
    int downloads = 0;
};

// Keeps nothing but a shared pointer to the script, so a test can set the hook and read the count
// after the client has been handed over.
class ConflictTransactionMediaClient final : public MediaSyncClient {
public:
    explicit ConflictTransactionMediaClient(std::shared_ptr<ConflictTransactionMediaScript> script)
        : m_script(std::move(script))
    {
    }

    QCoro::Task<QString> upload(QByteArray, MediaUploadDescriptor, CancellationToken) override
    {
        // The co_return below is not reached, but it makes this function a coroutine: the error is
        // carried by the task and appears when it is awaited, not at the call.
        throw SyncError::server(500, std::nullopt);
        co_return QString();
    }
    QCoro::Task<MediaDownload> download(QString, CancellationToken) override
    {
        // Copied into the coroutine frame so that the code after the suspension does not need this
        // client to be alive still.
        std::shared_ptr<ConflictTransactionMediaScript> script = m_script;
        ++script->downloads;
        // Even a zero delay goes back to the event loop, so the caller really is suspended when
        // the hook runs.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (script->duringDownload)
            script->duringDownload();
        MediaDownload download;
        download.data = mediatest::decodablePng(5, 3);
        download.contentType = QStringLiteral("image/png");
        // Computed from the bytes just made, so the checksum matches the data whatever the encoder
        // produced.
        download.checksum =
            QString::fromLatin1(QCryptographicHash::hash(download.data, QCryptographicHash::Sha256).toHex());
        download.filename = QStringLiteral("image.png");
        co_return download;
    }
    std::shared_ptr<MediaSyncClient> pinnedToSession(const PersonalSyncScopeEpoch &) const override
    {
        // The pinned client shares the script and ignores the epoch, so its downloads run the same
        // hook and raise the same count.
        return std::make_shared<ConflictTransactionMediaClient>(m_script);
    }

private:
    std::shared_ptr<ConflictTransactionMediaScript> m_script;
};

class StoredConflictStoreTransaction : public StoredConflictStoreFixture {
protected:
    // One deck for the whole test. Recording it again in a loop gives the deck a new conflict, so
    // each round must use the id it has just been given.
    QUuid deckID = QUuid::createUuid();

    QUuid recordDeckConflict(std::optional<SyncRemoteSnapshot> remote)
    {
        // This device's side is present in each of these conflicts. Only the cloud side varies,
        // and std::nullopt leaves it out.
        return recordConflict(QStringLiteral("deck"), deckID, 3, localSide(QStringLiteral("deck"), deckID),
                              std::move(remote));
    }

    // Takes the store as an argument because several tests resolve through a store other than the
    // fixture's.
    template <typename E>
    std::optional<E> resolveFailure(StoredSyncConflictStore &store, const QUuid &id, ConflictResolution resolution)
    {
        return taskFailure<E>(store.resolve(id, resolution));
    }
    template <typename E>
    std::optional<E> resolveFailure(const QUuid &id, ConflictResolution resolution)
    {
        return resolveFailure<E>(conflictStore, id, resolution);
    }

    // What a failed resolution must leave: the rows as they were, a clean context, no sync signal.
    void expectUnchanged(const QList<SyncConflictSummary> &before)
    {
        EXPECT_EQ(conflictStore.conflictSummaries(), before);
        EXPECT_FALSE(context.hasChanges());
        // The counter is not reset between rounds, so a signal sent in an earlier round of a loop
        // fails here too.
        EXPECT_EQ(localMutationSignals, 0);
    }
};

TEST_F(StoredConflictStoreTransaction, AnUnknownIdOrOneOfAnotherScopeIsNotFound)
{
    const QUuid id = recordDeckConflict(remoteSide(QStringLiteral("deck"), deckID, 3));
    const auto before = conflictStore.conflictSummaries();

    // An unknown id is reported as such whichever resolution is asked for.
    for (ConflictResolution resolution : allCases<ConflictResolution>()) {
        const auto unknown = resolveFailure<SyncConflictError>(QUuid::createUuid(), resolution);
        ASSERT_TRUE(unknown);
        EXPECT_EQ(*unknown, SyncConflictError::notFound());
    }
    const LocalDataScope first = provider.currentScope();
    // The row behind this id still exists, but it belongs to the scope that was selected before.
    provider.setSelected(LocalDataScope::account(QStringLiteral("other")));
    const auto elsewhere = resolveFailure<SyncConflictError>(id, ConflictResolution::takeServer);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(*elsewhere, SyncConflictError::notFound());
    // Go back before comparing: the summaries were taken in this scope and must be read in it
    // again.
    provider.setSelected(first);
    expectUnchanged(before);
    // No fault point was reached, so the lookup fails ahead of the steps that report one.
    EXPECT_TRUE(reachedPoints.isEmpty());
}

TEST_F(StoredConflictStoreTransaction, AResolutionOutsideTheEnabledSetIsRefusedBeforeAnythingHappens)
{
    const QUuid id = recordDeckConflict(remoteSide(QStringLiteral("deck"), deckID, 3));
    const auto before = conflictStore.conflictSummaries();
    // Shares the context, persistence and signal counter with the fixture's store, so
    // expectUnchanged covers it as well. Only the enabled set differs.
    StoredSyncConflictStore narrow{context, provider, persistence.incoming(), [this] { ++localMutationSignals; }, {},
                                   [this] { return now; }, {ConflictResolution::keepLocal}};

    // Both sides of the conflict are there, which leaves the enabled set as the reason for the
    // refusal.
    for (ConflictResolution refused : {ConflictResolution::takeServer, ConflictResolution::saveCopy}) {
        const auto failure = resolveFailure<SyncConflictError>(narrow, id, refused);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, SyncConflictError::resolutionUnavailable(refused));
    }
    expectUnchanged(before);
}

TEST_F(StoredConflictStoreTransaction, TakingOrKeepingTheCloudSideNeedsOneThatReads)
{
    struct Case {
        const char *name;
        std::optional<SyncRemoteSnapshot> remote;
        std::optional<QByteArray> storedRemote; // written over the recorded side
        ConflictResolution resolution;
    };
    const Case cases[] = {
        {"takeServer while the cloud side is missing", std::nullopt, std::nullopt, ConflictResolution::takeServer},
        {"saveCopy while the cloud side is missing", std::nullopt, std::nullopt, ConflictResolution::saveCopy},
        {"takeServer over a cloud side that is not JSON", remoteSide(QStringLiteral("deck"), deckID, 3),
         QByteArray("\x01not json"), ConflictResolution::takeServer},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid id = recordDeckConflict(c.remote);
        // The recording helper takes a typed snapshot, so unreadable bytes have to be written into
        // the row afterwards.
        if (c.storedRemote)
            rewriteConflict(QStringLiteral("deck"), deckID,
                            [&](PersistedSyncConflict &row) { row.setServerSnapshotData(c.storedRemote); });
        // Taken after the rewrite, so it shows the row as resolve will find it.
        const auto before = conflictStore.conflictSummaries();
        const auto failure = resolveFailure<SyncConflictError>(id, c.resolution);
        ASSERT_TRUE(failure);
        // A cloud side that is missing and one that cannot be parsed give the same error.
        EXPECT_EQ(*failure, SyncConflictError::remoteSnapshotUnavailable());
        expectUnchanged(before);
        EXPECT_TRUE(reachedPoints.isEmpty());
    }
}

TEST_F(StoredConflictStoreTransaction, KeepingBothNeedsThisDevicesSide)
{
    // The reverse of the cases above: the cloud side reads well and this device's side is absent,
    // so the error must name the local one.
    const QUuid id = recordConflict(QStringLiteral("deck"), deckID, 3, std::nullopt,
                                    remoteSide(QStringLiteral("deck"), deckID, 3));
    const auto before = conflictStore.conflictSummaries();

    const auto failure = resolveFailure<SyncConflictError>(id, ConflictResolution::saveCopy);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, SyncConflictError::localSnapshotUnavailable());
    expectUnchanged(before);
}

TEST_F(StoredConflictStoreTransaction, AFaultAfterTheMediaStepFailsTheCallWithNothingChanged)
{
    for (ConflictResolution resolution : {ConflictResolution::takeServer, ConflictResolution::saveCopy}) {
        SCOPED_TRACE(rawValue(resolution).toStdString());
        const QUuid id = recordDeckConflict(remoteSide(QStringLiteral("deck"), deckID, 3));
        const auto before = conflictStore.conflictSummaries();
        failingPoint = SyncConflictResolutionFaultPoint::afterMediaPrepared;
        // Without this the second round would still hold the point reached in the first, and the
        // list compared below would have two entries.
        reachedPoints.clear();

        EXPECT_TRUE(resolveFailure<std::runtime_error>(id, resolution));
        // Exactly one entry: the call stopped at the failing point and went on to no later one.
        EXPECT_EQ(reachedPoints, QList<SyncConflictResolutionFaultPoint>{failingPoint.value()});
        expectUnchanged(before);
    }
}

// The media side of a resolution over a sync persistence that can bring images.
class StoredConflictStoreMediaTransaction : public StoredConflictStoreTransaction {
protected:
    // The order of these members matters. The journal's initialiser calls mediaCollaborators(),
    // which reads media and script, so both must be declared before it, and mediaStore after it.
    std::shared_ptr<InMemoryImageStorage> storage = std::make_shared<InMemoryImageStorage>();
    std::unique_ptr<LocalMediaStore> media = std::make_unique<LocalMediaStore>(
        storage, std::make_unique<mediatest::ControlledIndex>(), [this] { return now; });
    std::shared_ptr<ConflictTransactionMediaScript> script = std::make_shared<ConflictTransactionMediaScript>();
    StoredPersonalSync mediaJournal{context, provider, mediaCollaborators()};
    StoredSyncConflictStore mediaStore{context, provider, mediaJournal.incoming(), [this] { ++localMutationSignals; },
                                       {}, [this] { return now; }, SyncConflictRollout::enabledResolutions()};

    StoredPersonalSync::Collaborators mediaCollaborators()
    {
        // The journal gets a plain pointer to the media store. The member above stays the owner
        // and, being declared earlier, is destroyed after the journal.
        StoredPersonalSync::Collaborators given = incomingCollaborators(media.get());
        given.mediaClient = std::make_shared<ConflictTransactionMediaClient>(script);
        return given;
    }

    // The smallest card content that names an image: document, then blocks, then one block with an
    // attachmentID in upper-case text. Callers pass a fresh id, so the image is not on this device
    // and has to be downloaded.
    static JSONValue cardPayloadWithImage(const QUuid &image)
    {
        return JSONValue::object(
            {{QStringLiteral("document"),
              JSONValue::object({{QStringLiteral("blocks"),
                                  JSONValue::array({JSONValue::object(
                                      {{QStringLiteral("attachmentID"), JSONValue::string(uuidUpperText(image))}})})}})}});
    }
};

TEST_F(StoredConflictStoreMediaTransaction, AScopeSwitchWhileImagesArePreparedCancelsWithNothingChanged)
{
    const QUuid card = QUuid::createUuid();
    const QUuid id = recordConflict(QStringLiteral("card"), card, 4, localSide(QStringLiteral("card"), card),
                                    remoteSide(QStringLiteral("card"), card, 4, cardPayloadWithImage(QUuid::createUuid())));
    const auto before = mediaStore.conflictSummaries();
    const LocalDataScope first = provider.currentScope();
    // The switch happens inside resolve, after it has found the conflict and before it has the
    // image.
    script->duringDownload = [this] { provider.setSelected(LocalDataScope::account(QStringLiteral("elsewhere"))); };

    for (ConflictResolution resolution : {ConflictResolution::takeServer, ConflictResolution::saveCopy}) {
        SCOPED_TRACE(rawValue(resolution).toStdString());
        EXPECT_TRUE(resolveFailure<OperationCancelled>(mediaStore, id, resolution));
        EXPECT_FALSE(context.hasChanges());
        // Needed for the comparison below and for the next round, which could not find the id from
        // the other scope.
        provider.setSelected(first);
        EXPECT_EQ(mediaStore.conflictSummaries(), before);
    }
    // One download for each of the two rounds: both got as far as fetching, and the cancelled
    // first round left no image that would have spared the second its download.
    EXPECT_EQ(script->downloads, 2);
    EXPECT_EQ(localMutationSignals, 0);
}

TEST_F(StoredConflictStoreMediaTransaction, AConflictRecordedAgainWhileImagesArePreparedIsNotTakenOver)
{
    const QUuid card = QUuid::createUuid();
    const JSONValue payload = cardPayloadWithImage(QUuid::createUuid());
    const QUuid id = recordConflict(QStringLiteral("card"), card, 4, localSide(QStringLiteral("card"), card),
                                    remoteSide(QStringLiteral("card"), card, 4, payload));
    QUuid replacement;
    script->duringDownload = [&] {
        // Same card and same payload, but recorded at revision 6 instead of 4. The card's conflict
        // gets a new id, and the one resolve was called with stops existing.
        replacement = recordConflict(QStringLiteral("card"), card, 6, localSide(QStringLiteral("card"), card),
                                     remoteSide(QStringLiteral("card"), card, 6, payload));
    };

    const auto failure = resolveFailure<SyncConflictError>(mediaStore, id, ConflictResolution::takeServer);
    ASSERT_TRUE(failure);
    // The card does have a conflict at this point, yet the call must not settle it: the caller
    // chose on the basis of revision 4.
    EXPECT_EQ(*failure, SyncConflictError::notFound());
    const auto listed = mediaStore.conflictSummaries();
    // One row, not two: recording again replaced the card's conflict, and the failed call left the
    // replacement alone.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].id, replacement);
    EXPECT_EQ(listed[0].serverRevision, 6);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(StoredConflictStoreMediaTransaction, ImagesThatCannotBeBroughtFailTheCallUnchanged)
{
    // The in-memory container's form: a sync persistence without a media client.
    StoredPersonalSync offline{context, provider, incomingCollaborators(media.get())};
    StoredSyncConflictStore store{context, provider, offline.incoming(), {}, {}, [this] { return now; },
                                  SyncConflictRollout::enabledResolutions()};
    const QUuid card = QUuid::createUuid();
    const QUuid id = recordConflict(QStringLiteral("card"), card, 4, localSide(QStringLiteral("card"), card),
                                    remoteSide(QStringLiteral("card"), card, 4, cardPayloadWithImage(QUuid::createUuid())));
    const auto before = store.conflictSummaries();

    // The error comes from bringing the image, so it is a SyncError and not a SyncConflictError.
    const auto failure = resolveFailure<SyncError>(store, id, ConflictResolution::takeServer);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), SyncError::Kind::mediaUnavailable);
    EXPECT_EQ(store.conflictSummaries(), before);
    EXPECT_FALSE(context.hasChanges());
}

} // namespace
} // namespace tavrel::testing
