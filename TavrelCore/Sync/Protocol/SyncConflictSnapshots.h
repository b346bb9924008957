#pragma once

// The two sides of a stored sync conflict: this device's pending change and the server's version of
// the entity. Both are stored as the sync coder's JSON (an absent optional is left out); identifiers
// are written upper-case and read in either case. Beside them the server's side as a push result
// carries it on the wire, whose identifiers are "entityId" and "parentId".

#include "CardContent/JSONValue.h"
#include "Foundation/CodingField.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavrel {

// The server's side of a conflict, in the "conflict" member of a push result.
struct SyncConflictSnapshot {
    QString kind;
    QUuid entityID;
    std::int64_t serverRevision = 0;
    std::optional<QDateTime> serverUpdatedAt;
    std::optional<QDateTime> serverDeletedAt;
    std::optional<QUuid> parentID;
    std::optional<QString> position;
    std::optional<JSONValue> payload;

    // The server's version is a deletion.
    [[nodiscard]] bool isTombstone() const { return serverDeletedAt.has_value(); }

    friend bool operator==(const SyncConflictSnapshot &, const SyncConflictSnapshot &) = default;
    using S = SyncConflictSnapshot;
    static constexpr std::tuple codingFields{
        CodingField{"kind", &S::kind},
        CodingField{"entityId", &S::entityID},
        CodingField{"serverRevision", &S::serverRevision},
        CodingField{"serverUpdatedAt", &S::serverUpdatedAt},
        CodingField{"serverDeletedAt", &S::serverDeletedAt},
        CodingField{"parentId", &S::parentID},
        CodingField{"position", &S::position},
        CodingField{"payload", &S::payload},
    };
};

[[nodiscard]] std::size_t qHash(const SyncConflictSnapshot &snapshot, std::size_t seed = 0) noexcept;

// Read with the sync decoder (SyncJSON.h) for its instants' wording.
void to_json(nlohmann::json &json, const SyncConflictSnapshot &snapshot);
void from_json(const nlohmann::json &json, SyncConflictSnapshot &snapshot);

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

    // The pending change deletes the entity: `op` is exactly "delete".
    [[nodiscard]] bool isDeletion() const { return op == QLatin1String("delete"); }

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

    // The stored side of a server's side from a push result: its update and deletion instants
    // become `updatedAt` and `deletedAt`.
    [[nodiscard]] static SyncRemoteSnapshot fromConflict(const SyncConflictSnapshot &conflict);

    // The server's version is a deletion, whatever the payload.
    [[nodiscard]] bool isTombstone() const { return deletedAt.has_value(); }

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
