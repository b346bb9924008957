#include "App/AppContainer.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/LibraryFileTestSupport.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "ObjectStore/FaultyVfs.h"
#include "ObjectStore/Migration.h"
#include "ObjectStore/StoreFiles.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "ScopeStampingFixtures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using persistence::PersistedLocalDataScope;

struct ControllerRegistryRow {
    QString scopeId;
    QString state;
    bool active = false;
    friend bool operator==(const ControllerRegistryRow &, const ControllerRegistryRow &) = default;
};

std::vector<ControllerRegistryRow> controllerRegistry(PersistenceController &controller)
{
    auto context = controller.container()->mainContext();
    std::vector<ControllerRegistryRow> rows;
    for (const auto &row : persistence::fetchAll<PersistedLocalDataScope>(context))
        rows.push_back({row.scopeId(), row.migrationStateRaw(), row.isActive()});
    return rows;
}

// The stand-in import, recording the scopes it adopts, with staging steps that can be made to fail.
class ControllerTestMigrator final : public PlaceholderScopeMigrator {
public:
    ControllerTestMigrator()
        : PlaceholderScopeMigrator([this](store::ModelContext &, const QString &source, const QString &) {
              adoptedSources << source;
          })
    {
    }
    bool failRun = false;
    bool failStudyStaging = false;
    bool failAdoptedStaging = false;
    QStringList adoptedSources;

    LocalDataScope run(store::ModelContext &context, const std::optional<QString> &file, int batchSize,
                       LegacyStateRetirement retirement) override
    {
        if (failRun)
            throw std::runtime_error("the pass failed");
        return PlaceholderScopeMigrator::run(context, file, batchSize, retirement);
    }

    void stageLegacyStudyContent(store::ModelContext &context, const LocalDataScope &scope) override
    {
        if (failStudyStaging)
            throw std::runtime_error("study staging failed");
        PlaceholderScopeMigrator::stageLegacyStudyContent(context, scope);
    }
    void adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int batchSize) override
    {
        if (failAdoptedStaging)
            throw std::runtime_error("staging failed");
        PlaceholderScopeMigrator::adoptUnmigratedRows(context, scope, batchSize);
    }
};

TEST(PersistenceControllerOpen, EmptyLibraryGetsOneNewSignedOutScope)
{
    auto migrator = std::make_unique<ControllerTestMigrator>();
    auto *seen = migrator.get();
    PersistenceController controller(true, std::nullopt, std::nullopt, std::move(migrator));
    const LocalDataScope selected = controller.scopeProvider().currentScope();
    EXPECT_TRUE(selected.rawValue().startsWith(QStringLiteral("anonymous:")));
    EXPECT_EQ(selected.rawValue().size(), QStringLiteral("anonymous:").size() + 36);
    EXPECT_EQ(controllerRegistry(controller), (std::vector<ControllerRegistryRow>{{selected.rawValue(), "complete", true}}));
    EXPECT_EQ(seen->adoptedSources, (QStringList{QStringLiteral("anonymous:unmigrated"), QStringLiteral("anonymous:legacy")}));
    EXPECT_THROW(PersistenceController(true, QStringLiteral("/tmp/x.store"), std::nullopt), std::invalid_argument);
}

TEST(PersistenceControllerOpen, FailedStagingIsRetriedAtTheNextOpen)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    QString scope;
    {
        auto migrator = std::make_unique<ControllerTestMigrator>();
        migrator->failAdoptedStaging = true;
        migrator->failStudyStaging = true; // ignored: the open completes
        PersistenceController controller(false, storeFile, std::nullopt, std::move(migrator));
        scope = controller.scopeProvider().currentScope().rawValue();
        EXPECT_EQ(controllerRegistry(controller), (std::vector<ControllerRegistryRow>{{scope, "migrating", true}}));
    }
    PersistenceController reopened(false, storeFile, std::nullopt, std::make_unique<ControllerTestMigrator>());
    EXPECT_EQ(reopened.scopeProvider().currentScope().rawValue(), scope);
    EXPECT_EQ(controllerRegistry(reopened), (std::vector<ControllerRegistryRow>{{scope, "complete", true}}));

    // Settled: a third open keeps the scope and imports nothing again.
    auto third = std::make_unique<ControllerTestMigrator>();
    auto *seen = third.get();
    PersistenceController again(false, storeFile, std::nullopt, std::move(third));
    EXPECT_EQ(again.scopeProvider().currentScope().rawValue(), scope);
    EXPECT_TRUE(seen->adoptedSources.isEmpty());
}

TEST(PersistenceControllerOpen, PlaceholderRowsJoinTheChosenScope)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    const QUuid folderId = QUuid::createUuid();
    {
        PersistenceController first(false, storeFile, std::nullopt);
        auto context = first.container()->mainContext();
        auto folder = persistence::PersistedFolder::create(context.schema());
        folder.setId(folderId);
        folder.setName(QStringLiteral("Written before any scope"));
        folder.setOrder(0);
        folder.setSymbolName(QStringLiteral("folder"));
        folder.setAccentRaw(QStringLiteral("blue"));
        folder.setScopeId(QStringLiteral("anonymous:unmigrated"));
        folder.setScopedKey(QStringLiteral("anonymous:unmigrated|") + folderId.toString(QUuid::WithoutBraces));
        context.insert(folder.record());
        // Unsettled again, as after an interrupted run.
        for (auto &row : persistence::fetchAll<PersistedLocalDataScope>(context))
            row.setMigrationStateRaw(QStringLiteral("migrating"));
        context.save();
    }
    PersistenceController reopened(false, storeFile, std::nullopt);
    const QString scope = reopened.scopeProvider().currentScope().rawValue();
    auto context = reopened.container()->mainContext();
    const auto folders = persistence::fetchAll<persistence::PersistedFolder>(context);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().scopeId(), scope);
    EXPECT_EQ(controllerRegistry(reopened), (std::vector<ControllerRegistryRow>{{scope, "complete", true}}));
}

TEST(AppContainerMediaIndex, AnswersOnlyWhenAnIndexIsGiven)
{
    QTemporaryDir dir;
    AppContainer container(dir.filePath(QStringLiteral("Tavrel.store")), dir.filePath(QStringLiteral("Media")),
                           std::nullopt, std::nullopt);
    using Outcome = EarlierMediaIndexImport::Outcome;
    EXPECT_EQ(container.importLegacyMediaIndex(std::nullopt), std::nullopt);
    EXPECT_EQ(container.importLegacyMediaIndex(dir.filePath(QStringLiteral("CardMediaIndex.json"))),
              (EarlierMediaIndexImport{Outcome::absent, 0}));
    QFile index(dir.filePath(QStringLiteral("CardMediaIndex.json")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("{");
    index.close();
    EXPECT_EQ(container.importLegacyMediaIndex(index.fileName()), (EarlierMediaIndexImport{Outcome::failed, 0}));
}

// A 2.0.0 store whose second folder, named "Only in the log", was committed to its -wal and never
// copied into the file: the files as a process that stopped at that point leaves them.
void writeVersion2StoreWithLoggedFolder(const QString &storeFile)
{
    const auto &schema = persistence::schemaOf(persistence::SchemaVersionName::v2);
    const auto folder = [&schema](int seed, const QString &name) {
        store::Record row = store::Record::create(schema, u"PersistedFolder");
        persistence::testing::fillRequiredAttributes(row, seed);
        row.set(u"name", name);
        return row;
    };
    const QString written = storeFile + QStringLiteral(".written");
    store::createStoreAtVersion(written, schema, [&](store::ModelContext &context) {
        context.insert(folder(1, QStringLiteral("In the file")));
    });
    auto container = store::ModelContainer::open(store::StoreLocation::file(written), schema);
    store::ModelContext context = container->mainContext();
    context.insert(folder(2, QStringLiteral("Only in the log")));
    context.save();
    ASSERT_GT(QFileInfo(written + QStringLiteral("-wal")).size(), 0);
    for (const char *suffix : {"", "-wal"})
        ASSERT_TRUE(QFile::copy(written + QLatin1String(suffix), storeFile + QLatin1String(suffix)));
}

QStringList controllerFolderNames(PersistenceController &controller)
{
    auto context = controller.container()->mainContext();
    QStringList names;
    for (const auto &folder : persistence::fetchAll<persistence::PersistedFolder>(context))
        names << folder.name();
    names.sort();
    return names;
}

QStringList upgradeLeftovers(const QString &storeFile)
{
    return QDir(QFileInfo(storeFile).path()).entryList({QFileInfo(storeFile).fileName() + QStringLiteral(".upgrading*")},
                                                      QDir::Files);
}

TEST(PersistenceControllerUpgrade, AnEarlierStoreIsUpgradedBesideItWithWhatItsLogHeld)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    writeVersion2StoreWithLoggedFolder(storeFile);
    // What an upgrade that was stopped left beside it goes first.
    const QString upgrading = storeFile + QStringLiteral(".upgrading");
    writeLibraryTestFile(upgrading, "half a copy");
    writeLibraryTestFile(upgrading + QStringLiteral("-journal"), "stale");
    QString scope;
    {
        PersistenceController controller(false, storeFile, std::nullopt);
        scope = controller.scopeProvider().currentScope().rawValue();
        EXPECT_EQ(controllerFolderNames(controller), (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
        EXPECT_EQ(controllerRegistry(controller), (std::vector<ControllerRegistryRow>{{scope, "complete", true}}));
        EXPECT_EQ(upgradeLeftovers(storeFile), QStringList());
    }
    // The upgraded file is the store now, at this version, and opens as it is.
    const store::StoreProbe probe = store::probeStore(storeFile, {});
    ASSERT_EQ(probe.kind, store::StoreProbe::Kind::ours);
    EXPECT_EQ(probe.metadata->version, persistence::versionIdentifier(persistence::currentSchemaVersion));
    PersistenceController reopened(false, storeFile, std::nullopt);
    EXPECT_EQ(reopened.scopeProvider().currentScope().rawValue(), scope);
    EXPECT_EQ(controllerFolderNames(reopened), (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
}

TEST(PersistenceControllerUpgrade, AFailedUpgradeLeavesTheStoreAsItWasAndTheNextOpenStartsOver)
{
    QTemporaryDir dir;
    const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
    writeVersion2StoreWithLoggedFolder(storeFile);
    const QByteArray file = libraryTestFileBytes(storeFile);
    const QByteArray log = libraryTestFileBytes(storeFile + QStringLiteral("-wal"));

    auto failing = std::make_unique<ControllerTestMigrator>();
    failing->failRun = true;
    EXPECT_THROW(PersistenceController(false, storeFile, std::nullopt, std::move(failing)), std::runtime_error);
    EXPECT_EQ(libraryTestFileBytes(storeFile), file);
    EXPECT_EQ(libraryTestFileBytes(storeFile + QStringLiteral("-wal")), log);
    EXPECT_EQ(upgradeLeftovers(storeFile), QStringList());

    PersistenceController controller(false, storeFile, std::nullopt, std::make_unique<ControllerTestMigrator>());
    EXPECT_EQ(controllerFolderNames(controller), (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
}

// The copy beside the store needs room of its own: a disk that fills while the copy is written, while
// its migration commits (with no journal, so tearing it) or while its passes run leaves the upgrade
// to the store itself, which completes in place.
TEST(PersistenceControllerUpgrade, ADiskThatFillsUnderTheCopyUpgradesTheStoreInPlace)
{
    for (const int nth : {1, 3, 40, 300}) {
        SCOPED_TRACE(nth);
        QTemporaryDir dir;
        const QString storeFile = dir.filePath(QStringLiteral("Tavrel.store"));
        writeVersion2StoreWithLoggedFolder(storeFile);
        store::testing::FaultyVfs vfs;
        vfs.arm(store::testing::FaultyVfs::Fault::diskFull, nth, QStringLiteral(".upgrading"));
        {
            PersistenceController controller(false, storeFile, std::nullopt);
            EXPECT_GT(vfs.failures(), 0) << "the copy ran out of room";
            EXPECT_EQ(controllerFolderNames(controller),
                      (QStringList{QStringLiteral("In the file"), QStringLiteral("Only in the log")}));
        }
        vfs.disarm();
        EXPECT_EQ(upgradeLeftovers(storeFile), QStringList());
        const store::StoreProbe probe = store::probeStore(storeFile, {});
        ASSERT_EQ(probe.kind, store::StoreProbe::Kind::ours);
        EXPECT_EQ(probe.metadata->version, persistence::versionIdentifier(persistence::currentSchemaVersion));
    }
}

} // namespace
} // namespace tavrel
