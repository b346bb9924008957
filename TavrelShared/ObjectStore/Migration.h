#pragma once

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/Schema.h"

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

// The known versions in ascending order and the stages between neighbours.
class MigrationPlan {
public:
    MigrationPlan(std::vector<std::shared_ptr<const Schema>> schemas, std::vector<MigrationStage> stages);

    [[nodiscard]] const std::vector<std::shared_ptr<const Schema>> &schemas() const { return m_schemas; }
    [[nodiscard]] const std::vector<MigrationStage> &stages() const { return m_stages; }

private:
    std::vector<std::shared_ptr<const Schema>> m_schemas;
    std::vector<MigrationStage> m_stages;
};

} // namespace tavrel::store
