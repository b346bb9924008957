// The Anki collection connection: how each open mode treats the file, the fixed failure texts, the
// settings an untrusted collection is read under, and text that survives embedded NULs.

#include "Interchange/Anki/AnkiSQLite.h"

#include "Interchange/InterchangeAssets.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <functional>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Returns the message of the InterchangeError the action throws, after checking its kind. If
// nothing is thrown, the failure is recorded and the result is empty, so a caller's comparison
// with a fixed text fails as well.
QString ankiSQLFailure(const std::function<void()> &action)
{
    try {
        action();
    } catch (const InterchangeError &error) {
        EXPECT_EQ(error.kind(), InterchangeError::Kind::malformed);
        return error.message();
    }
    ADD_FAILURE() << "no InterchangeError";
    return {};
}

// Gives the first column of the first row, or -1 when preparing or stepping fails or there is no
// row. It calls sqlite3 directly because AnkiSQLite::run reports a returned row as a failure.
std::int64_t ankiSQLInteger(const AnkiSQLite &database, const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(database.db(), sql, -1, &statement, nullptr), SQLITE_OK) << sql;
    std::int64_t value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return value;
}

// The writable connection ends with this function, so a test opens a finished file. The view w
// gives the same value as table t, which shows whether only the view is refused.
QString ankiCollectionWithRow(const QTemporaryDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    const AnkiSQLite database = AnkiSQLite::open(path, true);
    database.exec(QStringLiteral("CREATE TABLE t (v); INSERT INTO t VALUES (42); CREATE VIEW w AS SELECT v FROM t;"));
    return path;
}

} // namespace

TEST(AnkiSQLite, ReadOnlyOpenNeedsAnExistingFileAndWritableOpenCreatesOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing.anki2"));
    EXPECT_EQ(ankiSQLFailure([&] { (void)AnkiSQLite::open(path, false); }),
              QStringLiteral("Could not open Anki collection database"));
    EXPECT_FALSE(QFile::exists(path)) << "a read-only open creates nothing";

    const AnkiSQLite created = AnkiSQLite::open(path, true);
    ASSERT_NE(created.db(), nullptr);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(ankiSQLInteger(created, "SELECT count(*) FROM sqlite_master"), 0);
}

TEST(AnkiSQLite, ScriptFailureNamesSQLiteMessageAndKeepsEarlierStatements)
{
    QTemporaryDir folder;
    const AnkiSQLite database = AnkiSQLite::open(folder.filePath(QStringLiteral("c.anki2")), true);
    // The middle statement fails: a, created before it, stays, and the third statement is never
    // reached. Were the script rolled back as a whole, the count for a would be 0.
    const QString message = ankiSQLFailure(
        [&] { database.exec(QStringLiteral("CREATE TABLE a (x); INSERT INTO nowhere VALUES (1); CREATE TABLE b (y);")); });
    EXPECT_EQ(message, QStringLiteral("Anki DB error: no such table: nowhere"));
    EXPECT_EQ(ankiSQLInteger(database, "SELECT count(*) FROM sqlite_master WHERE name = 'a'"), 1);
    EXPECT_EQ(ankiSQLInteger(database, "SELECT count(*) FROM sqlite_master WHERE name = 'b'"), 0);
}

TEST(AnkiSQLite, RunFailsUnlessTheStatementIsDone)
{
    QTemporaryDir folder;
    const AnkiSQLite database = AnkiSQLite::open(ankiCollectionWithRow(folder, QStringLiteral("c.anki2")), true);
    // The failure text tells the stage. A wrong column count or a missing table stops the
    // statement while it is prepared; abs of the smallest 64-bit integer prepares well and
    // overflows only when stepped, since 9223372036854775808 does not fit.
    const struct {
        const char *sql;
        const char *failure;
    } cases[] = {
        {"SELECT v FROM t", "Anki DB write failed"},                 // a row is not done
        {"INSERT INTO t VALUES (1, 2)", "Anki DB prepare failed"},    // wrong column count
        {"INSERT INTO missing VALUES (1)", "Anki DB prepare failed"}, // no such table
        {"INSERT INTO t VALUES (abs(-9223372036854775807 - 1))", "Anki DB write failed"}, // fails in its step
    };
    for (const auto &entry : cases)
        EXPECT_EQ(ankiSQLFailure([&] { database.run(QString::fromUtf8(entry.sql), {}); }), QString::fromUtf8(entry.failure))
            << entry.sql;
    EXPECT_EQ(ankiSQLInteger(database, "SELECT count(*) FROM t"), 1);
}

TEST(AnkiSQLite, BindsEachValueKindAndKeepsTextWithNULs)
{
    QTemporaryDir folder;
    const AnkiSQLite database = AnkiSQLite::open(folder.filePath(QStringLiteral("c.anki2")), true);
    database.exec(QStringLiteral("CREATE TABLE r (i INTEGER, d REAL, s TEXT)"));
    // In UTF-8 this is 7 bytes: a, NUL, b, two for é, U+001F and c. Code that measured the text up
    // to its first NUL would keep only the a.
    const QString text = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b\u00e9\u001fc");
    // The integer is -(2^53 + 1), which a double cannot hold, so a detour through floating point
    // would change it. 0.25 is exact in binary, so it can be compared for equality below.
    database.run(QStringLiteral("INSERT INTO r VALUES (?, ?, ?)"),
                 {std::int64_t{-9'007'199'254'740'993}, 0.25, text});

    // One prepared statement runs three times with new values, so each run has to leave it ready
    // for the next; with the row above that makes 4.
    AnkiSQLStatement reused(database, QStringLiteral("INSERT INTO r VALUES (?, ?, ?)"));
    for (std::int64_t i = 0; i < 3; ++i)
        reused.run({i, 1.5, QStringLiteral("row")});

    sqlite3_stmt *statement = nullptr;
    // SQLite's length of a text stops at the first NUL and would give 1 here; cast to a blob, it
    // counts all stored bytes.
    ASSERT_EQ(sqlite3_prepare_v2(database.db(), "SELECT i, d, s, length(CAST(s AS BLOB)) FROM r ORDER BY rowid", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), -9'007'199'254'740'993);
    EXPECT_EQ(sqlite3_column_double(statement, 1), 0.25);
    EXPECT_EQ(ankiColumnText(statement, 2), text);
    EXPECT_EQ(sqlite3_column_int64(statement, 3), text.toUtf8().size());
    int rows = 1;
    while (sqlite3_step(statement) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(statement);
    EXPECT_EQ(rows, 4);
}

TEST(AnkiSQLite, ColumnTextOfNullIsEmptyAndOfBadUTF8IsReplaced)
{
    QTemporaryDir folder;
    const AnkiSQLite database = AnkiSQLite::open(folder.filePath(QStringLiteral("c.anki2")), true);
    sqlite3_stmt *statement = nullptr;
    // The blob is a, the byte FF, which occurs nowhere in UTF-8, and b. QString compares null and
    // empty as equal, so the check of the NULL column accepts either.
    ASSERT_EQ(sqlite3_prepare_v2(database.db(), "SELECT NULL, CAST(x'61ff62' AS TEXT)", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(ankiColumnText(statement, 0), QString());
    EXPECT_EQ(ankiColumnText(statement, 1), QStringLiteral("a\ufffdb"));
    sqlite3_finalize(statement);
}

TEST(AnkiSQLite, UntrustedCollectionIsReadUnderHardenedSettings)
{
    QTemporaryDir folder;
    const QString path = ankiCollectionWithRow(folder, QStringLiteral("c.anki2"));
    const AnkiSQLite database = AnkiSQLite::open(path, false);
    EXPECT_EQ(ankiSQLInteger(database, "SELECT v FROM t"), 42);
    EXPECT_EQ(ankiSQLInteger(database, "PRAGMA trusted_schema"), 0);
    EXPECT_EQ(ankiSQLInteger(database, "PRAGMA cell_size_check"), 1);
    EXPECT_EQ(ankiSQLInteger(database, "PRAGMA mmap_size"), 0);
    // Passing -1 changes nothing and only reads the setting into the variable, whose own start
    // value of -1 is neither on nor off.
    int defensive = -1;
    sqlite3_db_config(database.db(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
    EXPECT_EQ(defensive, 1);

    EXPECT_TRUE(ankiSQLFailure([&] { database.exec(QStringLiteral("INSERT INTO t VALUES (1)")); })
                    .startsWith(QStringLiteral("Anki DB error: attempt to write a readonly database")));
    EXPECT_TRUE(ankiSQLFailure([&] { database.exec(QStringLiteral("ATTACH ':memory:' AS other")); })
                    .startsWith(QStringLiteral("Anki DB error: ")));
    // If the view were allowed, its row would make run fail with the write text; the prepare text
    // shows that it is refused before it runs.
    EXPECT_EQ(ankiSQLFailure([&] { database.run(QStringLiteral("SELECT v FROM w"), {}); }),
              QStringLiteral("Anki DB prepare failed"))
        << "a collection's views are never run";
    const QStringList left = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("c.anki2")}) << "an immutable open leaves no journal or side files";
}

TEST(AnkiSQLite, ReadOnlyOpenRefusesALinkAndTakesAnyFileName)
{
    QTemporaryDir folder;
    const QString target = ankiCollectionWithRow(folder, QStringLiteral("real.anki2"));
    const QString link = folder.filePath(QStringLiteral("link.anki2"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(ankiSQLFailure([&] { (void)AnkiSQLite::open(link, false); }),
              QStringLiteral("Could not open Anki collection database"));

    // Characters that mean something in a URI still name the file itself.
    const QString odd = ankiCollectionWithRow(folder, QStringLiteral("a?mode=rw#%20 b.anki2"));
    // Taken as URI syntax, the question mark would end the path at a, and %20 would turn into a
    // space.
    EXPECT_EQ(ankiSQLInteger(AnkiSQLite::open(odd, false), "SELECT v FROM t"), 42);
}

TEST(AnkiSQLite, ReadOnlyOpenReadsAWriteAheadLogCollection)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wal.anki2"));
    {
        // The connection has to close at the end of this block: closing the last one writes the
        // log back into the main file, so removing the side files loses no row. The file still
        // records write-ahead mode.
        const AnkiSQLite database = AnkiSQLite::open(path, true);
        database.exec(QStringLiteral("PRAGMA journal_mode=WAL; CREATE TABLE t (v); INSERT INTO t VALUES (7);"));
    }
    for (const QString &side : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(path + side);
    EXPECT_EQ(ankiSQLInteger(AnkiSQLite::open(path, false), "SELECT v FROM t"), 7);
}
