#pragma once

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/Schema.h"

#include <QString>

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

// Test support: creates a store file at the given schema's version (no migration) and lets
// `fill` insert rows through generic setters; saves once at the end.
void createStoreAtVersion(const QString &path, std::shared_ptr<const Schema> schema,
                          const std::function<void(ModelContext &)> &fill);

} // namespace tavrel::store
