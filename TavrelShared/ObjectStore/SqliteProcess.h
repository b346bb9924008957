#pragma once

// SQLite's process-wide settings. They take effect only before the process's first connection, so
// every place that opens one calls this first; later calls do nothing.
namespace tavrel::store {

void prepareSqliteProcess();

} // namespace tavrel::store
