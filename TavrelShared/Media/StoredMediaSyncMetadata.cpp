/*
 * Finds an attachment's row by a key built from scope and attachment, and answers the reverse
 * question by searching the selected scope for an asset. The scope is taken from the shared
 * selection at call time, so a change of selection redirects the next call. Rows are views on
 * records of the context, so setting a field through one becomes part of the unit of work that the
 * caller later saves or rolls back.
 */
#include "Media/StoredMediaSyncMetadata.h"

#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"

namespace tavrel {

using persistence::PersistedMediaSyncMetadata;

persistence::PersistedMediaSyncMetadata StoredMediaSyncMetadata::row(const QUuid &localAttachmentID)
{
    const QString key = persistence::ScopedKeys::scopedKey(m_scope.selectedScopeId(), localAttachmentID);
    try {
        return persistence::fetchFirst<PersistedMediaSyncMetadata>(
            m_context,
            persistence::where<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::scopedAttachmentKey, key));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

void StoredMediaSyncMetadata::record(const QUuid &localAttachmentID, const std::optional<QUuid> &remoteAssetID,
                                     const std::optional<QString> &checksum, const std::optional<QString> &ownerKind,
                                     const std::optional<QUuid> &ownerID)
{
    // The scope is read once: the lookup and a new row's key and scope agree.
    const QString scope = m_scope.selectedScopeId();
    const QString key = persistence::ScopedKeys::scopedKey(scope, localAttachmentID);
    PersistedMediaSyncMetadata existing;
    try {
        existing = persistence::fetchFirst<PersistedMediaSyncMetadata>(
            m_context,
            persistence::where<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::scopedAttachmentKey, key));
    } catch (const store::ObjectStoreError &) {
    }
    const bool isNew = !existing;
    // Only a new row gets its key, scope and attachment: a row found by the key already carries
    // them.
    if (isNew) {
        existing = PersistedMediaSyncMetadata::create(m_context.schema());
        existing.setScopedAttachmentKey(key);
        existing.setScopeId(scope);
        existing.setLocalAttachmentId(localAttachmentID);
    }
    existing.setRemoteAssetId(remoteAssetID);
    existing.setChecksum(checksum);
    existing.setOwnerKind(ownerKind);
    existing.setOwnerId(ownerID);
    // Inserted last, so that the insert writes the finished row in one statement; a row already
    // stored takes its changes through the setters above.
    if (isNew)
        m_context.insert(existing.record());
}

void StoredMediaSyncMetadata::record(const QUuid &localAttachmentID, const std::optional<QUuid> &remoteAssetID,
                                     const std::optional<QString> &checksum, const MediaOwner &owner)
{
    record(localAttachmentID, remoteAssetID, checksum, owner.kindName(), owner.ownerID());
}

// Several attachments may name one asset, so the answer is a list. Without the scope condition,
// rows of other scopes would be returned, and cleared, as well.
std::vector<PersistedMediaSyncMetadata> StoredMediaSyncMetadata::rowsNaming(const QString &scope,
                                                                            const QUuid &remoteAssetID)
{
    try {
        return persistence::fetchAll<PersistedMediaSyncMetadata>(
            m_context,
            persistence::where<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::scopeId, scope)
                && persistence::where<PersistedMediaSyncMetadata>(PersistedMediaSyncMetadata::Property::remoteAssetId,
                                                                  remoteAssetID));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

std::vector<QUuid> StoredMediaSyncMetadata::clearRemoteAsset(const QUuid &remoteAssetID)
{
    std::vector<QUuid> ids;
    // The matches are collected before the first change, so clearing the very field the search
    // used cannot disturb the loop. A second call for the same asset finds no such rows and
    // answers an empty list.
    for (PersistedMediaSyncMetadata &row : rowsNaming(m_scope.selectedScopeId(), remoteAssetID)) {
        row.setRemoteAssetId(std::nullopt);
        ids.push_back(row.localAttachmentId());
    }
    return ids;
}

std::vector<QUuid> StoredMediaSyncMetadata::localAttachmentIDs(const QUuid &remoteAssetID)
{
    std::vector<QUuid> ids;
    for (const PersistedMediaSyncMetadata &row : rowsNaming(m_scope.selectedScopeId(), remoteAssetID))
        ids.push_back(row.localAttachmentId());
    return ids;
}

} // namespace tavrel
