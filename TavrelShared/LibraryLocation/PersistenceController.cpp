#include "LibraryLocation/PersistenceController.h"

#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/ScratchRemoval.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/StoreWriteBehind.h"
#include "ObjectStore/TableFillBeside.h"
#include "ObjectStore/UpgradeProgress.h"
#include "Persistence/Models/LibraryRepair.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaMigrationPlan.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Repositories/LocalDeckRepository.h"

#include <QLoggingCategory>

#include <sqlite3.h>

#include <stdexcept>

namespace tavrel {

Q_LOGGING_CATEGORY(lcPersistenceController, "library.store")

namespace {

std::shared_ptr<store::ModelContainer> openLibraryContainer(const store::StoreLocation &location,
                                                            store::ContainerOptions::Durability durability,
                                                            const store::MigrationPlan &plan = persistence::schemaMigrationPlan(),
                                                            std::optional<store::ContainerOptions::MigrationBeside> migrationBeside = {},
                                                            std::shared_ptr<store::ScratchRemoval> scratchRemoval = {},
                                                            store::UpgradeProgress *progress = nullptr)
{
    store::ContainerOptions options;
    options.upgradeProgress = progress;
    options.durability = durability;
    options.migrationBeside = std::move(migrationBeside);
    options.scratchRemoval = std::move(scratchRemoval);
    options.indexes = persistence::currentIndexDeclarations();
    options.derivedTables = persistence::currentDerivedTables();
    // After a migration the derived tables are refilled anyway: the repair and the earlier
    // library's pass below rewrite most rows, which then fire no trigger per row.
    options.deferDerivedTables = true;
    return store::ModelContainer::open(location, persistence::schemaOf(persistence::currentSchemaVersion),
                                       &plan, std::move(options));
}

// The repair, the earlier library's pass and the staging of its study content, then the derived
// tables; the scope the store opens in. `chosen`: the scope the migrator chose before the migration.
// On a disposable copy the pass leaves the learning outbox's rows to a fill beside it, copied in last:
// its index build runs while the study content and the derived tables are done, neither of which
// reads or writes that outbox.
LocalDataScope runOpeningPasses(store::ModelContainer &container, store::ModelContext &context,
                                PersistenceS3Migrator &migrator, const std::optional<QString> &legacySyncStateFile,
                                LegacyStateRetirement retirement, const std::optional<LocalDataScope> &chosen = std::nullopt,
                                store::UpgradeProgress *progress = nullptr)
{
    const auto begin = [progress](store::UpgradeProgress::Step step) {
        if (progress)
            beginUpgradeStep(*progress, step);
    };
    begin(store::UpgradeProgress::Step::passing);
    // The first open of an earlier library rewrites and stages most of its rows: with the pages of the
    // tables and indexes it walks held in memory it reads each from the file about once.
    const int pageCache = context.setPageCacheKiB(PersistenceController::legacyImportPageCacheKiB);
    persistence::backfillLegacyRows(context);
    const int batchSize = PersistenceController::legacyImportBatchSize;
    const LocalDataScope selected = chosen
                                        ? migrator.runInChosenScope(context, legacySyncStateFile, batchSize, retirement, *chosen)
                                        : migrator.run(context, legacySyncStateFile, batchSize, retirement);
    try {
        migrator.stageLegacyStudyContent(context, selected);
    } catch (const std::exception &error) {
        context.rollback();
        qCWarning(lcPersistenceController) << "Staging legacy study content failed:" << error.what();
    }
    context.setPageCacheKiB(pageCache);
    begin(store::UpgradeProgress::Step::deriving);
    store::ModelContext main = container.mainContext();
    const int mainPageCache = main.setPageCacheKiB(PersistenceController::legacyImportPageCacheKiB);
    container.applyDerivedTables();
    main.setPageCacheKiB(mainPageCache);
    begin(store::UpgradeProgress::Step::finishing);
    store::TableFillBeside::copyInPending(context);
    // An import a kill stopped before it was published left rows out of sight: they go now, a short
    // save at a time. A failure leaves them hidden for the next open.
    try {
        LocalDeckRepository::discardUnfinishedImports(context);
    } catch (const std::exception &error) {
        context.rollback();
        qCWarning(lcPersistenceController) << "Removing an unfinished import failed:" << error.what();
    }
    return selected;
}

// The page size of an upgraded store (see below).
constexpr int upgradedStorePageBytes = 16 * 1024;

// An earlier version's store is brought forward beside it: the copy is migrated, repaired and passed
// over without a write-ahead log and without syncs (each save writes its pages once, into the file),
// then synced and put in the store's place in one rename. A crash on the way leaves the store as it
// was, and the next open starts over. The earlier sync-state file is retired by the open of the real
// store. Without room for the copy, or for the pages its passes add, the store is upgraded in place,
// as a store of this version resumes an interrupted pass.
// Answers whether the store was upgraded so; false also for a store that needs no upgrade.
bool upgradeBesideTheStore(const QString &storeFile, PersistenceS3Migrator &migrator,
                           const std::optional<QString> &legacySyncStateFile, store::UpgradeProgress *progress = nullptr)
{
    const store::StoreProbe probe = store::probeStore(storeFile, {});
    if (probe.kind != store::StoreProbe::Kind::ours
        || probe.metadata->version >= persistence::versionIdentifier(persistence::currentSchemaVersion))
        return false;
    const auto begin = [progress](store::UpgradeProgress::Step step) {
        if (progress)
            beginUpgradeStep(*progress, step);
    };
    const QString upgrading = storeFile + QStringLiteral(".upgrading");
    store::removeStoreFiles(upgrading); // what an interrupted upgrade left
    begin(store::UpgradeProgress::Step::copying);
    try {
        // The copy is written anew in pages of 16 KiB. A review event and its outbox row grow to more
        // than a kilobyte each once staged: in 4 KiB pages two of them filled a page, and every row the
        // upgrade rewrote split one. The upgrade of 10,000 to 100,000 cards takes 10 to 16% less time.
        store::copyStore(storeFile, upgrading, upgradedStorePageBytes);
    } catch (const store::ObjectStoreError &error) {
        store::removeStoreFiles(upgrading);
        qCWarning(lcPersistenceController) << "Upgrading the store in place:" << error.what();
        return false;
    }
    try {
        {
            // The scratch files of the copy's migration and outbox fill are freed by a thread of its own
            // while the upgrade goes on, and all of them when this block ends, whichever way: before the
            // copy is synced, which a file freed meanwhile would wait for (and hold up).
            const auto scratchRemoval = std::make_shared<store::ScratchRemoval>();
            // The copy's pages go to the disk as its saves write them, while the upgrade goes on,
            // rather than all at its one sync below.
            const store::StoreWriteBehind writeBehind(upgrading);
            // A store written before scopes: its review history, by far its largest table, and its
            // folders, decks and cards are copied straight into the scope the pass will choose instead
            // of being moved there afterwards. Only on the copy: a crash between the migration and the
            // pass loses nothing but the copy, where in place it would leave those rows in a scope no
            // registry row names.
            std::optional<LocalDataScope> chosen;
            if (probe.metadata->version <= persistence::versionIdentifier(persistence::SchemaVersionName::v2))
                chosen = migrator.chooseScopeBeforeMigration(legacySyncStateFile);
            const store::MigrationPlan plan = chosen ? persistence::schemaMigrationPlanWithLibraryIn(chosen->rawValue())
                                                     : persistence::schemaMigrationPlan();
            // The review history is migrated from the store itself by a thread of its own, while the
            // other tables are migrated and the pass goes on until its journal.
            std::optional<store::ContainerOptions::MigrationBeside> beside;
            if (chosen)
                beside = store::ContainerOptions::MigrationBeside{storeFile, persistence::PersistedReviewEventRecord::entityName.toString()};
            begin(store::UpgradeProgress::Step::migrating);
            const auto container = openLibraryContainer(store::StoreLocation::file(upgrading),
                                                        store::ContainerOptions::Durability::disposable, plan, beside,
                                                        scratchRemoval, progress);
            store::ModelContext context = container->newContext();
            (void)runOpeningPasses(*container, context, migrator, legacySyncStateFile, LegacyStateRetirement::keep, chosen,
                                   progress);
        }
        // The last point at which a stop leaves nothing behind; past it the copy is the store.
        begin(store::UpgradeProgress::Step::finishing);
        store::replaceStoreFile(upgrading, storeFile);
    } catch (const store::ObjectStoreError &error) {
        store::removeStoreFiles(upgrading);
        // A disk with no room for the copy's new pages may still hold the upgrade in place.
        if ((error.sqliteResult() & 0xff) != SQLITE_FULL)
            throw;
        qCWarning(lcPersistenceController) << "Upgrading the store in place:" << error.what();
        return false;
    } catch (...) {
        store::removeStoreFiles(upgrading);
        throw;
    }
    return true;
}

} // namespace

void PersistenceController::upgradeEarlierStore(const QString &storeFile, const std::optional<QString> &legacySyncStateFile,
                                                store::UpgradeProgress &progress, std::unique_ptr<PersistenceS3Migrator> migrator)
{
    const store::StoreProbe probe = store::probeStore(storeFile, {});
    if (probe.kind != store::StoreProbe::Kind::ours
        || probe.metadata->version >= persistence::versionIdentifier(persistence::currentSchemaVersion))
        return;
    beginUpgradeStep(progress, store::UpgradeProgress::Step::counting);
    progress.setRowCounts(store::estimateStoreRows(storeFile, persistence::PersistedFlashcard::entityName.toString()),
                          store::estimateStoreRows(storeFile, persistence::PersistedReviewEventRecord::entityName.toString()));
    if (!migrator)
        migrator = makeLegacyScopeMigrator();
    migrator->passAdvanced = [&progress](double share) { progress.advanceWithinStep(share); };
    if (upgradeBesideTheStore(storeFile, *migrator, legacySyncStateFile, &progress)) {
        progress.advanceWithinStep(1);
        return;
    }
    // No room for a copy: the store is upgraded in place, as the open would, here rather than there.
    beginUpgradeStep(progress, store::UpgradeProgress::Step::migrating);
    const auto container = openLibraryContainer(store::StoreLocation::file(storeFile), store::ContainerOptions::Durability::normal,
                                                persistence::schemaMigrationPlan(), std::nullopt, {}, &progress);
    store::ModelContext context = container->newContext();
    (void)runOpeningPasses(*container, context, *migrator, legacySyncStateFile, LegacyStateRetirement::keep, std::nullopt,
                           &progress);
    progress.advanceWithinStep(1);
}

PersistenceController::PersistenceController(bool inMemory, const std::optional<QString> &storeFile,
                                             const std::optional<QString> &legacySyncStateFile,
                                             std::unique_ptr<PersistenceS3Migrator> migrator)
    : m_migrator(migrator ? std::move(migrator) : makeLegacyScopeMigrator())
{
    if (inMemory == storeFile.has_value())
        throw std::invalid_argument("PersistenceController: give either an in-memory store or a store file");

    if (storeFile)
        upgradeBesideTheStore(*storeFile, *m_migrator, legacySyncStateFile);
    const auto location = inMemory ? store::StoreLocation::inMemory(QStringLiteral("library")) : store::StoreLocation::file(*storeFile);
    m_container = openLibraryContainer(location, store::ContainerOptions::Durability::normal);
    store::ModelContext context = m_container->newContext();
    const LocalDataScope selected =
        runOpeningPasses(*m_container, context, *m_migrator, legacySyncStateFile, LegacyStateRetirement::retire);
    m_scopeProvider = std::make_unique<LocalDataScopeProvider>(selected, context);
    m_scopeProvider->setStageAdoptedRows(
        [migrator = m_migrator.get()](store::ModelContext &stageContext, const LocalDataScope &target, int batchSize) {
            migrator->adoptUnmigratedRows(stageContext, target, batchSize);
        });
    // What the open left of the derived tables (an earlier library's search texts) is worked out on a
    // thread of the container's, so the library opens at once.
    m_container->startDerivedFill();
}

PersistenceController::~PersistenceController() = default;

} // namespace tavrel
