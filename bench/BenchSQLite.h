#pragma once

// Checked calls for the benchmarks' hand-written SQLite baselines. A baseline times work that must
// have happened: a step that fails aborts the run with SQLite's message, so a ratio is never taken
// against statements that silently did nothing.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tavrel::bench {

[[noreturn]] inline void benchSQLiteFailed(sqlite3 *db, const char *what)
{
    std::fprintf(stderr, "bench: %s failed: %s\n", what, db ? sqlite3_errmsg(db) : "no database");
    std::abort();
}

[[nodiscard]] inline sqlite3_stmt *benchPrepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK || !statement)
        benchSQLiteFailed(db, sql);
    return statement;
}

inline void benchExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        benchSQLiteFailed(db, sql);
}

inline void benchExec(sqlite3 *db, const std::string &sql) { benchExec(db, sql.c_str()); }

// A write: the step must finish; the statement is reset for its next bindings.
inline void benchStepDone(sqlite3_stmt *statement)
{
    if (sqlite3_step(statement) != SQLITE_DONE)
        benchSQLiteFailed(sqlite3_db_handle(statement), sqlite3_sql(statement));
    sqlite3_reset(statement);
}

// A read: true for a row, false at the end; anything else aborts.
[[nodiscard]] inline bool benchStepRow(sqlite3_stmt *statement)
{
    const int result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        benchSQLiteFailed(sqlite3_db_handle(statement), sqlite3_sql(statement));
    return false;
}

// The one integer a query answers, e.g. a count.
[[nodiscard]] inline sqlite3_int64 benchScalar(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *statement = benchPrepare(db, sql);
    if (!benchStepRow(statement))
        benchSQLiteFailed(db, sql);
    const sqlite3_int64 value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// A baseline's end check: what it wrote or read is what it was meant to.
inline void benchExpectCount(const char *what, sqlite3_int64 actual, sqlite3_int64 expected)
{
    if (actual == expected)
        return;
    std::fprintf(stderr, "bench: %s: %lld rows where %lld were expected\n", what, static_cast<long long>(actual),
                 static_cast<long long>(expected));
    std::abort();
}

// The rows a table holds, against what a baseline wrote.
inline void benchExpectTableRows(sqlite3 *db, const char *table, sqlite3_int64 expected)
{
    const std::string sql = std::string("SELECT count(*) FROM \"") + table + "\"";
    benchExpectCount(table, benchScalar(db, sql.c_str()), expected);
}

} // namespace tavrel::bench
