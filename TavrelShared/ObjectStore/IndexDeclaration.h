#pragma once

// Secondary indexes for lookups that are not by a unique attribute (status and order of a journal,
// push order, rows of one subject by time). They are declared by the stores that query that way and
// made at every open; they are no part of the stored shape, so adding or removing one changes no
// schema fingerprint and needs no migration.

#include <QString>

#include <string>
#include <vector>

struct sqlite3;

namespace tavrel::store {

class Schema;

struct IndexDeclaration {
    QString entity;
    QString name;                   // unique among the entity's declared indexes
    std::vector<QString> properties; // attribute or to-one properties, in index order
};

namespace detail {

// While it lives, the connection's sorts hand their sorted runs to worker threads: an index built
// over a large table sorts its keys in runs of about the page cache's size, and the workers sort the
// runs while the table is read (an index of 400,000 review events in random key order builds in
// about half the time). What the sort gives is the same. The connection's own setting is put back.
class SortWorkers {
public:
    explicit SortWorkers(sqlite3 *db);
    ~SortWorkers();
    SortWorkers(const SortWorkers &) = delete;
    SortWorkers &operator=(const SortWorkers &) = delete;

private:
    sqlite3 *m_db;
    int m_before;
};

// Creates the declared indexes that are missing and drops earlier declared ones no longer declared,
// inside the caller's transaction. Throws ObjectStoreError(invalidSchema) for an unknown entity or
// property, a to-many property, an empty or repeated declaration; openFailed when SQLite refuses.
void applyIndexDeclarations(sqlite3 *db, const Schema &schema, const std::vector<IndexDeclaration> &indexes);

// A declared index as applyIndexDeclarations makes it, checked as it checks them (same throws).
struct DeclaredIndexStatement {
    QString entity;
    QString name;        // as the store names it
    std::string columns; // the quoted column list
    // The statement that makes it if missing; in an attached database when one is named.
    [[nodiscard]] std::string createSql(const std::string &database = {}) const;
};
[[nodiscard]] std::vector<DeclaredIndexStatement> declaredIndexStatements(const Schema &schema,
                                                                          const std::vector<IndexDeclaration> &indexes);

// A declared index of a table as the store holds it: its name and the statement that made it.
struct StoredIndex {
    QString name;
    std::string sql;
};

// Every index `database` holds on `table` by a statement of its own (the table's UNIQUE columns make
// theirs with the table), in the order of their names. Throws saveFailed when SQLite refuses.
[[nodiscard]] std::vector<StoredIndex> indexesOn(sqlite3 *db, const QString &table, const std::string &database = "main");
// The declared indexes the store holds on `table` now (the store's own indexes are no part of it).
// Throws saveFailed when SQLite refuses.
[[nodiscard]] std::vector<StoredIndex> declaredIndexesOf(sqlite3 *db, const QString &table);

} // namespace detail

} // namespace tavrel::store
