#pragma once

#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/IndexDeclaration.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/Schema.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tavrel::store::detail {

class ContextImpl;

// Shared with the chain's own copy (Migration.cpp): tavrel_default over the plan's schemas, which
// must outlive the connection; and the report of a copy's repeated unique value.
void registerMigrationDefaults(sqlite3 *db, const std::vector<std::shared_ptr<const Schema>> *schemas);
[[noreturn]] void throwRepeatedValue(sqlite3 *db, int rc, const Entity &e, const std::string &rows);

// The migrated rows of one table of a disposable copy (ContainerOptions::MigrationBeside), written by
// a thread of its own from the store the copy was made from into a scratch file beside the copy, in
// the table's final layout with its unique key and declared indexes; copied into the copy's empty table later, in one
// statement that writes the rows and every index in order. The copy's table is so rebuilt while the
// chain, and what its owner does next, goes on.
class MigratedRowsBeside {
public:
    struct Request {
        QString foundStore;                 // the store the copy was made from, untouched meanwhile
        QString scratch;                    // the scratch file's path
        QString derivedScratch;             // the derived tables' scratch file's path
        QString foundFingerprint;           // what that store must hold for the copy to match it
        std::shared_ptr<const Schema> to;   // the layout the rows are written in
        const Entity *entity = nullptr;     // of `to`
        std::string rowColumns;             // the destination's column list
        std::string select;                 // the chain's rows over the table as found
        std::vector<std::shared_ptr<const Schema>> schemas; // the plan's, for tavrel_default
        std::int64_t sequence = 0;          // the table's AUTOINCREMENT sequence as found
        // The copy's page size, which the scratch file takes: rows then copy in cell by cell, each
        // page filled as the copy's own are. 0 leaves SQLite's default.
        int pageBytes = 0;
        // The declared indexes the copy's table gets, built over the scratch table after its rows
        // (in "tavrel_migrated"), so that the copy-in takes them in order too.
        std::vector<DeclaredIndexStatement> indexes;
        // The store's derived tables: those whose fill reads only these rows are filled over them, into
        // a scratch file of their own while the rows' indexes are built, and taken in with the rows,
        // triggers and all (see fillDerivedTablesBeside).
        std::vector<DerivedTableDeclaration> derivedTables;
        // How long the thread's connections wait for a lock on the rows' file, which the derived
        // tables' connection takes too while the indexes are built.
        int busyTimeoutMilliseconds = 0;
        // For tests: run on the thread just before it builds the indexes, with the rows' file.
        std::function<void(const QString &rowsFile)> indexesBegin;
    };

    // Starts the thread once the found store opens and the chain's rows prepare over it; none when
    // they do not (the chain then copies the rows itself).
    [[nodiscard]] static std::shared_ptr<MigratedRowsBeside> start(Request request);
    // Stops the thread and removes the scratch file.
    ~MigratedRowsBeside();
    MigratedRowsBeside(const MigratedRowsBeside &) = delete;
    MigratedRowsBeside &operator=(const MigratedRowsBeside &) = delete;

    // Waits for the thread, then copies the rows into the copy's table through `impl` (no unit of work
    // under way; the table still empty, else invalidOperation), with the derived tables the thread
    // filled over them, and saves. Throws the thread's error
    // (saveFailed with SQLite's result, a repeated unique value as the chain's copy reports it) or the
    // copy's; the table then stays empty.
    void copyInto(ContextImpl &impl);

private:
    MigratedRowsBeside() = default;
    void run();
    void fillDerived();

    Request m_request;
    sqlite3 *m_db = nullptr;      // the found store, with the scratch file attached
    sqlite3 *m_derivedDb = nullptr; // the derived tables' scratch file, with the rows' attached
    sqlite3_stmt *m_insert = nullptr;
    std::int64_t m_rows = 0;
    std::vector<QString> m_derivedFilled;
    std::exception_ptr m_failure;
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock; // guards m_db against the thread's close: it is interrupted to stop the thread
    std::thread m_thread;
    std::thread m_derivedThread; // started and joined by m_thread
};

} // namespace tavrel::store::detail
