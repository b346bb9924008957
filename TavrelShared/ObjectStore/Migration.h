#pragma once

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/Schema.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tavrel::store {

// One step of a plan: from one version to the next. The schema change is derived from the
// two schemas (entities and properties matched by name); a custom stage then runs its step
// on a context over the destination schema.
struct MigrationStage {
    std::shared_ptr<const Schema> from;
    std::shared_ptr<const Schema> to;
    std::function<void(ModelContext &)> didMigrate; // empty for a lightweight stage
};

// The known versions in ascending order and the stages between neighbours. Throws
// ObjectStoreError(invalidSchema) when the versions are out of order or a stage does not join
// two neighbours.
class MigrationPlan {
public:
    MigrationPlan(std::vector<std::shared_ptr<const Schema>> schemas, std::vector<MigrationStage> stages);

    [[nodiscard]] const std::vector<std::shared_ptr<const Schema>> &schemas() const { return m_schemas; }
    [[nodiscard]] const std::vector<MigrationStage> &stages() const { return m_stages; }
    // The stage that leaves a version, or null (a lightweight change without a listed stage).
    [[nodiscard]] const MigrationStage *stageFrom(const Schema &from) const;

private:
    std::vector<std::shared_ptr<const Schema>> m_schemas;
    std::vector<MigrationStage> m_stages;
};

// Runs an entity statement (see ModelContext.h) in the unit of work of a stage's context: the step's save keeps it, its
// rollback or a failed migration discards it, and records the context holds re-read their rows.
// A stage's statement may also insert and delete rows of its table. Returns the number of rows
// changed. Throws ObjectStoreError: invalidOperation outside a
// stage's step or for a statement that is not one statement over its entity's table,
// unknownEntity or unknownProperty for a name the schema lacks, fetchFailed for an injected
// fault, or the store's error (uniqueViolation, saveFailed, transactionEnded) when SQLite
// refuses it.
std::int64_t executeInStage(ModelContext &context, const EntityStatement &statement);

// Opening older files: a destination shape makes an attribute unique that the source rows
// repeat. Nothing is re-keyed or dropped (that would invent or lose data): the migration fails
// with code uniqueViolation and the file stays as it was.
class RepeatedUniqueValueError : public ObjectStoreError {
public:
    RepeatedUniqueValueError(QString entity, QString property, QString value);

    [[nodiscard]] const QString &entity() const { return m_entity; }
    [[nodiscard]] const QString &property() const { return m_property; }
    // One repeated value as text (UUIDs in canonical lower-case form).
    [[nodiscard]] const QString &value() const { return m_value; }

private:
    QString m_entity;
    QString m_property;
    QString m_value;
};

// Test support: creates a store file at the given schema's version (no migration) and lets
// `fill` insert rows through generic setters; saves once at the end.
void createStoreAtVersion(const QString &path, std::shared_ptr<const Schema> schema,
                          const std::function<void(ModelContext &)> &fill);

} // namespace tavrel::store
