#pragma once

// The conflict store's resolution steps and copies called one at a time, as the resolve transaction
// calls them, over the conflict-store fixture: each step's changes saved after it (rolled back when it
// throws), then the rows read back. Outbox rows, known revisions, issues and the sync state are
// seeded as sync leaves them.

#include "StoredConflictStoreFixture.h"

#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncJSON.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavrel {

// The steps are the transaction's own; tests reach them through this.
struct StoredSyncConflictStepsAccess {
    StoredSyncConflictStore &store;
    using ConflictRow = StoredSyncConflictStore::ConflictRow;

    void restageLocalChange(const ConflictRow &row) { store.restageLocalChange(row); }
    [[nodiscard]] std::int64_t nextDirtyGeneration() { return store.nextDirtyGeneration(); }
    [[nodiscard]] bool discardLocalChange(const ConflictRow &row, const SyncRemoteSnapshot &remote)
    {
        return store.discardLocalChange(row, remote);
    }
    void resolveCoveredConflicts(const std::vector<ConflictRow> &rows) { store.resolveCoveredConflicts(rows); }
    void saveLocalCopy(const SyncLocalMutationSnapshot &local, const QString &kind, bool cloudDeletes = false)
    {
        store.saveLocalCopy(local, kind, cloudDeletes);
    }
};

namespace testing {

class StoredConflictStepsFixture : public StoredConflictStoreFixture {
protected:
    using Outbox = persistence::PersistedContentOutboxEntry;
    using Conflict = persistence::PersistedSyncConflict;

    StoredSyncConflictStepsAccess steps{conflictStore};

    // One step as the transaction runs it: saved after, rolled back when it throws.
    void unit(const std::function<void()> &step)
    {
        try {
            step();
        } catch (...) {
            context.rollback();
            throw;
        }
        context.save();
    }

    // The conflict as the transaction reads it: a completed copy no context holds.
    Conflict conflictByID(const QUuid &conflictID) { return persistence.incoming().resolution().conflictRowByID(conflictID); }

    Conflict storedConflict(const QString &kind, const QUuid &id)
    {
        return persistence::fetchFirst<Conflict>(
            context, persistence::where<Conflict>(Conflict::Property::scopedEntityKey,
                                                  persistence::ScopedKeys::scopedEntityKey(scope(), kind, id)));
    }

    Outbox pendingRow(const QString &kind, const QUuid &id, const QString &op, std::optional<QUuid> parent = std::nullopt,
                      std::optional<QByteArray> payloadData = std::nullopt, std::int64_t generation = 1)
    {
        auto row = Outbox::create(schema);
        row.setScopedEntityKey(persistence::ScopedKeys::scopedEntityKey(scope(), kind, id));
        row.setScopeId(scope());
        row.setClientMutationId(QUuid::createUuid());
        row.setKind(kind);
        row.setEntityId(persistence::syncEntityId(kind, id));
        row.setOp(op);
        row.setParentId(parent);
        row.setPosition(QStringLiteral("0"));
        row.setUpdatedAt(now);
        row.setPayloadData(std::move(payloadData));
        row.setDeferredForMedia(false);
        row.setDirtyGeneration(generation);
        context.insert(row.record());
        context.save();
        return row;
    }

    Outbox outboxRow(const QString &kind, const QUuid &id)
    {
        return persistence::fetchFirst<Outbox>(
            context, persistence::where<Outbox>(Outbox::Property::scopedEntityKey,
                                                persistence::ScopedKeys::scopedEntityKey(scope(), kind, id)));
    }

    std::vector<Outbox> outboxRowsOfKind(const QString &kind)
    {
        return persistence::fetchAll<Outbox>(context, persistence::where<Outbox>(Outbox::Property::scopeId, scope())
                                                          && persistence::where<Outbox>(Outbox::Property::kind, kind));
    }

    void insertKnown(const QString &kind, const QUuid &id, std::int64_t revision)
    {
        context.insert(persistence::initKnownRevision(schema, scope(), kind, id, revision, true).record());
        context.save();
    }

    std::optional<std::int64_t> known(const QString &kind, const QUuid &id)
    {
        return persistence.scope().knownServerRevision(kind, id);
    }

    persistence::PersistedSyncState insertSyncState(bool bootstrapComplete, std::int64_t generation = 0)
    {
        auto state = persistence::initSyncState(schema, scope());
        state.setBootstrapComplete(bootstrapComplete);
        state.setCursor(QStringLiteral("c7"));
        state.setSnapshotId(QStringLiteral("snap"));
        state.setDirtyGeneration(generation);
        context.insert(state.record());
        context.save();
        return state;
    }

    persistence::PersistedSyncState syncState()
    {
        return persistence::scopeRow<persistence::PersistedSyncState>(context, scope());
    }

    static std::optional<JSONValue> payloadOf(const Outbox &row)
    {
        if (!row.payloadData())
            return std::nullopt;
        return JSONValue::fromJSONText(row.payloadData()->toStdString());
    }
};

} // namespace testing
} // namespace tavrel
