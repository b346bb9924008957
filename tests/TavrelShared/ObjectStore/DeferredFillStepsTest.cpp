/*
 * Runs a deferred column fill over 1000 rows in small steps while a second connection to the same
 * database file tries to write between them. The callback given to runDeferredFills() notes at
 * each step end whether the write lock was free and how many rows were filled, and the checks
 * afterwards compare those notes with the step size.
 */
#include "ObjectStore/DerivedTables.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QThreadPool>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace tavrel::store::deferred_fill_steps_tests {

namespace {

// A missing or null first input gives an empty array, so the optional is never read while empty.
QByteArray upperCased(const std::vector<std::optional<QByteArray>> &inputs)
{
    return inputs.empty() || !inputs[0] ? QByteArray() : inputs[0]->toUpper();
}

sqlite3 *openStore(const QString &file)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // With a write-ahead log, one connection can read while another writes.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    return db;
}

std::int64_t countOf(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    // Stays -1 if the query fails, which no real count can equal.
    std::int64_t count = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        count = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return count;
}

} // namespace

// Between two steps the fill holds no lock and its step is committed: another connection that asks
// for the write lock then, without waiting at all, gets it and sees every row the step wrote.
TEST(DeferredFillSteps, EachStepIsCommittedAndItsLockLetGoBeforeTheNextBegins)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fill.store"));
    sqlite3 *fillDb = openStore(file);
    ASSERT_EQ(sqlite3_exec(fillDb,
                           "CREATE TABLE t(k INTEGER PRIMARY KEY, word BLOB, value BLOB, later INTEGER);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)"
                           " INSERT INTO t(k, word, later) SELECT i, CAST('word' || i AS BLOB), 1 FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    DerivedTableDeclaration table;
    table.name = QStringLiteral("t");
    DerivedTableDeclaration::Deferred deferred;
    // A non-null "later" marks a row as still to do. The write below clears it, so the next read
    // starts at the first unfilled row without keeping a position.
    deferred.read = "SELECT k, word FROM t WHERE later IS NOT NULL ORDER BY k LIMIT ?1";
    deferred.write = "UPDATE t SET value = ?2, later = NULL WHERE k = ?1 AND later IS NOT NULL";
    deferred.compute = &upperCased;
    table.deferred = deferred;

    sqlite3 *other = openStore(file);
    // With no waiting, a lock still held shows at once as a failed BEGIN.
    sqlite3_busy_timeout(other, 0);
    std::vector<std::int64_t> filledAtStepEnds;
    std::vector<int> beginsAtStepEnds;
    QThreadPool pool;
    const bool done = detail::runDeferredFills(
        fillDb, {table}, 128, pool, [] { return false; },
        [&] {
            beginsAtStepEnds.push_back(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
            filledAtStepEnds.push_back(countOf(other, "SELECT count(*) FROM t WHERE later IS NULL"));
            sqlite3_exec(other, "UPDATE t SET word = word WHERE k = 1", nullptr, nullptr, nullptr);
            // The lock must be released before the callback returns, as the next step needs it.
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });
    EXPECT_TRUE(done);
    // 1000 rows in steps of 128 take seven full steps (896 rows) and an eighth with the last 104.
    ASSERT_EQ(filledAtStepEnds.size(), std::size_t(8));
    for (std::size_t step = 0; step < filledAtStepEnds.size(); ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(beginsAtStepEnds[step], SQLITE_OK);
        EXPECT_EQ(filledAtStepEnds[step], std::min<std::int64_t>(1000, 128 * std::int64_t(step + 1)));
    }
    EXPECT_EQ(countOf(fillDb, "SELECT count(*) FROM t WHERE CAST(value AS TEXT) = upper(CAST(word AS TEXT))"), 1000);
    sqlite3_close(other);
    sqlite3_close(fillDb);
}

} // namespace tavrel::store::deferred_fill_steps_tests
