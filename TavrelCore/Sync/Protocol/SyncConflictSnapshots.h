#pragma once

// The two sides of a stored sync conflict: this device's pending change and the server's version of
// the entity. Both are stored as the sync coder's JSON (an absent optional is left out); identifiers
// are written upper-case and read in either case.

#include "CardContent/JSONValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace tavrel {

struct SyncLocalMutationSnapshot {
    QString op;
    QString kind;
    QUuid entityID;
    std::optional<JSONValue> payload;
    std::optional<QUuid> parentID;
    QString position;
    std::optional<std::int64_t> baseRevision;
    QUuid clientMutationID;
    QDateTime updatedAt;

    friend bool operator==(const SyncLocalMutationSnapshot &, const SyncLocalMutationSnapshot &) = default;
};

struct SyncRemoteSnapshot {
    QString kind;
    QUuid entityID;
    std::int64_t serverRevision = 0;
    std::optional<JSONValue> payload;
    std::optional<QUuid> parentID;
    std::optional<QString> position;
    std::optional<QDateTime> updatedAt;
    std::optional<QDateTime> deletedAt;

    friend bool operator==(const SyncRemoteSnapshot &, const SyncRemoteSnapshot &) = default;
};

// The sync coder's bytes. EncodingError for text that is not UTF-8 or a number that is not finite;
// nothing is returned then.
[[nodiscard]] QByteArray encodeSyncSnapshot(const SyncLocalMutationSnapshot &snapshot);
[[nodiscard]] QByteArray encodeSyncSnapshot(const SyncRemoteSnapshot &snapshot);
// DecodingError when the bytes are not the snapshot's JSON.
[[nodiscard]] SyncLocalMutationSnapshot decodeLocalMutationSnapshot(const QByteArray &data);
[[nodiscard]] SyncRemoteSnapshot decodeRemoteSnapshot(const QByteArray &data);

} // namespace tavrel
