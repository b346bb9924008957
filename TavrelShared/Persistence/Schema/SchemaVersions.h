#pragma once

// The fourteen versions of the store schema, 1.0.0 to 13.0.0, and the record shapes of the earlier
// ones. A version is its identifier and its ordered list of entity descriptions; an entity is named
// by the record type's simple name in every version, so a row keeps its entity from version to
// version and only the entity's properties change.
//
// The shapes earlier versions wrote ("frozen" shapes) are descriptors only: the migration reads and
// writes their rows through the store's generic row access. Each is derived from the current record
// declaration by the differences the versions made, so the two cannot drift apart silently; tests
// pin every shape.

#include "ObjectStore/Schema.h"

#include <array>
#include <memory>
#include <vector>

namespace tavrel::persistence {

enum class SchemaVersionName { v1, v2, v2_1, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13 };

inline constexpr std::array<SchemaVersionName, 14> allSchemaVersions{
    SchemaVersionName::v1, SchemaVersionName::v2, SchemaVersionName::v2_1, SchemaVersionName::v3,
    SchemaVersionName::v4, SchemaVersionName::v5, SchemaVersionName::v6,   SchemaVersionName::v7,
    SchemaVersionName::v8, SchemaVersionName::v9, SchemaVersionName::v10,  SchemaVersionName::v11,
    SchemaVersionName::v12, SchemaVersionName::v13};

// The version the store is opened with.
inline constexpr SchemaVersionName currentSchemaVersion = SchemaVersionName::v13;

[[nodiscard]] store::SchemaVersion versionIdentifier(SchemaVersionName version);
// The version's record types in their fixed order; a fresh list on every call.
[[nodiscard]] std::vector<store::EntityDescription> models(SchemaVersionName version);
// The validated schema of a version, built once on first use (safe from any thread) and shared.
[[nodiscard]] const std::shared_ptr<const store::Schema> &schemaOf(SchemaVersionName version);

// The frozen record shapes, by the last version that lists each.
namespace TavrelSchemaV1 {
[[nodiscard]] store::EntityDescription PersistedFolder();
[[nodiscard]] store::EntityDescription PersistedDeck();
[[nodiscard]] store::EntityDescription PersistedFlashcard();
[[nodiscard]] store::EntityDescription PersistedReviewState();
} // namespace TavrelSchemaV1

// 1.0.0 also lists the eight non-library shapes of 2.0.0.
namespace TavrelSchemaV2 {
[[nodiscard]] store::EntityDescription PersistedFolder();
[[nodiscard]] store::EntityDescription PersistedDeck();
[[nodiscard]] store::EntityDescription PersistedFlashcard();
[[nodiscard]] store::EntityDescription PersistedReviewState();
[[nodiscard]] store::EntityDescription PersistedReviewEventRecord();
[[nodiscard]] store::EntityDescription PersistedPracticeAttemptRecord();
[[nodiscard]] store::EntityDescription PersistedDailyGoal();
[[nodiscard]] store::EntityDescription PersistedActivityEvent();
[[nodiscard]] store::EntityDescription PersistedDeckStudyPlan();
[[nodiscard]] store::EntityDescription PersistedPersonalCalendarEvent();
[[nodiscard]] store::EntityDescription PersistedClassSchedule();
[[nodiscard]] store::EntityDescription PersistedClassScheduleException();
} // namespace TavrelSchemaV2

// The first version with data scopes: the twelve types with their scope properties, none unique.
namespace TavrelSchemaV2_1 {
[[nodiscard]] std::vector<store::EntityDescription> models();
} // namespace TavrelSchemaV2_1

namespace TavrelSchemaV3 {
[[nodiscard]] store::EntityDescription PersistedSyncConflict();
}
namespace TavrelSchemaV5 {
[[nodiscard]] store::EntityDescription PersistedStudyNote();
[[nodiscard]] store::EntityDescription PersistedStudyNoteBlock();
} // namespace TavrelSchemaV5
namespace TavrelSchemaV6 {
[[nodiscard]] store::EntityDescription PersistedStudyNote();
[[nodiscard]] store::EntityDescription PersistedStudyNoteBlock();
} // namespace TavrelSchemaV6
namespace TavrelSchemaV8 {
[[nodiscard]] store::EntityDescription PersistedContentOutboxEntry();
[[nodiscard]] store::EntityDescription PersistedKnownRevision();
} // namespace TavrelSchemaV8
namespace TavrelSchemaV9 {
[[nodiscard]] store::EntityDescription PersistedSyncState();
}
// The journal row without its entity, as 3.0.0 to 11.0.0 wrote it.
namespace TavrelSchemaV11 {
[[nodiscard]] store::EntityDescription PersistedIncomingSyncEnvelope();
}
// The journal row with its entity but without its envelope's length, as 12.0.0 wrote it.
namespace TavrelSchemaV12 {
[[nodiscard]] store::EntityDescription PersistedIncomingSyncEnvelope();
}

} // namespace tavrel::persistence
