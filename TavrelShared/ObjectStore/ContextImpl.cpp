#include "ObjectStore/StoreInternals.h"
#include "ObjectStore/ValueRowInserts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <unordered_set>
#include <utility>

namespace tavrel::store::detail {

using Code = ObjectStoreError::Code;

namespace {
// The page cache of a connection while an entity statement or a unit of work of many changes runs:
// 64 MiB (a negative size counts KiB).
constexpr int entityStatementCacheSize = -64 * 1024;
} // namespace

namespace {

const std::string pk = "\"_pk\"";
const std::string version = "\"_version\"";
// Row reads select the row number, the version, then one column per stored value.
constexpr int firstValueColumn = 2;

// Resets a cached statement when the caller is done with it, also on the way out of a throw.
struct StatementUse {
    sqlite3_stmt *s;
    ~StatementUse() { sqlite3_reset(s); }
};

QString qualified(const Entity &e, int property)
{
    return e.name + QLatin1Char('.') + e.properties[std::size_t(property)].name;
}

std::string columnList(const Entity &e)
{
    std::string out;
    for (int c = 0; c < e.columnCount(); ++c) {
        out += ", ";
        out += quoted(e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])].name);
    }
    return out;
}

std::string selectList(const Entity &e)
{
    return pk + ", " + version + columnList(e);
}

[[noreturn]] void invalidPredicate(const QString &detail)
{
    throw ObjectStoreError(Code::invalidPredicate, detail);
}

int attributeColumn(const Entity &e, const QString &name)
{
    const int p = e.propertyIndex(name);
    if (p < 0)
        invalidPredicate(QStringLiteral("unknown property %1.%2").arg(e.name, name));
    if (e.properties[std::size_t(p)].isRelationship())
        invalidPredicate(QStringLiteral("relationship %1.%2 in a predicate or sort").arg(e.name, name));
    return p;
}

void compile(const Entity &e, const Predicate &predicate, std::string &sql, std::vector<const Value *> &params)
{
    using K = Predicate::Kind;
    auto operand = [&](const Value &v, PropertyType type) {
        if (!v.fits(type))
            invalidPredicate(QStringLiteral("a value of another type than %1 for %2").arg(typeName(type), predicate.property()));
        params.push_back(&v);
    };
    switch (predicate.kind()) {
    case K::all: sql += "1"; return;
    case K::equals: {
        const int p = attributeColumn(e, predicate.property());
        const Value &v = predicate.values().front();
        sql += quoted(predicate.property());
        if (v.isNull()) {
            sql += " IS NULL";
            return;
        }
        sql += " = ?";
        operand(v, e.properties[std::size_t(p)].type);
        return;
    }
    case K::isNull:
    case K::isNotNull:
        attributeColumn(e, predicate.property());
        sql += quoted(predicate.property()) + (predicate.kind() == K::isNull ? " IS NULL" : " IS NOT NULL");
        return;
    case K::range: {
        const int p = attributeColumn(e, predicate.property());
        const auto &lo = predicate.values()[0];
        const auto &hi = predicate.values()[1];
        const PropertyType type = e.properties[std::size_t(p)].type;
        sql += "(";
        bool any = false;
        if (!lo.isNull()) {
            sql += quoted(predicate.property()) + " >= ?";
            operand(lo, type);
            any = true;
        }
        if (!hi.isNull()) {
            sql += std::string(any ? " AND " : "") + quoted(predicate.property()) + " <= ?";
            operand(hi, type);
            any = true;
        }
        sql += any ? ")" : "1)";
        return;
    }
    case K::in: {
        const int p = attributeColumn(e, predicate.property());
        if (predicate.values().empty()) {
            sql += "0";
            return;
        }
        sql += quoted(predicate.property()) + " IN (";
        for (std::size_t i = 0; i < predicate.values().size(); ++i) {
            const Value &v = predicate.values()[i];
            if (v.isNull())
                invalidPredicate(QStringLiteral("absent value in an in-list for %1").arg(predicate.property()));
            sql += i ? ", ?" : "?";
            operand(v, e.properties[std::size_t(p)].type);
        }
        sql += ")";
        return;
    }
    case K::allOf:
    case K::anyOf: {
        if (predicate.parts().empty()) {
            sql += predicate.kind() == K::allOf ? "1" : "0";
            return;
        }
        sql += "(";
        for (std::size_t i = 0; i < predicate.parts().size(); ++i) {
            if (i)
                sql += predicate.kind() == K::allOf ? " AND " : " OR ";
            compile(e, predicate.parts()[i], sql, params);
        }
        sql += ")";
        return;
    }
    case K::negation:
        // Predicates are two-valued: a comparison with an absent value is false, so its
        // negation is true. SQL's NOT would leave it unknown and drop the row.
        sql += "(";
        compile(e, predicate.parts().front(), sql, params);
        sql += ") IS NOT 1";
        return;
    }
}

// Makes one change all or nothing. A change that fails (or is abandoned) undoes what it did,
// in the store and in the records the context holds: a change of several statements runs
// in a savepoint, and a change that began the unit of work ends it, so that no write lock
// is left behind. A change calls done() when it succeeded.
class ChangeScope {
public:
    ChangeScope(ContextImpl &context, bool severalStatements)
        : m_context(context), m_began(!context.inTransaction && !context.ended)
    {
        if (context.inTransaction && severalStatements && !context.changesWithoutSavepoints) {
            context.step("SAVEPOINT tavrel_change");
            m_savepoint = true;
            m_mark = context.mark();
        }
    }
    ChangeScope(const ChangeScope &) = delete;
    ChangeScope &operator=(const ChangeScope &) = delete;

    void done()
    {
        if (m_savepoint)
            m_context.step("RELEASE tavrel_change");
        m_done = true;
    }

    ~ChangeScope()
    {
        if (m_done)
            return;
        ContextImpl &c = m_context;
        if (!c.inTransaction) {
            // SQLite ended the transaction and the context is back at its last save; when this
            // change began the unit of work, nothing else was lost.
            if (m_began)
                c.ended = false;
            return;
        }
        try {
            if (m_began) {
                c.rollback();
            } else if (m_savepoint) {
                c.step("ROLLBACK TO tavrel_change");
                c.step("RELEASE tavrel_change");
                c.undoTo(m_mark);
            }
        } catch (const ObjectStoreError &) {
            // The error that brought us here is the one to report.
        }
    }

private:
    ContextImpl &m_context;
    bool m_began;
    bool m_savepoint = false;
    bool m_done = false;
    ContextImpl::Mark m_mark{};
};

void checkStorable(const Entity &e, int column, const Value &value)
{
    const Property &p = e.properties[std::size_t(e.propertyOfColumn[std::size_t(column)])];
    if (const auto *number = value.getIf<double>(); number && !isStorableReal(*number, p.allowsInfinity))
        throw ObjectStoreError(Code::invalidNumber, QStringLiteral("%1.%2 cannot hold %3").arg(e.name, p.name).arg(*number));
}

} // namespace

void checkInsertableValues(const RecordData &record)
{
    const Entity &e = *record.entity;
    for (int c = 0; c < e.columnCount(); ++c) {
        const int p = e.propertyOfColumn[std::size_t(c)];
        const Value &v = record.values[std::size_t(c)];
        if (!e.properties[std::size_t(p)].isOptional && v.isNull())
            throw ObjectStoreError(Code::missingValue, qualified(e, p));
        checkStorable(e, c, v);
    }
}

std::string valueRowsInsertSql(const Entity &e, std::size_t rows)
{
    std::string one = "(NULL";
    for (int c = 0; c < e.columnCount(); ++c)
        one += ", ?";
    one += ")";
    std::string sql = "INSERT INTO " + quoted(e.name) + " (" + pk + columnList(e) + ") VALUES ";
    for (std::size_t r = 0; r < rows; ++r) {
        if (r > 0)
            sql += ", ";
        sql += one;
    }
    return sql;
}

RecordRef RecordData::make(std::shared_ptr<const Schema> schema, const Entity &entity)
{
    static_assert(sizeof(RecordData) % alignof(Value) == 0);
    const std::size_t n = std::size_t(entity.columnCount());
    void *memory = ::operator new(blockSize(n));
    auto *data = new (memory) RecordData();
    data->schema = std::move(schema);
    data->entity = &entity;
    auto *values = reinterpret_cast<Value *>(static_cast<char *>(memory) + sizeof(RecordData));
    for (std::size_t i = 0; i < n; ++i)
        new (values + i) Value();
    data->values = {values, n};
    return RecordRef(data);
}

RecordRef RecordData::read(std::shared_ptr<const Schema> schema, const Entity &entity, sqlite3_stmt *s,
                           RecordBlocks &blocks)
{
    const std::size_t n = std::size_t(entity.columnCount());
    void *memory = blocks.take(n);
    auto *data = new (memory) RecordData();
    RecordRef record(data); // owns what is built so far if a read throws
    data->schema = std::move(schema);
    data->entity = &entity;
    data->readByContext = true;
    data->row = sqlite3_column_int64(s, 0);
    data->version = sqlite3_column_int64(s, 1);
    auto *values = reinterpret_cast<Value *>(static_cast<char *>(memory) + sizeof(RecordData));
    data->values = {values, 0};
    // Each value is built in place from the column: no default value to overwrite.
    for (std::size_t i = 0; i < n; ++i) {
        new (values + i) Value(readValue(s, int(i) + firstValueColumn, entity.columnType[i]));
        data->values.count = i + 1;
    }
    return record;
}

RecordData::~RecordData()
{
    if (context && row)
        context->forget(*this);
    for (std::size_t i = 0; i < values.count; ++i)
        values.data[i].~Value();
}

void retain(RecordData *data) noexcept
{
    ++data->references;
}

void release(RecordData *data) noexcept
{
    if (--data->references != 0)
        return;
    // A record with a context is one it holds, and the context is still there.
    ContextImpl *context = data->readByContext ? data->context : nullptr;
    const auto columns = std::size_t(data->entity->columnCount());
    data->~RecordData();
    if (context)
        context->recordBlocks().give(data, columns);
    else
        ::operator delete(static_cast<void *>(data));
}

RecordBlocks::~RecordBlocks()
{
    for (const auto &blocks : m_free)
        for (void *block : blocks)
            ::operator delete(block);
}

void *RecordBlocks::take(std::size_t columns)
{
    if (columns < m_free.size() && !m_free[columns].empty()) {
        void *block = m_free[columns].back();
        m_free[columns].pop_back();
        return block;
    }
    return ::operator new(RecordData::blockSize(columns));
}

void RecordBlocks::give(void *block, std::size_t columns) noexcept
{
    try {
        if (columns >= m_free.size())
            m_free.resize(columns + 1);
        m_free[columns].push_back(block);
    } catch (const std::bad_alloc &) {
        ::operator delete(block);
    }
}

ContextImpl::ContextImpl(std::shared_ptr<ContainerShared> sharedState, std::shared_ptr<const Schema> schemaIn,
                         sqlite3 *connection, bool owns, bool isNested)
    : shared(std::move(sharedState)), schema(std::move(schemaIn)), db(connection), ownsConnection(owns),
      nested(isNested), m_loaded(schema->entities().size()), m_insertStatements(schema->entities().size(), nullptr)
{
    // A new context holds no rows yet: earlier saves are nothing to notice.
    m_savesSeen = containerSaves();
}

ContextImpl::~ContextImpl()
{
    if (inTransaction) {
        sqlite3_exec(db, nested ? "ROLLBACK TO tavrel_context; RELEASE tavrel_context" : "ROLLBACK", nullptr, nullptr,
                     nullptr);
        inTransaction = false;
        afterRollback();
    }
    for (auto &byRow : m_loaded)
        byRow.forEach([](RecordData *r) { r->context = nullptr; });
    for (auto &[sql, s] : m_statements)
        sqlite3_finalize(s);
    if (ownsConnection)
        sqlite3_close_v2(db);
}

sqlite3_stmt *ContextImpl::updateOfColumn(const Entity &entity, int column)
{
    if (m_updateOfColumn.size() <= std::size_t(entity.index))
        m_updateOfColumn.resize(std::size_t(entity.index) + 1);
    auto &[made, statements] = m_updateOfColumn[std::size_t(entity.index)];
    if (made != &entity) {
        made = &entity;
        statements.assign(std::size_t(entity.columnCount()), nullptr);
    }
    sqlite3_stmt *&cached = statements[std::size_t(column)];
    if (!cached)
        cached = prepare("UPDATE " + quoted(entity.name) + " SET "
                         + quoted(entity.properties[std::size_t(entity.propertyOfColumn[std::size_t(column)])].name)
                         + " = ?, " + version + " = " + version + " + 1 WHERE " + pk + " = ? AND " + version + " = ?");
    return cached;
}

const std::string &ContextImpl::selectFrom(const Entity &entity)
{
    if (m_selectFrom.size() <= std::size_t(entity.index))
        m_selectFrom.resize(std::size_t(entity.index) + 1);
    auto &[made, sql] = m_selectFrom[std::size_t(entity.index)];
    if (made != &entity) {
        made = &entity;
        sql = "SELECT " + selectList(entity) + " FROM " + quoted(entity.name);
    }
    return sql;
}

sqlite3_stmt *ContextImpl::prepare(const std::string &sql)
{
    auto it = m_statements.find(sql);
    if (it != m_statements.end())
        return it->second;
    sqlite3_stmt *s = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql.c_str(), int(sql.size() + 1), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::fetchFailed, QString::fromStdString(sql));
    m_statements.emplace(sql, s);
    return s;
}

void ContextImpl::step(const char *sql)
{
    sqlite3_stmt *s = prepare(sql);
    StatementUse use{s};
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        fail(rc, Code::saveFailed, QString::fromLatin1(sql));
}

void ContextImpl::fail(int rc, Code code, const QString &what)
{
    // After an I/O error or a full disk SQLite may roll the whole transaction back on its own.
    // Going on would run the next change outside any transaction (committing it at once),
    // so the context drops the unit of work too and says so.
    if (inTransaction && sqlite3_get_autocommit(db)) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        endedUnderUs();
        throw ObjectStoreError(Code::transactionEnded,
                               what + QStringLiteral(": ") + message + QStringLiteral("; the changes since the last save are discarded"), rc);
    }
    throwSqlite(db, rc, code, what);
}

void ContextImpl::throwEnded(const QString &what)
{
    throw ObjectStoreError(Code::transactionEnded, what);
}

void ContextImpl::endedUnderUs()
{
    inTransaction = false;
    afterRollback();
    ended = true;
}

void ContextImpl::beginWrite()
{
    if (ended)
        throwEnded(QStringLiteral("the unit of work ended after an I/O error or a full disk; roll back before changing again"));
    if (inTransaction) {
        // Checked before every change (a flag read): whatever ended the transaction, the
        // change must not run outside it.
        if (sqlite3_get_autocommit(db)) {
            endedUnderUs();
            throwEnded(QStringLiteral("the transaction ended under the context; the changes since the last save are discarded"));
        }
        return;
    }
    if (nested && sqlite3_get_autocommit(db))
        throwEnded(QStringLiteral("the migration's transaction has ended"));
    const ReadMark before = readMark();
    // Taking the write lock at the first change (not at commit) means a second context fails
    // early with busy instead of failing its commit after doing the work.
    const int rc = nested    ? sqlite3_exec(db, "SAVEPOINT tavrel_context", nullptr, nullptr, nullptr)
                   : shared ? beginWriteInTurn(db, *shared, "BEGIN IMMEDIATE")
                            : sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("begin"));
    noticeSavesInStore(before);
    inTransaction = true;
}

void ContextImpl::noticeSavesInContainer()
{
    if (!shared || inTransaction)
        return;
    const std::uint64_t saves = shared->saves.load(std::memory_order_acquire);
    if (saves != m_savesSeen) {
        m_savesSeen = saves;
        ++generation;
    }
}

std::uint64_t ContextImpl::containerSaves() const
{
    return shared ? shared->saves.load(std::memory_order_acquire) : 0;
}

void ContextImpl::noticeSavesInStore(const ReadMark &before)
{
    // The pager's data version moves whenever a read transaction finds the file changed by
    // another connection; own saves are taken into account when they commit.
    if (inTransaction)
        return;
    unsigned dataVersion = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK && dataVersion != m_dataVersion) {
        m_dataVersion = dataVersion;
        ++generation;
    }
    m_savesSeen = std::max(m_savesSeen, before.saves);
    m_headerSeen = before.header;
    m_hasRead = true;
}

ContextImpl::ReadMark ContextImpl::readMark()
{
    return {containerSaves(), walIndexHeader()};
}

void ContextImpl::noticeSaves()
{
    noticeSavesInContainer();
    // A migration's steps run inside its one transaction, which holds the store on its own.
    if (!shared || inTransaction || nested)
        return;
    const ReadMark before = readMark();
    if (before.header && m_headerSeen && *before.header == *m_headerSeen)
        return; // nobody committed since the context last read the store
    // Something was committed since (perhaps this context's own save), or the log cannot be
    // watched: a statement that starts a read transaction lets the pager tell whether another
    // connection changed the file.
    sqlite3_stmt *s = prepare("PRAGMA data_version");
    StatementUse use{s};
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        fail(rc, Code::fetchFailed, QStringLiteral("reading the store's data version"));
    noticeSavesInStore(before);
}

namespace {

// The connection's mapping of region 0 of the log's shared index, as SQLite mapped it for its own
// reads; null when the store is not in WAL mode or its file system offers no shared memory.
const volatile std::uint32_t *mappedWalIndex(sqlite3 *db)
{
    // Only a connection in WAL mode has the index; asking any other would make one.
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    const bool wal = sqlite3_step(s) == SQLITE_ROW
                     && sqlite3_stricmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "wal") == 0;
    sqlite3_finalize(s);
    sqlite3_file *file = nullptr;
    if (!wal || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return nullptr;
    constexpr int walIndexRegionSize = 32768; // the index's fixed region size
    volatile void *region = nullptr;
    if (file->pMethods->xShmMap(file, 0, walIndexRegionSize, 0, &region) != SQLITE_OK || !region)
        return nullptr;
    return static_cast<const volatile std::uint32_t *>(region);
}

} // namespace

std::optional<WalIndexHeader> ContextImpl::walIndexHeader()
{
    if (!m_walIndex) {
        // The index exists once the connection has read in WAL mode; it is looked up once.
        if (m_walIndexLookedUp || !m_hasRead || nested || !ownsConnection)
            return std::nullopt;
        m_walIndexLookedUp = true;
        m_walIndex = mappedWalIndex(db);
        if (!m_walIndex)
            return std::nullopt;
    }
    WalIndexHeader header;
    for (std::size_t i = 0; i < header.words.size(); ++i)
        header.words[i] = __atomic_load_n(m_walIndex + i, __ATOMIC_RELAXED);
    std::atomic_thread_fence(std::memory_order_acquire);
    return header;
}

void ContextImpl::logAll(RecordData &record)
{
    if (!inTransaction)
        return;
    std::vector<Value> values(record.values.data, record.values.data + record.values.size());
    m_undo.push_back({RecordRef(&record), -1, std::move(values), record.version, record.generation, record.deleted});
}

void ContextImpl::logValue(RecordData &record, int column)
{
    if (!inTransaction)
        return;
    m_undo.push_back({RecordRef(&record), column, {record.values[std::size_t(column)]}, record.version, record.generation, record.deleted});
}

void ContextImpl::undoTo(Mark mark)
{
    while (m_undo.size() > mark.undo) {
        UndoEntry &entry = m_undo.back();
        RecordData &r = *entry.record;
        if (entry.column < 0) {
            for (std::size_t c = 0; c < entry.values.size(); ++c)
                r.values[c] = std::move(entry.values[c]);
            r.deleted = entry.deleted;
        } else {
            r.values[std::size_t(entry.column)] = std::move(entry.values.front());
        }
        r.version = entry.version;
        r.generation = entry.generation;
        m_undo.pop_back();
    }
    uninsert(mark.inserted);
}

void ContextImpl::uninsert(std::size_t from)
{
    if (from >= m_insertedSinceSave.size())
        return;
    // Row numbers only grow, so the rows inserted since `from` are those from the first one
    // of each entity on.
    std::vector<std::int64_t> firstRow(schema->entities().size(), 0);
    std::vector<RecordRef> records;
    for (std::size_t i = from; i < m_insertedSinceSave.size(); ++i) {
        const auto [entity, row] = m_insertedSinceSave[i];
        auto &first = firstRow[std::size_t(entity)];
        first = first ? std::min(first, row) : row;
        if (RecordData *r = m_loaded[std::size_t(entity)].find(row))
            records.emplace_back(r);
    }
    // Links among these records become pending links again; links to rows that stay are dropped.
    for (const auto &r : records) {
        const Entity &e = *r->entity;
        for (int c = 0; c < e.columnCount(); ++c) {
            const int p = e.propertyOfColumn[std::size_t(c)];
            if (e.properties[std::size_t(p)].type != PropertyType::toOne)
                continue;
            Value &v = r->values[std::size_t(c)];
            if (const auto *target = v.getIf<std::int64_t>()) {
                const int t = e.targetEntity[std::size_t(p)];
                if (firstRow[std::size_t(t)] && *target >= firstRow[std::size_t(t)])
                    if (RecordData *other = m_loaded[std::size_t(t)].find(*target))
                        linkPending(r, p, RecordRef(other));
            }
            v = Value();
        }
    }
    for (const auto &r : records) {
        forget(*r);
        r->row = 0;
        r->context = nullptr;
        r->deleted = false;
        r->version = 0;
    }
    m_insertedSinceSave.resize(from);
}

void ContextImpl::remember(const RecordRef &record)
{
    m_loaded[std::size_t(record->entity->index)].insert(record->row, record.get());
}

sqlite3_stmt *ContextImpl::insertStatement(const Entity &e)
{
    sqlite3_stmt *&cached = m_insertStatements[std::size_t(e.index)];
    if (!cached)
        cached = prepare(valueRowsInsertSql(e, 1));
    return cached;
}

void ContextImpl::stepInsert(const RecordData &record)
{
    const Entity &e = *record.entity;
    sqlite3_stmt *s = insertStatement(e);
    StatementUse use{s};
    for (int c = 0; c < e.columnCount(); ++c)
        bindValue(s, c + 1, record.values[std::size_t(c)]);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        fail(rc, Code::saveFailed, QStringLiteral("insert into %1").arg(e.name));
}

void ContextImpl::insertOne(RecordData &record)
{
    stepInsert(record);
    record.row = sqlite3_last_insert_rowid(db);
    record.version = 1; // the column's default
    record.context = this;
    record.generation = generation;
    record.deleted = false;
}

std::int64_t ContextImpl::insertValues(const RecordData &record)
{
    const Entity &e = *record.entity;
    if (record.context || record.row)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row already inserted").arg(e.name));
    if (record.schema != schema)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another schema").arg(e.name));
    if (!record.pendingTargets.empty() || !record.pendingMembers.empty())
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row linked to rows not inserted").arg(e.name));
    checkInsertableValues(record);
    ChangeScope scope(*this, false);
    beginWrite();
    stepInsert(record);
    const std::int64_t row = sqlite3_last_insert_rowid(db);
    scope.done();
    return row;
}

void ContextImpl::insert(const RecordRef &root)
{
    if (root->context == this && root->row)
        return;
    if (root->context)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another context").arg(root->entity->name));
    if (root->schema != schema)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another schema").arg(root->entity->name));

    // Targets first (their row numbers fill the reference columns), then the record, then
    // the records that point at it.
    std::vector<RecordRef> order;
    if (root->pendingTargets.empty() && root->pendingMembers.empty()) {
        order.push_back(root);
    } else {
        std::unordered_set<RecordData *> seen;
        std::function<void(const RecordRef &)> visit = [&](const RecordRef &r) {
            if (r->row || !seen.insert(r.get()).second)
                return;
            for (const auto &link : r->pendingTargets)
                visit(link.other);
            order.push_back(r);
            for (const auto &link : r->pendingMembers)
                visit(link.other);
        };
        visit(root);
    }

    for (const auto &r : order) {
        const Entity &e = *r->entity;
        if (r->schema != schema)
            throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another schema").arg(e.name));
        for (int c = 0; c < e.columnCount(); ++c) {
            const int p = e.propertyOfColumn[std::size_t(c)];
            const Value &v = r->values[std::size_t(c)];
            if (!e.properties[std::size_t(p)].isOptional && v.isNull())
                throw ObjectStoreError(Code::missingValue, qualified(e, p));
            checkStorable(e, c, v);
        }
        for (const auto &link : r->pendingTargets)
            if (link.other->row && link.other->context != this)
                throw ObjectStoreError(Code::invalidOperation, QStringLiteral("%1 links a row of another context").arg(qualified(e, link.property)));
    }

    ChangeScope scope(*this, order.size() > 1);
    beginWrite();
    try {
        for (const auto &r : order) {
            for (const auto &link : r->pendingTargets)
                r->values[std::size_t(r->entity->columnOfProperty[std::size_t(link.property)])] = link.other->row;
            insertOne(*r);
            remember(r);
            m_insertedSinceSave.emplace_back(r->entity->index, r->row);
        }
    } catch (...) {
        // The pending links stay, so that the graph can be inserted again.
        for (const auto &r : order)
            for (const auto &link : r->pendingTargets)
                r->values[std::size_t(r->entity->columnOfProperty[std::size_t(link.property)])] = Value();
        throw;
    }
    scope.done();
    for (const auto &r : order) {
        r->pendingTargets.clear();
        r->pendingMembers.clear();
    }
}

void ContextImpl::remove(RecordData &record)
{
    if (record.context != this || !record.row)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("deleting a %1 row that this context does not hold").arg(record.entity->name));
    ChangeScope scope(*this, applyDeleteRulesItself);
    beginWrite();
    deleteRow(*record.entity, record.row);
    scope.done();
    logAll(record);
    record.deleted = true;
    // Delete rules may have removed or changed other loaded rows: they reload on next read.
    ++generation;
    record.generation = generation;
}

void ContextImpl::deleteRow(const Entity &e, std::int64_t row)
{
    if (applyDeleteRulesItself) {
        // The same rules as the foreign-key clauses: cascade deletes the referencing rows
        // (recursively), nullify clears their reference.
        for (const Entity &holder : schema->entities()) {
            for (int c = 0; c < holder.columnCount(); ++c) {
                const int p = holder.propertyOfColumn[std::size_t(c)];
                if (holder.properties[std::size_t(p)].type != PropertyType::toOne || holder.targetEntity[std::size_t(p)] != e.index)
                    continue;
                const Property &rule = e.properties[std::size_t(holder.inverseProperty[std::size_t(p)])];
                const std::string column = quoted(holder.properties[std::size_t(p)].name);
                if (rule.deleteRule == DeleteRule::cascade) {
                    std::vector<std::int64_t> rows;
                    {
                        sqlite3_stmt *s = prepare("SELECT " + pk + " FROM " + quoted(holder.name) + " WHERE " + column + " = ?");
                        StatementUse use{s};
                        sqlite3_bind_int64(s, 1, row);
                        int rc;
                        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
                            rows.push_back(sqlite3_column_int64(s, 0));
                        if (rc != SQLITE_DONE)
                            fail(rc, Code::saveFailed, QStringLiteral("finding rows of %1").arg(holder.name));
                    }
                    for (std::int64_t r : rows)
                        deleteRow(holder, r);
                } else {
                    sqlite3_stmt *s = prepare("UPDATE " + quoted(holder.name) + " SET " + column + " = NULL, " + version + " = "
                                              + version + " + 1 WHERE " + column + " = ?");
                    StatementUse use{s};
                    sqlite3_bind_int64(s, 1, row);
                    const int rc = sqlite3_step(s);
                    if (rc != SQLITE_DONE)
                        fail(rc, Code::saveFailed, QStringLiteral("unlinking %1").arg(holder.name));
                }
            }
        }
    }
    sqlite3_stmt *s = prepare("DELETE FROM " + quoted(e.name) + " WHERE " + pk + " = ?");
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, row);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE)
        fail(rc, Code::saveFailed, QStringLiteral("delete from %1").arg(e.name));
}

void ContextImpl::update(RecordData &record, int column, const Value &value)
{
    const Entity &e = *record.entity;
    const int p = e.propertyOfColumn[std::size_t(column)];
    if (record.deleted)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("writing %1 of a deleted row").arg(qualified(e, p)));
    checkStorable(e, column, value);
    {
        ChangeScope scope(*this, false);
        beginWrite();
        // The change applies to the row as this context read it: same version.
        sqlite3_stmt *s = updateOfColumn(e, column);
        {
            StatementUse use{s};
            bindValue(s, 1, value);
            sqlite3_bind_int64(s, 2, record.row);
            sqlite3_bind_int64(s, 3, record.version);
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_DONE)
                fail(rc, Code::saveFailed, QStringLiteral("update of %1").arg(qualified(e, p)));
        }
        if (sqlite3_changes(db) == 1) {
            scope.done();
            logValue(record, column);
            record.values[std::size_t(column)] = value;
            ++record.version;
            return;
        }

        // The row is gone, or another context saved a change to it after this one read it.
        const std::string table = quoted(e.name);
        const std::string name = quoted(e.properties[std::size_t(p)].name);
        Value stored;
        {
            sqlite3_stmt *q = prepare("SELECT " + name + " FROM " + table + " WHERE " + pk + " = ?");
            StatementUse use{q};
            sqlite3_bind_int64(q, 1, record.row);
            const int rc = sqlite3_step(q);
            if (rc == SQLITE_DONE) {
                record.deleted = true; // another save deleted it: true after a rollback too
                throw ObjectStoreError(Code::invalidOperation, QStringLiteral("writing %1 of a row that no longer exists").arg(qualified(e, p)));
            }
            if (rc != SQLITE_ROW)
                fail(rc, Code::saveFailed, QStringLiteral("reading %1").arg(qualified(e, p)));
            stored = readValue(q, 0, e.columnType[std::size_t(column)]);
        }
        if (stored == record.values[std::size_t(column)]) {
            // The other save left this property as this context read it: the change loses
            // nothing. The record keeps its version, so that a change of a property the
            // other save did change is still refused.
            sqlite3_stmt *m = prepare("UPDATE " + table + " SET " + name + " = ?, " + version + " = " + version + " + 1 WHERE " + pk + " = ?");
            StatementUse use{m};
            bindValue(m, 1, value);
            sqlite3_bind_int64(m, 2, record.row);
            const int rc = sqlite3_step(m);
            if (rc != SQLITE_DONE)
                fail(rc, Code::saveFailed, QStringLiteral("update of %1").arg(qualified(e, p)));
            scope.done();
            logValue(record, column);
            record.values[std::size_t(column)] = value;
            return;
        }
        // Leaving the scope undone: nothing of this change stays.
    }
    // The record shows what was saved, so that the caller can apply the change again or drop it.
    reload(record, false);
    throw ObjectStoreError(Code::conflict, QStringLiteral("%1 was changed and saved elsewhere after this context read it").arg(qualified(e, p)));
}

void ContextImpl::holdUpdate(RecordData &record, int column, Value value)
{
    const Entity &e = *record.entity;
    if (record.deleted)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("writing %1 of a deleted row")
                                                           .arg(qualified(e, e.propertyOfColumn[std::size_t(column)])));
    checkStorable(e, column, value);
    std::vector<RecordWriteGroup::Held> &held = *record.groupedWrites;
    if (std::none_of(held.begin(), held.end(), [&](const RecordWriteGroup::Held &write) { return write.column == column; }))
        held.push_back({column, record.values[std::size_t(column)]});
    record.values[std::size_t(column)] = std::move(value);
}

void ContextImpl::updateHeld(RecordData &record, const std::vector<RecordWriteGroup::Held> &held)
{
    const Entity &e = *record.entity;
    const auto showBefore = [&] {
        for (auto write = held.rbegin(); write != held.rend(); ++write)
            record.values[std::size_t(write->column)] = write->before;
    };
    std::string sql = "UPDATE " + quoted(e.name) + " SET ";
    for (const RecordWriteGroup::Held &write : held)
        sql += quoted(e.properties[std::size_t(e.propertyOfColumn[std::size_t(write.column)])].name) + " = ?, ";
    sql += version + " = " + version + " + 1 WHERE " + pk + " = ? AND " + version + " = ?";
    {
        ChangeScope scope(*this, false);
        try {
            beginWrite();
        } catch (...) {
            showBefore();
            throw;
        }
        sqlite3_stmt *s = prepare(sql);
        StatementUse use{s};
        int parameter = 1;
        for (const RecordWriteGroup::Held &write : held)
            bindValue(s, parameter++, record.values[std::size_t(write.column)]);
        sqlite3_bind_int64(s, parameter++, record.row);
        sqlite3_bind_int64(s, parameter, record.version);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            showBefore();
            fail(rc, Code::saveFailed, QStringLiteral("update of %1").arg(e.name));
        }
        if (sqlite3_changes(db) == 1) {
            scope.done();
            if (inTransaction) {
                for (const RecordWriteGroup::Held &write : held)
                    m_undo.push_back({RecordRef(&record), write.column, {write.before}, record.version, record.generation, record.deleted});
            }
            ++record.version;
            return;
        }
    }
    // The row is gone or was changed elsewhere: the writes one by one find out which.
    std::vector<Value> after;
    after.reserve(held.size());
    for (const RecordWriteGroup::Held &write : held)
        after.push_back(record.values[std::size_t(write.column)]);
    showBefore();
    for (std::size_t i = 0; i < held.size(); ++i)
        update(record, held[i].column, after[i]);
}

std::vector<RecordRef> ContextImpl::related(const Entity &holder, int column, std::int64_t target, bool firstOnly)
{
    const QString &name = holder.properties[std::size_t(holder.propertyOfColumn[std::size_t(column)])].name;
    sqlite3_stmt *s = prepare(selectFrom(holder) + " WHERE " + quoted(name)
                              + " = ? ORDER BY " + pk + (firstOnly ? " LIMIT 1" : ""));
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, target);
    std::vector<RecordRef> out;
    const ReadMark before = readMark();
    int rc = sqlite3_step(s);
    noticeSavesInStore(before);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s))
        out.push_back(materialize(holder, s));
    if (rc != SQLITE_DONE)
        fail(rc, Code::fetchFailed, QStringLiteral("related rows of %1").arg(holder.name));
    return out;
}

void ContextImpl::linkPending(const RecordRef &a, int property, const RecordRef &b)
{
    const Entity &e = *a->entity;
    const Property &prop = e.properties[std::size_t(property)];
    const Entity &t = a->schema->entity(e.targetEntity[std::size_t(property)]);
    const int inverse = e.inverseProperty[std::size_t(property)];
    const bool exclusive = prop.type == PropertyType::toOne && t.properties[std::size_t(inverse)].type == PropertyType::toOne;
    auto dropPending = [](const RecordRef &r, int p) {
        auto unlinkOther = [&](std::vector<PendingLink> &list) {
            std::erase_if(list, [&](const PendingLink &l) { return l.other == r; });
        };
        for (auto &l : r->pendingTargets)
            if (l.property == p)
                unlinkOther(l.other->pendingMembers);
        for (auto &l : r->pendingMembers)
            if (l.property == p)
                unlinkOther(l.other->pendingTargets);
        std::erase_if(r->pendingTargets, [&](const PendingLink &l) { return l.property == p; });
        std::erase_if(r->pendingMembers, [&](const PendingLink &l) { return l.property == p; });
    };
    if (prop.type == PropertyType::toOne)
        dropPending(a, property);
    if (!b)
        return;
    // b's end points at a single record too: drop b's earlier link (a member keeps one owner).
    if (exclusive || t.properties[std::size_t(inverse)].type == PropertyType::toOne)
        dropPending(b, inverse);
    if (e.holdsReference(property)) {
        a->pendingTargets.push_back({property, b});
        b->pendingMembers.push_back({inverse, a});
    } else {
        b->pendingTargets.push_back({inverse, a});
        a->pendingMembers.push_back({property, b});
    }
}

void ContextImpl::setLink(const RecordRef &a, int property, const RecordRef &b)
{
    const Entity &e = *a->entity;
    const Property &prop = e.properties[std::size_t(property)];
    const Entity &t = schema->entity(e.targetEntity[std::size_t(property)]);
    const int inverse = e.inverseProperty[std::size_t(property)];
    const bool aHolds = e.holdsReference(property);
    // The holder is the end with the reference column; a one-to-one pair allows one holder per target.
    const bool exclusive = prop.type == PropertyType::toOne && t.properties[std::size_t(inverse)].type == PropertyType::toOne;

    if (b && b->entity != &t)
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1 takes a %2 row").arg(qualified(e, property), t.name));
    if ((a->row && a->context != this) || (b && b->row && b->context != this))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("linking rows of two contexts through %1").arg(qualified(e, property)));
    if ((a->row && a->deleted) || (b && b->row && b->deleted))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("linking a deleted row through %1").arg(qualified(e, property)));

    if (!a->row && (!b || !b->row)) {
        linkPending(a, property, b);
        return;
    }

    // Inserting a new end, clearing the target's other holder and writing the reference are
    // one change: when a later step fails (a row deleted elsewhere), the earlier ones are undone.
    // A new holder of a stored target, with no other link of that end waiting for its insert: its
    // insert writes the reference, one statement (with the other holder's unlink, for a one-to-one).
    const bool inserting = aHolds && !a->row && b && b->row
                           && std::none_of(a->pendingTargets.begin(), a->pendingTargets.end(),
                                           [property](const PendingLink &link) { return link.property == property; });
    ChangeScope scope(*this, !inserting || exclusive);
    if (!a->row && !inserting)
        insert(a);
    if (b && !b->row)
        insert(b);

    auto clearHolders = [&](const Entity &holder, int holderProperty, std::int64_t target) {
        const int column = holder.columnOfProperty[std::size_t(holderProperty)];
        const std::string name = quoted(holder.properties[std::size_t(holderProperty)].name);
        beginWrite();
        sqlite3_stmt *s = prepare("UPDATE " + quoted(holder.name) + " SET " + name + " = NULL, " + version + " = " + version
                                  + " + 1 WHERE " + name + " = ? RETURNING " + pk + ", " + version);
        StatementUse use{s};
        sqlite3_bind_int64(s, 1, target);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            // A held record of a cleared row shows the change; its version follows when it
            // was current, so that this context's own change is no conflict later.
            if (RecordData *r = m_loaded[std::size_t(holder.index)].find(sqlite3_column_int64(s, 0))) {
                const std::int64_t now = sqlite3_column_int64(s, 1);
                logValue(*r, column);
                r->values[std::size_t(column)] = Value();
                if (r->version == now - 1)
                    r->version = now;
            }
        }
        if (rc != SQLITE_DONE)
            fail(rc, Code::saveFailed, QStringLiteral("unlinking %1").arg(qualified(holder, holderProperty)));
    };

    if (aHolds) {
        if (b && exclusive)
            clearHolders(e, property, b->row);
        if (inserting) {
            Value &reference = a->values[std::size_t(e.columnOfProperty[std::size_t(property)])];
            Value before = std::exchange(reference, Value(b->row));
            try {
                insert(a);
            } catch (...) {
                reference = std::move(before);
                throw;
            }
            scope.done();
            return;
        }
        update(*a, e.columnOfProperty[std::size_t(property)], b ? Value(b->row) : Value());
    } else {
        // a is the end without the column (a one-to-one declaring end); the target holds it.
        clearHolders(t, inverse, a->row);
        if (b)
            update(*b, t.columnOfProperty[std::size_t(inverse)], Value(a->row));
    }
    scope.done();
}

void ContextImpl::readValues(RecordData &record, sqlite3_stmt *s)
{
    const Entity &e = *record.entity;
    record.version = sqlite3_column_int64(s, 1);
    for (int c = 0; c < e.columnCount(); ++c)
        record.values[std::size_t(c)] = readValue(s, c + firstValueColumn, e.columnType[std::size_t(c)]);
    record.deleted = false;
}

void ContextImpl::reload(RecordData &record, bool log)
{
    const Entity &e = *record.entity;
    sqlite3_stmt *s = prepare(selectFrom(e) + " WHERE " + pk + " = ?");
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, record.row);
    const ReadMark before = readMark();
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(rc, Code::fetchFailed, QStringLiteral("reading a %1 row").arg(e.name));
    noticeSavesInStore(before);
    if (log)
        logAll(record);
    if (rc == SQLITE_ROW)
        readValues(record, s);
    else
        record.deleted = true;
    record.generation = generation;
}

void ContextImpl::refreshForReading(RecordData &record)
{
    noticeSaves();
    if (record.generation != generation)
        reload(record);
}

RecordRef ContextImpl::materialize(const Entity &e, sqlite3_stmt *s)
{
    auto &loaded = m_loaded[std::size_t(e.index)];
    // The row's slot is looked up after the values are read, so that memory brings it in
    // meanwhile: most rows are new to the context, and reading them into a fresh record is
    // what happens anyway.
    loaded.prefetch(sqlite3_column_int64(s, 0));
    RecordRef read = RecordData::read(schema, e, s, m_blocks);
    read->generation = generation;
    RecordData *&slot = loaded.slot(read->row);
    read->context = this;
    if (!slot) {
        slot = read.get();
        return read;
    }
    // The context's record of this row: refreshed with what the store holds now.
    auto record = RecordRef(slot);
    logAll(*record);
    for (std::size_t c = 0; c < record->values.size(); ++c)
        record->values[c] = std::move(read->values[c]);
    record->version = read->version;
    record->deleted = false;
    record->generation = generation;
    read->row = 0; // not in the identity map: its block just goes back
    return record;
}

RecordRef ContextImpl::recordAt(int entity, std::int64_t row)
{
    if (entity < 0 || entity >= int(schema->entities().size()) || row <= 0)
        return nullptr;
    const Entity &e = schema->entity(entity);
    if (RecordData *loaded = m_loaded[std::size_t(entity)].find(row)) {
        auto r = RecordRef(loaded);
        noticeSaves();
        if (r->generation != generation)
            reload(*r);
        return r->deleted ? nullptr : r;
    }
    sqlite3_stmt *s = prepare(selectFrom(e) + " WHERE " + pk + " = ?");
    StatementUse use{s};
    sqlite3_bind_int64(s, 1, row);
    const ReadMark before = readMark();
    const int rc = sqlite3_step(s);
    noticeSavesInStore(before);
    if (rc == SQLITE_ROW)
        return materialize(e, s);
    if (rc != SQLITE_DONE)
        fail(rc, Code::fetchFailed, QStringLiteral("reading a %1 row").arg(e.name));
    return nullptr;
}

void ContextImpl::consumeFetchFault(const QString &entity)
{
    if (shared && shared->failFetch.remove(entity))
        throw ObjectStoreError(Code::fetchFailed, QStringLiteral("injected failure fetching %1").arg(entity));
}

std::vector<Record> ContextImpl::fetch(const FetchRequest &request)
{
    const Entity &e = schema->requireEntity(request.entity);
    std::string sql = selectFrom(e);
    std::vector<const Value *> params;
    appendRequestClauses(e, request, sql, params);
    consumeFetchFault(e.name);
    std::vector<Record> out;
    readRows(sql, params, QStringLiteral("fetching %1").arg(e.name),
             [&](sqlite3_stmt *s) { out.push_back(RecordData::handle(materialize(e, s))); });
    return out;
}

template <class OnRow>
void ContextImpl::readRows(const std::string &sql, const std::vector<const Value *> &params, const QString &what,
                           OnRow &&onRow)
{
    sqlite3_stmt *s = prepare(sql);
    StatementUse use{s};
    for (std::size_t i = 0; i < params.size(); ++i)
        bindValue(s, int(i + 1), *params[i]);
    const ReadMark before = readMark();
    int rc = sqlite3_step(s);
    noticeSavesInStore(before);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s))
        onRow(s);
    if (rc != SQLITE_DONE)
        fail(rc, Code::fetchFailed, what);
}

void ContextImpl::appendRequestClauses(const Entity &e, const FetchRequest &request, std::string &sql,
                                       std::vector<const Value *> &params)
{
    if (request.predicate.kind() != Predicate::Kind::all) {
        sql += " WHERE ";
        compile(e, request.predicate, sql, params);
    }
    sql += " ORDER BY ";
    for (const auto &key : request.sortBy) {
        const int p = attributeColumn(e, key.property);
        if (key.comparison == SortKey::Comparison::localizedStandard && e.properties[std::size_t(p)].type == PropertyType::text)
            sql += std::string(localizedKeyFunctionName) + "(" + quoted(key.property) + ")";
        else
            sql += quoted(key.property);
        sql += key.ascending ? " ASC, " : " DESC, ";
    }
    sql += pk;
    if (request.limit) {
        if (*request.limit < 0)
            invalidPredicate(QStringLiteral("negative fetch limit"));
        sql += " LIMIT " + std::to_string(*request.limit);
    }
}

std::vector<Value> ContextImpl::distinctValues(const QString &entity, const QString &property, const Predicate &predicate)
{
    const Entity &e = schema->requireEntity(entity);
    const int p = attributeColumn(e, property);
    std::string sql = "SELECT DISTINCT " + quoted(property) + " FROM " + quoted(e.name);
    std::vector<const Value *> params;
    if (predicate.kind() != Predicate::Kind::all) {
        sql += " WHERE ";
        compile(e, predicate, sql, params);
    }
    consumeFetchFault(e.name);
    const PropertyType type = e.columnType[std::size_t(e.columnOfProperty[std::size_t(p)])];
    std::vector<Value> out;
    readRows(sql, params, QStringLiteral("distinct values of %1").arg(qualified(e, p)),
             [&](sqlite3_stmt *s) { out.push_back(readValue(s, 0, type)); });
    return out;
}

std::vector<RowValues> ContextImpl::fetchValues(const FetchRequest &request, const std::vector<QString> &properties)
{
    const Entity &e = schema->requireEntity(request.entity);
    std::string sql = "SELECT " + pk + ", " + version;
    std::vector<PropertyType> types;
    for (const QString &property : properties) {
        const int p = attributeColumn(e, property);
        sql += ", " + quoted(property);
        types.push_back(e.columnType[std::size_t(e.columnOfProperty[std::size_t(p)])]);
    }
    sql += " FROM " + quoted(e.name);
    std::vector<const Value *> params;
    appendRequestClauses(e, request, sql, params);
    consumeFetchFault(e.name);
    std::vector<RowValues> out;
    readRows(sql, params, QStringLiteral("fetching values of %1").arg(e.name), [&](sqlite3_stmt *s) {
        RowValues row{{e.index, sqlite3_column_int64(s, 0)}, sqlite3_column_int64(s, 1), {}};
        row.values.reserve(types.size());
        for (std::size_t c = 0; c < types.size(); ++c)
            row.values.push_back(readValue(s, int(c) + firstValueColumn, types[c]));
        out.push_back(std::move(row));
    });
    return out;
}

void ContextImpl::updateRow(const RowValues &row, const std::vector<std::pair<QString, Value>> &changes)
{
    if (row.id.entity < 0 || row.id.entity >= int(schema->entities().size()) || row.id.row <= 0)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("writing a row without an identifier"));
    const Entity &e = schema->entity(row.id.entity);
    if (RecordData *held = m_loaded[std::size_t(e.index)].find(row.id.row)) {
        // The context's record of the row stays the one truth: the change goes through it.
        Record record = RecordData::handle(RecordRef(held));
        for (const auto &[property, value] : changes)
            record.set(property, value);
        return;
    }
    std::vector<Value> values;
    std::string sql = "UPDATE " + quoted(e.name) + " SET ";
    for (const auto &[property, value] : changes) {
        const int p = e.propertyIndex(property);
        if (p < 0)
            throw ObjectStoreError(Code::unknownProperty, e.name + QLatin1Char('.') + property);
        values.push_back(checkedAttributeValue(e, p, value));
        sql += quoted(property) + " = ?, ";
    }
    if (values.empty())
        return;
    sql += version + " = " + version + " + 1 WHERE " + pk + " = ? AND " + version + " = ?";
    ChangeScope scope(*this, false);
    beginWrite();
    sqlite3_stmt *s = prepare(sql);
    {
        StatementUse use{s};
        for (std::size_t i = 0; i < values.size(); ++i)
            bindValue(s, int(i + 1), values[i]);
        sqlite3_bind_int64(s, int(values.size() + 1), row.id.row);
        sqlite3_bind_int64(s, int(values.size() + 2), row.version);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            fail(rc, Code::saveFailed, QStringLiteral("update of a %1 row").arg(e.name));
    }
    if (sqlite3_changes(db) != 1)
        throw ObjectStoreError(Code::conflict, QStringLiteral("a %1 row was changed or deleted after it was read").arg(e.name));
    scope.done();
    m_writesWithoutRecords = true;
}

void ContextImpl::removeRow(RecordId id)
{
    if (id.entity < 0 || id.entity >= int(schema->entities().size()) || id.row <= 0)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("deleting a row without an identifier"));
    const Entity &e = schema->entity(id.entity);
    if (RecordData *held = m_loaded[std::size_t(e.index)].find(id.row)) {
        remove(*held);
        return;
    }
    ChangeScope scope(*this, applyDeleteRulesItself);
    beginWrite();
    deleteRow(e, id.row);
    scope.done();
    m_writesWithoutRecords = true;
    // Delete rules may have removed or changed loaded rows: they reload on next read.
    ++generation;
}

std::int64_t ContextImpl::aggregate(const Entity &e, const std::string &selection, const Predicate &predicate,
                                    const QString &failure)
{
    std::string sql = "SELECT " + selection + " FROM " + quoted(e.name);
    std::vector<const Value *> params;
    if (predicate.kind() != Predicate::Kind::all) {
        sql += " WHERE ";
        compile(e, predicate, sql, params);
    }
    consumeFetchFault(e.name);
    sqlite3_stmt *s = prepare(sql);
    StatementUse use{s};
    for (std::size_t i = 0; i < params.size(); ++i)
        bindValue(s, int(i + 1), *params[i]);
    const ReadMark before = readMark();
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW)
        fail(rc, Code::fetchFailed, failure);
    noticeSavesInStore(before);
    return sqlite3_column_int64(s, 0);
}

std::int64_t ContextImpl::count(const QString &entity, const Predicate &predicate)
{
    const Entity &e = schema->requireEntity(entity);
    return aggregate(e, "count(*)", predicate, QStringLiteral("counting %1").arg(e.name));
}

std::int64_t ContextImpl::totalLength(const QString &entity, const QString &property, const Predicate &predicate)
{
    const Entity &e = schema->requireEntity(entity);
    const int p = e.propertyIndex(property);
    if (p < 0)
        throw ObjectStoreError(Code::unknownProperty, e.name + QLatin1Char('.') + property);
    const PropertyType type = e.properties[std::size_t(p)].type;
    if (e.properties[std::size_t(p)].isRelationship() || (type != PropertyType::bytes && type != PropertyType::text))
        throw ObjectStoreError(Code::invalidOperation,
                               QStringLiteral("the length of %1.%2, which holds neither bytes nor text").arg(e.name, property));
    // length() of a blob reads its size from the record header, not its bytes.
    return aggregate(e, "coalesce(sum(length(" + quoted(property) + ")), 0)", predicate,
                     QStringLiteral("summing the lengths of %1.%2").arg(e.name, property));
}

std::int64_t ContextImpl::total(const QString &entity, const QString &property, const Predicate &predicate)
{
    const Entity &e = schema->requireEntity(entity);
    const int p = e.propertyIndex(property);
    if (p < 0)
        throw ObjectStoreError(Code::unknownProperty, e.name + QLatin1Char('.') + property);
    if (e.properties[std::size_t(p)].type != PropertyType::int64)
        throw ObjectStoreError(Code::invalidOperation,
                               QStringLiteral("the sum of %1.%2, which holds no integer").arg(e.name, property));
    return aggregate(e, "coalesce(sum(" + quoted(property) + "), 0)", predicate,
                     QStringLiteral("summing %1.%2").arg(e.name, property));
}

void ContextImpl::save()
{
    if (ended) {
        ended = false;
        throwEnded(QStringLiteral("the unit of work ended after an I/O error or a full disk; nothing was saved"));
    }
    if (!inTransaction) {
        restoreCacheAfterUnit(); // a unit that changed nothing
        return;
    }
    if (shared && shared->failSave) {
        shared->failSave = false;
        throw ObjectStoreError(Code::saveFailed, QStringLiteral("injected save failure"));
    }
    if (sqlite3_get_autocommit(db)) {
        endedUnderUs();
        ended = false;
        throwEnded(QStringLiteral("the transaction ended under the context; nothing was saved"));
    }
    // Rows the derived tables' triggers left stale are derived before the unit is committed.
    if (shared && shared->derivedTablesApplied.load(std::memory_order_acquire) && sqlite3_db_readonly(db, "main") == 0) {
        for (const auto &table : shared->options.derivedTables) {
            for (const std::string &statement : table.refresh)
                step(statement.c_str());
        }
    }
    const int rc = sqlite3_exec(db, nested ? "RELEASE tavrel_context" : "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (sqlite3_get_autocommit(db)) {
            // SQLite rolled the transaction back itself: the context has nothing left to save.
            const QString message = QString::fromUtf8(sqlite3_errmsg(db));
            endedUnderUs();
            ended = false;
            throw ObjectStoreError(Code::transactionEnded, QStringLiteral("save: ") + message + QStringLiteral("; nothing was saved"), rc);
        }
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("save"));
    }
    inTransaction = false;
    if (shared && !nested)
        shared->noteWriteTurn();
    restoreCacheAfterUnit();
    m_insertedSinceSave.clear();
    m_undo.clear();
    m_writesWithoutRecords = false;
    if (shared)
        m_savesSeen = shared->saves.fetch_add(1, std::memory_order_acq_rel) + 1;
    unsigned dataVersion = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_DATA_VERSION, &dataVersion) == SQLITE_OK)
        m_dataVersion = dataVersion;
}

void ContextImpl::rollback()
{
    if (ended) {
        ended = false;
        return;
    }
    if (!inTransaction) {
        restoreCacheAfterUnit();
        return;
    }
    if (sqlite3_get_autocommit(db)) {
        // SQLite already rolled the transaction back.
        endedUnderUs();
        ended = false;
        return;
    }
    const int rc = sqlite3_exec(db, nested ? "ROLLBACK TO tavrel_context; RELEASE tavrel_context" : "ROLLBACK", nullptr,
                                nullptr, nullptr);
    if (rc != SQLITE_OK && !nested && !sqlite3_get_autocommit(db))
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("rollback")); // still in the transaction: the changes stay
    inTransaction = false;
    if (shared && !nested)
        shared->noteWriteTurn();
    afterRollback();
    if (rc != SQLITE_OK)
        throwSqlite(db, rc, Code::saveFailed, QStringLiteral("rollback"));
}

ContextImpl::UnitMark ContextImpl::markUnit()
{
    if (ended)
        throwEnded(QStringLiteral("the unit of work ended after an I/O error or a full disk; roll back before marking it"));
    // Before the unit begins there is nothing to keep: coming back means discarding the unit.
    if (!inTransaction)
        return {};
    if (sqlite3_get_autocommit(db)) {
        endedUnderUs();
        throwEnded(QStringLiteral("the transaction ended under the context; the changes since the last save are discarded"));
    }
    step("SAVEPOINT tavrel_mark");
    return {true, mark(), m_writesWithoutRecords};
}

void ContextImpl::rollbackToMark(const UnitMark &unitMark)
{
    if (!unitMark.inUnit) {
        rollback();
        return;
    }
    if (ended || !inTransaction || sqlite3_get_autocommit(db)) {
        if (inTransaction)
            endedUnderUs();
        throwEnded(QStringLiteral("the transaction ended under the context; the changes since the last save are discarded"));
    }
    step("ROLLBACK TO tavrel_mark");
    step("RELEASE tavrel_mark");
    // Held records show what they showed at the mark; those inserted since are new again.
    undoTo(unitMark.mark);
    // Rows written without a record since the mark may have been read into records: those re-read them.
    if (m_writesWithoutRecords && !unitMark.writesWithoutRecords) {
        m_writesWithoutRecords = false;
        ++generation;
    }
}

void ContextImpl::releaseMark(const UnitMark &unitMark)
{
    if (!unitMark.inUnit || ended || !inTransaction || sqlite3_get_autocommit(db))
        return;
    step("RELEASE tavrel_mark");
}

void ContextImpl::afterRollback()
{
    restoreCacheAfterUnit();
    // Held records show what they showed before the unit of work; inserted ones are new again.
    undoTo({0, 0});
    // Rows written without a record may have been read into records since: those re-read them.
    if (m_writesWithoutRecords) {
        m_writesWithoutRecords = false;
        ++generation;
    }
}

namespace {

// What an entity statement may touch: it changes rows of its entity's table, and reads other tables
// too (a context's statement may select rows by their references); a migration stage's statement
// reads its own table only, as the others may be mid-change, and may also insert and delete rows.
// The derived tables' triggers keep their own tables current.
struct EntityStatementScope {
    const char *table;
    bool stage;
};

int entityStatementAuthorizer(void *data, int action, const char *first, const char *, const char *,
                              const char *trigger)
{
    const auto *scope = static_cast<const EntityStatementScope *>(data);
    if (trigger)
        return SQLITE_OK;
    const bool ownTable = first && std::strcmp(first, scope->table) == 0;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    case SQLITE_READ:
        return ownTable || !scope->stage ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_UPDATE:
        return ownTable ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_INSERT:
    case SQLITE_DELETE:
        return ownTable && scope->stage ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

// The statement's text with its placeholders replaced by the quoted names the schema gives.
std::string entityStatementSql(const Entity &e, const QString &text)
{
    const std::string source = text.toStdString();
    std::string sql;
    sql.reserve(source.size() + 64);
    std::size_t at = 0;
    while (at < source.size()) {
        const std::size_t open = source.find_first_of("{}", at);
        if (open == std::string::npos) {
            sql.append(source, at, std::string::npos);
            break;
        }
        const std::size_t close = source[open] == '{' ? source.find('}', open) : std::string::npos;
        if (close == std::string::npos)
            throw ObjectStoreError(Code::invalidOperation, QStringLiteral("an unpaired brace in a statement on %1").arg(e.name));
        sql.append(source, at, open - at);
        const std::string_view name(source.data() + open + 1, close - open - 1);
        if (name == "@table") {
            sql += quoted(e.name);
        } else if (name == "@row") {
            sql += quoted(QString::fromLatin1(keyColumn));
        } else if (name == "@version") {
            sql += quoted(QString::fromLatin1(versionColumn));
        } else {
            const QString property = QString::fromUtf8(name.data(), qsizetype(name.size()));
            const int p = e.propertyIndex(property);
            if (p < 0 || e.columnOfProperty[std::size_t(p)] < 0)
                throw ObjectStoreError(Code::unknownProperty, QStringLiteral("%1 has no stored %2").arg(e.name, property));
            sql += quoted(e.properties[std::size_t(p)].name);
        }
        at = close + 1;
    }
    return sql;
}

int ContextImpl::pageCacheSize()
{
    sqlite3_stmt *s = prepare("PRAGMA cache_size");
    StatementUse use{s};
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
}

void ContextImpl::setPageCacheSize(int size)
{
    // A size the connection cannot take only costs speed.
    (void)sqlite3_exec(db, ("PRAGMA cache_size = " + std::to_string(size)).c_str(), nullptr, nullptr, nullptr);
}

int ContextImpl::temporaryStorage()
{
    sqlite3_stmt *s = prepare("PRAGMA temp_store");
    StatementUse use{s};
    return sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : 0;
}

bool ContextImpl::setTemporaryStorage(int storage)
{
    if (inTransaction || !sqlite3_get_autocommit(db))
        return false;
    return sqlite3_exec(db, ("PRAGMA temp_store = " + std::to_string(storage)).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

void ContextImpl::widenCacheForUnit(std::optional<int> kibibytes)
{
    // Widened once for the entity statements' size, a unit stays so; a larger size is asked for itself.
    if (!m_cacheOutsideUnit || kibibytes) {
        const int wanted = kibibytes ? -std::max(*kibibytes, -entityStatementCacheSize) : entityStatementCacheSize;
        const int cacheSize = pageCacheSize();
        // Counted in pages of 4 KiB when positive.
        const bool smaller = cacheSize < 0 ? cacheSize > wanted : cacheSize * 4 < -wanted;
        if (smaller) {
            // The size outside the unit is the one before its first widening.
            if (!m_cacheOutsideUnit)
                m_cacheOutsideUnit = cacheSize;
            setPageCacheSize(wanted);
        }
    }
    // Each multi-statement change runs in a savepoint, whose journal of the pages it touches spills
    // to a temporary file past 64 KiB: thousands of changes write and rewrite it. In memory it costs
    // no more than the pages one change touches. SQLite reads the setting when the transaction begins,
    // so only a unit that has not begun yet takes it.
    if (!m_tempStoreOutsideUnit && !inTransaction && sqlite3_get_autocommit(db)) {
        const int tempStore = temporaryStorage();
        if (tempStore != 2 && setTemporaryStorage(2))
            m_tempStoreOutsideUnit = tempStore;
    }
}

void ContextImpl::restoreCacheAfterUnit()
{
    changesWithoutSavepoints = false;
    if (const std::optional<int> size = std::exchange(m_cacheOutsideUnit, std::nullopt))
        setPageCacheSize(*size);
    if (const std::optional<int> tempStore = std::exchange(m_tempStoreOutsideUnit, std::nullopt))
        (void)setTemporaryStorage(*tempStore);
}

std::int64_t ContextImpl::execute(const EntityStatement &statement, bool stage)
{
    const Entity &e = schema->requireEntity(statement.entity);
    const std::string sql = entityStatementSql(e, statement.sql);

    const QByteArray table = e.name.toUtf8();
    EntityStatementScope scope{table.constData(), stage};
    sqlite3_stmt *s = nullptr;
    const char *tail = nullptr;
    const auto prepareChecked = [&] {
        sqlite3_set_authorizer(db, entityStatementAuthorizer, &scope);
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &s, &tail);
        sqlite3_set_authorizer(db, nullptr, nullptr);
        return rc;
    };
    int prepared = prepareChecked();
    // A trigger's table-valued function (json_tree) declares its table when the connection first
    // meets it, which the check refuses: prepared once unwatched, the connection keeps the table, and
    // the check meets only the statement and its triggers. A statement the check refuses for itself
    // is refused again.
    if (prepared != SQLITE_OK) {
        sqlite3_stmt *unwatched = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &unwatched, nullptr) == SQLITE_OK)
            sqlite3_finalize(unwatched);
        prepared = prepareChecked();
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> owned(s, sqlite3_finalize);
    const auto refuse = [&](const QString &why) {
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a statement on %1: %2").arg(e.name, why), prepared);
    };
    if (prepared != SQLITE_OK)
        refuse(QString::fromUtf8(sqlite3_errmsg(db)));
    if (!s || sqlite3_stmt_readonly(s) || (tail && !QByteArrayView(tail).trimmed().isEmpty()))
        refuse(QStringLiteral("not one statement that changes rows"));
    if (std::size_t(sqlite3_bind_parameter_count(s)) != statement.parameters.size())
        refuse(QStringLiteral("%1 parameters for %2 values").arg(sqlite3_bind_parameter_count(s)).arg(statement.parameters.size()));
    for (std::size_t i = 0; i < statement.parameters.size(); ++i)
        bindValue(s, int(i + 1), statement.parameters[i]);

    if (shared && shared->failFetch.remove(e.name))
        throw ObjectStoreError(Code::fetchFailed, QStringLiteral("injected failure of a statement on %1").arg(e.name));
    ChangeScope change(*this, false);
    const bool began = !inTransaction;
    beginWrite();
    // A statement over many rows changes more pages than the cache holds; a larger cache, kept until
    // the unit of work ends, spares writing them out and reading them back again and again.
    widenCacheForUnit();
    int rc = sqlite3_step(s);
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(s);
    const std::int64_t changed = rc == SQLITE_DONE ? sqlite3_changes64(db) : 0;
    // Records the context holds show the rows as the statement left them, and after a rollback as
    // they were saved; a statement that changed nothing leaves them as they are.
    if (rc != SQLITE_DONE || changed > 0) {
        ++generation;
        m_writesWithoutRecords = true;
    }
    if (rc != SQLITE_DONE)
        fail(rc, Code::saveFailed, QStringLiteral("a statement on %1").arg(e.name));
    change.done();
    // A statement that matched no row leaves a unit of work it began as it found it: with nothing to save.
    if (changed == 0 && began && !stage)
        rollback();
    return changed;
}

} // namespace tavrel::store::detail

// Rows inserted from values, several to a statement.

namespace tavrel::store::detail {

// Each statement pays the table's AUTOINCREMENT counter (a look into sqlite_sequence and a rewrite of
// its row) once; few enough rows that its bound values stay small and within the connection's limit.
std::size_t valueRowsPerStatement(sqlite3 *db, const Entity &entity)
{
    constexpr std::size_t most = 256;
    const std::size_t variableLimit = std::size_t(std::max(1, sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1)));
    return std::clamp<std::size_t>(variableLimit / std::max<std::size_t>(1, std::size_t(entity.columnCount())), 1, most);
}

void insertValueRows(ContextImpl &context, const RecordData &record, std::size_t count,
                     const std::function<void(std::size_t)> &fill)
{
    const Entity &e = *record.entity;
    if (record.context || record.row)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row already inserted").arg(e.name));
    if (record.schema != context.schema)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row of another schema").arg(e.name));
    if (count == 0)
        return;
    const std::size_t columns = std::size_t(e.columnCount());
    const std::size_t perStatement = valueRowsPerStatement(context.db, e);

    // Every row goes in or none: the statements share one savepoint (or the unit begun here), a
    // batch shorter than one full statement too, whose rest is several statements.
    const std::size_t statements = count / perStatement + std::size_t(std::popcount(count % perStatement));
    ChangeScope scope(context, statements > 1);
    context.beginWrite();
    std::vector<Value> pending;
    pending.reserve(perStatement * columns);
    std::size_t pendingRows = 0;
    // Each length's statement is prepared (or found among the context's) once, not per run.
    sqlite3_stmt *const full = context.prepare(valueRowsInsertSql(e, perStatement));
    const auto run = [&](std::size_t firstRow, std::size_t rows) {
        sqlite3_stmt *s = rows == perStatement ? full : context.prepare(valueRowsInsertSql(e, rows));
        StatementUse use{s};
        for (std::size_t i = 0; i < rows * columns; ++i)
            bindValue(s, int(i + 1), pending[firstRow * columns + i]);
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE)
            context.fail(rc, Code::saveFailed, QStringLiteral("insert into %1").arg(e.name));
    };
    for (std::size_t i = 0; i < count; ++i) {
        fill(i);
        if (!record.pendingTargets.empty() || !record.pendingMembers.empty())
            throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a %1 row linked to rows not inserted").arg(e.name));
        checkInsertableValues(record);
        for (std::size_t c = 0; c < columns; ++c)
            pending.push_back(record.values[c]);
        if (++pendingRows == perStatement) {
            run(0, perStatement);
            pending.clear();
            pendingRows = 0;
        }
    }
    // The rest in lengths that are powers of two, longest first: a few statements for a batch of a
    // few hundred rows (a pulled page's), and a few lengths kept, where a statement kept for every
    // shorter length would add up and one row to a statement paid each statement's costs per row.
    std::size_t length = 1;
    while (length * 2 <= pendingRows)
        length *= 2;
    for (std::size_t done = 0; done < pendingRows; length /= 2) {
        if (done + length <= pendingRows) {
            run(done, length);
            done += length;
        }
    }
    scope.done();
}

} // namespace tavrel::store::detail
