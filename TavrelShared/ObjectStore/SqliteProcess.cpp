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
        // Statement journals keep SQLite's own spill size (64 KiB). A journal past it is written to its
        // temporary file in pieces of that size, one write each, and the file layer takes at most
        // 128 KiB less a byte in one write: past 128 KiB the rest of a piece is cut and, once it is a
        // whole multiple of 128 KiB, cut to nothing, which reads as "database or disk is full" (an
        // update of a whole scope failed so with 8 MiB). A connection that must not spill keeps its
        // temporary storage in memory instead (see the main context).
        return true;
    }();
    (void)prepared;
}

} // namespace tavrel::store
