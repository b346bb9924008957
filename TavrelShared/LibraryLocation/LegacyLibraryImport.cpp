/*
 * Copies a legacy store file into the library's place and, in an open store, gathers the rows kept
 * under placeholder scopes into one real scope. The file part works on a side copy, which takes
 * the final name only after it has been finalized and probed. The row part keeps its progress in
 * the scope row's migration state: "migrating" is saved before rows are adopted and "complete" at
 * the end. An interrupted run therefore resumes with the same scope, and a finished one returns
 * early without writing.
 */
#include "LibraryLocation/LegacyLibraryImport.h"

#include "LibraryLocation/LibraryOpenFailure.h"
#include "ObjectStore/SqliteProcess.h"
#include "ObjectStore/StoreFiles.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"

#include <QFile>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>

namespace tavrel {

Q_LOGGING_CATEGORY(lcLegacyLibraryImport, "library.import")

namespace {

// The entity names handed to the store probe, whose verdict decides whether importLegacyStore
// accepts a copy.
const QStringList &legacyLibraryEntities()
{
    static const QStringList names{QStringLiteral("PersistedFolder"), QStringLiteral("PersistedDeck"),
                                   QStringLiteral("PersistedFlashcard"), QStringLiteral("PersistedReviewState")};
    return names;
}

// Gives the state back when it is a final one, otherwise an empty string, as for "migrating". The
// reference may be to the argument, so a result made from a temporary must be used within the same
// expression, as run does.
const QString &settledMigrationState(const QString &state)
{
    static const QString none;
    for (const auto *settled : {"complete", "legacyAmbiguous", "legacyCorrupt"}) {
        if (state == QLatin1String(settled))
            return state;
    }
    return none;
}

// Inserts without saving and leaves other rows' active flags alone; run clears those beforehand,
// and the caller saves.
void insertActiveScopeRow(store::ModelContext &context, const LocalDataScope &scope, const QString &state,
                          const QDateTime &now)
{
    auto row = persistence::PersistedLocalDataScope::create(context.schema());
    row.setScopeId(scope.rawValue());
    row.setCreatedAt(now);
    row.setMigrationStateRaw(state);
    row.setIsActive(true);
    context.insert(row.record());
}

} // namespace

LegacyStoreKind probeLegacyStore(const QString &path)
{
    switch (store::probeStore(path, legacyLibraryEntities()).kind) {
    case store::StoreProbe::Kind::noFile: return LegacyStoreKind::noFile;
    case store::StoreProbe::Kind::unreadable: return LegacyStoreKind::unreadable;
    case store::StoreProbe::Kind::ours: return LegacyStoreKind::ours;
    case store::StoreProbe::Kind::foreign: return LegacyStoreKind::foreign;
    }
    return LegacyStoreKind::unreadable;
}

void importLegacyStore(const QString &legacyStorePath, const LibraryLocation &location)
{
    const QString importing = location.filePath(QStringLiteral("Tavrel.store.importing"));
    // Clears what an interrupted import may have left under this name, so the copy starts from
    // nothing.
    store::removeStoreFiles(importing);
    store::copyStore(legacyStorePath, importing);
    // Has to come before the rename, which moves the main file only: content still in a
    // write-ahead log would stay behind under the old name.
    finalizeImportedStore(importing);
    // Probes the copy and not the source, so damage done while copying is caught before the copy
    // takes the store's name.
    if (probeLegacyStore(importing) != LegacyStoreKind::ours) {
        store::removeStoreFiles(importing);
        throw LibraryOpenFailure::legacyStoreUnreadable(legacyStorePath);
    }
    if (std::rename(QFile::encodeName(importing).constData(), QFile::encodeName(location.storeFile()).constData()) != 0)
        throw LibraryFileError(errno, QStringLiteral("rename"), importing);
}

void finalizeImportedStore(const QString &path)
{
    sqlite3 *db = nullptr;
    store::prepareSqliteProcess();
    // Without SQLITE_OPEN_CREATE a missing file is an error instead of a new, empty database.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Leaving WAL mode makes SQLite write the log back into the main file and delete it, so that
    // one file holds everything.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    // Read before the close, because the message belongs to the connection. The handle can be null
    // when SQLite could not allocate it, hence the fallback to the code's general text.
    const QString message = rc == SQLITE_OK ? QString() : QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int closed = sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw LibraryOpenFailure::storeUnavailable(QStringLiteral("The imported library could not be finalized: ") + message);
    if (closed != SQLITE_OK)
        throw LibraryOpenFailure::storeUnavailable(QStringLiteral("The imported library could not be finalized: ")
                                                   + QString::fromUtf8(sqlite3_errstr(closed)));
}

PlaceholderScopeMigrator::PlaceholderScopeMigrator(AdoptRows adoptRows, Clock now)
    : m_adoptRows(std::move(adoptRows)), m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

LocalDataScope PlaceholderScopeMigrator::run(store::ModelContext &context, const std::optional<QString> &, int batchSize,
                                             LegacyStateRetirement)
{
    using persistence::PersistedLocalDataScope;
    auto rows = persistence::fetchAll<PersistedLocalDataScope>(context);
    std::optional<LocalDataScope> resumed;
    for (const auto &row : rows) {
        if (!row.isActive())
            continue;
        const auto scope = LocalDataScope::fromRawValue(row.scopeId());
        // A placeholder is where rows are moved from, so it can never be the scope they are moved
        // to.
        if (!scope || *scope == *LocalDataScope::fromRawValue(unmigratedScopeId())
            || *scope == *LocalDataScope::fromRawValue(legacyPlaceholderScopeId()))
            continue;
        // A settled active scope wins at once, even over a "migrating" row met earlier; among
        // several "migrating" rows the first is resumed.
        if (!settledMigrationState(row.migrationStateRaw()).isEmpty())
            return *scope;
        if (row.migrationStateRaw() == QLatin1String("migrating") && !resumed)
            resumed = scope;
    }
    const LocalDataScope chosen = resumed ? *resumed : LocalDataScope::anonymous(QUuid::createUuid());

    // The chosen scope's row becomes the only active one, marked as not yet staged.
    bool found = false;
    for (auto &row : rows) {
        // If two rows carry the chosen id, only the first becomes active; the second is switched
        // off like the rest.
        const bool isChosen = !found && row.scopeId() == chosen.rawValue();
        found = found || isChosen;
        row.setIsActive(isChosen);
        if (isChosen)
            row.setMigrationStateRaw(QStringLiteral("migrating"));
    }
    if (!found)
        insertActiveScopeRow(context, chosen, QStringLiteral("migrating"), m_now());
    // Saved before rows are adopted: if that is interrupted, the next run finds this "migrating"
    // row and goes on with the same scope instead of making a new anonymous one.
    context.save();

    for (const QString &placeholder : {unmigratedScopeId(), legacyPlaceholderScopeId()})
        m_adoptRows(context, placeholder, chosen.rawValue());
    // Saved apart from the staging below, so the rollback there cannot undo the adoption.
    context.save();

    try {
        adoptUnmigratedRows(context, chosen, batchSize);
    } catch (const std::exception &error) {
        // The rows are in their scope; the row stays "migrating", so the next open stages again.
        context.rollback();
        qCWarning(lcLegacyLibraryImport) << "Staging the adopted rows of" << chosen.rawValue()
                                         << "failed; it is retried at the next start:" << error.what();
    }
    return chosen;
}

void PlaceholderScopeMigrator::stageLegacyStudyContent(store::ModelContext &, const LocalDataScope &)
{
    // Nothing to stage until the earlier sync state is imported.
}

void PlaceholderScopeMigrator::adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int)
{
    using persistence::PersistedLocalDataScope;
    // The outbox staging of the adopted rows comes with the legacy import; the state is settled here.
    auto row = persistence::fetchFirst<PersistedLocalDataScope>(
        context, persistence::where<PersistedLocalDataScope>(PersistedLocalDataScope::Property::scopeId, scope.rawValue()));
    // With "complete" saved, the next run returns this scope from its first loop, as long as the
    // row stays active.
    if (row)
        row.setMigrationStateRaw(QStringLiteral("complete"));
    else
        insertActiveScopeRow(context, scope, QStringLiteral("complete"), m_now());
    context.save();
}

} // namespace tavrel
