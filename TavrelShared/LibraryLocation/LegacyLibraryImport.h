#pragma once

// The earlier store's probe and import, and the import's steps that the store container runs at
// every open, behind an interface so the full legacy import can take the place of the stand-in.

#include "LibraryLocation/LibraryLocation.h"
#include "LibraryLocation/ScopeValues.h"
#include "ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

enum class LegacyStoreKind {
    noFile,
    unreadable, // not a store this build can read (also any store of the original platform's framework)
    ours,       // lists the four library record types
    foreign,    // a store, but not of this application
};

// Classifies the file without changing it; never throws.
[[nodiscard]] LegacyStoreKind probeLegacyStore(const QString &path);

// Copies the earlier store into the library as "Tavrel.store": the importing copy and its side files
// left by an interrupted attempt are removed, the store is copied into "Tavrel.store.importing" with
// SQLite's backup API, finalized, probed again, and only its main file is renamed into place. The
// earlier file is never changed. A copy that is not ours is deleted and
// LibraryOpenFailure::legacyStoreUnreadable(earlier path) is thrown; a failed copy throws
// ObjectStoreError, a failed finalization LibraryOpenFailure::storeUnavailable, a failed move
// LibraryFileError.
void importLegacyStore(const QString &legacyStorePath, const LibraryLocation &location);

// Puts the imported copy in SQLite's rollback-journal mode, so that its main file holds everything and
// is the one file to move. Throws LibraryOpenFailure::storeUnavailable("The imported library could not
// be finalized: " + SQLite's message) when the file cannot be opened (it is never created) or switched.
void finalizeImportedStore(const QString &path);

// Whether a pass retires the earlier sync-state file once every account in it is taken over. A pass
// over a copy of the store that may yet be thrown away keeps it: the open of the real store retires it.
enum class LegacyStateRetirement { retire, keep };

// The legacy import's steps at store open and after an adoption.
class PersistenceS3Migrator {
public:
    virtual ~PersistenceS3Migrator() = default;
    // Hears how far run has come, 0 to 1, where the migrator tells it (an upgrade's progress); none
    // by default.
    std::function<void(double)> passAdvanced;
    // Chooses the scope to select, moves the placeholder rows into it and stages it; throws the
    // store's error.
    [[nodiscard]] virtual LocalDataScope run(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile,
                                             int batchSize, LegacyStateRetirement retirement) = 0;
    // Stages the scope's study notes and activity for upload (nothing of a scope awaiting its owner's
    // decision); the store container ignores a failure.
    virtual void stageLegacyStudyContent(store::ModelContext &context, const LocalDataScope &scope) = 0;
    // Stages the scope's journal, library and study content, marks its registry row "complete" and
    // saves; throws the first error (the caller rolls back).
    virtual void adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int batchSize) = 0;
    // The scope run would choose for a store written before scopes existed, chosen before the store is
    // migrated so that its rows can be copied straight into it; nothing when the migrator chooses only
    // in run. A migrator that answers one also overrides runInChosenScope.
    [[nodiscard]] virtual std::optional<LocalDataScope>
    chooseScopeBeforeMigration(const std::optional<QString> &legacySyncStateFile)
    {
        (void)legacySyncStateFile;
        return std::nullopt;
    }
    // run into `chosen`, the scope chooseScopeBeforeMigration gave for this store.
    [[nodiscard]] virtual LocalDataScope runInChosenScope(store::ModelContext &context,
                                                          const std::optional<QString> &legacySyncStateFile, int batchSize,
                                                          LegacyStateRetirement retirement, const LocalDataScope &chosen)
    {
        (void)chosen;
        return run(context, legacySyncStateFile, batchSize, retirement);
    }
};

// The earlier library's import the store container runs (LegacyImport/LegacyScopeMigrator.h).
[[nodiscard]] std::unique_ptr<PersistenceS3Migrator> makeLegacyScopeMigrator();

// A minimal import without the earlier sync state, for tests of the store open: the active registry
// row's scope when it is settled, else the scope of an interrupted run ("migrating"), else a new
// "anonymous:" scope; the placeholder rows are moved into it and staging is a no-op. A scope whose
// staging failed stays "migrating", so the next open stages it again.
class PlaceholderScopeMigrator : public PersistenceS3Migrator {
public:
    // Moves every row of `source` into `target` (the adoption of a scope's rows); no save.
    using AdoptRows = std::function<void(store::ModelContext &context, const QString &source, const QString &target)>;
    using Clock = std::function<QDateTime()>;

    explicit PlaceholderScopeMigrator(AdoptRows adoptRows, Clock now = {});

    [[nodiscard]] LocalDataScope run(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile,
                                     int batchSize, LegacyStateRetirement retirement) override;
    void stageLegacyStudyContent(store::ModelContext &context, const LocalDataScope &scope) override;
    void adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int batchSize) override;

private:
    AdoptRows m_adoptRows;
    Clock m_now;
};

} // namespace tavrel
