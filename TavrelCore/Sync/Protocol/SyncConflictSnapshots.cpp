/*
 * Stores the local and remote sides of a sync conflict as JSON bytes and reads them back, and also
 * hashes a received conflict and turns it into a remote snapshot. The encoders build the object
 * key by key and hand it to the sync encoder; the decoders parse the bytes, check for an object
 * and read the same keys. Each key is spelled out on both sides, so a renamed or added one must
 * change in the encoder and the decoder together.
 */
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Sync/Protocol/SyncJSON.h"
#include "Sync/Protocol/SyncWireHashing.h"

#include <nlohmann/json.hpp>

namespace tavrel {

namespace {

QByteArray syncSnapshotBytes(const nlohmann::json &object)
{
    return QByteArray::fromStdString(SyncJSON::encoder().encode(object));
}

// Both decoders start here, so the root is checked to be an object before they look up any key.
nlohmann::json syncSnapshotObject(const QByteArray &data)
{
    const nlohmann::json object =
        SyncJSON::decoder().decode(std::string_view(data.constData(), std::size_t(data.size())));
    json::expectObject(object, "");
    return object;
}

std::optional<JSONValue> optionalSnapshotPayload(const nlohmann::json &object)
{
    const nlohmann::json *payload = json::optionalMember(object, "payload");
    return payload ? std::optional<JSONValue>(JSONValue::fromJSON(*payload)) : std::nullopt;
}

std::optional<QUuid> optionalUuidMember(const nlohmann::json &object, std::string_view key)
{
    const nlohmann::json *value = json::optionalMember(object, key);
    return value ? std::optional<QUuid>(json::uuidValue(*value, key)) : std::nullopt;
}

// Uses the same instant form as the encoders, so that stored instants read back in the form they
// were written.
std::optional<QDateTime> optionalInstantMember(const nlohmann::json &object, std::string_view key)
{
    const nlohmann::json *value = json::optionalMember(object, key);
    return value ? std::optional<QDateTime>(decodeInstant(*value, SyncJSON::instantForm, key)) : std::nullopt;
}

} // namespace

TAVREL_CODED_RECORD_JSON(SyncConflictSnapshot, "conflict")

std::size_t qHash(const SyncConflictSnapshot &snapshot, std::size_t seed) noexcept
{
    using syncwire::hashOptional;
    // Each step's result seeds the next, so all eight fields count. In the nested calls the inner
    // one runs first: the deletion instant is mixed in before the update instant, and the position
    // before the parent.
    seed = qHashMulti(seed, snapshot.kind, snapshot.entityID, snapshot.serverRevision);
    seed = hashOptional(snapshot.serverUpdatedAt, hashOptional(snapshot.serverDeletedAt, seed));
    seed = hashOptional(snapshot.parentID, hashOptional(snapshot.position, seed));
    return hashOptional(snapshot.payload, seed);
}

// The values are positional and must follow the member order of SyncRemoteSnapshot. The last two
// are both optional instants, so swapping them would still compile and exchange the update and the
// deletion.
SyncRemoteSnapshot SyncRemoteSnapshot::fromConflict(const SyncConflictSnapshot &conflict)
{
    return {conflict.kind,     conflict.entityID,        conflict.serverRevision,  conflict.payload,
            conflict.parentID, conflict.position,        conflict.serverUpdatedAt, conflict.serverDeletedAt};
}

// Six keys are written every time; payload, parentID and baseRevision appear only when set. The
// position belongs to the six, unlike in the remote form below.
QByteArray encodeSyncSnapshot(const SyncLocalMutationSnapshot &snapshot)
{
    nlohmann::json object = nlohmann::json::object();
    object["op"] = snapshot.op;
    object["kind"] = snapshot.kind;
    object["entityID"] = snapshot.entityID;
    // The test comes before object["payload"] is touched, because indexing a JSON object with a
    // new key already inserts it with a null value.
    if (snapshot.payload)
        object["payload"] = snapshot.payload->toJSON();
    if (snapshot.parentID)
        object["parentID"] = *snapshot.parentID;
    object["position"] = snapshot.position;
    // Tests presence, not the number: a base revision of 0 is written as 0, while an absent one
    // leaves no key. The decoder can thus tell the two apart.
    if (snapshot.baseRevision)
        object["baseRevision"] = *snapshot.baseRevision;
    object["clientMutationID"] = snapshot.clientMutationID;
    object["updatedAt"] = encodeInstant(snapshot.updatedAt, SyncJSON::instantForm);
    return syncSnapshotBytes(object);
}

// Only kind, entityID and serverRevision are written every time, so a snapshot with nothing else
// set becomes an object of three keys. The position and both instants are optional here.
QByteArray encodeSyncSnapshot(const SyncRemoteSnapshot &snapshot)
{
    nlohmann::json object = nlohmann::json::object();
    object["kind"] = snapshot.kind;
    object["entityID"] = snapshot.entityID;
    object["serverRevision"] = snapshot.serverRevision;
    if (snapshot.payload)
        object["payload"] = snapshot.payload->toJSON();
    if (snapshot.parentID)
        object["parentID"] = *snapshot.parentID;
    if (snapshot.position)
        object["position"] = *snapshot.position;
    if (snapshot.updatedAt)
        object["updatedAt"] = encodeInstant(*snapshot.updatedAt, SyncJSON::instantForm);
    if (snapshot.deletedAt)
        object["deletedAt"] = encodeInstant(*snapshot.deletedAt, SyncJSON::instantForm);
    return syncSnapshotBytes(object);
}

// Reads the nine keys that the local encoder writes. The bytes carry no separate type tag, so the
// caller must know which of the two decoders fits them.
SyncLocalMutationSnapshot decodeLocalMutationSnapshot(const QByteArray &data)
{
    const nlohmann::json object = syncSnapshotObject(data);
    SyncLocalMutationSnapshot snapshot;
    snapshot.op = json::requiredString(object, "op");
    snapshot.kind = json::requiredString(object, "kind");
    snapshot.entityID = json::requiredUuid(object, "entityID");
    snapshot.payload = optionalSnapshotPayload(object);
    snapshot.parentID = optionalUuidMember(object, "parentID");
    snapshot.position = json::requiredString(object, "position");
    // Without this key baseRevision keeps the value it has in a default-constructed snapshot.
    if (const nlohmann::json *base = json::optionalMember(object, "baseRevision"))
        snapshot.baseRevision = json::int64Value(*base, "baseRevision");
    snapshot.clientMutationID = json::requiredUuid(object, "clientMutationID");
    snapshot.updatedAt = decodeInstant(json::member(object, "updatedAt"), SyncJSON::instantForm, "updatedAt");
    return snapshot;
}

SyncRemoteSnapshot decodeRemoteSnapshot(const QByteArray &data)
{
    const nlohmann::json object = syncSnapshotObject(data);
    SyncRemoteSnapshot snapshot;
    snapshot.kind = json::requiredString(object, "kind");
    snapshot.entityID = json::requiredUuid(object, "entityID");
    snapshot.serverRevision = json::requiredInt64(object, "serverRevision");
    snapshot.payload = optionalSnapshotPayload(object);
    snapshot.parentID = optionalUuidMember(object, "parentID");
    // Read as optional, matching the remote encoder, which leaves the key out when no position is
    // set; the local decoder reads it as required.
    snapshot.position = json::optionalString(object, "position");
    snapshot.updatedAt = optionalInstantMember(object, "updatedAt");
    snapshot.deletedAt = optionalInstantMember(object, "deletedAt");
    return snapshot;
}

} // namespace tavrel
