#pragma once

// Tables of figures derived from the stored rows and kept current by SQLite triggers in the same
// transaction as every change of those rows, whoever makes it (a repository, the sync apply, a scope
// move). Like secondary indexes they are no part of the stored shape: they are made at open, filled
// from the rows when they are new or their declaration changed, and read with ModelContext::select.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QThreadPool;
struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace tavrel::store {

class ModelContext;

struct DerivedTableDeclaration {
    QString name;                      // the table; starts with "_tavrel_derived_", as do its triggers
    std::string createTable;           // CREATE TABLE of the table
    std::vector<std::string> triggers; // CREATE TRIGGER statements keeping it current
    std::vector<std::string> fill;     // statements filling the empty table from the stored rows
    // Deterministic SQL functions its fill and triggers call, made on every connection of the
    // container, so that any of them may write the rows the triggers watch. A change of what one
    // computes needs a new name: the stored table is rebuilt only when its statements change.
    struct Function {
        std::string name;
        int argumentCount = 0;
        void (*call)(sqlite3_context *, int, sqlite3_value **) = nullptr;
    };
    std::vector<Function> functions;
    // For a batch of inserts (beginDerivedBatch): the stored tables whose rows inserted in the batch
    // the triggers leave alone (each such trigger's condition holds derivedBatchSkips), and the
    // statements that, when the batch ends, derive the table's rows from those rows as they then
    // are, as the triggers would have row by row (derivedBatchMark names where the batch began).
    std::vector<QString> batchTables;
    std::vector<std::string> batchFill;
    // Pure work the fill would do row by row on the writing thread, done first on the pool's threads
    // (it runs in the fill's transaction, so the rows read are the rows the fill reads). `read` selects
    // each row's integer key, then its inputs (text, blob or NULL); `compute` derives the row's value
    // from them on any thread, exactly as the fill's own SQL function does. The fill asks for a row's
    // value with the SQL function `function`(key), NULL for a key read none for, so that it names its
    // own derivation beside it: coalesce(<function>(key), <derivation>). It answers only during the fill.
    struct Precomputed {
        std::string function;
        std::string read;
        QByteArray (*compute)(const std::vector<std::optional<QByteArray>> &inputs) = nullptr;
    };
    std::optional<Precomputed> precomputed;
    // Rows the fill takes, in one ordered pass, where SQL would find them only by sorting or by a
    // lookup per row: of the rows `read` selects, in its order, the first of each key (its first
    // `keyColumns` columns, equal as GROUP BY finds them; a row with a NULL among them is skipped). The
    // fill reads them from the table `table` (columns c0, c1, ... of each row kept, in the order kept):
    // derivedFirstOfEachRows selects them. It is there only during the fill.
    struct FirstOfEach {
        std::string table;
        std::string read;
        int keyColumns = 1;
    };
    std::optional<FirstOfEach> firstOfEach;
    // Statements that derive again the rows the triggers left stale. Triggers that call none of the
    // functions above keep the rows any SQLite writer changes correct, by marking what they cannot
    // work out; the container's connections then run these before every save they commit and when
    // the tables are applied at open, so that a save never leaves a stale row behind.
    std::vector<std::string> refresh;
    // A fill too slow for the open, as it works a value out per row with the app's code: where the
    // store is a file, the open runs this `fill` instead, which makes every row with that value left
    // out (NULL, as a trigger leaves a stale row) and the row marked, and the container's derived fill
    // (ModelContainer::startDerivedFill) works the marked values out afterwards on a thread of its own,
    // a short transaction a step, so that no other write waits long on it. Meanwhile readers derive a
    // marked row as they derive a stale one, and the refresh leaves marked rows to that fill. `read`
    // selects the integer key and then the inputs (text, blob or NULL) of at most ?1 marked rows;
    // `compute` derives a row's value from them on any thread, as the table's own SQL function does;
    // `write` stores value ?2 for key ?1 and unmarks the row only while it is still marked: a trigger
    // that makes a marked row stale unmarks it, so that a value worked out before a change is never
    // stored after it.
    struct Deferred {
        std::vector<std::string> fill;
        std::string read;
        std::string write;
        QByteArray (*compute)(const std::vector<std::optional<QByteArray>> &inputs) = nullptr;
    };
    std::optional<Deferred> deferred;
};

// SELECT of the rows a fill's FirstOfEach kept (in its `table`), in the order kept: their `columns`
// first columns as c0, c1, ...
[[nodiscard]] std::string derivedFirstOfEachRows(std::string_view table, int columns);

// CREATE TRIGGER "<table>_<name>" <when> BEGIN <body> END: named after its table, so that it carries
// the derived prefix and two tables' triggers never clash.
[[nodiscard]] std::string derivedTableTrigger(std::string_view table, std::string_view name, std::string_view when,
                                              std::string_view body);

// A condition for a trigger on `table` (a stored table's name): false for the row `row` (NEW or OLD)
// when a batch under way inserted it, so that the batch's fill derives it instead.
[[nodiscard]] std::string derivedBatchSkips(std::string_view table, std::string_view row);
// "<event> WHEN <condition>" for a trigger on `table` that leaves the batch's rows to its fill: the
// batch skip of `row`, and `condition` when given.
[[nodiscard]] std::string derivedBatchWhen(std::string_view event, std::string_view table, std::string_view row,
                                           std::string_view condition = {});
// The row number of `table` after which the rows of the batch under way begin, for a batch fill.
[[nodiscard]] std::string derivedBatchMark(std::string_view table);

// A batch of many inserts (an import): until endDerivedBatch, the derived tables' triggers leave the
// rows inserted into the tables their declarations name alone, and endDerivedBatch derives them all
// with one statement per table. Rows of the batch may change or go again before it ends; rows stored
// before it are changed only apart from the batch's rows (their triggers keep running). Both run in
// the context's unit of work: the marks are never saved, as endDerivedBatch removes them, and a
// rollback drops them with the batch. Nothing happens for a store without such declarations. Throws
// the store's error (saveFailed, transactionEnded); the caller then rolls back.
void beginDerivedBatch(ModelContext &context);
void endDerivedBatch(ModelContext &context);

// Values a batch's caller worked out ahead (on other threads, from the very bytes it stores), so that
// the batch fill need not derive them row by row on the writing thread. A batch fill asks for one
// through derivedPrepared: the value prepared under `slot` for the row stands in for `fallback` only
// while the row's `inputs` (SQL expressions, each text, blob or NULL) digest to what the value was
// prepared from, so that a row changed after its value was prepared is derived as it then is.
struct PreparedDerivedValue {
    std::int64_t row = 0; // the row number (_pk) in the batch table the fill reads
    QByteArray digest;    // derivedInputsDigest of the inputs the value was worked out from
    QByteArray value;
};
// The digest of a row's inputs, in the order the fill lists them; none is a NULL. Any thread.
[[nodiscard]] QByteArray derivedInputsDigest(std::initializer_list<std::optional<QByteArrayView>> inputs);
// The SQL expression: the prepared value of `slot` for row `row` when its inputs still digest alike,
// else `fallback`, which is evaluated only then.
[[nodiscard]] std::string derivedPrepared(std::string_view slot, std::string_view row,
                                          const std::vector<std::string> &inputs, std::string_view fallback);
// Records prepared values for the batch under way in the context's unit of work; they go when the
// batch ends or the unit is rolled back. Throws the store's error (saveFailed, transactionEnded).
void prepareDerivedValues(ModelContext &context, std::string_view slot, const std::vector<PreparedDerivedValue> &values);

namespace detail {

// Makes each declared table with its triggers and fills it, unless the store holds it already in the
// declared form; drops derived tables and triggers no longer declared. Inside the caller's
// transaction. Throws ObjectStoreError(openFailed) when SQLite refuses a statement.
// `deferSlowFills`: tables with a Deferred fill take it, leaving their marked rows to
// runDeferredFills.
void applyDerivedTables(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables, bool deferSlowFills = false);
// Lowers the calling thread to a background job's scheduling weight, for work that must never take
// a core the window's thread wants.
void lowerThisThreadToBackground();
// Works out the rows the deferred fills left marked, `stepRows` rows a transaction, until none is
// left or `stop` answers true (asked between steps); a write that waits for another connection's lock
// gives up when `stop` does. Each step reads outside any transaction, computes on `pool`'s threads
// (each lowered to background priority, so a busy machine gives its cores to the window first) and
// then writes in a transaction of its own, after which `stepEnded` runs. True once no marked row is
// left; false when stopped or when SQLite refused a statement (the rows left stay marked for the
// next run).
[[nodiscard]] bool runDeferredFills(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables, int stepRows,
                                    QThreadPool &pool, const std::function<bool()> &stop,
                                    const std::function<void()> &stepEnded);
// Drops the triggers of every derived table that is not in its declared form (its statements changed,
// or it is no longer declared), for an open that applies the tables later: until then nothing fires
// that an earlier build wrote (rules since mended included), as those tables are rebuilt and refilled
// from the rows anyway. Tables in their declared form keep their triggers. Throws
// ObjectStoreError(openFailed).
void dropStaleDerivedTriggers(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables);
// Runs the tables' refresh statements in the caller's transaction; SQLite's result code.
[[nodiscard]] int refreshDerivedTables(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables);
// Makes the functions the tables declare on the connection.
void registerDerivedFunctions(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables);
// The statements beginDerivedBatch and endDerivedBatch run for the tables, for a connection of its own
// (a baseline writing the same rows by hand) to run in its transaction.
[[nodiscard]] std::vector<std::string> derivedBatchBeginStatements(const std::vector<DerivedTableDeclaration> &tables);
[[nodiscard]] std::vector<std::string> derivedBatchEndStatements(const std::vector<DerivedTableDeclaration> &tables);
// Drops every derived trigger, so that a migration that rebuilds tables meets none of them; the next
// open makes and refills them.
void dropDerivedTriggers(sqlite3 *db);

// For rows written beside a store (a scratch file holding one table as the store will, attached to
// the connection): makes and fills, in the connection's main database and in declaration order, each
// declared table whose fill reads only what the connection holds (that table, and the tables filled
// before it). Each table is filled as applyDerivedTables fills it, in a transaction of its own; one
// whose fill fails (it reads a table the connection does not hold, say) is left out, and so is one
// with a Deferred fill. `stop` is asked before each table. Answers the tables filled, in declaration
// order. Throws nothing.
[[nodiscard]] std::vector<QString> fillDerivedTablesBeside(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables,
                                                           const std::function<bool()> &stop);
// Drops every declared table that a trigger on the stored table `table` keeps, with its triggers (and
// so the triggers other tables keep on it), in the caller's transaction: for many rows about to come
// into that table, which then fire none of them. The tables so dropped are no longer current, and the
// next applyDerivedTables fills them again. Throws ObjectStoreError (saveFailed when SQLite refuses a
// drop, openFailed when the derived triggers cannot be listed).
void setAsideDerivedTablesOn(sqlite3 *db, const QString &table, const std::vector<DerivedTableDeclaration> &tables);
// Takes tables that fillDerivedTablesBeside filled in the attached database `schema` into the main
// database, in the caller's transaction, once their rows are there too: each made anew with the
// indexes the fill gave it there and its rows copied, then, all copied, their triggers made and their
// fingerprints written, so that they stand as applyDerivedTables leaves them and the triggers keep
// them from here on. Throws ObjectStoreError(saveFailed) when SQLite refuses a statement.
void adoptDerivedTables(sqlite3 *db, const std::string &schema, const std::vector<DerivedTableDeclaration> &tables,
                        const std::vector<QString> &filled);

} // namespace detail

} // namespace tavrel::store
