#include "ObjectStore/MigrationBeside.h"

#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/SqliteProcess.h"
#include "ObjectStore/StoreInternals.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace tavrel::store::detail {

using Code = ObjectStoreError::Code;

namespace {

// The scratch table's unique index is written at random places: its pages stay in memory.
constexpr int scratchPageCacheKiB = 128 * 1024;
// Index builds sort in runs of the cache's size, which sort workers then take in parallel.
constexpr int indexBuildCacheKiB = 8 * 1024;

sqlite3 *openScratch(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    const QByteArray file = QFile::encodeName(path);
    const int rc = sqlite3_open_v2(file.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw ObjectStoreError(Code::saveFailed, path + QStringLiteral(": ") + message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

std::optional<QString> fingerprintOf(sqlite3 *db)
{
    sqlite3_stmt *s = nullptr;
    std::optional<QString> found;
    if (sqlite3_prepare_v2(db, "SELECT value FROM _tavrel_meta WHERE key = 'fingerprint'", -1, &s, nullptr) == SQLITE_OK
        && sqlite3_step(s) == SQLITE_ROW)
        found = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return found;
}

// Whether the journal mode `pragma` asks for is the one the database now has (SQLite answers with it).
bool journalModeSet(sqlite3 *db, const char *pragma, const char *mode)
{
    sqlite3_stmt *s = nullptr;
    bool set = false;
    if (sqlite3_prepare_v2(db, pragma, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        set = sqlite3_stricmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), mode) == 0;
    sqlite3_finalize(s);
    return set;
}

// Builds indexes over a table of many rows in a unit of work of their own, with a small page cache for
// the build's sort: it then sorts in many runs, which SQLite's sort workers take in parallel.
void buildIndexes(ContextImpl &impl, const std::vector<StoredIndex> &indexes)
{
    if (indexes.empty())
        return;
    const int cacheBefore = impl.pageCacheSize();
    const SortWorkers workers(impl.db);
    try {
        impl.setPageCacheSize(-indexBuildCacheKiB);
        impl.beginWrite();
        for (const StoredIndex &index : indexes)
            exec(impl.db, index.sql, Code::saveFailed);
        impl.save();
    } catch (...) {
        if (impl.inTransaction)
            impl.rollback();
        impl.setPageCacheSize(cacheBefore);
        throw;
    }
    impl.setPageCacheSize(cacheBefore);
}

} // namespace

std::shared_ptr<MigratedRowsBeside> MigratedRowsBeside::start(Request request)
{
    // What the found store's log holds is not in its file, which is all an immutable reader sees.
    const QFileInfo log(request.foundStore + QStringLiteral("-wal"));
    if (!request.entity || (log.exists() && log.size() > 0) || !QFileInfo(request.foundStore).isFile())
        return nullptr;
    // Owns the request from here on: one that gives up removes the scratch file it made.
    std::shared_ptr<MigratedRowsBeside> beside(new MigratedRowsBeside());
    beside->m_request = std::move(request);
    const Request &r = beside->m_request;
    removeScratchFiles(r.scratch);
    try {
        {
            Connection scratch;
            scratch.db = openScratch(r.scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            if (r.pageBytes > 0)
                exec(scratch.db, "PRAGMA page_size=" + std::to_string(r.pageBytes), Code::saveFailed);
            exec(scratch.db, createTableSql(*r.to, *r.entity, r.entity->name), Code::saveFailed);
        }
        // Immutable: no lock and no companion file, as nothing writes the store until the copy replaces it.
        const QByteArray uri = QUrl::fromLocalFile(QFileInfo(r.foundStore).absoluteFilePath()).toEncoded()
                               + QByteArrayLiteral("?immutable=1");
        store::prepareSqliteProcess();
        const int rc = sqlite3_open_v2(uri.constData(), &beside->m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            return nullptr;
        sqlite3_extended_result_codes(beside->m_db, 1);
        // The rows' file, attached below, is also read by the derived tables' connection, whose
        // start on its log may hold a lock for a moment just as the indexes begin.
        sqlite3_busy_timeout(beside->m_db, r.busyTimeoutMilliseconds);
        if (fingerprintOf(beside->m_db) != r.foundFingerprint)
            return nullptr;
        registerFunctions(beside->m_db);
        registerMigrationDefaults(beside->m_db, &beside->m_request.schemas);
        if (!attachDatabase(beside->m_db, r.scratch, "tavrel_migrated"))
            return nullptr;
        exec(beside->m_db, "PRAGMA tavrel_migrated.journal_mode=OFF", Code::saveFailed);
        exec(beside->m_db, "PRAGMA tavrel_migrated.synchronous=OFF", Code::saveFailed);
        exec(beside->m_db, "PRAGMA tavrel_migrated.cache_size=-" + std::to_string(scratchPageCacheKiB), Code::saveFailed);
        // The select names the table as found: the found store is the connection's main database.
        const std::string insert = "INSERT INTO tavrel_migrated." + quoted(r.entity->name) + " (" + r.rowColumns + ") " + r.select;
        if (sqlite3_prepare_v2(beside->m_db, insert.c_str(), int(insert.size()), &beside->m_insert, nullptr) != SQLITE_OK)
            return nullptr;
    } catch (const ObjectStoreError &) {
        return nullptr;
    }
    MigratedRowsBeside *running = beside.get();
    beside->m_thread = std::thread([running] { running->run(); });
    return beside;
}

void MigratedRowsBeside::run()
{
    try {
        exec(m_db, "BEGIN", Code::saveFailed);
        const int rc = sqlite3_step(m_insert);
        if (rc == SQLITE_CONSTRAINT_UNIQUE)
            throwRepeatedValue(m_db, rc, *m_request.entity, m_request.select);
        if (rc != SQLITE_DONE)
            throwSqlite(m_db, rc, Code::saveFailed, QStringLiteral("migrating the rows of %1 beside the store").arg(m_request.entity->name));
        m_rows = sqlite3_changes64(m_db);
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        exec(m_db, "COMMIT", Code::saveFailed);
        if (!m_request.derivedTables.empty()) {
            // The derived tables are filled over the rows on a thread of their own, into a file of
            // their own, while the indexes are built here: with a log, the rows read there as they
            // were committed while this connection writes the indexes beside them.
            // Without it (a file system without shared memory) the store fills them itself.
            if (journalModeSet(m_db, "PRAGMA tavrel_migrated.journal_mode=WAL", "wal"))
                m_derivedThread = std::thread([this] { fillDerived(); });
        }
        if (m_request.indexesBegin)
            m_request.indexesBegin(m_request.scratch);
        if (!m_request.indexes.empty()) {
            // Sorted in runs of a small cache, which sort workers take in parallel.
            exec(m_db, "PRAGMA tavrel_migrated.cache_size=-" + std::to_string(indexBuildCacheKiB), Code::saveFailed);
            const SortWorkers workers(m_db);
            exec(m_db, "BEGIN", Code::saveFailed);
            for (const DeclaredIndexStatement &index : m_request.indexes)
                exec(m_db, index.createSql("tavrel_migrated"), Code::saveFailed);
            exec(m_db, "COMMIT", Code::saveFailed);
        }
    } catch (...) {
        m_failure = std::current_exception();
    }
    if (m_derivedThread.joinable())
        m_derivedThread.join();
    if (m_failure)
        m_derivedFilled.clear();
    std::lock_guard guard(m_lock);
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

// The derived tables over the rows, in a file of their own with the rows' file attached: there the
// fills find the rows under the table's own name, and the tables they make stay apart from the rows'
// file, which the index build writes meanwhile. Whatever fails here leaves those tables to the store's
// own fill.
void MigratedRowsBeside::fillDerived()
{
    {
        std::lock_guard guard(m_lock);
        if (m_stopping.load())
            return;
        removeScratchFiles(m_request.derivedScratch);
        try {
            m_derivedDb = openScratch(m_request.derivedScratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        } catch (const ObjectStoreError &) {
            return;
        }
    }
    try {
        sqlite3_busy_timeout(m_derivedDb, m_request.busyTimeoutMilliseconds);
        registerFunctions(m_derivedDb);
        registerDerivedFunctions(m_derivedDb, m_request.derivedTables);
        if (m_request.pageBytes > 0)
            exec(m_derivedDb, "PRAGMA page_size=" + std::to_string(m_request.pageBytes), Code::saveFailed);
        // A journal in memory: a fill that fails rolls back, and a new table's pages are not journaled.
        exec(m_derivedDb, "PRAGMA journal_mode=MEMORY", Code::saveFailed);
        exec(m_derivedDb, "PRAGMA synchronous=OFF", Code::saveFailed);
        exec(m_derivedDb, "PRAGMA cache_size=-" + std::to_string(scratchPageCacheKiB), Code::saveFailed);
        if (!attachDatabase(m_derivedDb, m_request.scratch, "tavrel_rows"))
            throwSqlite(m_derivedDb, sqlite3_errcode(m_derivedDb), Code::saveFailed, QStringLiteral("attaching the migrated rows"));
        m_derivedFilled = fillDerivedTablesBeside(m_derivedDb, m_request.derivedTables, [this] { return m_stopping.load(); });
    } catch (...) {
        m_derivedFilled.clear();
    }
    if (m_stopping.load())
        m_derivedFilled.clear();
    std::lock_guard guard(m_lock);
    sqlite3_close_v2(m_derivedDb);
    m_derivedDb = nullptr;
}

MigratedRowsBeside::~MigratedRowsBeside()
{
    m_stopping.store(true);
    {
        std::lock_guard guard(m_lock);
        if (m_db)
            sqlite3_interrupt(m_db);
        if (m_derivedDb)
            sqlite3_interrupt(m_derivedDb);
    }
    if (m_thread.joinable())
        m_thread.join();
    sqlite3_finalize(m_insert);
    sqlite3_close_v2(m_db);
    removeScratchFiles(m_request.scratch);
    removeScratchFiles(m_request.derivedScratch);
}

void MigratedRowsBeside::copyInto(ContextImpl &impl)
{
    const Entity &e = *m_request.entity;
    if (impl.inTransaction)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("copying the migrated rows of %1 into a unit of work under way").arg(e.name));
    const bool withDerived = !m_request.derivedTables.empty();
    if (withDerived && !impl.shared->derivedTablesApplied.load()) {
        // The container's derived tables wait for these rows. They are made now, while the thread may
        // still be filling those over the rows: the others are filled over the store as it stands,
        // and those over the rows come in with them below. From here on triggers keep all of them.
        exec(impl.db, "BEGIN IMMEDIATE", Code::saveFailed);
        try {
            applyDerivedTables(impl.db, m_request.derivedTables, !impl.shared->location.isInMemory());
            exec(impl.db, "COMMIT", Code::saveFailed);
        } catch (...) {
            sqlite3_exec(impl.db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    const std::string table = quoted(e.name);
    if (m_rows > 0) {
        if (firstInteger(impl.db, "SELECT EXISTS (SELECT 1 FROM " + table + ")") != 0)
            throw ObjectStoreError(Code::invalidOperation, QStringLiteral("the migrated rows of %1 copied into rows").arg(e.name));
        // Attached only between units of work, as SQLite wants.
        if (!attachDatabase(impl.db, m_request.scratch, "tavrel_migrated"))
            throwSqlite(impl.db, sqlite3_errcode(impl.db), Code::saveFailed, QStringLiteral("attaching the migrated rows of ") + e.name);
        // Derived tables that cannot be read from there are left to the store's own fill.
        const bool derivedBeside = !m_derivedFilled.empty() && attachDatabase(impl.db, m_request.derivedScratch, "tavrel_derived");
        const auto detach = [&] {
            (void)sqlite3_exec(impl.db, "DETACH DATABASE tavrel_migrated", nullptr, nullptr, nullptr);
            if (derivedBeside)
                (void)sqlite3_exec(impl.db, "DETACH DATABASE tavrel_derived", nullptr, nullptr, nullptr);
        };
        std::vector<StoredIndex> missing;
        try {
            impl.beginWrite();
            // The thread built the indexes declared when the migration began. One the copy has that the
            // scratch table lacks is dropped first and built over the copied rows: an index the copy did
            // not find beside it would make it insert row by row.
            for (StoredIndex &index : declaredIndexesOf(impl.db, e.name))
                if (std::none_of(m_request.indexes.begin(), m_request.indexes.end(),
                                 [&](const DeclaredIndexStatement &built) { return built.name == index.name; }))
                    missing.push_back(std::move(index));
            for (const StoredIndex &index : missing)
                exec(impl.db, "DROP INDEX " + quoted(index.name), Code::saveFailed);
            // No trigger of a derived table fires for each row (nor keeps SQLite from copying them
            // whole): those filled beside come in after the rows, the others are filled again later.
            if (withDerived)
                setAsideDerivedTablesOn(impl.db, e.name, m_request.derivedTables);
            // Same layout and indexes, an empty table: SQLite copies the rows and each index in order.
            exec(impl.db, "INSERT INTO main." + table + " SELECT * FROM tavrel_migrated." + table, Code::saveFailed);
            // Row numbers of deleted rows stay retired, as the chain's copy keeps them.
            exec(impl.db, "UPDATE sqlite_sequence SET seq = max(seq, " + std::to_string(m_request.sequence) + ") WHERE name = '"
                              + e.name.toStdString() + "'",
                 Code::saveFailed);
            // With the rows: from this save on their triggers keep them, as any store's.
            if (derivedBeside)
                adoptDerivedTables(impl.db, "tavrel_derived", m_request.derivedTables, m_derivedFilled);
            ++impl.generation;
            impl.save();
        } catch (...) {
            if (impl.inTransaction)
                impl.rollback();
            detach();
            throw;
        }
        detach();
        buildIndexes(impl, missing);
    }
    removeScratchFiles(m_request.scratch, impl.shared->options.scratchRemoval.get());
    removeScratchFiles(m_request.derivedScratch, impl.shared->options.scratchRemoval.get());
}

} // namespace tavrel::store::detail
