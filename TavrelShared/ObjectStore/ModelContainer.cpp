#include "ObjectStore/ModelContainer.h"

#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/StoreInternals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <thread>

namespace tavrel::store {

using Code = ObjectStoreError::Code;

namespace detail {

void createSchema(sqlite3 *db, const Schema &schema)
{
    exec(db, std::string("CREATE TABLE ") + metaTable + " (key TEXT PRIMARY KEY, value TEXT NOT NULL)", Code::openFailed);
    for (const auto &e : schema.entities()) {
        exec(db, createTableSql(schema, e, e.name), Code::openFailed);
        for (const auto &sql : createIndexSql(schema, e))
            exec(db, sql, Code::openFailed);
    }
    writeMetadata(db, schema);
}

void writeMetadata(sqlite3 *db, const Schema &schema)
{
    QStringList names;
    for (const auto &e : schema.entities())
        names << e.name;
    const std::pair<const char *, QString> rows[] = {
        {"version", schema.version().text()},
        {"fingerprint", schema.fingerprint()},
        {"entities", names.join(QLatin1Char(','))},
    };
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO _tavrel_meta (key, value) VALUES (?, ?)", -1, &s, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("metadata"));
    for (const auto &[key, value] : rows) {
        const QByteArray utf8 = value.toUtf8();
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(s);
        sqlite3_reset(s);
        if (rc != SQLITE_DONE) {
            sqlite3_finalize(s);
            throwSqlite(db, rc, Code::openFailed, QStringLiteral("metadata"));
        }
    }
    sqlite3_finalize(s);
}

QString ContainerShared::storePath() const
{
    return memoryDirectory ? memoryDirectory->filePath(QStringLiteral("store")) : location.path;
}

void migrateFile(ContainerShared &shared, const StoreMetadata &found, const MigrationPlan &plan);

} // namespace detail

StoreLocation StoreLocation::inMemory(QString name)
{
    static std::atomic<int> counter{0};
    if (name.isEmpty())
        name = QStringLiteral("anonymous-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    return {{}, std::move(name)};
}

std::shared_ptr<ModelContainer> ModelContainer::open(const StoreLocation &location, std::shared_ptr<const Schema> schema,
                                                     const MigrationPlan *plan, ContainerOptions options)
{
    if (!schema)
        throw ObjectStoreError(Code::invalidSchema, QStringLiteral("no schema"));
    auto shared = std::make_shared<detail::ContainerShared>();
    shared->schema = schema;
    shared->location = location;
    shared->options = options;
    if (location.isInMemory()) {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        shared->memoryDirectory = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tavrel-store-XXXXXX"));
        if (!shared->memoryDirectory->isValid())
            throw ObjectStoreError(Code::openFailed, QStringLiteral("no directory for an in-memory store"));
    }

    if (!location.isInMemory()) {
        // Look before opening for writing: a file that is refused must stay untouched.
        const QFileInfo info(location.path);
        if (info.exists() && !info.isFile())
            throw ObjectStoreError(Code::openFailed, QStringLiteral("%1 is not a file").arg(location.path));
        if (info.exists() && info.size() > 0) {
            const auto read = detail::readMetadata(location.path);
            using K = detail::MetadataRead::Kind;
            if (read.kind == K::notSqlite || read.kind == K::noMetadata)
                throw ObjectStoreError(Code::unrecognisedStore, location.path);
            if (read.kind == K::metadata) {
                const StoreMetadata &found = *read.metadata;
                if (found.version > schema->version())
                    throw ObjectStoreError(Code::newerVersion, QStringLiteral("%1 is at %2").arg(location.path, found.version.text()));
                if (found.version == schema->version()) {
                    if (found.fingerprint != schema->fingerprint())
                        throw ObjectStoreError(Code::unrecognisedStore, QStringLiteral("%1 does not have the shape of %2").arg(location.path, found.version.text()));
                } else {
                    if (!plan)
                        throw ObjectStoreError(Code::unknownVersion, QStringLiteral("%1 is at %2").arg(location.path, found.version.text()));
                    detail::migrateFile(*shared, found, *plan);
                }
            }
        }
    }

    if (!location.isInMemory() && options.durability != ContainerOptions::Durability::disposable)
        shared->checkpointer = std::make_unique<detail::WalCheckpointer>(shared->storePath().toStdString());
    sqlite3 *db = detail::openConnection(*shared);
    auto impl = std::make_shared<detail::ContextImpl>(shared, schema, db, true, false);
    // The main context is the window's: its savepoints' journals stay in memory, each holding at most
    // the pages its statement changes, instead of going to a temporary file past 64 KiB, whose naming
    // and creating on a busy disk held the window for 100 ms and more. (A larger spill size for the
    // whole process is no way round it: SQLite spills such a journal in writes of that size, which
    // its file layer takes only up to 128 KiB at once and reports as a full disk.)
    detail::exec(db, "PRAGMA temp_store = MEMORY", Code::openFailed);
    // Create the tables of a new store, or check an in-memory store opened under an existing name.
    detail::exec(db, "BEGIN IMMEDIATE", Code::openFailed);
    try {
        sqlite3_stmt *s = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT value FROM _tavrel_meta WHERE key = 'fingerprint'", -1, &s, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(s);
            detail::createSchema(db, *schema);
        } else {
            rc = sqlite3_step(s);
            const QString fingerprint = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))) : QString();
            sqlite3_finalize(s);
            if (fingerprint != schema->fingerprint())
                throw ObjectStoreError(Code::unrecognisedStore, QStringLiteral("the store does not have the shape of %1").arg(schema->version().text()));
        }
        detail::applyIndexDeclarations(db, *schema, options.indexes);
        if (!options.deferDerivedTables)
            detail::applyDerivedTables(db, options.derivedTables, !location.isInMemory());
        else
            detail::dropStaleDerivedTriggers(db, options.derivedTables);
        detail::exec(db, "COMMIT", Code::openFailed);
        shared->derivedTablesApplied = !options.deferDerivedTables;
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }

    auto container = std::shared_ptr<ModelContainer>(new ModelContainer());
    container->m_shared = shared;
    container->m_main = std::unique_ptr<ModelContext>(new ModelContext(std::move(impl)));
    return container;
}

// The thread of startDerivedFill: asked to stop between its steps and joined when the container goes.
struct ModelContainer::DerivedFill {
    // The fill's own threads, lowered to background priority by the fill (never the shared pool's).
    QThreadPool pool;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
    ~DerivedFill()
    {
        stop.store(true, std::memory_order_release);
        if (thread.joinable())
            thread.join();
    }
};

ModelContainer::~ModelContainer() = default;

void ModelContainer::startDerivedFill()
{
    if (m_derivedFill || m_shared->location.isInMemory() || !m_shared->derivedTablesApplied.load(std::memory_order_acquire))
        return;
    const auto &tables = m_shared->options.derivedTables;
    if (std::none_of(tables.cbegin(), tables.cend(), [](const DerivedTableDeclaration &table) { return table.deferred.has_value(); }))
        return;
    m_derivedFill = std::make_unique<DerivedFill>();
    DerivedFill *fill = m_derivedFill.get();
    fill->thread = std::thread([fill, shared = m_shared] {
        const auto finished = [fill] {
            const std::lock_guard lock(fill->mutex);
            fill->done = true;
            fill->ended.notify_all();
        };
        sqlite3 *db = nullptr;
        try {
            db = detail::openConnection(*shared);
        } catch (const ObjectStoreError &) {
            // The rows stay marked, and readers derive them as they read: the next start fills them.
            finished();
            return;
        }
        // A step's rows are few enough that its write holds the lock for a few milliseconds.
        constexpr int stepRows = 512;
        try {
            detail::lowerThisThreadToBackground();
            // A writer that began waiting during a step takes the lock the step let go of before
            // the next step asks for it again, so a write made meanwhile waits for one step at most.
            const auto stepEnded = [&shared] {
                shared->noteWriteTurn();
                detail::letWritersGo(*shared, std::chrono::milliseconds(100));
            };
            (void)detail::runDeferredFills(db, shared->options.derivedTables, stepRows, fill->pool,
                                           [fill] { return fill->stop.load(std::memory_order_acquire); }, stepEnded);
        } catch (...) {
            // A value that could not be worked out (memory ran short): the rows left stay marked.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
        finished();
    });
}

bool ModelContainer::waitForDerivedFill(std::chrono::milliseconds timeout) const
{
    if (!m_derivedFill)
        return true;
    std::unique_lock lock(m_derivedFill->mutex);
    return m_derivedFill->ended.wait_for(lock, timeout, [this] { return m_derivedFill->done; });
}

const std::shared_ptr<const Schema> &ModelContainer::schema() const { return m_shared->schema; }
const StoreLocation &ModelContainer::location() const { return m_shared->location; }
ModelContext ModelContainer::mainContext() const { return *m_main; }

ModelContext ModelContainer::newContext()
{
    sqlite3 *db = detail::openConnection(*m_shared);
    return ModelContext(std::make_shared<detail::ContextImpl>(m_shared, m_shared->schema, db, true, false));
}

ModelContext ModelContainer::newReadOnlyContext()
{
    sqlite3 *db = detail::openConnection(*m_shared, true);
    return ModelContext(std::make_shared<detail::ContextImpl>(m_shared, m_shared->schema, db, true, false));
}

void ModelContainer::applyDerivedTables()
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(*m_main);
    if (impl.inTransaction)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("derived tables applied over unsaved changes"));
    // Derived from every row: none may still be on its way.
    m_main->copyInRowsMigratedBeside();
    // A disposable store is synced once, when it is put in use (replaceStoreFile). Its pages written so
    // far go to disk while the tables are filled, so that sync finds little left. This sync's failure
    // is reported here: a later sync of the file need not see it again.
    std::future<int> syncedAhead;
    if (m_shared->options.durability == ContainerOptions::Durability::disposable && !m_shared->location.isInMemory())
        syncedAhead = std::async(std::launch::async, [path = m_shared->location.path] { return detail::syncToDisk(path, O_RDONLY); });
    detail::exec(impl.db, "BEGIN IMMEDIATE", Code::openFailed);
    try {
        detail::applyDerivedTables(impl.db, m_shared->options.derivedTables, !m_shared->location.isInMemory());
        detail::exec(impl.db, "COMMIT", Code::openFailed);
        m_shared->derivedTablesApplied = true;
    } catch (...) {
        sqlite3_exec(impl.db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    if (syncedAhead.valid()) {
        if (const int error = syncedAhead.get())
            throw ObjectStoreError(Code::saveFailed, QStringLiteral("syncing %1: %2")
                                                         .arg(m_shared->location.path, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void ModelContainer::failNextFetch(const QString &entity) { m_shared->failFetch.insert(entity); }
void ModelContainer::failNextSave() { m_shared->failSave = true; }
std::uint64_t ModelContainer::busyWaits() const { return m_shared->busyWaits.load(std::memory_order_relaxed); }
void ModelContainer::failBusyWaitsAtOnce(bool atOnce) { m_shared->busyWaitsFailAtOnce.store(atOnce, std::memory_order_relaxed); }

std::uint64_t ModelContainer::backgroundCheckpoints() const
{
    return m_shared->checkpointer ? m_shared->checkpointer->completedCheckpoints() : 0;
}

std::uint64_t ModelContainer::backgroundLogRestarts() const
{
    return m_shared->checkpointer ? m_shared->checkpointer->completedRestarts() : 0;
}

bool ModelContainer::waitForBackgroundCheckpoints(std::chrono::milliseconds timeout) const
{
    return !m_shared->checkpointer || m_shared->checkpointer->waitUntilRested(timeout);
}

} // namespace tavrel::store
