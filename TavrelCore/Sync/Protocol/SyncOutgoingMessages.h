#pragma once

// What a device sends to the sync service and the per-item answers: one content change of one entity
// (`SyncContentMutationV2`), the body of a learning-event push, and the results of either push. Keys
// are camelCase with identifiers ending in "Id"; UUIDs are written upper-case and read in either case;
// instants are the sync coder's RFC 3339 text; an optional key is written only with a value and a
// missing key reads like a null one. Read them with the sync decoder (SyncJSON.h).

#include "CardContent/JSONValue.h"
#include "Foundation/CodingField.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

// One outgoing change. `op` and `kind` hold wire texts unchecked (SyncOp and SyncKind raw values as
// the outbox writes them; any text reads and is kept); whoever acts on them converts them.
struct SyncContentMutationV2 {
    QUuid clientMutationID;
    QString op;
    QString kind;
    QUuid entityID;
    std::optional<std::int64_t> baseRevision;
    std::optional<QUuid> parentID;
    // Empty when the entity has no place among siblings; then the key is left out.
    QString position;
    QDateTime updatedAt;
    // A present JSON null is written as "payload": null, and reads back as no payload.
    std::optional<JSONValue> payload;

    friend bool operator==(const SyncContentMutationV2 &, const SyncContentMutationV2 &) = default;
    using S = SyncContentMutationV2;
    static constexpr std::tuple codingFields{
        CodingField{"clientMutationId", &S::clientMutationID},
        CodingField{"op", &S::op},
        CodingField{"kind", &S::kind},
        CodingField{"entityId", &S::entityID},
        CodingField{"baseRevision", &S::baseRevision},
        CodingField{"parentId", &S::parentID},
        CodingField{"position", &S::position, FieldRule::omittedWhenEmpty},
        CodingField{"updatedAt", &S::updatedAt},
        CodingField{"payload", &S::payload},
    };
};

// The body of a learning-event push: {"events": [...]}, the key always written and required.
struct LearningEventsRequestDTO {
    std::vector<LearningEventEnvelope> events;

    friend bool operator==(const LearningEventsRequestDTO &, const LearningEventsRequestDTO &) = default;
    using S = LearningEventsRequestDTO;
    static constexpr std::tuple codingFields{CodingField{"events", &S::events}};
};

// The status and code texts the outboxes act on. A result may carry any other text.
namespace SyncResultText {
inline constexpr const char *accepted = "accepted";
inline constexpr const char *duplicate = "duplicate";
inline constexpr const char *conflict = "conflict";
inline constexpr const char *rejected = "rejected";
inline constexpr const char *mediaNotReady = "media_not_ready";
inline constexpr const char *subjectNotFound = "subject_not_found";
inline constexpr const char *subjectNotFoundAfterParentSync = "subject_not_found_after_parent_sync";
inline constexpr const char *installationSequenceCollision = "installation_sequence_collision";
inline constexpr const char *deviceClockOrderViolation = "device_clock_order_violation";
inline constexpr const char *payloadTooLarge = "payload_too_large";
} // namespace SyncResultText

// The answer for one pushed item, named by the item's client mutation id.
struct SyncResultV2DTO {
    QUuid clientMutationID;
    QString status;
    std::optional<std::int64_t> revision;
    std::optional<std::int64_t> seq;
    std::optional<QString> code;
    std::optional<QString> message;
    // The entity as the server holds it, for a conflict.
    std::optional<SyncConflictSnapshot> conflict;

    // What the engine answers itself for an item over the size limit, which it never sends.
    [[nodiscard]] static SyncResultV2DTO payloadTooLarge(const QUuid &clientMutationID);

    friend bool operator==(const SyncResultV2DTO &, const SyncResultV2DTO &) = default;
    using S = SyncResultV2DTO;
    static constexpr std::tuple codingFields{
        CodingField{"clientMutationId", &S::clientMutationID},
        CodingField{"status", &S::status},
        CodingField{"revision", &S::revision},
        CodingField{"seq", &S::seq},
        CodingField{"code", &S::code},
        CodingField{"message", &S::message},
        CodingField{"conflict", &S::conflict},
    };
};

// The answer of either push. One result that does not read fails the whole answer.
struct SyncResultsV2DTO {
    std::vector<SyncResultV2DTO> results;

    friend bool operator==(const SyncResultsV2DTO &, const SyncResultsV2DTO &) = default;
    using S = SyncResultsV2DTO;
    static constexpr std::tuple codingFields{CodingField{"results", &S::results}};
};

// An item a push can carry: it writes itself as JSON.
template <typename T>
concept PersonalSyncOutgoingItem = requires(const T &item, nlohmann::json &json) { to_json(json, item); };

[[nodiscard]] std::size_t qHash(const SyncContentMutationV2 &mutation, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const SyncResultV2DTO &result, std::size_t seed = 0) noexcept;

// EncodingError for a non-finite number in a payload or text that is not UTF-8 (nothing is written);
// DecodingError for a missing required key, a wrong type, an id that is no UUID or an instant that is
// not the sync form.
void to_json(nlohmann::json &json, const SyncContentMutationV2 &mutation);
void from_json(const nlohmann::json &json, SyncContentMutationV2 &mutation);
void to_json(nlohmann::json &json, const LearningEventsRequestDTO &request);
void from_json(const nlohmann::json &json, LearningEventsRequestDTO &request);
void to_json(nlohmann::json &json, const SyncResultV2DTO &result);
void from_json(const nlohmann::json &json, SyncResultV2DTO &result);
void to_json(nlohmann::json &json, const SyncResultsV2DTO &results);
void from_json(const nlohmann::json &json, SyncResultsV2DTO &results);

} // namespace tavrel
