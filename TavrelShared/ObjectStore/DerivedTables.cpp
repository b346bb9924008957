#include "ObjectStore/DerivedTables.h"

#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/ModelContext.h"
#include "ObjectStore/StoreInternals.h"

#include <QCryptographicHash>
#include <QFuture>
#include <QHashFunctions>
#include <QScopeGuard>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tavrel::store {

namespace {

// The key of the metadata row that holds where a batch began in `table`. The row lives only inside
// the batch's unit of work.
std::string derivedBatchKey(std::string_view table)
{
    return std::string("'derivedBatch:").append(table).append("'");
}

// Each statement in the context's unit of work; a failed one fails the unit as any change does.
void derivedBatchRun(detail::ContextImpl &impl, const std::string &sql, const QString &what)
{
    const int rc = sqlite3_exec(impl.db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        impl.fail(rc, ObjectStoreError::Code::saveFailed, what);
}

std::vector<QString> derivedBatchTables(const std::vector<DerivedTableDeclaration> &declarations)
{
    std::vector<QString> tables;
    for (const auto &table : declarations) {
        for (const QString &name : table.batchTables) {
            if (std::find(tables.cbegin(), tables.cend(), name) == tables.cend())
                tables.push_back(name);
        }
    }
    return tables;
}

// Where a batch keeps the values prepared for it: a temporary table of the connection, written in the
// batch's unit of work, so that a rollback drops what it held and no other connection sees it.
constexpr const char *derivedPreparedTable = "temp.\"_tavrel_prepared\"";
constexpr const char *derivedDigestFunction = "tavrel_derived_digest";

// Two hash chains of different seeds over each input's presence, length and bytes.
struct DerivedDigest {
    std::size_t first = 0x9e3779b97f4a7c15ULL;
    std::size_t second = 0xc2b2ae3d27d4eb4fULL;
    void add(const std::optional<QByteArrayView> &input)
    {
        const std::size_t shape = input ? std::size_t(input->size()) * 2 + 1 : 0;
        const QByteArrayView bytes = input.value_or(QByteArrayView());
        first = qHash(bytes, first ^ shape);
        second = qHash(bytes, (second + shape) * 0xff51afd7ed558ccdULL);
    }
    [[nodiscard]] QByteArray bytes() const
    {
        QByteArray out(qsizetype(2 * sizeof(std::size_t)), Qt::Uninitialized);
        std::memcpy(out.data(), &first, sizeof first);
        std::memcpy(out.data() + sizeof first, &second, sizeof second);
        return out;
    }
};

void derivedDigestOfArguments(sqlite3_context *context, int count, sqlite3_value **arguments)
{
    DerivedDigest digest;
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(arguments[i]) == SQLITE_NULL) {
            digest.add(std::nullopt);
            continue;
        }
        const void *data = sqlite3_value_blob(arguments[i]);
        digest.add(QByteArrayView(static_cast<const char *>(data), sqlite3_value_bytes(arguments[i])));
    }
    const QByteArray out = digest.bytes();
    sqlite3_result_blob(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

const std::vector<DerivedTableDeclaration> &derivedBatchDeclarations(const detail::ContextImpl &impl)
{
    static const std::vector<DerivedTableDeclaration> none;
    return impl.shared ? impl.shared->options.derivedTables : none;
}

} // namespace

std::string derivedTableTrigger(std::string_view table, std::string_view name, std::string_view when,
                                std::string_view body)
{
    std::string statement = "CREATE TRIGGER \"";
    statement.append(table).append("_").append(name).append("\" ").append(when).append(" BEGIN ").append(body).append(
        " END");
    return statement;
}

std::string derivedBatchSkips(std::string_view table, std::string_view row)
{
    return "NOT EXISTS (SELECT 1 FROM \"" + std::string(detail::metaTable) + "\" WHERE key = " + derivedBatchKey(table)
           + " AND " + std::string(row) + ".\"_pk\" > CAST(value AS INTEGER))";
}

std::string derivedBatchWhen(std::string_view event, std::string_view table, std::string_view row,
                             std::string_view condition)
{
    std::string when = std::string(event) + " WHEN " + derivedBatchSkips(table, row);
    if (!condition.empty())
        when.append(" AND (").append(condition).append(")");
    return when;
}

std::string derivedBatchMark(std::string_view table)
{
    return "(SELECT CAST(value AS INTEGER) FROM \"" + std::string(detail::metaTable) + "\" WHERE key = "
           + derivedBatchKey(table) + ")";
}

std::string derivedFirstOfEachRows(std::string_view table, int columns)
{
    std::string select = "SELECT ";
    for (int c = 0; c < columns; ++c)
        select += (c ? ", c" : "c") + std::to_string(c);
    return select + " FROM \"" + std::string(table) + "\"";
}

void beginDerivedBatch(ModelContext &context)
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    const std::vector<std::string> statements = detail::derivedBatchBeginStatements(derivedBatchDeclarations(impl));
    if (statements.empty())
        return;
    impl.beginWrite();
    for (const std::string &statement : statements)
        derivedBatchRun(impl, statement, QStringLiteral("beginning a batch"));
}

QByteArray derivedInputsDigest(std::initializer_list<std::optional<QByteArrayView>> inputs)
{
    DerivedDigest digest;
    for (const std::optional<QByteArrayView> &input : inputs)
        digest.add(input);
    return digest.bytes();
}

std::string derivedPrepared(std::string_view slot, std::string_view row, const std::vector<std::string> &inputs,
                            std::string_view fallback)
{
    std::string arguments;
    for (const std::string &input : inputs)
        arguments += (arguments.empty() ? "" : ", ") + input;
    // coalesce evaluates its second argument only when the first is NULL.
    return "coalesce((SELECT value FROM " + std::string(derivedPreparedTable) + " WHERE slot = '" + std::string(slot)
           + "' AND row = " + std::string(row) + " AND digest = " + derivedDigestFunction + "(" + arguments + ")), "
           + std::string(fallback) + ")";
}

void prepareDerivedValues(ModelContext &context, std::string_view slot, const std::vector<PreparedDerivedValue> &values)
{
    if (values.empty())
        return;
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    impl.beginWrite();
    sqlite3_stmt *s = impl.prepare("INSERT OR REPLACE INTO " + std::string(derivedPreparedTable)
                                   + " (slot, row, digest, value) VALUES (?, ?, ?, ?)");
    for (const PreparedDerivedValue &value : values) {
        sqlite3_bind_text(s, 1, slot.data(), int(slot.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, value.row);
        sqlite3_bind_blob(s, 3, value.digest.constData(), int(value.digest.size()), SQLITE_STATIC);
        sqlite3_bind_blob(s, 4, value.value.constData(), int(value.value.size()), SQLITE_STATIC);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (rc != SQLITE_DONE)
            impl.fail(rc, ObjectStoreError::Code::saveFailed, QStringLiteral("preparing derived values of a batch"));
    }
}

void endDerivedBatch(ModelContext &context)
{
    detail::ContextImpl &impl = detail::ContextAccess::impl(context);
    const std::vector<std::string> statements = detail::derivedBatchEndStatements(derivedBatchDeclarations(impl));
    if (statements.empty())
        return;
    impl.beginWrite();
    for (const std::string &statement : statements)
        derivedBatchRun(impl, statement, QStringLiteral("filling the derived tables of a batch"));
}

} // namespace tavrel::store

namespace tavrel::store::detail {

namespace {

using Code = ObjectStoreError::Code;

// The derived objects of `type`; with `onTable`, only those on that table.
std::vector<std::string> derivedObjectNames(sqlite3 *db, const char *type, const QString &onTable = {})
{
    const std::string sql = std::string("SELECT name FROM sqlite_master WHERE type = '") + type
                            + "' AND name LIKE '\\_tavrel\\_derived\\_%' ESCAPE '\\'"
                            + (onTable.isEmpty() ? "" : " AND tbl_name = ?1");
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throwSqlite(db, sqlite3_errcode(db), Code::openFailed, QStringLiteral("listing derived tables"));
    const QByteArray table = onTable.toUtf8();
    if (!onTable.isEmpty())
        sqlite3_bind_text(s, 1, table.constData(), int(table.size()), SQLITE_STATIC);
    std::vector<std::string> names;
    while (sqlite3_step(s) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return names;
}

// Drops a derived table of the main database with the triggers named after it (of `triggers`, the
// derived ones listed). Named in main: a scratch file attached may hold a table of the same name.
void dropDerivedTable(sqlite3 *db, const QString &name, const std::vector<std::string> &triggers, Code code)
{
    const std::string prefix = name.toStdString() + "_";
    for (const std::string &trigger : triggers)
        if (trigger.rfind(prefix, 0) == 0)
            exec(db, "DROP TRIGGER IF EXISTS main." + quoted(QString::fromStdString(trigger)), code);
    exec(db, "DROP TABLE IF EXISTS main." + quoted(name), code);
}

QString derivedFingerprint(const DerivedTableDeclaration &table)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(table.createTable.data(), qsizetype(table.createTable.size())));
    for (const auto *list : {&table.triggers, &table.fill}) {
        for (const std::string &statement : *list) {
            hash.addData(QByteArrayView("\n", 1));
            hash.addData(QByteArrayView(statement.data(), qsizetype(statement.size())));
        }
    }
    // A fill left for later makes rows of another shape until it is done.
    if (table.deferred) {
        for (const std::string &statement : table.deferred->fill) {
            hash.addData(QByteArrayView("\nlater\n", 7));
            hash.addData(QByteArrayView(statement.data(), qsizetype(statement.size())));
        }
    }
    // Which rows its fill keeps is part of what the table holds.
    if (table.firstOfEach) {
        const std::string kept = "\nfirst of each " + std::to_string(table.firstOfEach->keyColumns) + "\n"
                                 + table.firstOfEach->read;
        hash.addData(QByteArrayView(kept.data(), qsizetype(kept.size())));
    }
    return QString::fromLatin1(hash.result().toHex());
}

QString storedFingerprint(sqlite3 *db, const QString &name)
{
    sqlite3_stmt *s = nullptr;
    QString found;
    if (sqlite3_prepare_v2(db, "SELECT value FROM _tavrel_meta WHERE key = ?", -1, &s, nullptr) == SQLITE_OK) {
        const QByteArray key = (QStringLiteral("derived:") + name).toUtf8();
        sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            found = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    return found;
}

void writeFingerprint(sqlite3 *db, const QString &name, const QString &fingerprint)
{
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO _tavrel_meta (key, value) VALUES (?, ?)", -1, &s, nullptr)
        != SQLITE_OK)
        throwSqlite(db, sqlite3_errcode(db), Code::openFailed, QStringLiteral("derived table metadata"));
    const QByteArray key = (QStringLiteral("derived:") + name).toUtf8();
    const QByteArray value = fingerprint.toUtf8();
    sqlite3_bind_text(s, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, value.constData(), int(value.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("derived table metadata"));
}

// ---- Values worked out on the pool's threads before a fill

// The values computed for a fill, by key ascending.
struct PrecomputedValues {
    std::vector<std::int64_t> keys;
    std::vector<QByteArray> values;
};

// Rows read for one share of the pool's work: enough to keep its threads busy, few enough that the
// inputs of a large table are never held at once (only the values are kept).
constexpr std::size_t precomputeChunkRows = 8192;

struct PrecomputeRow {
    std::int64_t key = 0;
    std::vector<std::optional<QByteArray>> inputs;
    QByteArray value;
};

// The inputs of the row a statement stands on, after its key column: NULL absent, any other value its
// bytes, as a function's argument reads them.
std::vector<std::optional<QByteArray>> rowInputs(sqlite3_stmt *s, int inputCount)
{
    std::vector<std::optional<QByteArray>> inputs;
    inputs.reserve(std::size_t(inputCount));
    for (int i = 1; i <= inputCount; ++i) {
        if (sqlite3_column_type(s, i) == SQLITE_NULL) {
            inputs.emplace_back(std::nullopt);
            continue;
        }
        const auto *data = static_cast<const char *>(sqlite3_column_blob(s, i));
        inputs.emplace_back(data ? QByteArray(data, sqlite3_column_bytes(s, i)) : QByteArray());
    }
    return inputs;
}

void precomputedValueOfKey(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const auto *values = static_cast<const PrecomputedValues *>(sqlite3_user_data(context));
    const std::int64_t key = sqlite3_value_int64(arguments[0]);
    const auto found = std::lower_bound(values->keys.cbegin(), values->keys.cend(), key);
    if (sqlite3_value_type(arguments[0]) != SQLITE_INTEGER || found == values->keys.cend() || *found != key) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray &value = values->values[std::size_t(found - values->keys.cbegin())];
    sqlite3_result_blob(context, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

// Reads the rows' inputs and computes their values on the pool's threads: each share of rows is
// computed while the next is read, so that the reading and the computing overlap.
PrecomputedValues precomputeValues(sqlite3 *db, const DerivedTableDeclaration::Precomputed &precomputed)
{
    sqlite3_stmt *s = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, precomputed.read.c_str(), -1, &s, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(s);
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("reading the inputs of a derived table"));
    }
    const int inputCount = sqlite3_column_count(s) - 1;
    PrecomputedValues values;
    std::vector<PrecomputeRow> rows;     // the share being read
    std::vector<PrecomputeRow> computed; // the share handed to the pool
    QFuture<void> computing;
    // However the read ends, the pool's threads are done with the share handed over before it goes;
    // a failure of theirs then comes second to the one that ended it.
    const auto settle = qScopeGuard([&computing] {
        try {
            computing.waitForFinished();
        } catch (...) {
        }
    });
    // The values of the share handed over, once computed, after those of the shares before it.
    const auto collect = [&] {
        computing.waitForFinished();
        for (PrecomputeRow &row : computed) {
            values.keys.push_back(row.key);
            values.values.push_back(std::move(row.value));
        }
        computed.clear();
    };
    const auto handOver = [&] {
        collect();
        std::swap(rows, computed);
        computing = QtConcurrent::map(computed, [&precomputed](PrecomputeRow &row) { row.value = precomputed.compute(row.inputs); });
    };
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        PrecomputeRow row;
        row.key = sqlite3_column_int64(s, 0);
        row.inputs = rowInputs(s, inputCount);
        rows.push_back(std::move(row));
        if (rows.size() == precomputeChunkRows)
            handOver();
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("reading the inputs of a derived table"));
    handOver();
    collect();
    // The fill looks keys up by halves; a read in another order is sorted here.
    if (!std::is_sorted(values.keys.cbegin(), values.keys.cend())) {
        std::vector<std::size_t> order(values.keys.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&values](std::size_t a, std::size_t b) { return values.keys[a] < values.keys[b]; });
        PrecomputedValues sorted;
        for (const std::size_t i : order) {
            sorted.keys.push_back(values.keys[i]);
            sorted.values.push_back(std::move(values.values[i]));
        }
        values = std::move(sorted);
    }
    return values;
}

// Runs `work` with the SQL function `name` answered by `call` over `data`; the function goes again
// afterwards whatever happens, as it answers only during a fill.
template<typename Work>
void withFillFunction(sqlite3 *db, const std::string &name, int argumentCount, void *data,
                      void (*call)(sqlite3_context *, int, sqlite3_value **), const Work &work)
{
    const auto withdraw = [&] {
        sqlite3_create_function_v2(db, name.c_str(), argumentCount, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    if (const int rc = sqlite3_create_function_v2(db, name.c_str(), argumentCount, SQLITE_UTF8, data, call, nullptr,
                                                  nullptr, nullptr);
        rc != SQLITE_OK)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("derived table function %1").arg(QString::fromStdString(name)));
    try {
        work();
    } catch (...) {
        withdraw();
        throw;
    }
    withdraw();
}

// The fill's statements with the values of its precomputation answered by its function.
void runFillStatements(sqlite3 *db, const DerivedTableDeclaration &table)
{
    const auto statements = [&] {
        for (const std::string &statement : table.fill)
            exec(db, statement, Code::openFailed);
    };
    if (!table.precomputed) {
        statements();
        return;
    }
    PrecomputedValues values = precomputeValues(db, *table.precomputed);
    withFillFunction(db, table.precomputed->function, 1, &values, &precomputedValueOfKey, statements);
}

// ---- The first row of each key, kept on the writing thread before a fill

// The rows kept, each its columns' values as read, row after row; texts and blobs in one buffer, so
// that a large fill makes no allocation per value.
struct KeptRows {
    struct Cell {
        std::int64_t number = 0; // an integer, a real's bits, or where the bytes begin
        std::uint32_t size = 0;
        int type = SQLITE_NULL;
    };
    int columns = 0;
    std::vector<Cell> cells;
    std::string bytes;
};

// A set of keys (byte strings) in one buffer, by open addressing.
class KeySet {
public:
    // Whether the key was new (it is in the set now).
    bool insert(std::string_view key)
    {
        if ((m_used + 1) * 2 > m_slots.size())
            grow();
        const std::size_t hash = std::hash<std::string_view>{}(key);
        for (std::size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &slot = m_slots[at];
            if (!slot.size) {
                slot = {hash, m_keys.size(), key.size() + 1};
                m_keys.append(key);
                ++m_used;
                return true;
            }
            if (slot.hash == hash && slot.size == key.size() + 1
                && std::string_view(m_keys).substr(slot.offset, key.size()) == key)
                return false;
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        std::size_t offset = 0;
        std::size_t size = 0; // the key's length + 1; 0 for a free slot
    };
    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(64, m_slots.size() * 2));
        old.swap(m_slots);
        for (const Slot &slot : old) {
            if (!slot.size)
                continue;
            std::size_t at = slot.hash & (m_slots.size() - 1);
            while (m_slots[at].size)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
    }
    std::vector<Slot> m_slots;
    std::string m_keys;
    std::size_t m_used = 0;
};

// Appends the bytes by which GROUP BY tells the value apart under the binary collation: its storage
// class, an integral real as the integer it equals (GROUP BY finds 2 and 2.0 alike), and its bytes.
void appendGroupKey(std::string &key, sqlite3_stmt *s, int column)
{
    const auto appendNumber = [&key](char kind, const auto number) {
        key.push_back(kind);
        key.append(reinterpret_cast<const char *>(&number), sizeof number);
    };
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_NULL:
        key.push_back('n');
        return;
    case SQLITE_INTEGER:
        appendNumber('i', sqlite3_column_int64(s, column));
        return;
    case SQLITE_FLOAT: {
        const double real = sqlite3_column_double(s, column);
        // Within ±2^63 an integral real converts exactly; outside, no integer equals it.
        if (real >= -9223372036854775808.0 && real < 9223372036854775808.0 && double(std::int64_t(real)) == real)
            appendNumber('i', std::int64_t(real));
        else
            appendNumber('f', real);
        return;
    }
    default: {
        const bool text = sqlite3_column_type(s, column) == SQLITE_TEXT;
        const auto *data = static_cast<const char *>(text ? static_cast<const void *>(sqlite3_column_text(s, column))
                                                          : sqlite3_column_blob(s, column));
        const auto size = std::size_t(sqlite3_column_bytes(s, column));
        // Length first, so that two keys of several columns never run into each other.
        appendNumber(text ? 't' : 'b', size);
        key.append(data ? data : "", data ? size : 0);
    }
    }
}

void keepCell(KeptRows &kept, sqlite3_stmt *s, int column)
{
    KeptRows::Cell cell;
    cell.type = sqlite3_column_type(s, column);
    switch (cell.type) {
    case SQLITE_INTEGER:
        cell.number = sqlite3_column_int64(s, column);
        break;
    case SQLITE_FLOAT: {
        const double real = sqlite3_column_double(s, column);
        std::memcpy(&cell.number, &real, sizeof real);
        break;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(cell.type == SQLITE_TEXT
                                                         ? static_cast<const void *>(sqlite3_column_text(s, column))
                                                         : sqlite3_column_blob(s, column));
        cell.size = std::uint32_t(sqlite3_column_bytes(s, column));
        cell.number = std::int64_t(kept.bytes.size());
        kept.bytes.append(data ? data : "", data ? cell.size : 0);
        break;
    }
    default:
        break;
    }
    kept.cells.push_back(cell);
}

std::int64_t keptRowCount(const KeptRows &kept)
{
    return std::int64_t(kept.columns ? kept.cells.size() / std::size_t(kept.columns) : 0);
}

// The value of column `column` of the kept row `row`, as it was read.
void keptCellResult(sqlite3_context *context, const KeptRows &kept, std::int64_t row, int column)
{
    const KeptRows::Cell &cell = kept.cells[std::size_t(row * kept.columns + column)];
    // A text's or blob's bytes, which stay put until the fill is over; for a number, `number` is the
    // value itself and names no place in them.
    const auto bytes = [&] { return kept.bytes.data() + cell.number; };
    switch (cell.type) {
    case SQLITE_INTEGER:
        sqlite3_result_int64(context, cell.number);
        return;
    case SQLITE_FLOAT: {
        double real = 0;
        std::memcpy(&real, &cell.number, sizeof real);
        sqlite3_result_double(context, real);
        return;
    }
    case SQLITE_TEXT:
        sqlite3_result_text(context, bytes(), int(cell.size), SQLITE_STATIC);
        return;
    case SQLITE_BLOB:
        sqlite3_result_blob(context, bytes(), int(cell.size), SQLITE_STATIC);
        return;
    default:
        sqlite3_result_null(context);
    }
}

// The kept rows as a table of the connection (an eponymous virtual table), so that the fill reads them
// in one pass, with no statement or function call per row.
struct KeptRowsTable {
    sqlite3_vtab base{};
    const KeptRows *kept = nullptr;
};

struct KeptRowsCursor {
    sqlite3_vtab_cursor base{};
    std::int64_t row = 0;
};

const KeptRows &keptRowsOf(sqlite3_vtab_cursor *cursor)
{
    return *reinterpret_cast<KeptRowsTable *>(cursor->pVtab)->kept;
}

int keptRowsConnect(sqlite3 *db, void *data, int, const char *const *, sqlite3_vtab **table, char **)
{
    const auto *kept = static_cast<const KeptRows *>(data);
    std::string declaration = "CREATE TABLE x(";
    for (int c = 0; c < std::max(kept->columns, 1); ++c)
        declaration += (c ? ", c" : "c") + std::to_string(c);
    if (const int rc = sqlite3_declare_vtab(db, (declaration + ")").c_str()); rc != SQLITE_OK)
        return rc;
    auto *made = new (std::nothrow) KeptRowsTable;
    if (!made)
        return SQLITE_NOMEM;
    made->kept = kept;
    *table = &made->base;
    return SQLITE_OK;
}

int keptRowsDisconnect(sqlite3_vtab *table)
{
    delete reinterpret_cast<KeptRowsTable *>(table);
    return SQLITE_OK;
}

int keptRowsBestIndex(sqlite3_vtab *table, sqlite3_index_info *info)
{
    // One way to read them: all, in their order.
    const auto rows = keptRowCount(*reinterpret_cast<KeptRowsTable *>(table)->kept);
    info->estimatedCost = double(rows) + 1;
    info->estimatedRows = rows;
    return SQLITE_OK;
}

int keptRowsOpen(sqlite3_vtab *, sqlite3_vtab_cursor **cursor)
{
    auto *made = new (std::nothrow) KeptRowsCursor;
    if (!made)
        return SQLITE_NOMEM;
    *cursor = &made->base;
    return SQLITE_OK;
}

int keptRowsClose(sqlite3_vtab_cursor *cursor)
{
    delete reinterpret_cast<KeptRowsCursor *>(cursor);
    return SQLITE_OK;
}

int keptRowsFilter(sqlite3_vtab_cursor *cursor, int, const char *, int, sqlite3_value **)
{
    reinterpret_cast<KeptRowsCursor *>(cursor)->row = 0;
    return SQLITE_OK;
}

int keptRowsNext(sqlite3_vtab_cursor *cursor)
{
    ++reinterpret_cast<KeptRowsCursor *>(cursor)->row;
    return SQLITE_OK;
}

int keptRowsEof(sqlite3_vtab_cursor *cursor)
{
    return reinterpret_cast<KeptRowsCursor *>(cursor)->row >= keptRowCount(keptRowsOf(cursor));
}

int keptRowsColumn(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column)
{
    const KeptRows &kept = keptRowsOf(cursor);
    if (column >= kept.columns) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    keptCellResult(context, kept, reinterpret_cast<KeptRowsCursor *>(cursor)->row, column);
    return SQLITE_OK;
}

int keptRowsRowid(sqlite3_vtab_cursor *cursor, sqlite3_int64 *row)
{
    *row = reinterpret_cast<KeptRowsCursor *>(cursor)->row;
    return SQLITE_OK;
}

// Without xCreate the table is eponymous only: it is there under the module's name and cannot be
// made in the schema.
constexpr sqlite3_module keptRowsModule = {
    .iVersion = 0,
    .xCreate = nullptr,
    .xConnect = &keptRowsConnect,
    .xBestIndex = &keptRowsBestIndex,
    .xDisconnect = &keptRowsDisconnect,
    .xDestroy = &keptRowsDisconnect,
    .xOpen = &keptRowsOpen,
    .xClose = &keptRowsClose,
    .xFilter = &keptRowsFilter,
    .xNext = &keptRowsNext,
    .xEof = &keptRowsEof,
    .xColumn = &keptRowsColumn,
    .xRowid = &keptRowsRowid,
    .xUpdate = nullptr,
    .xBegin = nullptr,
    .xSync = nullptr,
    .xCommit = nullptr,
    .xRollback = nullptr,
    .xFindFunction = nullptr,
    .xRename = nullptr,
    .xSavepoint = nullptr,
    .xRelease = nullptr,
    .xRollbackTo = nullptr,
    .xShadowName = nullptr,
};

void keepFirstOfEach(sqlite3 *db, const DerivedTableDeclaration::FirstOfEach &firstOfEach, KeptRows &kept)
{
    sqlite3_stmt *s = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, firstOfEach.read.c_str(), -1, &s, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(s);
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("reading the rows of a derived table"));
    }
    kept.columns = sqlite3_column_count(s);
    const int keyColumns = std::min(firstOfEach.keyColumns, kept.columns);
    KeySet seen;
    std::string key;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        key.clear();
        bool absent = false;
        for (int c = 0; c < keyColumns; ++c) {
            absent = absent || sqlite3_column_type(s, c) == SQLITE_NULL;
            appendGroupKey(key, s, c);
        }
        if (absent || !seen.insert(key))
            continue;
        for (int c = 0; c < kept.columns; ++c)
            keepCell(kept, s, c);
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("reading the rows of a derived table"));
}

// The fill with the rows its FirstOfEach keeps answered by its function; a fill left for later makes
// its marked rows alone.
void runFill(sqlite3 *db, const DerivedTableDeclaration &table, bool deferSlowFills)
{
    if (deferSlowFills && table.deferred) {
        for (const std::string &statement : table.deferred->fill)
            exec(db, statement, Code::openFailed);
        return;
    }
    if (!table.firstOfEach) {
        runFillStatements(db, table);
        return;
    }
    KeptRows kept;
    keepFirstOfEach(db, *table.firstOfEach, kept);
    const std::string &name = table.firstOfEach->table;
    // The module goes again whatever happens, with the table it made, as it reads rows that live only
    // during the fill.
    const auto withdraw = [&] { sqlite3_create_module_v2(db, name.c_str(), nullptr, nullptr, nullptr); };
    if (const int rc = sqlite3_create_module_v2(db, name.c_str(), &keptRowsModule, &kept, nullptr); rc != SQLITE_OK)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("derived table rows %1").arg(QString::fromStdString(name)));
    try {
        runFillStatements(db, table);
    } catch (...) {
        withdraw();
        throw;
    }
    withdraw();
}

} // namespace

std::vector<std::string> derivedBatchBeginStatements(const std::vector<DerivedTableDeclaration> &tables)
{
    std::vector<std::string> statements;
    for (const QString &table : derivedBatchTables(tables)) {
        // Row numbers only grow (a new row is numbered above the largest), so the batch's rows are
        // those above the largest when it begins.
        statements.push_back("INSERT OR REPLACE INTO \"" + std::string(metaTable) + "\" (key, value) SELECT "
                             + derivedBatchKey(table.toStdString()) + ", ifnull(max(\"_pk\"), 0) FROM " + quoted(table));
    }
    if (!statements.empty())
        statements.push_back("CREATE TABLE IF NOT EXISTS " + std::string(derivedPreparedTable)
                             + " (slot TEXT NOT NULL, row INTEGER NOT NULL, digest BLOB NOT NULL, value BLOB,"
                               " PRIMARY KEY (slot, row)) WITHOUT ROWID");
    return statements;
}

std::vector<std::string> derivedBatchEndStatements(const std::vector<DerivedTableDeclaration> &tables)
{
    std::vector<std::string> statements;
    for (const auto &table : tables)
        statements.insert(statements.end(), table.batchFill.cbegin(), table.batchFill.cend());
    for (const QString &table : derivedBatchTables(tables))
        statements.push_back("DELETE FROM \"" + std::string(metaTable) + "\" WHERE key = "
                             + derivedBatchKey(table.toStdString()));
    if (!statements.empty())
        statements.push_back("DELETE FROM " + std::string(derivedPreparedTable));
    return statements;
}

int refreshDerivedTables(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables)
{
    for (const auto &table : tables) {
        for (const std::string &statement : table.refresh) {
            if (const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr); rc != SQLITE_OK)
                return rc;
        }
    }
    return SQLITE_OK;
}

void registerDerivedFunctions(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables)
{
    if (const int rc = sqlite3_create_function_v2(db, derivedDigestFunction, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                                  nullptr, &derivedDigestOfArguments, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        throwSqlite(db, rc, Code::openFailed, QStringLiteral("derived table function %1").arg(QLatin1String(derivedDigestFunction)));
    for (const auto &table : tables) {
        for (const auto &function : table.functions) {
            // Without it every later write the table's triggers watch would fail: refuse the connection now.
            const int rc = sqlite3_create_function_v2(db, function.name.c_str(), function.argumentCount,
                                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, function.call,
                                                      nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                throwSqlite(db, rc, Code::openFailed,
                            QStringLiteral("derived table function %1").arg(QString::fromStdString(function.name)));
        }
    }
}

std::vector<QString> fillDerivedTablesBeside(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables,
                                             const std::function<bool()> &stop)
{
    std::vector<QString> filled;
    for (const auto &table : tables) {
        if (table.deferred)
            continue;
        if (stop && stop())
            break;
        try {
            exec(db, "BEGIN", Code::saveFailed);
            exec(db, table.createTable, Code::saveFailed);
            runFill(db, table, false);
            exec(db, "COMMIT", Code::saveFailed);
            filled.push_back(table.name);
        } catch (...) {
            // Left to the store's own fill, whatever stopped it here; a later table that reads this
            // one fails in turn.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    return filled;
}

void setAsideDerivedTablesOn(sqlite3 *db, const QString &table, const std::vector<DerivedTableDeclaration> &tables)
{
    const std::vector<std::string> watching = derivedObjectNames(db, "trigger", table);
    if (watching.empty())
        return;
    // A trigger is its table's by name (derivedTableTrigger): the longest declared name it begins with.
    std::set<const DerivedTableDeclaration *> owners;
    for (const std::string &trigger : watching) {
        const DerivedTableDeclaration *owner = nullptr;
        for (const auto &candidate : tables)
            if (trigger.rfind(candidate.name.toStdString() + "_", 0) == 0 && (!owner || candidate.name.size() > owner->name.size()))
                owner = &candidate;
        owners.insert(owner);
    }
    const std::vector<std::string> triggers = derivedObjectNames(db, "trigger");
    for (const auto &declared : tables)
        if (owners.count(&declared))
            dropDerivedTable(db, declared.name, triggers, Code::saveFailed);
}

void adoptDerivedTables(sqlite3 *db, const std::string &schema, const std::vector<DerivedTableDeclaration> &tables,
                        const std::vector<QString> &filled)
{
    std::vector<const DerivedTableDeclaration *> adopted;
    for (const auto &table : tables)
        if (std::find(filled.begin(), filled.end(), table.name) != filled.end())
            adopted.push_back(&table);
    if (adopted.empty())
        return;
    const std::vector<std::string> existingTriggers = derivedObjectNames(db, "trigger");
    for (const DerivedTableDeclaration *table : adopted) {
        dropDerivedTable(db, table->name, existingTriggers, Code::saveFailed);
        exec(db, table->createTable, Code::saveFailed);
        // The indexes its fill made there (one over the table an analytics fill searches): made before
        // the rows, so that SQLite copies the rows and each index in order.
        for (const StoredIndex &index : indexesOn(db, table->name, schema))
            exec(db, index.sql, Code::saveFailed);
        exec(db, "INSERT INTO main." + quoted(table->name) + " SELECT * FROM " + schema + "." + quoted(table->name),
             Code::saveFailed);
    }
    // Only once every table holds its rows: a trigger on one of them (the analytics tallies' on the
    // summaries) would otherwise count the rows copied into it again.
    for (const DerivedTableDeclaration *table : adopted) {
        for (const std::string &statement : table->triggers)
            exec(db, statement, Code::saveFailed);
        writeFingerprint(db, table->name, derivedFingerprint(*table));
    }
}

void dropDerivedTriggers(sqlite3 *db)
{
    for (const std::string &name : derivedObjectNames(db, "trigger"))
        exec(db, "DROP TRIGGER IF EXISTS " + quoted(QString::fromStdString(name)), Code::openFailed);
}

// Whether the table stands in its declared form: it exists, with as many triggers as declared and the
// fingerprint of this declaration.
bool derivedTableIsCurrent(sqlite3 *db, const DerivedTableDeclaration &table, const QString &fingerprint,
                           const std::vector<std::string> &existingTables,
                           const std::vector<std::string> &existingTriggers)
{
    const std::string prefix = table.name.toStdString() + "_";
    const auto triggers = std::size_t(std::count_if(existingTriggers.cbegin(), existingTriggers.cend(),
                                                    [&prefix](const std::string &name) { return name.rfind(prefix, 0) == 0; }));
    const bool tableExists = std::find(existingTables.cbegin(), existingTables.cend(), table.name.toStdString())
                             != existingTables.cend();
    return tableExists && triggers == table.triggers.size() && storedFingerprint(db, table.name) == fingerprint;
}

void dropStaleDerivedTriggers(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables)
{
    const auto existingTables = derivedObjectNames(db, "table");
    const auto existingTriggers = derivedObjectNames(db, "trigger");
    // The tables in their declared form, whose triggers are the declared ones.
    std::vector<std::string> current;
    for (const auto &table : tables) {
        if (derivedTableIsCurrent(db, table, derivedFingerprint(table), existingTables, existingTriggers))
            current.push_back(table.name.toStdString() + "_");
    }
    for (const std::string &name : existingTriggers) {
        const bool kept = std::any_of(current.cbegin(), current.cend(),
                                      [&name](const std::string &prefix) { return name.rfind(prefix, 0) == 0; });
        if (!kept)
            exec(db, "DROP TRIGGER IF EXISTS " + quoted(QString::fromStdString(name)), Code::openFailed);
    }
}

void applyDerivedTables(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables, bool deferSlowFills)
{
    QSet<QString> declared;
    for (const auto &table : tables)
        declared.insert(table.name);
    const auto existingTables = derivedObjectNames(db, "table");
    auto existingTriggers = derivedObjectNames(db, "trigger");
    for (const auto &table : tables) {
        const QString fingerprint = derivedFingerprint(table);
        if (derivedTableIsCurrent(db, table, fingerprint, existingTables, existingTriggers)) {
            // Rows another writer changed since are derived again.
            for (const std::string &statement : table.refresh)
                exec(db, statement, Code::openFailed);
            continue;
        }
        // Rebuilt whole: a table whose triggers went missing (a migration) may have missed changes.
        dropDerivedTable(db, table.name, existingTriggers, Code::openFailed);
        exec(db, table.createTable, Code::openFailed);
        runFill(db, table, deferSlowFills);
        for (const std::string &statement : table.triggers)
            exec(db, statement, Code::openFailed);
        writeFingerprint(db, table.name, fingerprint);
        // A table rebuilt here took with it the triggers that later tables keep on it: listed afresh,
        // those tables are seen to miss them and are rebuilt too.
        existingTriggers = derivedObjectNames(db, "trigger");
    }
    for (const std::string &name : existingTables) {
        if (declared.contains(QString::fromStdString(name)))
            continue;
        const std::string prefix = name + "_";
        for (const std::string &trigger : existingTriggers) {
            if (trigger.rfind(prefix, 0) == 0)
                exec(db, "DROP TRIGGER IF EXISTS " + quoted(QString::fromStdString(trigger)), Code::openFailed);
        }
        exec(db, "DROP TABLE IF EXISTS " + quoted(QString::fromStdString(name)), Code::openFailed);
    }
}

namespace {

// The marked rows of one step, read outside any transaction.
using DeferredFillRow = PrecomputeRow;

// While a step's write waits for another connection's lock: a short sleep, then again, until the
// fill is asked to stop.
struct DeferredFillWait {
    const std::function<bool()> *stop = nullptr;
};

int deferredFillBusy(void *data, int)
{
    const auto *wait = static_cast<const DeferredFillWait *>(data);
    if ((*wait->stop)())
        return 0;
    sqlite3_sleep(2);
    return 1;
}

// The step's rows, in key order; empty when none is left. SQLite's result code.
int readDeferredRows(sqlite3 *db, const DerivedTableDeclaration::Deferred &deferred, int stepRows,
                     std::vector<DeferredFillRow> &rows)
{
    sqlite3_stmt *s = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, deferred.read.c_str(), -1, &s, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(s);
        return rc;
    }
    sqlite3_bind_int(s, 1, stepRows);
    const int inputCount = sqlite3_column_count(s) - 1;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        DeferredFillRow row;
        row.key = sqlite3_column_int64(s, 0);
        row.inputs = rowInputs(s, inputCount);
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// The step's values in one transaction; a row changed since it was read is no longer marked and is
// left as the change made it.
int writeDeferredRows(sqlite3 *db, const DerivedTableDeclaration::Deferred &deferred,
                      const std::vector<DeferredFillRow> &rows)
{
    if (const int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); rc != SQLITE_OK)
        return rc;
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, deferred.write.c_str(), -1, &s, nullptr);
    for (const DeferredFillRow &row : rows) {
        if (rc != SQLITE_OK)
            break;
        sqlite3_bind_int64(s, 1, row.key);
        sqlite3_bind_blob(s, 2, row.value.constData(), int(row.value.size()), SQLITE_STATIC);
        const int stepped = sqlite3_step(s);
        sqlite3_reset(s);
        rc = stepped == SQLITE_DONE ? SQLITE_OK : stepped;
    }
    sqlite3_finalize(s);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

} // namespace

// The calling thread's scheduling weight lowered to a background job's (nice 10). Raising a nice
// value needs no privilege; a refusal leaves the thread as it was.
void lowerThisThreadToBackground()
{
    constexpr int backgroundNice = 10;
    const auto thread = id_t(::syscall(SYS_gettid));
    if (::getpriority(PRIO_PROCESS, thread) < backgroundNice)
        (void)::setpriority(PRIO_PROCESS, thread, backgroundNice);
}

bool runDeferredFills(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables, int stepRows,
                      QThreadPool &pool, const std::function<bool()> &stop, const std::function<void()> &stepEnded)
{
    DeferredFillWait wait{&stop};
    sqlite3_busy_handler(db, &deferredFillBusy, &wait);
    const auto restore = qScopeGuard([db] { sqlite3_busy_handler(db, nullptr, nullptr); });
    for (const auto &table : tables) {
        if (!table.deferred)
            continue;
        const DerivedTableDeclaration::Deferred &deferred = *table.deferred;
        for (;;) {
            if (stop())
                return false;
            std::vector<DeferredFillRow> rows;
            if (readDeferredRows(db, deferred, stepRows, rows) != SQLITE_OK)
                return false;
            if (rows.empty())
                break;
            // In slices rather than rows: a slice lowers its thread once and then computes its rows.
            constexpr std::size_t sliceRows = 32;
            std::vector<std::pair<std::size_t, std::size_t>> slices;
            for (std::size_t first = 0; first < rows.size(); first += sliceRows)
                slices.emplace_back(first, std::min(rows.size(), first + sliceRows));
            QtConcurrent::blockingMap(&pool, slices, [&deferred, &rows](const std::pair<std::size_t, std::size_t> &slice) {
                lowerThisThreadToBackground();
                for (std::size_t i = slice.first; i < slice.second; ++i)
                    rows[i].value = deferred.compute(rows[i].inputs);
            });
            if (stop())
                return false;
            // Busy only once asked to stop: the rows are read again by the next run.
            const int written = writeDeferredRows(db, deferred, rows);
            stepEnded();
            if (written != SQLITE_OK)
                return false;
        }
    }
    return true;
}

} // namespace tavrel::store::detail
