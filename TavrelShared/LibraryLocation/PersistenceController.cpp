#include "LibraryLocation/PersistenceController.h"

#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/LibraryRepair.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace tavrel {

Q_LOGGING_CATEGORY(lcPersistenceController, "library.store")

PersistenceController::PersistenceController(bool inMemory, const std::optional<QString> &storeFile,
                                             const std::optional<QString> &legacySyncStateFile,
                                             std::unique_ptr<PersistenceS3Migrator> migrator)
    : m_migrator(migrator ? std::move(migrator) : makeLegacyScopeMigrator())
{
    if (inMemory == storeFile.has_value())
        throw std::invalid_argument("PersistenceController: give either an in-memory store or a store file");

    store::ContainerOptions options;
    options.indexes = persistence::currentIndexDeclarations();
    options.derivedTables = persistence::currentDerivedTables();
    // After a migration the derived tables are refilled anyway: the repair and the earlier
    // library's pass below rewrite most rows, which then fire no trigger per row.
    options.deferDerivedTables = true;
    const auto location = inMemory ? store::StoreLocation::inMemory(QStringLiteral("library")) : store::StoreLocation::file(*storeFile);
    m_container = store::ModelContainer::open(location, persistence::schemaOf(persistence::currentSchemaVersion),
                                              &persistence::schemaMigrationPlan(), std::move(options));

    store::ModelContext context = m_container->newContext();
    // The first open of an earlier library rewrites and stages most of its rows: with the pages of the
    // tables and indexes it walks held in memory it reads each from the file about once.
    const int pageCache = context.setPageCacheKiB(legacyImportPageCacheKiB);
    persistence::backfillLegacyRows(context);
    const LocalDataScope selected = m_migrator->run(context, legacySyncStateFile, legacyImportBatchSize);
    try {
        m_migrator->stageLegacyStudyContent(context, selected);
    } catch (const std::exception &error) {
        context.rollback();
        qCWarning(lcPersistenceController) << "Staging legacy study content failed:" << error.what();
    }
    context.setPageCacheKiB(pageCache);
    {
        store::ModelContext main = m_container->mainContext();
        const int mainPageCache = main.setPageCacheKiB(legacyImportPageCacheKiB);
        m_container->applyDerivedTables();
        main.setPageCacheKiB(mainPageCache);
    }
    m_scopeProvider = std::make_unique<LocalDataScopeProvider>(selected, context);
    m_scopeProvider->setStageAdoptedRows(
        [migrator = m_migrator.get()](store::ModelContext &stageContext, const LocalDataScope &target, int batchSize) {
            migrator->adoptUnmigratedRows(stageContext, target, batchSize);
        });
}

PersistenceController::~PersistenceController() = default;

} // namespace tavrel
