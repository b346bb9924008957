#include "App/AppContainer.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/RecordLookup.h"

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
    bool failStudyStaging = false;
    bool failAdoptedStaging = false;
    QStringList adoptedSources;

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

} // namespace
} // namespace tavrel
