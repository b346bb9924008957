/*
 * Builds the two sides of a conflict, records them through the inherited persistence and hands a
 * test the stored row's id to resolve through conflictStore. Recording and resolving share one
 * context, so each helper that changes a row saves it before returning. The callbacks given to the
 * store write into the counters and lists here, which a test reads afterwards.
 */
#pragma once

// The stored conflict store over the incoming-journal fixture's in-memory store and fake clock:
// conflicts recorded through the sync persistence as sync records them, the store's sync signal
// counted, and an optional fault hook that throws at a chosen point.

#include "IncomingJournalFixture.h"

#include "Sync/Conflicts/StoredSyncConflictStore.h"
#include "Sync/Conflicts/SyncConflictVocabulary.h"

#include <QByteArray>

#include <optional>
#include <stdexcept>

namespace tavrel::testing {

class StoredConflictStoreFixture : public IncomingJournalFixture {
protected:
    int localMutationSignals = 0;
    // Empty means no fault: an empty optional compares unequal to every point, so the hook just
    // records and returns.
    std::optional<SyncConflictResolutionFaultPoint> failingPoint;
    QList<SyncConflictResolutionFaultPoint> reachedPoints;

    // Declared after the counter, the failing point and the list its callbacks touch, so those
    // exist before the store is built and outlive it.
    StoredSyncConflictStore conflictStore{context,
                                          provider,
                                          persistence.incoming(),
                                          [this] { ++localMutationSignals; },
                                          [this](SyncConflictResolutionFaultPoint point) {
                                              // Noted before the throw, so after an injected fault
                                              // the failing point is the last entry.
                                              reachedPoints.append(point);
                                              if (failingPoint == point)
                                                  throw std::runtime_error("injected fault");
                                          },
                                          [this] { return now; },
                                          SyncConflictRollout::enabledResolutions()};

    static SyncLocalMutationSnapshot localSide(const QString &kind, const QUuid &id, const QString &op = QStringLiteral("upsert"),
                                               std::optional<JSONValue> payload = JSONValue::object({}),
                                               std::optional<QUuid> parent = std::nullopt)
    {
        SyncLocalMutationSnapshot side;
        side.op = op;
        side.kind = kind;
        side.entityID = id;
        // A delete carries no payload, even when the caller passes one or leaves the default empty
        // object.
        side.payload = op == u"delete" ? std::nullopt : std::move(payload);
        side.parentID = parent;
        side.clientMutationID = QUuid::createUuid();
        // A fixed instant, 2026-03-01 08:00 UTC, while remoteSide uses the fixture's clock: moving
        // now changes which side is newer.
        side.updatedAt = QDateTime::fromMSecsSinceEpoch(1'772'352'000'000, Qt::UTC);
        return side;
    }

    SyncRemoteSnapshot remoteSide(const QString &kind, const QUuid &id, std::int64_t revision,
                                  std::optional<JSONValue> payload = JSONValue::object({}),
                                  std::optional<QUuid> parent = std::nullopt) const
    {
        SyncRemoteSnapshot side;
        side.kind = kind;
        side.entityID = id;
        side.serverRevision = revision;
        side.payload = std::move(payload);
        side.parentID = parent;
        side.updatedAt = now;
        return side;
    }

    SyncRemoteSnapshot remoteDeletion(const QString &kind, const QUuid &id, std::int64_t revision) const
    {
        // The explicit nullopt replaces remoteSide's default empty object, so a deletion has no
        // payload; its update and deletion times are both now.
        SyncRemoteSnapshot side = remoteSide(kind, id, revision, std::nullopt);
        side.deletedAt = now;
        return side;
    }

    // Records and saves one conflict as sync does; answers its id.
    QUuid recordConflict(const QString &kind, const QUuid &entityID, std::int64_t serverRevision,
                         const std::optional<SyncLocalMutationSnapshot> &local,
                         const std::optional<SyncRemoteSnapshot> &remote,
                         SyncConflictOrigin origin = SyncConflictOrigin::pushConflict)
    {
        persistence.scope().recordConflict(kind, entityID, serverRevision, QStringLiteral("conflict"), origin, local, remote);
        context.save();
        // The id is read back from the row found by kind and entity.
        return persistence.scope().conflictRow(kind, entityID).conflictId();
    }

    // Writes a stored column of the conflict directly, for rows sync would not write.
    template <typename Write>
    void rewriteConflict(const QString &kind, const QUuid &entityID, Write &&write)
    {
        // Record the conflict first: the row is looked up, not created.
        auto row = persistence.scope().conflictRow(kind, entityID);
        write(row);
        context.save();
    }
};

} // namespace tavrel::testing
