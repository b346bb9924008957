#include "ObjectStore/SqliteProcess.h"

#include <sqlite3.h>

namespace tavrel::store {

namespace {

constexpr int statementJournalInMemoryBytes = 8 * 1024 * 1024;

} // namespace

void prepareSqliteProcess()
{
    static const bool prepared = [] {
        // Keeping the allocation statistics, which nothing reads, puts one process-wide lock around every
        // allocation: connections reading on several threads at once would queue on it. Refused
        // (harmlessly) if SQLite was already started.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // A savepoint's journal (a unit of work's row taken back alone, a save inside another) stays
        // in memory up to this size instead of 64 KiB: past it SQLite makes a temporary file for it,
        // and naming, creating and removing that file on a busy disk held the committing thread for
        // 100 ms and more, a thousand times in one sync cycle.
        sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, statementJournalInMemoryBytes);
        return true;
    }();
    (void)prepared;
}

} // namespace tavrel::store
