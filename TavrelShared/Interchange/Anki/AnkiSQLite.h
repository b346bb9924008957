#pragma once

// The one connection through which an Anki collection database is read or written. A collection
// read from a package is untrusted: it opens read-only and immutable, without following links, in
// defensive mode and with its schema's functions distrusted, so a crafted file can neither change
// anything nor run SQL of its own. Every SQLite failure becomes an InterchangeError malformed with a
// fixed message.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel {

// One bound parameter.
using AnkiSQLValue = std::variant<std::int64_t, double, QString>;

class AnkiSQLite {
public:
    // Writable opens read-write and creates a missing file; otherwise the file opens read-only and
    // immutable. Fails with malformed "Could not open Anki collection database".
    [[nodiscard]] static AnkiSQLite open(const QString &path, bool writable);

    // Runs SQL text that may hold several statements. Fails with malformed "Anki DB error: " and
    // SQLite's message (or "unknown error").
    void exec(const QString &sql) const;

    // Prepares, binds parameters 1, 2, ... in order, steps once and requires the statement to be
    // done. Fails with malformed "Anki DB prepare failed" or "Anki DB write failed".
    void run(const QString &sql, const QList<AnkiSQLValue> &values) const;

    // The connection, for callers that prepare and step their own statements. Copies of this object
    // share it; the last one closes it.
    [[nodiscard]] sqlite3 *db() const noexcept { return m_db.get(); }

private:
    explicit AnkiSQLite(std::shared_ptr<sqlite3> db) : m_db(std::move(db)) {}

    std::shared_ptr<sqlite3> m_db;
};

// One prepared statement, reused for many rows (a writer inserting thousands of notes prepares its
// statement once). It keeps its connection open while it lives.
class AnkiSQLStatement {
public:
    // Fails with malformed "Anki DB prepare failed".
    AnkiSQLStatement(const AnkiSQLite &database, const QString &sql);
    AnkiSQLStatement(const AnkiSQLStatement &) = delete;
    AnkiSQLStatement &operator=(const AnkiSQLStatement &) = delete;
    ~AnkiSQLStatement();

    // Binds the values, steps once and requires SQLITE_DONE, then resets the statement for the next
    // row. Fails with malformed "Anki DB write failed".
    void run(const QList<AnkiSQLValue> &values);

    [[nodiscard]] sqlite3_stmt *handle() const noexcept { return m_statement; }

private:
    AnkiSQLite m_database;
    sqlite3_stmt *m_statement = nullptr;
};

// A text column read with its length, so an embedded NUL neither cuts the text nor reads past it;
// SQL NULL gives the empty text, invalid UTF-8 becomes U+FFFD.
[[nodiscard]] QString ankiColumnText(sqlite3_stmt *statement, int column);

} // namespace tavrel
