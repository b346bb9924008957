/*
 * Fetches the images of the journal's next incoming row before that row is applied, and turns each
 * failure into one of three outcomes: retry later, park the row, or pass the error on.
 * prepareIncomingMedia picks the row and saves it as waitingForMedia; prepareRow then downloads
 * through bringImages and saves the image links together with the return to pending.
 * prepareResolutionMedia takes the same download path for a conflict's remote snapshot, with no
 * journal row to update. The scope snapshot is checked again after each download, because the
 * selected scope can change while a coroutine is suspended. The id mapping helpers use the
 * metadata rows that these downloads record.
 */
#include "Sync/Journal/StoredIncomingMediaPreparation.h"

#include "Accounts/AuthModel.h"
#include "CardContent/JSONValue.h"
#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "Media/MediaStore.h"
#include "Media/MediaTransfer.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "ObjectStore/WholeUnitRollback.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Engine/PersonalSyncRequests.h"
#include "Sync/Journal/IncomingJournalQueries.h"
#include "Sync/Journal/StoredIncomingJournal.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>
#include <string_view>

namespace tavrel {

using namespace persistence;

namespace {

using MediaJournalRow = StoredIncomingMediaPreparation::JournalRow;

std::optional<RawSyncEnvelope> incomingMediaDecodedEnvelope(const QByteArray &data)
{
    // A decoding error becomes nullopt, so a row that cannot be read is handled as a case by the
    // callers and does not end their work with an exception.
    try {
        return SyncJSON::decoder().decode<RawSyncEnvelope>(std::string_view(data.constData(), std::size_t(data.size())));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The images of a payload in a fixed order, so a row's downloads go the same way on every attempt.
std::vector<QUuid> incomingMediaOrderedIDs(const std::optional<JSONValue> &payload)
{
    if (!payload)
        return {};
    // QSet has no stable iteration order, so the ids are copied out and sorted by their lower-case
    // text.
    const QSet<QUuid> found = ContentSyncMapper::attachmentIDs(*payload);
    std::vector<QUuid> ids(found.begin(), found.end());
    std::sort(ids.begin(), ids.end(),
              [](const QUuid &a, const QUuid &b) { return uuidLowerText(a) < uuidLowerText(b); });
    return ids;
}

// Turns "note" into "incoming.note". Recording an issue and looking it up both go through here, so
// the two keys always match.
QString incomingMediaIssueKind(const QString &kind)
{
    return QStringLiteral("incoming.") + kind;
}

// isValid is tested first, so record() is reached only through a valid handle. A row already
// marked deleted counts as gone.
bool incomingMediaRowIsStored(const MediaJournalRow &row)
{
    return row.isValid() && row.record().isInserted() && !row.record().isDeleted();
}

} // namespace

// One image that is in the media store and attached to its owner. The checksum is nullopt when the
// store holds none or an empty one.
struct StoredIncomingMediaPreparation::Prepared {
    QUuid id;
    std::optional<QString> checksum;
};

QString StoredIncomingMediaPreparation::permanentFailureMessage()
{
    return QStringLiteral("An image in this item couldn't be downloaded from the cloud. The change is kept on this "
                          "device and the download is retried on every sync.");
}

QString StoredIncomingMediaPreparation::repeatedRefusalMessage()
{
    return QStringLiteral("An image in this item couldn't be downloaded: the cloud keeps failing to provide it. The "
                          "change is kept on this device and the download is retried on every sync.");
}

// The media client and the media store may be null. Rows without images to fetch still pass then,
// while a row that needs one makes prepareIncomingMedia throw mediaUnavailable.
StoredIncomingMediaPreparation::StoredIncomingMediaPreparation(StoredIncomingJournal &journal,
                                                               store::ModelContext context,
                                                               const SyncScopeSelection &scopeProvider,
                                                               std::shared_ptr<MediaSyncClient> mediaClient,
                                                               MediaStore *mediaStore, Clock now,
                                                               S3PersistenceFaultHook faultInjector)
    : m_journal(journal)
    , m_context(std::move(context))
    , m_scopeProvider(scopeProvider)
    , m_mediaClient(std::move(mediaClient))
    , m_mediaStore(mediaStore)
    , m_now(std::move(now))
    , m_faultInjector(std::move(faultInjector))
{
}

// Classification.

bool StoredIncomingMediaPreparation::isTransientTransferError(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    // Rethrowing is how the concrete type is recovered from an exception_ptr.
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        // A rate limit, a 408 or a 503 is worth another attempt; a 404 is not.
        switch (error.kind()) {
        case SyncError::Kind::rateLimited: return true;
        case SyncError::Kind::server: return error.status() == 408 || error.status() >= 500;
        default: return false;
        }
    } catch (const AuthError &) {
        // A lost connection reaches this side as the authorised client's network failure.
        return true;
    } catch (...) {
        // Any other error, such as one raised while storing the image, counts as permanent, and
        // prepareRow parks the row for it.
        return false;
    }
}

// Narrower than isTransientTransferError: rate limits and AuthError are left out, so being
// throttled or offline never brings a row closer to parking.
bool StoredIncomingMediaPreparation::isRetryableServerError(const std::exception_ptr &failure)
{
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        return error.kind() == SyncError::Kind::server && (error.status() == 408 || error.status() >= 500);
    } catch (...) {
        return false;
    }
}

// Owners and the payload helpers.

std::optional<MediaOwner> StoredIncomingMediaPreparation::mediaOwner(const QString &kind, const QUuid &entityID,
                                                                     const std::optional<QUuid> &parentID)
{
    // Images of a block belong to the study note around it, so the parent id is used; a block
    // without a parent falls back to its own id.
    if (kind == u"studyNoteBlock")
        return MediaOwner::studyNote(parentID.value_or(entityID));
    if (kind == u"note" || kind == u"card")
        return MediaOwner::card(entityID);
    // Other kinds have no media owner, and callers take that as nothing to download.
    return std::nullopt;
}

bool StoredIncomingMediaPreparation::hasReadableAttachment(const QUuid &id)
{
    if (!m_mediaStore)
        return false;
    try {
        // A stored record is not enough. The image data is read as well and thrown away, so that a
        // failed read counts as unreadable and leads to a new download.
        if (!m_mediaStore->attachment(id))
            return false;
        (void)m_mediaStore->imageData(id);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

JSONValue StoredIncomingMediaPreparation::mapAttachmentIDsToLocal(const JSONValue &payload)
{
    if (!m_mediaStore)
        return payload;
    const FixedSelectedScope selected(m_scopeProvider.selectedScopeId());
    StoredMediaSyncMetadata metadata(m_context, selected);
    // Asks only for the attachment record, not its data. A lookup that throws counts as not held.
    const auto held = [this](const QUuid &id) {
        try {
            return m_mediaStore->attachment(id).has_value();
        } catch (const std::exception &) {
            return false;
        }
    };
    QHash<QUuid, QUuid> mapping;
    for (const QUuid &id : incomingMediaOrderedIDs(payload)) {
        if (held(id))
            continue;
        // Several local attachments can be linked to one remote id; the first one still held wins.
        // If none is held, the remote id stays in the payload unchanged.
        const std::vector<QUuid> locals = metadata.localAttachmentIDs(id);
        if (const auto local = std::find_if(locals.begin(), locals.end(), held); local != locals.end())
            mapping.insert(id, *local);
    }
    // With ids A and B, where A is held and B is linked to local attachment C, only B is replaced,
    // by C.
    return mapping.isEmpty() ? payload : ContentSyncMapper::remapAttachmentIDs(payload, mapping);
}

std::optional<JSONValue> StoredIncomingMediaPreparation::mapAttachmentIDsToRemote(const std::optional<JSONValue> &payload)
{
    if (!payload)
        return payload;
    const FixedSelectedScope selected(m_scopeProvider.selectedScopeId());
    StoredMediaSyncMetadata metadata(m_context, selected);
    QHash<QUuid, QUuid> mapping;
    for (const QUuid &id : incomingMediaOrderedIDs(payload)) {
        // The reverse of mapAttachmentIDsToLocal. An id with no metadata row, or whose row has no
        // remote id, is left as it is.
        const PersistedMediaSyncMetadata row = metadata.row(id);
        if (row && row.remoteAssetId())
            mapping.insert(id, *row.remoteAssetId());
    }
    return mapping.isEmpty() ? *payload : ContentSyncMapper::remapAttachmentIDs(*payload, mapping);
}

void StoredIncomingMediaPreparation::forgetRemoteMedia(const QSet<QUuid> &localAttachmentIDs)
{
    const FixedSelectedScope selected(m_scopeProvider.selectedScopeId());
    StoredMediaSyncMetadata metadata(m_context, selected);
    for (const QUuid &local : localAttachmentIDs) {
        // The link is cleared from both sides: under the remote id the local row names, and under
        // the local id itself, because a downloaded image is recorded with one id in both roles.
        const PersistedMediaSyncMetadata row = metadata.row(local);
        if (row && row.remoteAssetId())
            (void)metadata.clearRemoteAsset(*row.remoteAssetId());
        (void)metadata.clearRemoteAsset(local);
    }
}

bool StoredIncomingMediaPreparation::isSupersededInJournal(const RawSyncEnvelope &envelope, std::int64_t orderIndex)
{
    const auto later = fetchAll<JournalRow>(
        m_context,
        laterRowsPredicate(m_scopeProvider.selectedScopeId(), envelope.kind, orderIndex));
    for (const JournalRow &row : later) {
        // A later row that cannot be decoded never supersedes this one.
        const std::optional<RawSyncEnvelope> other = incomingMediaDecodedEnvelope(row.rawEnvelopeData());
        if (!other || other->entityID != envelope.entityID)
            continue;
        // If this row has revision 5, a later row for the same entity with 5 or 7 supersedes it
        // and one with 4 does not. When either revision is missing, journal order alone decides
        // and the later row wins.
        if (!envelope.revision || !other->revision || *other->revision >= *envelope.revision)
            return true;
    }
    return false;
}

// The preparation of the journal's next row.

void StoredIncomingMediaPreparation::saveRow(JournalRow &row, const QString &status, const SyncScopeSnapshot &snapshot)
{
    // The scope is checked before the status changes, so a throw here leaves the row untouched.
    m_journal.verifyScope(snapshot);
    row.setStatusRaw(status);
    store::saveOrRollBack(m_context);
}

// Returns true only if the status was changed. A row that is already pending gives false, which
// prepareIncomingMedia passes on as its own result.
bool StoredIncomingMediaPreparation::releaseMediaWait(JournalRow &row, const SyncScopeSnapshot &snapshot)
{
    if (row.statusRaw() != rawValue(IncomingApplyStatus::waitingForMedia))
        return false;
    saveRow(row, rawValue(IncomingApplyStatus::pending), snapshot);
    return true;
}

bool StoredIncomingMediaPreparation::needsMediaDownload(const QString &scope, const QUuid &id)
{
    const FixedSelectedScope selected(scope);
    StoredMediaSyncMetadata metadata(m_context, selected);
    const PersistedMediaSyncMetadata row = metadata.row(id);
    // The link must name the id as its own remote asset, as recordPrepared writes it. An image
    // that is readable but lacks this link still counts as needed; bringImages then skips the
    // transfer and only attaches it.
    if (!row || row.remoteAssetId() != id)
        return true;
    return !hasReadableAttachment(id);
}

bool StoredIncomingMediaPreparation::shouldParkAfterRefusal(const JournalRow &row, const RawSyncEnvelope &envelope)
{
    // Counts this refusal before testing it, so the first refusalsBeforeParking refusals pass and
    // the next one parks the row. The count is kept in this object by delivery key, not in the
    // row.
    const std::int64_t refusals = m_transientRefusals.value(row.scopedDeliveryKey(), 0) + 1;
    m_transientRefusals.insert(row.scopedDeliveryKey(), refusals);
    if (refusals > refusalsBeforeParking)
        return true;
    // A row received long enough ago is parked even on its first counted refusal.
    if (row.receivedAt().secsTo(m_now()) >= refusalAgeSeconds)
        return true;
    // An entity that already has an open issue is parked at once, without waiting for the count
    // again.
    return bool(m_journal.issueRow(incomingMediaIssueKind(envelope.kind), envelope.entityID));
}

bool StoredIncomingMediaPreparation::parkForUnavailableMedia(JournalRow &row, const RawSyncEnvelope &envelope,
                                                             const QString &message)
{
    bool skipped = false;
    try {
        // A newer change in the journal makes this row pointless, so it is skipped and no issue is
        // raised for its images.
        if (isSupersededInJournal(envelope, row.orderIndex())) {
            m_journal.markSkipped(row);
            m_journal.clearIncomingIssueIfResolved(envelope);
            skipped = true;
        } else {
            row.setStatusRaw(rawValue(IncomingApplyStatus::parked));
            m_journal.recordIssue(incomingMediaIssueKind(envelope.kind), envelope.entityID,
                                  QString::fromLatin1(unavailableCode), message);
        }
        // The row's status and its issue go into one save, so neither is stored without the other.
        m_context.save();
    } catch (...) {
        m_context.rollback();
        throw;
    }
    // Pruning waits until the skip has been saved.
    if (skipped)
        m_journal.pruneAppliedJournal();
    return true;
}

void StoredIncomingMediaPreparation::recordPrepared(const QString &scope, const std::vector<Prepared> &prepared,
                                                    const MediaOwner &owner)
{
    const FixedSelectedScope selected(scope);
    StoredMediaSyncMetadata metadata(m_context, selected);
    // The id is passed twice because a downloaded image is stored under its remote id, which makes
    // the local and remote ids equal. Both callers save afterwards.
    for (const Prepared &image : prepared)
        metadata.record(image.id, image.id, image.checksum, owner);
}

QCoro::Task<std::vector<StoredIncomingMediaPreparation::Prepared>>
StoredIncomingMediaPreparation::bringImages(std::vector<QUuid> ids, MediaOwner owner,
                                            std::shared_ptr<MediaSyncClient> client, SyncScopeSnapshot snapshot,
                                            CancellationToken cancellation)
{
    // Callers must have checked that the media store is not null. The arguments are taken by value
    // because the coroutine can outlive the expressions that supplied them.
    std::vector<Prepared> prepared;
    for (const QUuid &id : ids) {
        m_journal.verifyScope(snapshot);
        // An image that is already readable is not transferred again, but it is still attached and
        // returned, so its link gets recorded too.
        if (!hasReadableAttachment(id)) {
            const QString assetText = uuidUpperText(id);
            QCoro::Task<MediaDownload> downloading = client->download(assetText, cancellation);
            const MediaDownload download = co_await std::move(downloading);
            // The scope may have changed during the download, so it is checked before the image is
            // stored.
            m_journal.verifyScope(snapshot);
            (void)m_mediaStore->storeDownloaded(download.data, id, download.filename, download.contentType,
                                                download.checksum);
        }
        m_journal.verifyScope(snapshot);
        m_mediaStore->attach(id, owner);
        Prepared image{id, std::nullopt};
        if (const std::optional<MediaAttachment> stored = m_mediaStore->attachment(id); stored && !stored->checksum.isEmpty())
            image.checksum = stored->checksum;
        prepared.push_back(std::move(image));
    }
    co_return prepared;
}

QCoro::Task<bool> StoredIncomingMediaPreparation::prepareIncomingMedia(bool serverAnswered,
                                                                       CancellationToken cancellation)
{
    const SyncScopeSnapshot snapshot = m_scopeProvider.syncSnapshot();
    m_journal.verifyScope(snapshot);
    const QString scope = snapshot.scope.rawValue();

    // Both statuses are searched, so a row left waiting by an earlier failed call is picked up
    // again.
    JournalRow row =
        m_journal.firstJournalRowOf(scope, {IncomingApplyStatus::pending, IncomingApplyStatus::waitingForMedia});
    if (!row)
        co_return false;

    const std::optional<RawSyncEnvelope> envelope = incomingMediaDecodedEnvelope(row.rawEnvelopeData());
    // An envelope that does not read needs nothing here; the apply loop deals with it.
    if (!envelope || envelope->deletedAt)
        co_return releaseMediaWait(row, snapshot);
    const std::optional<MediaOwner> owner = mediaOwner(envelope->kind, envelope->entityID, envelope->parentID);
    const std::vector<QUuid> ids = incomingMediaOrderedIDs(envelope->payload);
    // One image in need is enough to go on; bringImages then walks through all of them.
    if (!owner || ids.empty()
        || std::none_of(ids.begin(), ids.end(), [&](const QUuid &id) { return needsMediaDownload(scope, id); }))
        co_return releaseMediaWait(row, snapshot);

    // The wait is saved before the throw, so the row is found in that state on the next call.
    if (!m_mediaClient || !m_mediaStore) {
        saveRow(row, rawValue(IncomingApplyStatus::waitingForMedia), snapshot);
        throw SyncError::mediaUnavailable(uuidUpperText(envelope->entityID));
    }
    // The client is bound to the session epoch of the snapshot. When it cannot be, the call ends
    // before the row's status is touched.
    std::shared_ptr<MediaSyncClient> pinned = m_mediaClient->pinnedToSession(snapshot.epoch);
    if (!pinned)
        throw AuthError::signedOut();
    saveRow(row, rawValue(IncomingApplyStatus::waitingForMedia), snapshot);

    QCoro::Task<bool> preparing =
        prepareRow(row, *envelope, serverAnswered, snapshot, std::move(pinned), std::move(cancellation));
    co_return co_await std::move(preparing);
}

QCoro::Task<bool> StoredIncomingMediaPreparation::prepareRow(JournalRow row, RawSyncEnvelope envelope,
                                                             bool serverAnswered, SyncScopeSnapshot snapshot,
                                                             std::shared_ptr<MediaSyncClient> client,
                                                             CancellationToken cancellation)
{
    const QString scope = snapshot.scope.rawValue();
    // Dereferenced without a check because prepareIncomingMedia has already returned for kinds
    // without an owner.
    const MediaOwner owner = *mediaOwner(envelope.kind, envelope.entityID, envelope.parentID);
    // Read up front, since the row may be gone by the time its refusal count is removed.
    const QString deliveryKey = row.scopedDeliveryKey();

    std::vector<Prepared> prepared;
    std::exception_ptr failure;
    try {
        QCoro::Task<std::vector<Prepared>> bringing =
            bringImages(incomingMediaOrderedIDs(envelope.payload), owner, std::move(client), snapshot, cancellation);
        prepared = co_await std::move(bringing);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // Nothing of this call stays unsaved; the row keeps the "waitingForMedia" saved before.
        m_context.rollback();
        // Cancellation is passed on before any classification, so it neither counts as a refusal
        // nor parks the row.
        if (isSyncCancellation(failure))
            std::rethrow_exception(failure);
        m_journal.verifyScope(snapshot);
        // The row went while its images came (the journal was reset): the next call takes what is next.
        if (!incomingMediaRowIsStored(row))
            co_return true;
        if (isTransientTransferError(failure)) {
            // The order of these tests matters, because shouldParkAfterRefusal advances the count.
            // A 503 is counted when serverAnswered is true; with false it is only deferred.
            if (serverAnswered && isRetryableServerError(failure) && shouldParkAfterRefusal(row, envelope)) {
                m_transientRefusals.remove(deliveryKey);
                co_return parkForUnavailableMedia(row, envelope, repeatedRefusalMessage());
            }
            // The row stays in waitingForMedia, and the wrapped error goes to the caller.
            throw IncomingMediaDeferred(failure);
        }
        // A permanent failure such as a 404 parks the row the first time, whatever the refusal
        // count.
        co_return parkForUnavailableMedia(row, envelope, permanentFailureMessage());
    }

    try {
        // Links and status share the save below. If the scope check or the fault hook throws in
        // between, the rollback drops both.
        recordPrepared(scope, prepared, owner);
        if (m_faultInjector)
            m_faultInjector(S3PersistenceFaultPoint::beforeMediaMetadataCommit(envelope.kind));
        m_journal.verifyScope(snapshot);
        // A row that went while its images came leaves only their links to save.
        if (incomingMediaRowIsStored(row))
            row.setStatusRaw(rawValue(IncomingApplyStatus::pending));
        m_context.save();
    } catch (...) {
        m_context.rollback();
        throw;
    }
    // The refusal count is cleared only after the save succeeds, so a failed save keeps it.
    m_transientRefusals.remove(deliveryKey);
    co_return true;
}

// Conflict resolution.

QCoro::Task<void> StoredIncomingMediaPreparation::prepareResolutionMedia(SyncRemoteSnapshot snapshot,
                                                                         SyncScopeSnapshot scope)
{
    m_journal.verifyScope(scope);
    const std::optional<MediaOwner> owner = mediaOwner(snapshot.kind, snapshot.entityID, snapshot.parentID);
    const std::vector<QUuid> ids = incomingMediaOrderedIDs(snapshot.payload);
    // A tombstone, a kind without an owner or a payload without images needs no client, so this
    // comes before the null checks.
    if (snapshot.isTombstone() || !owner || ids.empty())
        co_return;
    if (!m_mediaClient || !m_mediaStore)
        throw SyncError::mediaUnavailable(uuidUpperText(snapshot.entityID));
    std::shared_ptr<MediaSyncClient> pinned = m_mediaClient->pinnedToSession(scope.epoch);
    if (!pinned)
        throw AuthError::signedOut();
    // Failures are not classified here: there is no row to park or defer, so each one is rolled
    // back and passed to the caller.
    try {
        // The fresh token means this transfer is not tied to a token of the caller.
        QCoro::Task<std::vector<Prepared>> bringing = bringImages(ids, *owner, pinned, scope, CancellationToken());
        const std::vector<Prepared> prepared = co_await std::move(bringing);
        recordPrepared(scope.scope.rawValue(), prepared, *owner);
        m_journal.verifyScope(scope);
        m_context.save();
    } catch (...) {
        m_context.rollback();
        throw;
    }
}

} // namespace tavrel
