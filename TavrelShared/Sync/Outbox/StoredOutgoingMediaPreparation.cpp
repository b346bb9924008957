/*
 * Content rows that wait for media become ready to send here: each image is uploaded, or its known
 * asset reused, and the payload's local attachment ids are replaced by asset ids. The new payload,
 * the cleared waiting flag and the upload records go into one save for each row, so earlier rows
 * stay prepared when a later one fails. Uploads suspend the coroutine, and the account scope or
 * the row may change meanwhile, so both are checked again before anything is written. Failures
 * that concern a single item become a stored issue, and the rest end the call. The reverse path
 * turns asset ids back into local ids and sets the row waiting again.
 */
#include "Sync/Outbox/StoredOutgoingMediaPreparation.h"

#include "Accounts/AuthModel.h"
#include "CardContent/JSONValue.h"
#include "Foundation/Cancellation.h"
#include "Foundation/Uuid.h"
#include "Media/MediaStore.h"
#include "Media/MediaStoreError.h"
#include "Media/MediaTransfer.h"
#include "Media/StoredMediaSyncMetadata.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/PendingImports.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Engine/PersonalSyncRequests.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Scope/StoredSyncPayload.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>

namespace tavrel {

using namespace persistence;

namespace {

using WaitingRow = PersistedContentOutboxEntry;

QByteArray encodedMediaPayload(const JSONValue &payload)
{
    return QByteArray::fromStdString(SyncJSON::encoder().encode(payload.toJSON()));
}

// An upload failure that ends the call (or the row, for a failed check of the bytes) as it is;
// anything else is the backend refusing the image.
bool passesOnUnchanged(const std::exception_ptr &failure)
{
    // True means that the error says nothing about the image itself. A server status of 503 or 408
    // passes on and ends the call, while 413 answers false and becomes a refusal of this one item.
    try {
        std::rethrow_exception(failure);
    } catch (const SyncError &error) {
        switch (error.kind()) {
        // Although passed on like the rate limit, this kind does not end the call: prepareMedia
        // records it as an issue of the row and goes on.
        case SyncError::Kind::mediaUnavailable:
        case SyncError::Kind::rateLimited: return true;
        case SyncError::Kind::server: return error.status() == 408 || error.status() >= 500;
        default: return false;
        }
    } catch (const AuthError &) {
        // Transport failures, cancelled loads included, and every authorisation failure.
        return true;
    } catch (...) {
        return isSyncCancellation(failure);
    }
}

// The attachment ids of a payload in a fixed order, so the uploads of a row go the same way each time.
std::vector<QUuid> orderedAttachmentIDs(const JSONValue &payload)
{
    // A QSet has no defined iteration order, so the ids are sorted by their text.
    const QSet<QUuid> found = ContentSyncMapper::attachmentIDs(payload);
    std::vector<QUuid> ids(found.begin(), found.end());
    std::sort(ids.begin(), ids.end(),
              [](const QUuid &a, const QUuid &b) { return uuidLowerText(a) < uuidLowerText(b); });
    return ids;
}

// The row is still the one whose payload was read before the uploads.
bool isUnchangedSinceRead(const WaitingRow &row, const std::optional<QByteArray> &payloadAsRead)
{
    // The record's state is checked before its fields are read, since the row may have been
    // deleted while an upload was running.
    if (!row.isValid() || !row.record().isInserted() || row.record().isDeleted())
        return false;
    // Compares the stored bytes, not their meaning, so a payload rewritten with equal content but
    // different bytes counts as changed.
    return row.payloadData() == payloadAsRead && row.deferredForMedia() && !row.terminalCode();
}

bool isStillWaiting(const WaitingRow &row)
{
    // Unlike the check above, this one accepts a changed payload: it tells whether trying the row
    // again makes sense at all.
    return row.isValid() && row.record().isInserted() && !row.record().isDeleted() && row.deferredForMedia()
           && !row.terminalCode();
}

} // namespace

// Lives for one prepareRow call and survives its repeated attempts, so an image uploaded in the
// first attempt is neither uploaded nor forgotten in the second.
struct StoredOutgoingMediaPreparation::RowWork {
    struct Uploaded {
        QUuid localID;
        QUuid remoteID;
        QString checksum;
    };
    QString kind;
    QUuid entityId;
    // Local attachment -> asset, kept across the attempts of the row.
    QHash<QUuid, QUuid> idMap;
    // What this row's uploads record, written with the row's commit.
    std::vector<Uploaded> uploaded;
};

StoredOutgoingMediaPreparation::StoredOutgoingMediaPreparation(store::ModelContext context,
                                                               ScopeSnapshots scopeSnapshot,
                                                               std::shared_ptr<MediaSyncClient> mediaClient,
                                                               MediaStore *mediaStore, Clock now,
                                                               S3PersistenceFaultHook faultHook)
    : m_context(std::move(context))
    , m_scopeSnapshot(std::move(scopeSnapshot))
    , m_mediaClient(std::move(mediaClient))
    , m_mediaStore(mediaStore)
    , m_now(std::move(now))
    , m_faultHook(std::move(faultHook))
{
}

QString StoredOutgoingMediaPreparation::mediaUnusableMessage()
{
    return QStringLiteral("This item's image can't be verified on this device, so it hasn't been uploaded yet. "
                          "Re-add the image to fix it.");
}

QString StoredOutgoingMediaPreparation::mediaRefusedMessage(const std::exception_ptr &underlying)
{
    // Only a server answer adds detail: status 413 with code "too_large" gives " (413 too_large)",
    // and without a code " (413)". A null pointer or any other error leaves it empty.
    QString detail;
    try {
        if (underlying)
            std::rethrow_exception(underlying);
    } catch (const SyncError &error) {
        if (error.kind() == SyncError::Kind::server) {
            detail = error.code() ? QStringLiteral(" (%1 %2)").arg(error.status()).arg(*error.code())
                                  : QStringLiteral(" (%1)").arg(error.status());
        }
    } catch (...) {
    }
    return QStringLiteral("The cloud refused this item's image") + detail
           + QStringLiteral(", so the item hasn't been uploaded yet. Replace the image to fix it.");
}

void StoredOutgoingMediaPreparation::verifyScope(const SyncScopeSnapshot &snapshot) const
{
    // Any difference from the snapshot taken at the start of the call counts. It has to run after
    // each upload and before writing, or one scope's results could be stored after another was
    // selected.
    if (m_scopeSnapshot() != snapshot)
        throw ScopeEpochChanged();
}

PersistedSyncIssue StoredOutgoingMediaPreparation::issueRow(const QString &scope, const QString &kind,
                                                            const QUuid &entityId)
{
    return fetchFirst<PersistedSyncIssue>(
        m_context, where<PersistedSyncIssue>(PersistedSyncIssue::Property::scopedEntityKey,
                                             ScopedKeys::scopedEntityKey(scope, kind, entityId)));
}

bool StoredOutgoingMediaPreparation::hasRecentMediaRefusal(const QString &scope, const WaitingRow &row)
{
    PersistedSyncIssue issue;
    try {
        issue = issueRow(scope, row.kind(), row.entityId());
    } catch (const store::ObjectStoreError &) {
        // An unreadable issue does not hold the row back; the upload is simply tried.
        return false;
    }
    // Only a refusal pauses the row. An item whose image could not be verified is tried again on
    // each call, so repairing the image takes effect at once.
    return issue && issue.code() == mediaRefusedCode && issue.createdAt().secsTo(m_now()) < refusalPauseSeconds;
}

void StoredOutgoingMediaPreparation::clearIssue(const QString &scope, const QString &kind, const QUuid &entityId)
{
    std::vector<PersistedSyncIssue> issues;
    try {
        const QString key = ScopedKeys::scopedEntityKey(scope, kind, entityId);
        using P = PersistedSyncIssue::Property;
        issues = fetchAll<PersistedSyncIssue>(m_context, where<PersistedSyncIssue>(P::scopedEntityKey, key));
    } catch (const store::ObjectStoreError &) {
        // A failed read leaves the old issue in place and does not stop the row from being
        // prepared. The removals below are unsaved and go out with the caller's commit.
        return;
    }
    for (const PersistedSyncIssue &issue : issues)
        m_context.remove(issue.record());
}

void StoredOutgoingMediaPreparation::recordIssue(const QString &scope, const QString &kind, const QUuid &entityId,
                                                 const QString &code, const QString &message)
{
    try {
        // A failed read records nothing rather than a second issue of the key.
        if (PersistedSyncIssue issue = issueRow(scope, kind, entityId)) {
            // An existing issue is updated in place, so an entity keeps one. Renewing its time
            // also restarts the pause after a refusal.
            issue.setCode(code);
            issue.setMessage(message);
            issue.setCreatedAt(m_now());
        } else {
            auto row =
                initSyncIssue(m_context.schema(), scope, QUuid::createUuid(), kind, entityId, code, message, m_now());
            m_context.insert(row.record());
        }
        // This saves the whole context, which is why prepareMedia rolls back the failed row's work
        // before it calls here.
        m_context.save();
    } catch (const std::exception &) {
        // Recording is best effort: a failure drops the issue and does not interrupt the remaining
        // rows.
        m_context.rollback();
    }
}

void StoredOutgoingMediaPreparation::writeMetadata(const QString &scope, const RowWork &work)
{
    // The scope is fixed to the one the row was read under, so the records do not follow a
    // selection that changes later.
    const persistence::FixedSelectedScope selected(scope);
    StoredMediaSyncMetadata metadata(m_context, selected);
    for (const RowWork::Uploaded &uploaded : work.uploaded)
        metadata.record(uploaded.localID, uploaded.remoteID, uploaded.checksum, work.kind, work.entityId);
}

void StoredOutgoingMediaPreparation::commit(const QString &kind)
{
    if (m_faultHook)
        m_faultHook(S3PersistenceFaultPoint::beforeMediaMetadataCommit(kind));
    // A throw up to and including this save is undone by the rollback in prepareMedia. A throw
    // from the second hook comes too late for that, since the row is already stored as prepared.
    m_context.save();
    if (m_faultHook)
        m_faultHook(S3PersistenceFaultPoint::afterMediaMetadataCommit(kind));
}

QCoro::Task<std::int64_t> StoredOutgoingMediaPreparation::prepareMedia(std::int64_t limit, CancellationToken cancellation)
{
    // Without a client, a store or a positive limit nothing is read, and the rows keep waiting.
    if (!m_mediaClient || !m_mediaStore || limit <= 0)
        co_return 0;
    // Taken once for the whole call: the fetch, the pinned client and all later scope checks refer
    // to this same snapshot.
    const SyncScopeSnapshot snapshot = m_scopeSnapshot();
    const QString scope = snapshot.scope.rawValue();
    std::shared_ptr<MediaSyncClient> pinned = m_mediaClient->pinnedToSession(snapshot.epoch);

    using P = WaitingRow::Property;
    std::vector<WaitingRow> waiting = fetchAll<WaitingRow>(
        m_context,
        where<WaitingRow>(P::scopeId, scope) && store::Predicate::isNull(WaitingRow::propertyName(P::terminalCode))
            && where<WaitingRow>(P::deferredForMedia, true),
        {{WaitingRow::propertyName(P::dirtyGeneration)}});
    // The images of an import not yet published wait with it: a cancelled import uploads none.
    if (!waiting.empty()) {
        QSet<QUuid> pending;
        try {
            pending = persistence::pendingImportIDs(m_context, scope);
        } catch (const store::ObjectStoreError &) {
            // Without the list of pending imports it cannot be told which images may go up, so
            // none are uploaded in this call.
            co_return 0;
        }
        // A row is held back when it is itself part of a pending import or when its parent is,
        // which covers the children of an imported entity.
        std::erase_if(waiting, [&](const WaitingRow &row) {
            const auto parent = row.parentId();
            return pending.contains(row.entityId()) || (parent && pending.contains(*parent));
        });
    }

    std::int64_t prepared = 0;
    for (WaitingRow &row : waiting) {
        // The limit counts rows made ready, not rows tried: with a limit of 2, a refused first row
        // still leaves room for the next two.
        if (prepared >= limit)
            break;
        // Rows deleted, parked or prepared elsewhere while earlier rows uploaded are passed over.
        if (!isStillWaiting(row) || hasRecentMediaRefusal(scope, row))
            continue;
        cancellation.throwIfCancelled();
        // Copied before the attempt, because the issue is recorded after a rollback, when the row
        // may no longer be readable.
        const QString kind = row.kind();
        const QUuid entityId = row.entityId();
        std::exception_ptr failure;
        try {
            QCoro::Task<bool> preparing = prepareRow(row, snapshot, pinned, cancellation);
            // False means that the row changed or went away during its uploads; it is not counted
            // and no issue is recorded.
            if (co_await std::move(preparing))
                ++prepared;
            continue;
        } catch (...) {
            failure = std::current_exception();
        }
        // The row's unsaved work goes, whatever the failure.
        m_context.rollback();
        try {
            // Throwing the stored failure again lets the handlers sort it by type. Those that
            // return let the loop go on to the next row; an error that no handler takes leaves the
            // coroutine.
            std::rethrow_exception(failure);
        } catch (const SyncError &error) {
            if (error.kind() != SyncError::Kind::mediaUnavailable)
                throw;
            recordIssue(scope, kind, entityId, mediaUnusableCode, mediaUnusableMessage());
        } catch (const MediaStoreError &) {
            recordIssue(scope, kind, entityId, mediaUnusableCode, mediaUnusableMessage());
        } catch (const MediaUploadRefused &refused) {
            recordIssue(scope, kind, entityId, mediaRefusedCode, mediaRefusedMessage(refused.underlying()));
        }
        // Cancellations and every other failure leave the loop above through the rethrow.
    }
    co_return prepared;
}

// The row, snapshot, client and token are taken by value, so the coroutine's frame owns them while
// an upload is suspended.
QCoro::Task<bool> StoredOutgoingMediaPreparation::prepareRow(WaitingRow row, SyncScopeSnapshot snapshot,
                                                             std::shared_ptr<MediaSyncClient> client,
                                                             CancellationToken cancellation)
{
    const QString scope = snapshot.scope.rawValue();
    RowWork work;
    work.kind = row.kind();
    work.entityId = row.entityId();
    const persistence::FixedSelectedScope selected(scope);
    StoredMediaSyncMetadata metadata(m_context, selected);
    verifyScope(snapshot);

    for (int attempt = 1;; ++attempt) {
        // Kept as the reference for the comparison after the uploads; each attempt reads it
        // afresh.
        const std::optional<QByteArray> payloadAsRead = row.payloadData();
        const std::optional<JSONValue> payload = decodedStoredSyncPayload(payloadAsRead);
        if (!payload)
            throw SyncError::mediaUnavailable(QStringLiteral("undecodable_payload"));
        const std::vector<QUuid> ids = orderedAttachmentIDs(*payload);

        if (ids.empty()) {
            verifyScope(snapshot);
            // The payload bytes stay as they are.
            row.setDeferredForMedia(false);
            clearIssue(scope, work.kind, work.entityId);
            writeMetadata(scope, work); // what an earlier attempt of the row uploaded
            commit(work.kind);
            co_return true;
        }

        bool uploadedNow = false;
        for (const QUuid &id : ids) {
            // Mapped by an earlier attempt of this row, so only images added since then are looked
            // at.
            if (work.idMap.contains(id))
                continue;
            verifyScope(snapshot);
            // An asset recorded earlier, perhaps for another row or in a previous call, is reused
            // without an upload.
            if (const auto known = metadata.row(id); known && known.remoteAssetId()) {
                work.idMap.insert(id, *known.remoteAssetId());
                continue;
            }
            const std::optional<MediaAttachment> attachment = m_mediaStore->attachment(id);
            if (!attachment)
                throw SyncError::mediaUnavailable(uuidUpperText(id));
            QByteArray bytes = m_mediaStore->imageData(id);
            // Checked only when an upload is really needed: a row whose images are all known can
            // be finished without a session client.
            if (!client)
                throw AuthError::signedOut();
            // Has to be built before the bytes are moved into the upload, since it takes their
            // size.
            MediaUploadDescriptor descriptor{attachment->mimeType, bytes.size(), attachment->checksum};
            QString assetKey;
            try {
                QCoro::Task<QString> upload = client->upload(std::move(bytes), std::move(descriptor), cancellation);
                assetKey = co_await std::move(upload);
            } catch (...) {
                if (passesOnUnchanged(std::current_exception()))
                    throw;
                // The original error travels inside the refusal, so the message shown to the user
                // can name its status and code.
                throw MediaUploadRefused(std::current_exception());
            }
            uploadedNow = true;
            // The scope may have changed during the upload. The throw comes before the asset is
            // noted, so nothing is recorded under the old scope.
            verifyScope(snapshot);
            const std::optional<QUuid> asset = parseUuidText(assetKey);
            if (!asset)
                throw SyncError::decoding("upload: the asset key is no UUID");
            work.uploaded.push_back({id, *asset, attachment->checksum});
            work.idMap.insert(id, *asset);
        }

        verifyScope(snapshot);
        // The upload is the loop's only suspension point, so without one the row cannot have been
        // changed from outside and the comparison is skipped.
        if (uploadedNow && !isUnchangedSinceRead(row, payloadAsRead)) {
            // Changed while its images went up: what was uploaded stays recorded either way.
            if (!isStillWaiting(row) || attempt == 3) {
                writeMetadata(scope, work);
                commit(work.kind);
                co_return false;
            }
            verifyScope(snapshot);
            continue; // again from the current payload; ids already mapped are not uploaded again
        }

        // The payload and the flag have to change together: a cleared flag over local ids would
        // release content that points at images only this device knows.
        row.setPayloadData(encodedMediaPayload(ContentSyncMapper::remapAttachmentIDs(*payload, work.idMap)));
        row.setDeferredForMedia(false);
        clearIssue(scope, work.kind, work.entityId);
        writeMetadata(scope, work);
        commit(work.kind);
        co_return true;
    }
}

// Changes the row and the metadata without saving; that is left to the caller. The flag is set
// first, so the row waits for media even when its payload cannot be read or rewritten.
void StoredOutgoingMediaPreparation::returnToMediaPreparation(WaitingRow &row)
{
    row.setDeferredForMedia(true);
    const std::optional<JSONValue> payload = decodedStoredSyncPayload(row.payloadData());
    if (!payload)
        return;
    const persistence::FixedSelectedScope selected(m_scopeSnapshot().scope.rawValue());
    StoredMediaSyncMetadata metadata(m_context, selected);
    QHash<QUuid, QUuid> mapping;
    for (const QUuid &asset : orderedAttachmentIDs(*payload)) {
        // The record has to go as well as the id in the payload: prepareRow reuses a recorded
        // asset without uploading, and would put the same id straight back.
        const std::vector<QUuid> locals = metadata.clearRemoteAsset(asset);
        // No local attachment is known for this id, so it stays in the payload as it is.
        if (locals.empty())
            continue;
        // Several local attachments can share one asset. The first is the fallback, and one that
        // the media store still holds is preferred, because only that one can be uploaded again.
        QUuid chosen = locals.front();
        if (m_mediaStore) {
            // A store that cannot answer counts as not holding it: the row waits for media either way.
            const auto held = std::find_if(locals.begin(), locals.end(), [&](const QUuid &local) {
                try {
                    return m_mediaStore->attachment(local).has_value();
                } catch (const std::exception &) {
                    return false;
                }
            });
            if (held != locals.end())
                chosen = *held;
        }
        if (chosen != asset)
            mapping.insert(asset, chosen);
    }
    // With nothing to replace, the payload bytes stay exactly as stored instead of being encoded
    // anew.
    if (mapping.isEmpty())
        return;
    try {
        row.setPayloadData(encodedMediaPayload(ContentSyncMapper::remapAttachmentIDs(*payload, mapping)));
    } catch (const EncodingError &) {
        // The payload stays as it was; the row waits for media all the same.
    }
}

} // namespace tavrel
