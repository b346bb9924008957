#pragma once

// What the sync service sends: one envelope per changed entity or learning-history item, in a page of
// the change feed (`SyncPullPageV2`) or of a library snapshot (`SyncBootstrapPageV2`). Reading checks
// JSON types and required keys only: whether an envelope can be applied (its envelope version, kind and
// schema version) is judged when the journal applies it, never here. Read them with the sync decoder
// (SyncJSON.h); one envelope that does not read fails its whole page.

#include "CardContent/JSONValue.h"
#include "Foundation/CodingField.h"
#include "LearningHistory/LearningEventEnvelope.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tavrel {

// One server change. `kind` stays text: the feed also carries learning-history kinds that are no
// SyncKind, and a kind this version does not know is kept and written back unchanged.
struct RawSyncEnvelope {
    std::int64_t envelopeVersion = 2;
    // Every change-feed envelope has one; snapshot envelopes are ordered by ordinal instead.
    std::optional<std::int64_t> seq;
    QString kind;
    std::int64_t schemaVersion = 1;
    // Absent or null reads as required; any other text than the two fails.
    SyncCompatibilityClass compatibility = SyncCompatibilityClass::required;
    QUuid entityID;
    std::optional<std::int64_t> revision;
    // Present for a deletion; an envelope without it is an upsert.
    std::optional<QDateTime> deletedAt;
    std::optional<QUuid> parentID;
    std::optional<QString> position;
    // Any JSON value; null reads as none.
    std::optional<JSONValue> payload;

    friend bool operator==(const RawSyncEnvelope &, const RawSyncEnvelope &) = default;
    using S = RawSyncEnvelope;
    static constexpr std::tuple codingFields{
        CodingField{"envelopeVersion", &S::envelopeVersion},
        CodingField{"seq", &S::seq},
        CodingField{"kind", &S::kind},
        CodingField{"schemaVersion", &S::schemaVersion},
        CodingField{"compatibility", &S::compatibility, FieldRule::defaulted},
        CodingField{"entityId", &S::entityID},
        CodingField{"revision", &S::revision},
        CodingField{"deletedAt", &S::deletedAt},
        CodingField{"parentId", &S::parentID},
        CodingField{"position", &S::position},
        CodingField{"payload", &S::payload},
    };
};

// One page of the change feed. Both "nextCursor" and "hasMore" are required on every page, the last
// one included.
struct SyncPullPageV2 {
    std::vector<RawSyncEnvelope> changes;
    QString nextCursor;
    bool hasMore = false;

    using S = SyncPullPageV2;
    static constexpr std::tuple codingFields{CodingField{"changes", &S::changes},
                                             CodingField{"nextCursor", &S::nextCursor},
                                             CodingField{"hasMore", &S::hasMore}};
};

// One page of a library snapshot. The change at index i has the ordinal ordinalOffset + i.
struct SyncBootstrapPageV2 {
    QString snapshotID;
    QDateTime expiresAt;
    // Texts, not checked against SyncKind.
    std::vector<QString> coveredKinds;
    std::int64_t ordinalOffset = 0;
    std::vector<RawSyncEnvelope> changes;
    // The following page of the same snapshot; none on the last.
    std::optional<QString> nextPageToken;
    // The change-feed cursor pulling continues from once the snapshot is complete.
    std::optional<QString> resumeCursor;
    std::optional<std::int64_t> totalItems;
    // Where compared with the journal's stored epoch, none counts as 0.
    std::optional<std::int64_t> restoreEpoch;

    [[nodiscard]] std::int64_t ordinal(std::size_t index) const
    {
        return ordinalOffset + static_cast<std::int64_t>(index);
    }

    using S = SyncBootstrapPageV2;
    static constexpr std::tuple codingFields{
        CodingField{"snapshotId", &S::snapshotID},
        CodingField{"expiresAt", &S::expiresAt},
        CodingField{"coveredKinds", &S::coveredKinds},
        CodingField{"ordinalOffset", &S::ordinalOffset},
        CodingField{"changes", &S::changes},
        CodingField{"nextPageToken", &S::nextPageToken},
        CodingField{"resumeCursor", &S::resumeCursor},
        CodingField{"totalItems", &S::totalItems},
        CodingField{"restoreEpoch", &S::restoreEpoch},
    };
};

[[nodiscard]] std::size_t qHash(const RawSyncEnvelope &envelope, std::size_t seed = 0) noexcept;

// DecodingError for a missing or null required key, a wrong JSON type, a fractional or out-of-range
// integer, an id that is no UUID, an instant that is not the sync form or a "compatibility" other than
// "optional" and "required". Keys the records do not define are dropped.
void to_json(nlohmann::json &json, const RawSyncEnvelope &envelope);
void from_json(const nlohmann::json &json, RawSyncEnvelope &envelope);
void to_json(nlohmann::json &json, const SyncPullPageV2 &page);
void from_json(const nlohmann::json &json, SyncPullPageV2 &page);
void to_json(nlohmann::json &json, const SyncBootstrapPageV2 &page);
void from_json(const nlohmann::json &json, SyncBootstrapPageV2 &page);

} // namespace tavrel
