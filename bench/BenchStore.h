#pragma once

// What the store benchmarks share: the current schema and store options, a fixed clock and scope, a
// raw SQLite handle on a store file (the baseline writes rows through it by hand, and fills the
// derived tables once per transaction as the store's batches do), and a copy of the rows one write
// left in a store, to insert again with prepared statements in one transaction.

#include "Foundation/UuidGenerator.h"
#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/SelectedScope.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "BenchSQLite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tavrel::bench {

inline const QString benchStoreScope = QStringLiteral("account:bench");

inline QDateTime benchStoreNow()
{
    // Read once: the clock is asked for every staged change, and the application's costs no parse.
    static const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00.000Z"), Qt::ISODateWithMs);
    return now;
}

inline std::shared_ptr<const store::Schema> benchStoreSchema()
{
    // The schema the application opens its store with, so the application opens this store as it is.
    return persistence::schemaOf(persistence::currentSchemaVersion);
}

inline store::ContainerOptions benchStoreOptions()
{
    store::ContainerOptions options;
    options.indexes = persistence::currentIndexDeclarations();
    options.derivedTables = persistence::currentDerivedTables();
    return options;
}

inline std::shared_ptr<store::ModelContainer> openBenchStore(const QString &path)
{
    return store::ModelContainer::open(store::StoreLocation::file(path), benchStoreSchema(), nullptr,
                                       benchStoreOptions());
}

// A store file with a deck repository whose writes stage their outbox rows, as the window's does.
struct BenchDeckStore {
    explicit BenchDeckStore(const QString &path) : container(openBenchStore(path)) {}

    std::shared_ptr<store::ModelContainer> container;
    persistence::FixedSelectedScope scope{benchStoreScope};
    StoredContentOutbox outbox{container->mainContext(), scope, benchStoreNow};
    std::unique_ptr<LocalDeckRepository> repository = [this] {
        LocalDeckRepository::Collaborators with;
        with.outbox = &outbox;
        with.now = benchStoreNow;
        return std::make_unique<LocalDeckRepository>(container->mainContext(), scope, with);
    }();
};

struct BenchRawDatabase {
    sqlite3 *db = nullptr;
    explicit BenchRawDatabase(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~BenchRawDatabase() { sqlite3_close_v2(db); }
    BenchRawDatabase(const BenchRawDatabase &) = delete;
    BenchRawDatabase &operator=(const BenchRawDatabase &) = delete;

    // A fresh store made by the object store (tables, indexes, triggers), then opened by hand as the
    // store opens its own connections, with the functions the derived tables' triggers call.
    [[nodiscard]] static std::unique_ptr<BenchRawDatabase> freshStore(const QString &path)
    {
        (void)openBenchStore(path);
        auto raw = std::make_unique<BenchRawDatabase>(path);
        benchExec(raw->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
        store::detail::registerDerivedFunctions(raw->db, benchStoreOptions().derivedTables);
        return raw;
    }

    // Opens a transaction in which the derived tables take the rows inserted when it ends, one
    // statement each, as the store's batches fill them, with the page cache of such a batch;
    // commitBatch fills them and commits.
    // `cards`: how many cards the batch writes, for the page cache the repository's batch of as many
    // takes.
    void beginBatch(qsizetype cards = 0) const
    {
        // The page cache and temporary store the store's batch takes, so that both keep the same
        // pages and neither writes its statement journals to a file.
        const int cacheKiB = LocalDeckRepository::batchPageCacheKiB(cards).value_or(65536);
        benchExec(db, ("PRAGMA cache_size = -" + std::to_string(cacheKiB) + "; PRAGMA temp_store = MEMORY").c_str());
        benchExec(db, "BEGIN IMMEDIATE");
        for (const std::string &statement : store::detail::derivedBatchBeginStatements(benchStoreOptions().derivedTables))
            benchExec(db, statement.c_str());
    }
    // Empty when it committed, else SQLite's message. The derived tables named in `writtenByHand`
    // took the batch's rows from the baseline itself, so their fills are left out.
    [[nodiscard]] QString commitBatch(const QStringList &writtenByHand = {}) const
    {
        std::vector<store::DerivedTableDeclaration> tables = benchStoreOptions().derivedTables;
        for (store::DerivedTableDeclaration &table : tables) {
            if (writtenByHand.contains(table.name))
                table.batchFill.clear();
        }
        for (const std::string &statement : store::detail::derivedBatchEndStatements(tables)) {
            if (sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                return QString::fromUtf8(sqlite3_errmsg(db));
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
        return {};
    }

    [[nodiscard]] QStringList strings(const char *sql) const
    {
        QStringList out;
        sqlite3_stmt *s = benchPrepare(db, sql);
        while (benchStepRow(s))
            out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))));
        sqlite3_finalize(s);
        return out;
    }
};

// The statements deriving what card rows leave stale, prepared once and run before each commit of a
// raw baseline whose triggers stay on, as the store's save runs them.
class BenchDerivedRefresh {
public:
    explicit BenchDerivedRefresh(sqlite3 *db)
    {
        for (const auto &table : benchStoreOptions().derivedTables) {
            for (const std::string &statement : table.refresh)
                m_statements.push_back(benchPrepare(db, statement.c_str()));
        }
    }
    ~BenchDerivedRefresh()
    {
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
    }
    BenchDerivedRefresh(const BenchDerivedRefresh &) = delete;
    BenchDerivedRefresh &operator=(const BenchDerivedRefresh &) = delete;

    void run() const
    {
        for (sqlite3_stmt *statement : m_statements)
            benchStepDone(statement);
    }

private:
    std::vector<sqlite3_stmt *> m_statements;
};

// The rows of every table a write filled, as they were stored, parents before children. Tables the
// store fills itself (derived tables kept by triggers, SQLite's own) are left out: inserting the
// rows again fires the same triggers.
class BenchStoredRows {
public:
    using Value = std::variant<std::monostate, std::int64_t, double, QByteArray /*text*/, std::vector<char> /*blob*/>;
    struct Table {
        QString name;
        QStringList columns;
        std::vector<std::vector<Value>> rows;
    };

    // The rows of `path` that a fresh store does not hold (by rowid).
    [[nodiscard]] static BenchStoredRows read(const QString &path, const QString &scratchFolder)
    {
        const QString freshPath = scratchFolder + QStringLiteral("/fresh.store");
        (void)BenchRawDatabase::freshStore(freshPath);
        return readBeyond(path, freshPath);
    }

    // Every row of one table of `path` (a derived one too), in row order.
    [[nodiscard]] static BenchStoredRows readTable(const QString &path, const QString &table)
    {
        BenchRawDatabase source(path);
        BenchStoredRows rows;
        rows.m_tables.push_back(readRows(source, table, 0));
        return rows;
    }

    // The rows of `path` beyond those of `baseline`, a copy of it taken earlier (by rowid), in the
    // order written; the tables named in `leftOut` are skipped.
    [[nodiscard]] static BenchStoredRows readBeyond(const QString &path, const QString &baseline,
                                                    const QStringList &leftOut = {})
    {
        QHash<QString, std::int64_t> baselineMaximum;
        {
            BenchRawDatabase before(baseline);
            for (const QString &table : contentTables(before))
                baselineMaximum.insert(table, maximumRowID(before, table));
        }
        BenchRawDatabase source(path);
        QStringList tables = contentTables(source);
        for (const QString &name : leftOut)
            tables.removeAll(name);
        BenchStoredRows rows;
        for (const QString &table : orderedByParents(source, tables)) {
            Table copied = readRows(source, table, baselineMaximum.value(table, 0));
            if (!copied.rows.empty())
                rows.m_tables.push_back(std::move(copied));
        }
        return rows;
    }

    [[nodiscard]] const std::vector<Table> &tables() const { return m_tables; }

    [[nodiscard]] std::int64_t rowCount() const
    {
        std::int64_t count = 0;
        for (const Table &table : m_tables)
            count += std::int64_t(table.rows.size());
        return count;
    }

    // Every row with one prepared insert per table, in one transaction whose derived rows are filled
    // when it ends, as the store's batch does; empty when it committed, else the table and SQLite's
    // message.
    [[nodiscard]] QString insertInto(BenchRawDatabase &raw) const;

private:
    // The rows of `table` past row `after`, by rowid (a table without rowids: every row, in key order).
    [[nodiscard]] static Table readRows(const BenchRawDatabase &source, const QString &table, std::int64_t after)
    {
        Table copied{table, {}, {}};
        const bool rowids = !source.strings(QStringLiteral("SELECT 1 FROM pragma_table_list WHERE name = '%1' "
                                                           "AND wr = 0").arg(table).toUtf8().constData())
                                 .isEmpty();
        const QByteArray sql = (rowids ? QStringLiteral("SELECT rowid, * FROM \"%1\" WHERE rowid > %2 ORDER BY rowid")
                                             .arg(table)
                                             .arg(after)
                                       : QStringLiteral("SELECT 0, * FROM \"%1\"").arg(table))
                                   .toUtf8();
        sqlite3_stmt *s = benchPrepare(source.db, sql.constData());
        const int columns = sqlite3_column_count(s);
        for (int c = 1; c < columns; ++c)
            copied.columns.append(QString::fromUtf8(sqlite3_column_name(s, c)));
        while (benchStepRow(s)) {
            std::vector<Value> row;
            row.reserve(std::size_t(columns - 1));
            for (int c = 1; c < columns; ++c)
                row.push_back(columnValue(s, c));
            copied.rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        return copied;
    }

    [[nodiscard]] static QString failed(BenchRawDatabase &raw, const QString &where)
    {
        const QString message = where + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(raw.db));
        sqlite3_exec(raw.db, "ROLLBACK", nullptr, nullptr, nullptr); // cleanup on a path already failing
        return message;
    }

public:
    // Also read by benchmarks that replay what a store wrote.
    [[nodiscard]] static QStringList contentTables(const BenchRawDatabase &raw)
    {
        return raw.strings("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                           "AND substr(name, 1, 1) <> '_' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name");
    }

    [[nodiscard]] static std::int64_t maximumRowID(const BenchRawDatabase &raw, const QString &table)
    {
        const QByteArray sql = QStringLiteral("SELECT coalesce(max(rowid), 0) FROM \"%1\"").arg(table).toUtf8();
        const QStringList values = raw.strings(sql.constData());
        return values.isEmpty() ? 0 : values.first().toLongLong();
    }

    // Parents first, so that the inserts meet every foreign key at once.
    [[nodiscard]] static QStringList orderedByParents(const BenchRawDatabase &raw, const QStringList &tables)
    {
        QHash<QString, QSet<QString>> parents;
        for (const QString &table : tables) {
            const QByteArray sql = QStringLiteral("SELECT \"table\" FROM pragma_foreign_key_list('%1')").arg(table).toUtf8();
            for (const QString &parent : raw.strings(sql.constData()))
                if (parent != table && tables.contains(parent))
                    parents[table].insert(parent);
        }
        QStringList ordered;
        QStringList left = tables;
        while (!left.isEmpty()) {
            const auto ready = std::find_if(left.begin(), left.end(), [&](const QString &table) {
                const QSet<QString> &needed = parents[table];
                return std::all_of(needed.begin(), needed.end(), [&](const QString &p) { return ordered.contains(p); });
            });
            // A cycle of foreign keys: take the rest in name order.
            const auto next = ready == left.end() ? left.begin() : ready;
            ordered.append(*next);
            left.erase(next);
        }
        return ordered;
    }

    [[nodiscard]] static Value columnValue(sqlite3_stmt *s, int column)
    {
        switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(s, column);
        case SQLITE_FLOAT: return sqlite3_column_double(s, column);
        case SQLITE_TEXT:
            return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                              sqlite3_column_bytes(s, column));
        case SQLITE_BLOB: {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(s, column));
            return std::vector<char>(bytes, bytes + sqlite3_column_bytes(s, column));
        }
        default: return std::monostate{};
        }
    }

    static void bindValue(sqlite3_stmt *s, int index, const Value &value)
    {
        if (const auto *integer = std::get_if<std::int64_t>(&value))
            sqlite3_bind_int64(s, index, *integer);
        else if (const auto *real = std::get_if<double>(&value))
            sqlite3_bind_double(s, index, *real);
        else if (const auto *text = std::get_if<QByteArray>(&value))
            sqlite3_bind_text(s, index, text->constData(), int(text->size()), SQLITE_STATIC);
        else if (const auto *blob = std::get_if<std::vector<char>>(&value))
            sqlite3_bind_blob(s, index, blob->data(), int(blob->size()), SQLITE_STATIC);
        else
            sqlite3_bind_null(s, index);
    }

private:
    std::vector<Table> m_tables;
};

// One prepared insert per table of a copy of stored rows, each putting the table's rows back in the
// order written, as far as a replay asks.
class BenchTableInserts {
public:
    BenchTableInserts(const BenchRawDatabase &raw, const BenchStoredRows &rows) : m_raw(raw)
    {
        for (const BenchStoredRows::Table &table : rows.tables()) {
            QStringList marks;
            for (qsizetype i = 0; i < table.columns.size(); ++i)
                marks.append(QStringLiteral("?%1").arg(i + 1));
            const QByteArray sql = QStringLiteral("INSERT INTO \"%1\" (\"%2\") VALUES (%3)")
                                       .arg(table.name, table.columns.join(QStringLiteral("\",\"")),
                                            marks.join(QLatin1Char(',')))
                                       .toUtf8();
            Insert insert;
            insert.table = &table;
            if (sqlite3_prepare_v2(raw.db, sql.constData(), -1, &insert.statement, nullptr) != SQLITE_OK && m_failure.isEmpty())
                m_failure = table.name + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(raw.db));
            m_inserts.push_back(insert);
        }
    }
    ~BenchTableInserts()
    {
        for (const Insert &insert : m_inserts)
            sqlite3_finalize(insert.statement);
    }
    BenchTableInserts(const BenchTableInserts &) = delete;
    BenchTableInserts &operator=(const BenchTableInserts &) = delete;

    [[nodiscard]] std::size_t tableCount() const { return m_inserts.size(); }
    // The table's `column` takes a new random identifier in each row, as a writer makes one for each
    // row it writes (the outbox's mutation ids), in place of the one copied.
    void makeFreshIdentifiers(std::size_t index, const QString &column)
    {
        m_inserts[index].freshColumn = int(m_inserts[index].table->columns.indexOf(column));
    }
    [[nodiscard]] const BenchStoredRows::Table &table(std::size_t index) const { return *m_inserts[index].table; }
    // How many rows of the table went in so far.
    [[nodiscard]] std::size_t inserted(std::size_t index) const { return m_inserts[index].next; }

    // Inserts the table's rows that have not gone in, up to row `until` (not included); false when
    // one failed (see failure()).
    bool insertUpTo(std::size_t index, std::size_t until)
    {
        Insert &insert = m_inserts[index];
        until = std::min(until, insert.table->rows.size());
        for (; insert.next < until && m_failure.isEmpty(); ++insert.next) {
            const auto &values = insert.table->rows[insert.next];
            for (std::size_t c = 0; c < values.size(); ++c)
                BenchStoredRows::bindValue(insert.statement, int(c) + 1, values[c]);
            if (insert.freshColumn >= 0) {
                const QByteArray id = m_identifiers.next().toRfc4122();
                sqlite3_bind_blob(insert.statement, insert.freshColumn + 1, id.constData(), int(id.size()),
                                  SQLITE_TRANSIENT);
            }
            if (sqlite3_step(insert.statement) != SQLITE_DONE)
                m_failure = insert.table->name + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(m_raw.db));
            sqlite3_reset(insert.statement);
        }
        return m_failure.isEmpty();
    }
    // The first failure (the table and SQLite's message), or empty.
    [[nodiscard]] const QString &failure() const { return m_failure; }
    // A replay's end check: every stored row went in again.
    void expectEveryRowInserted() const
    {
        for (const Insert &insert : m_inserts) {
            benchExpectCount(insert.table->name.toUtf8().constData(), sqlite3_int64(insert.next),
                             sqlite3_int64(insert.table->rows.size()));
        }
    }

private:
    struct Insert {
        sqlite3_stmt *statement = nullptr;
        const BenchStoredRows::Table *table = nullptr;
        std::size_t next = 0;
        int freshColumn = -1;
    };

    const BenchRawDatabase &m_raw;
    std::vector<Insert> m_inserts;
    UuidGenerator m_identifiers;
    QString m_failure;
};

// The journal rows of one apply run by kind, in the order the store applied them: decks, then notes,
// then cards. Tells a replay how far each table's rows go once a row is applied: a table with as many
// rows as one kind has rows belongs to that kind (the notes' own table to the notes, any other to the
// cards when they are as many), any other table spreads evenly over all the rows.
struct BenchApplyOrder {
    std::size_t decks = 0;
    std::size_t notes = 0;
    std::size_t cards = 0;

    [[nodiscard]] std::size_t rows() const { return decks + notes + cards; }

    // The rows of `table` written once the applied rows 0 to `row` are, of which `written` are so far
    // (a commit may settle many rows: the decks first, then the notes, then the cards).
    [[nodiscard]] std::size_t rowsThrough(const BenchStoredRows::Table &table, std::size_t row, std::size_t written) const
    {
        const std::size_t applied = row + 1;
        const std::size_t total = table.rows.size();
        const auto through = [applied](std::size_t before, std::size_t count) {
            return applied <= before ? std::size_t(0) : std::min(applied - before, count);
        };
        if (total == decks || total == notes || total == cards) {
            const std::size_t mine = total == decks ? through(0, decks)
                                   : table.name == QLatin1String("PersistedNote") ? through(decks, notes)
                                                                                  : through(decks + notes, cards);
            return std::max(mine, written);
        }
        return total * applied / rows();
    }
};

inline QString BenchStoredRows::insertInto(BenchRawDatabase &raw) const
{
    qsizetype cards = 0;
    for (const Table &table : m_tables) {
        if (table.name == QLatin1String("PersistedFlashcard"))
            cards += qsizetype(table.rows.size());
    }
    raw.beginBatch(cards);
    {
        BenchTableInserts inserts(raw, *this);
        for (std::size_t t = 0; t < inserts.tableCount(); ++t) {
            if (!inserts.insertUpTo(t, inserts.table(t).rows.size())) {
                const QString failure = inserts.failure();
                sqlite3_exec(raw.db, "ROLLBACK", nullptr, nullptr, nullptr); // cleanup on a path already failing
                return failure;
            }
        }
        inserts.expectEveryRowInserted();
    }
    if (const QString failure = raw.commitBatch(); !failure.isEmpty())
        return failed(raw, QStringLiteral("commit"));
    return {};
}

} // namespace tavrel::bench
