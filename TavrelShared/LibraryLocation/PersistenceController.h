#pragma once

// The migrator's whole type: a caller that takes the defaulted migrator below destroys one.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "ObjectStore/ModelContainer.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavrel {

class LocalDataScopeProvider;

namespace store {
class UpgradeProgress;
}

// Opens a library's object store, in a fixed order: the schema migration while the container opens,
// the repair of library rows, the legacy import's choice of scope, the staging of legacy study
// content (whose failure is only logged), and the scope provider on a store context of its own.
// A store of an earlier version goes through those steps first on a copy beside it, which then
// takes its place (see PersistenceController.cpp). Stores use the container's main context.
// Nothing of a failed construction survives.
class PersistenceController {
public:
    // Exactly one of an in-memory store or a store file. Throws what opening or a pass throws.
    // Without a migrator the earlier library's import (makeLegacyScopeMigrator) is used.
    PersistenceController(bool inMemory, const std::optional<QString> &storeFile,
                          const std::optional<QString> &legacySyncStateFile,
                          std::unique_ptr<PersistenceS3Migrator> migrator = nullptr);
    ~PersistenceController();
    PersistenceController(const PersistenceController &) = delete;
    PersistenceController &operator=(const PersistenceController &) = delete;

    // Brings a store file of an earlier version to this one as the constructor would (beside it, or in
    // place where there is no room for a copy), telling `progress` how far it got; nothing for a store
    // of this version or no store. Runs on any thread, on connections of its own that are all closed
    // when it returns, so that the open that follows finds a store of this version. Throws what the
    // upgrade throws (migrationFailed once `progress` was asked to stop); the store file is then as it
    // was, or, upgraded in place, resumes at the next open.
    static void upgradeEarlierStore(const QString &storeFile, const std::optional<QString> &legacySyncStateFile,
                                    store::UpgradeProgress &progress, std::unique_ptr<PersistenceS3Migrator> migrator = nullptr);

    [[nodiscard]] const std::shared_ptr<store::ModelContainer> &container() const { return m_container; }
    [[nodiscard]] LocalDataScopeProvider &scopeProvider() const { return *m_scopeProvider; }
    [[nodiscard]] PersistenceS3Migrator &migrator() const { return *m_migrator; }

    // The batch size the legacy import stages with: records per save. Each save writes the pages its
    // batch changed once, so large batches write far less; an open that stops keeps its saved batches
    // and the next open stages the rest.
    static constexpr int legacyImportBatchSize = 25000;
    // The page cache of the open's own connection while it migrates, repairs and stages, in KiB.
    static constexpr int legacyImportPageCacheKiB = 256 * 1024;

private:
    std::unique_ptr<PersistenceS3Migrator> m_migrator;
    std::shared_ptr<store::ModelContainer> m_container;
    std::unique_ptr<LocalDataScopeProvider> m_scopeProvider;
};

} // namespace tavrel
