/*
 * Fills an empty table of a store by way of a scratch database beside it, so that rows are
 * inserted on a thread of their own while the caller goes on making them. Rows are checked and
 * numbered on the caller's thread, gathered into batches and passed through a bounded queue to the
 * thread, which inserts them, builds the indexes and commits. The calls run in order: start, rows
 * through add or addValues, then copyInto, or copyIntoLater with copyInPending at a later time.
 * One mutex and one condition variable cover all that both threads touch while the fill runs. A
 * failure on the thread is kept and thrown again on the caller's thread by a later call.
 */
#include "ObjectStore/TableFillBeside.h"

#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/ScratchRemoval.h"
#include "ObjectStore/SqliteProcess.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/StoreInternals.h"

#include <QFile>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrel::store {

using Code = ObjectStoreError::Code;

namespace {

// Rows go to the thread in hand-overs of this many; at most this many hand-overs wait, so that a
// thread slower than the pass holds the pass back rather than the rows in memory.
constexpr std::size_t rowsPerHandOver = 4096;
// With 4096 rows each, at most 65,536 rows wait here, besides the batch being written and the one
// being gathered.
constexpr std::size_t handOversWaiting = 16;
// The scratch table's unique indexes are written at random places: their pages stay in memory. The
// cache grows with them, so that the rows' pages streaming past never push them out (a million outbox
// keys fill about 100 MiB): an entry takes about its key's bytes and its row number, a fifth more in
// pages that inserts at random places leave part empty.
constexpr std::int64_t scratchPageCacheKiB = 128 * 1024;
// The share of the cache meant for the rows' own pages. The cache starts at twice this, so it
// first grows when the estimate for the unique entries passes 64 MiB.
constexpr std::int64_t scratchStreamingKiB = 64 * 1024;
constexpr std::int64_t uniqueEntryOverhead = 8;

// An estimate that only sizes the cache. Text counts one byte per UTF-16 unit, and whatever is
// neither text nor bytes, null included, counts as 16.
std::int64_t uniqueKeyBytes(const Value &value)
{
    if (const auto *text = value.getIf<QString>())
        return text->size();
    if (const auto *bytes = value.getIf<QByteArray>())
        return bytes->size();
    return 16;
}

// The statements of the indexes the store holds on `table` (see indexesOn).
std::vector<std::string> indexStatementsOf(sqlite3 *db, const QString &table)
{
    std::vector<std::string> statements;
    try {
        for (detail::StoredIndex &index : detail::indexesOn(db, table))
            statements.push_back(std::move(index.sql));
    } catch (const ObjectStoreError &error) {
        // Thrown again under one code with the table's name, which the inner error's detail need
        // not hold.
        throw ObjectStoreError(Code::fetchFailed, QStringLiteral("the indexes of %1: %2").arg(table, error.detail()));
    }
    return statements;
}

} // namespace

// The caller's thread alone changes `rows`, `filling` and `rowsFinished`, so they need no lock.
// The fields above them are set before the thread starts and only read afterwards.
struct TableFillBeside::Impl {
    using Row = std::vector<Value>;

    std::shared_ptr<const Schema> schema;
    const Entity *entity = nullptr;
    QString path;
    std::shared_ptr<ScratchRemoval> removal; // the container's, if it has one
    std::int64_t sequence = 0; // the table's AUTOINCREMENT sequence when the fill started
    int pageBytes = 0;         // the store's page size, which the scratch file takes (0: SQLite's default)
    std::int64_t rows = 0;
    std::vector<Row> filling;
    bool rowsFinished = false;

    // Shared with the thread, under `lock`.
    std::mutex lock;
    // Serves both directions: the thread waits on it for rows, the end or a stop, and the caller
    // waits on it for room in the queue.
    std::condition_variable changed;
    std::deque<std::vector<Row>> waiting;
    // An empty list still means the end of the rows, for a table without indexes; only an unset
    // one means that more may come.
    std::optional<std::vector<std::string>> indexes; // set when no more rows come
    bool stopping = false;
    // Set however the thread ends, so that a caller waiting for room in a full queue is let go.
    bool finished = false;
    std::exception_ptr failure;

    std::thread thread;

    void run();
    void write(sqlite3 *db);
    void handOver();
    void throwIfFailed();
    RecordId queue(Row row);
};

// Gives a row its number before it is written: with a sequence of 40 the first row gets 41, the
// second 42. This holds only because batches are queued and inserted in the order the rows came,
// each row taking the next number.
RecordId TableFillBeside::Impl::queue(Row row)
{
    throwIfFailed();
    filling.push_back(std::move(row));
    ++rows;
    if (filling.size() >= rowsPerHandOver)
        handOver();
    return {entity->index, sequence + rows};
}

// Runs on the fill's thread and does everything in one transaction. It returns without committing
// when the fill is being destroyed, and throws on any SQLite failure; run() keeps the exception.
void TableFillBeside::Impl::write(sqlite3 *db)
{
    // Set before the file's first page is written; the same pages as the store's copy in whole.
    if (pageBytes > 0)
        detail::exec(db, "PRAGMA page_size=" + std::to_string(pageBytes), Code::saveFailed);
    // A fill that fails or is stopped is thrown away with its file, so it needs neither a journal
    // to roll back with nor syncs.
    detail::exec(db, "PRAGMA journal_mode=OFF", Code::saveFailed);
    detail::exec(db, "PRAGMA synchronous=OFF", Code::saveFailed);
    std::int64_t cacheKiB = scratchPageCacheKiB;
    // A negative cache_size is read by SQLite as KiB; a positive one would be a number of pages.
    detail::exec(db, "PRAGMA cache_size=-" + std::to_string(cacheKiB), Code::saveFailed);
    std::vector<std::size_t> uniqueColumns;
    for (int c = 0; c < entity->columnCount(); ++c)
        if (entity->properties[std::size_t(entity->propertyOfColumn[std::size_t(c)])].isUnique)
            uniqueColumns.push_back(std::size_t(c));
    std::int64_t uniqueBytes = 0;
    detail::exec(db, "BEGIN", Code::saveFailed);
    // Creating a table with AUTOINCREMENT is what makes sqlite_sequence exist in a new file, so
    // this comes before the insert into it.
    detail::exec(db, detail::createTableSql(*schema, *entity, entity->name), Code::saveFailed);
    // Row numbers go on from where the store's table left them.
    if (sequence > 0)
        detail::exec(db,
                     "INSERT INTO sqlite_sequence (name, seq) VALUES ('" + entity->name.toStdString() + "', "
                         + std::to_string(sequence) + ")",
                     Code::saveFailed);
    // Many rows a statement, which a table with AUTOINCREMENT pays its sequence for once (see
    // valueRowsPerStatement); row numbers come in the same order as one row a statement gives them.
    const auto prepared = [this, db](std::size_t rows) {
        const std::string sql = detail::valueRowsInsertSql(*entity, rows);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            detail::throwSqlite(db, sqlite3_errcode(db), Code::saveFailed, QString::fromStdString(sql));
        return std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>(statement, sqlite3_finalize);
    };
    const std::size_t rowsPerStatement = detail::valueRowsPerStatement(db, *entity);
    const auto many = prepared(rowsPerStatement);
    const auto one = prepared(1);
    // The reset comes before the check, so the statement can be bound again for the next rows;
    // binding to a stepped statement that was not reset is refused. The error code is the one the
    // step gave.
    const auto step = [&](sqlite3_stmt *insert) {
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc != SQLITE_DONE)
            detail::throwSqlite(db, rc, Code::saveFailed, QStringLiteral("insert into the scratch ") + entity->name);
    };
    for (;;) {
        std::vector<Row> batch;
        {
            std::unique_lock guard(lock);
            // The predicate covers a change made before the wait began, so no wake-up is missed.
            changed.wait(guard, [&] { return stopping || !waiting.empty() || indexes.has_value(); });
            if (stopping)
                return;
            // Tested on the queue and not on `indexes`: the end may be announced while batches
            // still wait, and those must be written first.
            if (waiting.empty())
                break; // every row is written
            // Moved out under the lock and inserted without it, so the caller can queue more in
            // the meantime.
            batch = std::move(waiting.front());
            waiting.pop_front();
        }
        changed.notify_all();
        std::size_t next = 0;
        // Full groups go through the many-row statement and the rest row by row. Were a group 100
        // rows, a batch of 4096 would take 40 statements and then 96 single rows.
        for (; next + rowsPerStatement <= batch.size(); next += rowsPerStatement) {
            // Parameters count from 1 and run on across the group's rows: with 5 columns, the
            // second row starts at 6.
            int parameter = 1;
            for (std::size_t r = next; r < next + rowsPerStatement; ++r)
                for (const Value &value : batch[r])
                    detail::bindValue(many.get(), parameter++, value);
            step(many.get());
        }
        for (; next < batch.size(); ++next) {
            int parameter = 1;
            for (const Value &value : batch[next])
                detail::bindValue(one.get(), parameter++, value);
            step(one.get());
        }
        for (const Row &row : batch)
            for (const std::size_t c : uniqueColumns)
                uniqueBytes += uniqueKeyBytes(row[c]) + uniqueEntryOverhead;
        // For 100,000,000 unique bytes, a fifth more is 117,187 KiB, and with the streaming share
        // 182,723. That is over the first 131,072, so the cache becomes 228,403 KiB and stays so
        // until the need passes that.
        if (const std::int64_t wanted = scratchStreamingKiB + uniqueBytes * 6 / 5 / 1024; wanted > cacheKiB) {
            cacheKiB = wanted + wanted / 4; // grown in steps, not at every hand-over
            detail::exec(db, "PRAGMA cache_size=-" + std::to_string(cacheKiB), Code::saveFailed);
        }
    }
    std::vector<std::string> statements;
    {
        std::lock_guard guard(lock);
        statements = *indexes;
    }
    // Built after the last row, so each index is made once from the whole table instead of being
    // updated at every insert.
    for (const std::string &statement : statements)
        detail::exec(db, statement, Code::saveFailed);
    detail::exec(db, "COMMIT", Code::saveFailed);
}

// The thread's body. Nothing may leave it as an exception, which would end the process, so each
// failure is stored for the caller.
void TableFillBeside::Impl::run()
{
    sqlite3 *db = nullptr;
    try {
        const QByteArray file = QFile::encodeName(path);
        // The connection stays on this thread, so SQLite's own mutexes are left out. A failed open
        // may still give a handle, which holds the message and has to be closed.
        const int rc = sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw ObjectStoreError(Code::saveFailed,
                                   path + QStringLiteral(": ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)), rc);
        sqlite3_extended_result_codes(db, 1);
        write(db);
    } catch (...) {
        std::lock_guard guard(lock);
        failure = std::current_exception();
    }
    // Closed before `finished` is set; closing a null handle does nothing.
    sqlite3_close_v2(db);
    {
        std::lock_guard guard(lock);
        finished = true;
    }
    changed.notify_all();
}

// The failure is kept after it is thrown, so each later call meets it again.
void TableFillBeside::Impl::throwIfFailed()
{
    std::lock_guard guard(lock);
    if (failure)
        std::rethrow_exception(failure);
}

void TableFillBeside::Impl::handOver()
{
    if (filling.empty())
        return;
    std::unique_lock guard(lock);
    // Holds the caller back while 16 batches wait. `finished` ends the wait too, since a thread
    // that has failed will take no more from the queue.
    changed.wait(guard, [&] { return waiting.size() < handOversWaiting || finished; });
    if (failure)
        std::rethrow_exception(failure);
    waiting.push_back(std::move(filling));
    filling.clear();
    guard.unlock();
    changed.notify_all();
}

TableFillBeside::TableFillBeside(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

// Abandons whatever is not yet written. The thread is joined before the files are removed and the
// state it uses is freed.
TableFillBeside::~TableFillBeside()
{
    {
        std::lock_guard guard(d->lock);
        d->stopping = true;
    }
    d->changed.notify_all();
    if (d->thread.joinable())
        d->thread.join();
    detail::removeScratchFiles(d->path, d->removal.get());
}

// Null means that no fill can be made here, and the caller has to insert the rows some other way.
// The table must be empty, the store disposable, no unit of work under way and no earlier fill
// pending.
std::unique_ptr<TableFillBeside> TableFillBeside::start(ModelContext &context, const QString &entityName)
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    const Entity &entity = impl.schema->requireEntity(entityName);
    if (!context.isOnDisposableStore() || impl.inTransaction)
        return nullptr;
    const std::string table = detail::quoted(entity.name);
    if (detail::firstInteger(impl.db, "SELECT EXISTS (SELECT 1 FROM " + table + ")", {}) != 0)
        return nullptr;
    {
        // A fill left for later still has its scratch file, the one path a store's fill writes.
        std::lock_guard guard(impl.shared->pendingFillsLock);
        if (!impl.shared->pendingFills.empty())
            return nullptr;
    }
    auto fill = std::make_unique<Impl>();
    fill->schema = impl.schema;
    fill->entity = &entity;
    fill->path = impl.shared->storePath() + QLatin1String(tableFillSuffix);
    fill->removal = impl.shared->options.scratchRemoval;
    // SQLite keeps a table's sequence when its rows are deleted, so an empty table can still have
    // one above 0.
    fill->sequence = detail::firstInteger(impl.db, "SELECT seq FROM sqlite_sequence WHERE name = ?1", entity.name);
    fill->pageBytes = detail::pageBytesOf(impl.db);
    // Files left by an earlier fill would already hold the table the thread is about to create.
    detail::removeScratchFiles(fill->path, fill->removal.get());
    fill->filling.reserve(rowsPerHandOver);
    // The state's address stays the same when its owning pointer moves into the fill below, so the
    // thread can keep this one.
    Impl *running = fill.get();
    fill->thread = std::thread([running] { running->run(); });
    return std::unique_ptr<TableFillBeside>(new TableFillBeside(std::move(fill)));
}

// Checks on the caller's thread, so that the error comes from the call that brought the bad row.
// The values are copied, and the number returned is the one the row will have in the store.
RecordId TableFillBeside::add(const Record &record)
{
    const detail::RecordRef &data = detail::RecordData::of(record);
    const Entity &e = *d->entity;
    if (d->rowsFinished)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row after the fill's last").arg(e.name));
    if (data->entity != &e || data->schema != d->schema)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a row of another table or schema in a fill of %1").arg(e.name));
    if (data->context || data->row)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row already inserted").arg(e.name));
    // A link to a row not yet inserted has no row number that could be written in its column.
    if (!data->pendingTargets.empty() || !data->pendingMembers.empty())
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row linked to rows not inserted").arg(e.name));
    detail::checkInsertableValues(*data);
    Impl::Row row;
    row.reserve(std::size_t(e.columnCount()));
    for (int c = 0; c < e.columnCount(); ++c) {
        const Value &v = data->values[std::size_t(c)];
        // Binding would refuse it on the thread, too late to name the row that holds it.
        if (const auto *text = v.getIf<QString>(); text && !isValidText(*text))
            throw ObjectStoreError(Code::invalidText, QStringLiteral("%1.%2 holds text that is not valid")
                                                          .arg(e.name, e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])].name));
        row.push_back(v);
    }
    return d->queue(std::move(row));
}

// Takes values in the table's column order, without a record. Each attribute value is replaced by
// what its check returns, and a reference may only be null.
RecordId TableFillBeside::addValues(std::vector<Value> columns)
{
    const Entity &e = *d->entity;
    if (d->rowsFinished)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row after the fill's last").arg(e.name));
    // Each row must fill exactly its own parameters; a missing value would shift those of the rows
    // after it in a many-row statement.
    if (columns.size() != std::size_t(e.columnCount()))
        throw ObjectStoreError(Code::invalidOperation,
                               QStringLiteral("a %1 row of %2 values for %3 columns").arg(e.name).arg(columns.size()).arg(e.columnCount()));
    for (int c = 0; c < e.columnCount(); ++c) {
        Value &value = columns[std::size_t(c)];
        const int property = e.propertyOfColumn[std::size_t(c)];
        // A reference is a row the fill cannot check here: rows that refer to others go through add().
        if (e.properties[std::size_t(property)].isRelationship()) {
            if (!value.isNull())
                throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 refers to a row: add it as a record")
                                                               .arg(e.name, e.properties[std::size_t(property)].name));
            continue;
        }
        value = detail::checkedAttributeValue(e, property, std::move(value));
    }
    return d->queue(std::move(columns));
}

// Does nothing the second time, so copyInto can call it on a fill that copyIntoLater has already
// ended.
void TableFillBeside::finishRows(ModelContext &context)
{
    if (d->rowsFinished)
        return;
    std::vector<std::string> statements = indexStatementsOf(detail::ContextAccess::impl(context).db, d->entity->name);
    // The last, partly filled batch is queued before the end is announced; the thread leaves its
    // loop once it sees the end and an empty queue.
    d->handOver();
    d->rowsFinished = true;
    {
        std::lock_guard guard(d->lock);
        d->indexes = std::move(statements);
    }
    d->changed.notify_all();
}

// Waits for the thread to finish, then copies the whole table in one unit of work of its own. On
// failure that unit is rolled back, and the scratch files go either way.
void TableFillBeside::copyInto(ModelContext &context)
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    const Entity &e = *d->entity;
    if (impl.inTransaction)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("copying a fill of %1 into a unit of work under way").arg(e.name));
    finishRows(context);
    if (d->thread.joinable())
        d->thread.join();
    d->throwIfFailed();
    if (d->rows == 0) {
        detail::removeScratchFiles(d->path, d->removal.get());
        return;
    }
    const std::string table = detail::quoted(e.name);
    // Checked again because rows may have been inserted since start, and the numbers already given
    // out could be theirs.
    if (detail::firstInteger(impl.db, "SELECT EXISTS (SELECT 1 FROM " + table + ")", {}) != 0)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a fill of %1 copied into rows").arg(e.name));
    // Attached only between units of work, as SQLite wants.
    if (!detail::attachDatabase(impl.db, d->path, "tavrel_fill"))
        detail::throwSqlite(impl.db, sqlite3_errcode(impl.db), Code::saveFailed, QStringLiteral("attaching a fill"));
    const auto detach = [&] { (void)sqlite3_exec(impl.db, "DETACH DATABASE tavrel_fill", nullptr, nullptr, nullptr); };
    try {
        impl.beginWrite();
        // Same layout and indexes, an empty table: SQLite copies the rows and each index in order.
        detail::exec(impl.db, "INSERT INTO main." + table + " SELECT * FROM tavrel_fill." + table, Code::saveFailed);
        ++impl.generation;
        impl.save();
    } catch (...) {
        // Rolled back before the detach, which SQLite refuses for a database that an open
        // transaction is using.
        if (impl.inTransaction)
            impl.rollback();
        detach();
        detail::removeScratchFiles(d->path, d->removal.get());
        throw;
    }
    detach();
    detail::removeScratchFiles(d->path, d->removal.get());
}

// Ends the rows at once, so the thread can build the indexes while the caller does other work, and
// hands the fill to the store's shared state. A null fill, as start may return, is accepted.
void TableFillBeside::copyIntoLater(std::unique_ptr<TableFillBeside> fill, ModelContext &context)
{
    if (!fill)
        return;
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    if (fill->d->path != impl.shared->storePath() + QLatin1String(tableFillSuffix))
        throw ObjectStoreError(Code::invalidOperation,
                               QStringLiteral("a fill of %1 left to another store").arg(fill->d->entity->name));
    fill->finishRows(context);
    std::lock_guard guard(impl.shared->pendingFillsLock);
    impl.shared->pendingFills.push_back(std::move(fill));
}

void TableFillBeside::copyInPending(ModelContext &context)
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    if (!impl.shared)
        return;
    std::lock_guard guard(impl.shared->pendingFillsLock);
    auto &pending = impl.shared->pendingFills;
    // An open unit of work matters only when there is something to copy.
    if (!pending.empty() && impl.inTransaction)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("copying fills into a unit of work under way"));
    while (!pending.empty()) {
        const std::shared_ptr<TableFillBeside> fill = std::move(pending.front());
        // Taken off the list before its copy: if that throws, this fill is gone and those behind
        // it stay pending.
        pending.erase(pending.begin());
        fill->copyInto(context);
    }
}

std::int64_t TableFillBeside::rowCount() const { return d->rows; }

} // namespace tavrel::store
