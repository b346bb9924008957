#pragma once

// Tables of figures derived from the stored rows and kept current by SQLite triggers in the same
// transaction as every change of those rows, whoever makes it (a repository, the sync apply, a scope
// move). Like secondary indexes they are no part of the stored shape: they are made at open, filled
// from the rows when they are new or their declaration changed, and read with ModelContext::select.

#include <QString>

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_context;
struct sqlite3_value;

namespace tavrel::store {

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
};

// CREATE TRIGGER "<table>_<name>" <when> BEGIN <body> END: named after its table, so that it carries
// the derived prefix and two tables' triggers never clash.
[[nodiscard]] std::string derivedTableTrigger(std::string_view table, std::string_view name, std::string_view when,
                                              std::string_view body);

namespace detail {

// Makes each declared table with its triggers and fills it, unless the store holds it already in the
// declared form; drops derived tables and triggers no longer declared. Inside the caller's
// transaction. Throws ObjectStoreError(openFailed) when SQLite refuses a statement.
void applyDerivedTables(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables);
// Makes the functions the tables declare on the connection.
void registerDerivedFunctions(sqlite3 *db, const std::vector<DerivedTableDeclaration> &tables);
// Drops every derived trigger, so that a migration that rebuilds tables meets none of them; the next
// open makes and refills them.
void dropDerivedTriggers(sqlite3 *db);

} // namespace detail

} // namespace tavrel::store
