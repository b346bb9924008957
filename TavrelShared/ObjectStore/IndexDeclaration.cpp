/*
 * Checks index declarations against the schema, turns each into a CREATE INDEX statement under a
 * prefixed name, and brings the database in line with them. Applying them drops prefixed indexes
 * that are no longer declared, then creates the missing ones. No separate list of earlier
 * declarations is kept: the prefix in SQLite's own catalogue tells them apart, and the lookups at
 * the end read that catalogue too.
 */
#include "ObjectStore/IndexDeclaration.h"

#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/Schema.h"
#include "ObjectStore/StoreInternals.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <thread>

namespace tavrel::store::detail {

namespace {

// Declared indexes carry this prefix, so that those no longer declared can be told apart from the
// store's own.
const QString indexPrefix = QStringLiteral("_declared_");

[[noreturn]] void invalid(const QString &detail)
{
    throw ObjectStoreError(ObjectStoreError::Code::invalidSchema, detail);
}

} // namespace

// sqlite3_limit sets the new limit and returns the old one, so this one call also saves what the
// destructor restores. Eight hardware threads clamp to 5 and give 4 workers; an unknown count,
// reported as 0, clamps to 1 and gives none.
SortWorkers::SortWorkers(sqlite3 *db)
    : m_db(db),
      m_before(sqlite3_limit(db, SQLITE_LIMIT_WORKER_THREADS, int(std::clamp(std::thread::hardware_concurrency(), 1u, 5u)) - 1))
{
}

// The connection must still be open here, so it has to outlive this object.
SortWorkers::~SortWorkers() { sqlite3_limit(m_db, SQLITE_LIMIT_WORKER_THREADS, m_before); }


std::string DeclaredIndexStatement::createSql(const std::string &database) const
{
    // SQLite takes the database qualifier on the index name, not on the table. It is inserted
    // unquoted, unlike the other names.
    const std::string in = database.empty() ? std::string() : database + ".";
    return "CREATE INDEX IF NOT EXISTS " + in + quoted(name) + " ON " + quoted(entity) + " (" + columns + ")";
}

std::vector<DeclaredIndexStatement> declaredIndexStatements(const Schema &schema, const std::vector<IndexDeclaration> &indexes)
{
    QSet<QString> wanted;
    std::vector<DeclaredIndexStatement> statements;
    for (const IndexDeclaration &index : indexes) {
        const Entity *entity = schema.entity(index.entity);
        if (!entity)
            invalid(QStringLiteral("index \"%1\" of unknown entity \"%2\"").arg(index.name, index.entity));
        if (index.name.isEmpty() || index.properties.empty())
            invalid(QStringLiteral("an index of \"%1\" without name or properties").arg(index.entity));
        // Index names share one namespace per database, so the entity is part of the name: "byDay"
        // on "Card" becomes "_declared_Card__byDay".
        const QString name = indexPrefix + index.entity + QStringLiteral("__") + index.name;
        // Without this check, IF NOT EXISTS would silently skip the second declaration.
        if (wanted.contains(name))
            invalid(QStringLiteral("index \"%1\" declared twice").arg(name));
        wanted.insert(name);
        std::string columns;
        for (const QString &property : index.properties) {
            const int p = entity->propertyIndex(property);
            // The unknown property is tested first, as a negative p must not reach the column
            // lookup.
            if (p < 0 || entity->columnOfProperty[std::size_t(p)] < 0)
                invalid(QStringLiteral("index \"%1\" names \"%2\", which is no column of \"%3\"")
                            .arg(index.name, property, index.entity));
            columns += (columns.empty() ? "" : ", ") + quoted(property);
        }
        statements.push_back({index.entity, name, std::move(columns)});
    }
    return statements;
}

void applyIndexDeclarations(sqlite3 *db, const Schema &schema, const std::vector<IndexDeclaration> &indexes)
{
    // Everything is checked before the database is touched, so a bad declaration throws before any
    // index is dropped.
    const std::vector<DeclaredIndexStatement> statements = declaredIndexStatements(schema, indexes);
    QSet<QString> wanted;
    for (const DeclaredIndexStatement &statement : statements)
        wanted.insert(statement.name);

    // Indexes declared at an earlier open and no longer declared only cost writes: drop them.
    std::vector<QString> stale;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index'", -1, &s, nullptr) != SQLITE_OK)
        throw ObjectStoreError(ObjectStoreError::Code::openFailed, QString::fromUtf8(sqlite3_errmsg(db)));
    while (sqlite3_step(s) == SQLITE_ROW) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        if (name.startsWith(indexPrefix) && !wanted.contains(name))
            stale.push_back(name);
    }
    // The names are gathered and the query finalized before the drops, because SQLite refuses to
    // drop an index while a statement is still reading.
    sqlite3_finalize(s);
    for (const QString &name : stale)
        exec(db, "DROP INDEX " + quoted(name), ObjectStoreError::Code::openFailed);
    // Lives through the whole loop, and restores the limit even when a build throws.
    const SortWorkers workers(db);
    for (const DeclaredIndexStatement &statement : statements)
        exec(db, statement.createSql(), ObjectStoreError::Code::openFailed);
}

std::vector<StoredIndex> indexesOn(sqlite3 *db, const QString &table, const std::string &database)
{
    std::vector<StoredIndex> out;
    sqlite3_stmt *s = nullptr;
    // The NOT NULL filter also protects the row loop, where a std::string is built from the sql
    // column and must not get a null pointer.
    const std::string sql = "SELECT name, sql FROM " + database + ".sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                            "AND sql IS NOT NULL ORDER BY name";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw ObjectStoreError(ObjectStoreError::Code::saveFailed, QString::fromUtf8(sqlite3_errmsg(db)));
    const QByteArray name = table.toUtf8();
    sqlite3_bind_text(s, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW)
        out.push_back({QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0))),
                       std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, 1)))});
    // Copied before finalizing, since the connection's message lasts only until a later call
    // changes it.
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(s);
    // A read that stops early throws, so callers do not get a partial list.
    if (rc != SQLITE_DONE)
        throw ObjectStoreError(ObjectStoreError::Code::saveFailed, error);
    return out;
}

std::vector<StoredIndex> declaredIndexesOf(sqlite3 *db, const QString &table)
{
    // Passes no database name, so only "main" is searched.
    std::vector<StoredIndex> out = indexesOn(db, table);
    out.erase(std::remove_if(out.begin(), out.end(), [](const StoredIndex &index) { return !index.name.startsWith(indexPrefix); }),
              out.end());
    return out;
}

} // namespace tavrel::store::detail
