#pragma once

// The content outbox over the object store: staging a local change of one synced entity coalesces it
// into the entity's one pending row, raises the scope's change counter and clears the entity's sync
// issue, all as unsaved changes of the caller's context. The caller saves once with its own change, or
// rolls back on any failure.

#include "CardContent/JSONValue.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"
#include "Sync/Protocol/SyncKind.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace tavrel {

class StoredContentOutbox {
public:
    using Clock = std::function<QDateTime()>;

    StoredContentOutbox(store::ModelContext context, const persistence::SelectedScope &scope, Clock now);

    struct Change {
        SyncKind kind = SyncKind::folder;
        QUuid entityId;
        SyncOp op = SyncOp::upsert;
        std::optional<QUuid> parentId;
        QString position;
        std::optional<JSONValue> payload; // left out of a delete
        bool deferredForMedia = false;
    };

    // Stages one change. Throws EncodingError when the payload cannot be written (a non-finite number,
    // text that is not UTF-8) before anything is touched, and the store's errors (a failed fetch of the
    // sync state, known revision or conflict) as they come; the caller then rolls back.
    void stage(const Change &change);

private:
    store::ModelContext m_context;
    const persistence::SelectedScope &m_scope;
    Clock m_now;
};

} // namespace tavrel
