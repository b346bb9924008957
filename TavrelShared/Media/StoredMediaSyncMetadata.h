#pragma once

// The link between a local attachment and the backend asset holding its bytes, per data scope: the
// asset, the checksum it was recorded with and the owner it was recorded for. Works in the caller's
// context and never saves: the caller's save makes a change durable, its rollback discards it.
// Fetch failures read as no rows.

#include "Media/MediaOwner.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tavrel {

class StoredMediaSyncMetadata {
public:
    StoredMediaSyncMetadata(store::ModelContext context, const persistence::SelectedScope &scope)
        : m_context(std::move(context))
        , m_scope(scope)
    {
    }

    // The attachment's row in the selected scope, or an invalid view.
    [[nodiscard]] persistence::PersistedMediaSyncMetadata row(const QUuid &localAttachmentID);
    // Creates or updates the row; every given value replaces the stored one, absent ones included.
    void record(const QUuid &localAttachmentID, const std::optional<QUuid> &remoteAssetID,
                const std::optional<QString> &checksum, const std::optional<QString> &ownerKind,
                const std::optional<QUuid> &ownerID);
    // The same for an owner, stored as its kind name and identifier.
    void record(const QUuid &localAttachmentID, const std::optional<QUuid> &remoteAssetID,
                const std::optional<QString> &checksum, const MediaOwner &owner);
    // Forgets the asset in every row of the selected scope naming it; answers those rows' attachments.
    std::vector<QUuid> clearRemoteAsset(const QUuid &remoteAssetID);
    [[nodiscard]] std::vector<QUuid> localAttachmentIDs(const QUuid &remoteAssetID);

private:
    [[nodiscard]] std::vector<persistence::PersistedMediaSyncMetadata> rowsNaming(const QString &scope,
                                                                                const QUuid &remoteAssetID);

    store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
};

} // namespace tavrel
