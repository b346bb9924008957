#pragma once

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/Schema.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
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

// Values a step gives every row of one entity, written as its rows are copied into the step's layout
// (in the same pass as the copy) or by one update where the layout stays: SQL over the row as the
// step's schema change left it ({property}, {@version}), with ?1, ?2... the arguments (text or
// integers). Every value reads the row before any of them is written, as in one UPDATE.
struct EntityRowValues {
    QString entity;
    std::vector<std::pair<QString, QString>> values; // a property (or "@version") and its SQL
    std::vector<Value> arguments;
};

// The row values of the step from `from`, written before its stage's didMigrate runs, and the
// entities that didMigrate reads or writes (empty: any). The rows of an entity the stage leaves
// alone are carried into the next step's copy unwritten, so that a table changed by two steps in a
// row is copied once.
struct StageRowValues {
    std::shared_ptr<const Schema> from;
    std::vector<EntityRowValues> entities;
    std::vector<QString> stageEntities;
};

// The known versions in ascending order and the stages between neighbours. Throws
// ObjectStoreError(invalidSchema) when the versions are out of order, a stage does not join
// two neighbours, or row values name a version without a next one.
class MigrationPlan {
public:
    MigrationPlan(std::vector<std::shared_ptr<const Schema>> schemas, std::vector<MigrationStage> stages,
                  std::vector<StageRowValues> rowValues = {});

    [[nodiscard]] const std::vector<std::shared_ptr<const Schema>> &schemas() const { return m_schemas; }
    [[nodiscard]] const std::vector<MigrationStage> &stages() const { return m_stages; }
    // The stage that leaves a version, or null (a lightweight change without a listed stage).
    [[nodiscard]] const MigrationStage *stageFrom(const Schema &from) const;
    [[nodiscard]] const StageRowValues *rowValuesFrom(const Schema &from) const;

private:
    std::vector<std::shared_ptr<const Schema>> m_schemas;
    std::vector<MigrationStage> m_stages;
    std::vector<StageRowValues> m_rowValues;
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
