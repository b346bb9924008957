#include "ObjectStore/SqliteProcess.h"

#include <sqlite3.h>

namespace tavrel::store {

void prepareSqliteProcess()
{
    static const bool prepared = [] {
        // Keeping the allocation statistics, which nothing reads, puts one process-wide lock around every
        // allocation: connections reading on several threads at once would queue on it. Refused
        // (harmlessly) if SQLite was already started.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        // Statement journals keep SQLite's own spill size: a larger one (8 MiB) made a statement whose
        // journal outgrew it fail as "database or disk is full" (a set-based update of a whole scope).
        return true;
    }();
    (void)prepared;
}

} // namespace tavrel::store
