#include "ObjectStore/Migration.h"

#include "ObjectStore/StoreInternals.h"

namespace tavrel::store {

MigrationPlan::MigrationPlan(std::vector<std::shared_ptr<const Schema>> schemas, std::vector<MigrationStage> stages)
    : m_schemas(std::move(schemas)), m_stages(std::move(stages))
{
}

namespace detail {
void migrateFile(const ContainerShared &, const StoreMetadata &found, const MigrationPlan &)
{
    throw ObjectStoreError(ObjectStoreError::Code::unknownVersion, found.version.text());
}
} // namespace detail

} // namespace tavrel::store
