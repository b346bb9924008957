/*
 * Wraps SQLite connections and prepared statements, turning failures to open, prepare, bind or
 * execute into InterchangeError. A writable connection is opened by plain path; a read-only one
 * goes through an immutable URI and is restricted before any caller can use it. For many rows,
 * keep one AnkiSQLStatement and call its run repeatedly; AnkiSQLite::run prepares a statement for
 * a single use. Statements must be finalized before the last owner of the connection goes, because
 * sqlite3_close refuses while any remain.
 */
#include "Interchange/Anki/AnkiSQLite.h"

#include "Interchange/InterchangeAssets.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace tavrel {

namespace {

InterchangeError ankiOpenFailed()
{
    return InterchangeError::malformed(QStringLiteral("Could not open Anki collection database"));
}

// The settings an untrusted file gets before any of its SQL is prepared: no writes to the schema or
// shadow tables, no functions called from its schema, no views (a collection's tables are plain
// tables; a view could recurse or join without end), every page's cells checked before use, and no
// memory map of a file whose size the reader does not trust.
bool hardenAnkiConnection(sqlite3 *db)
{
    const struct {
        int option;
        int value;
    } settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                    {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                    {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                    {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0}};
    for (const auto &setting : settings) {
        // SQLite writes the resulting setting here. Starting from -1, which equals neither wanted
        // value, an option that was not applied cannot pass for one that was.
        int applied = -1;
        if (sqlite3_db_config(db, setting.option, setting.value, &applied) != SQLITE_OK || applied != setting.value)
            return false;
    }
    // With a limit of zero, any ATTACH fails, so SQL on this connection cannot reach another
    // database file.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    return sqlite3_exec(db, "PRAGMA trusted_schema=OFF; PRAGMA cell_size_check=ON; PRAGMA mmap_size=0;", nullptr,
                        nullptr, nullptr) == SQLITE_OK;
}

// "file:" URI of the absolute path, percent-encoded, so that a path holding "?" or "#" still names
// the file and the options below cannot be overridden by it.
QByteArray ankiReadOnlyURI(const QString &path)
{
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // With immutable=1 SQLite takes no locks and does not look for changes, so the file must stay
    // unmodified while the connection is open.
    url.setQuery(QStringLiteral("mode=ro&immutable=1"));
    return url.toEncoded();
}

void bindAnkiValues(sqlite3_stmt *statement, const QList<AnkiSQLValue> &values)
{
    // SQLite numbers parameters from 1. A surplus value gives a range error and throws; a missing
    // one leaves its parameter NULL.
    int index = 1;
    for (const AnkiSQLValue &value : values) {
        int result = SQLITE_OK;
        if (const auto *integer = std::get_if<std::int64_t>(&value)) {
            result = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto *real = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement, index, *real);
        } else {
            const QByteArray utf8 = std::get<QString>(value).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because utf8 is
            // destroyed at the end of this branch, before the statement is stepped.
            result = sqlite3_bind_text64(statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (result != SQLITE_OK)
            throw InterchangeError::malformed(QStringLiteral("Anki DB write failed"));
        ++index;
    }
}

} // namespace

AnkiSQLite AnkiSQLite::open(const QString &path, bool writable)
{
    sqlite3 *raw = nullptr;
    int result = SQLITE_ERROR;
    if (writable) {
        const QByteArray file = path.toUtf8();
        result = sqlite3_open_v2(file.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    } else {
        const QByteArray uri = ankiReadOnlyURI(path);
        result = sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                                 nullptr);
    }
    // Takes ownership before the result is checked, since a failed open can still return a handle
    // that must be closed. Closing a null handle does nothing.
    std::shared_ptr<sqlite3> db(raw, [](sqlite3 *handle) { sqlite3_close(handle); });
    if (result != SQLITE_OK || !raw)
        throw ankiOpenFailed();
    if (!writable && !hardenAnkiConnection(raw))
        throw ankiOpenFailed();
    return AnkiSQLite(std::move(db));
}

void AnkiSQLite::exec(const QString &sql) const
{
    const QByteArray utf8 = sql.toUtf8();
    char *message = nullptr;
    const int result = sqlite3_exec(m_db.get(), utf8.constData(), nullptr, nullptr, &message);
    if (result == SQLITE_OK)
        return;
    // The message is SQLite's own allocation, so it is copied before being freed, and freed before
    // the throw.
    const QString text = message ? QString::fromUtf8(message) : QStringLiteral("unknown error");
    sqlite3_free(message);
    throw InterchangeError::malformed(QStringLiteral("Anki DB error: ") + text);
}

void AnkiSQLite::run(const QString &sql, const QList<AnkiSQLValue> &values) const
{
    AnkiSQLStatement statement(*this, sql);
    statement.run(values);
}

AnkiSQLStatement::AnkiSQLStatement(const AnkiSQLite &database, const QString &sql) : m_database(database)
{
    const QByteArray utf8 = sql.toUtf8();
    // Only the first statement in the text is prepared. Blank SQL succeeds with a null statement,
    // hence the second test.
    if (sqlite3_prepare_v2(m_database.db(), utf8.constData(), static_cast<int>(utf8.size()), &m_statement, nullptr) !=
            SQLITE_OK ||
        !m_statement) {
        // The destructor does not run when a constructor throws, so the statement is released
        // here.
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw InterchangeError::malformed(QStringLiteral("Anki DB prepare failed"));
    }
}

AnkiSQLStatement::~AnkiSQLStatement() { sqlite3_finalize(m_statement); }

void AnkiSQLStatement::run(const QList<AnkiSQLValue> &values)
{
    sqlite3_reset(m_statement);
    // Bindings survive a reset, so without this a shorter list would reuse values from the
    // previous row.
    sqlite3_clear_bindings(m_statement);
    bindAnkiValues(m_statement, values);
    const int result = sqlite3_step(m_statement);
    // Resets before judging the result, so the statement is not left active when this throws. A
    // returned row counts as failure, so this suits only SQL that yields none.
    sqlite3_reset(m_statement);
    if (result != SQLITE_DONE)
        throw InterchangeError::malformed(QStringLiteral("Anki DB write failed"));
}

QString ankiColumnText(sqlite3_stmt *statement, int column)
{
    // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
    // NULL gives a null QString, and the explicit length keeps text after an embedded zero byte.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (!text)
        return {};
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

} // namespace tavrel
