// links: TavrelPlainJSONFuzzing
// check-runs: 2000000
// Reads arbitrary bytes with the derived tables' plain JSON reader. Never crashes, never reads past
// the text, and whatever it takes as one whole JSON value SQLite's own JSON functions take too: the
// fills leave to SQLite only what the reader refuses, so the two must never disagree on what is JSON.
#include "Persistence/Models/PlainJSONReader.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

sqlite3 *connection()
{
    static sqlite3 *db = [] {
        sqlite3 *opened = nullptr;
        if (sqlite3_open(":memory:", &opened) != SQLITE_OK)
            std::abort();
        return opened;
    }();
    return db;
}

bool sqliteTakes(const char *text, std::size_t size)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection(), "SELECT json_valid(?1)", -1, &statement, nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_bind_text(statement, 1, text, int(size), SQLITE_STATIC);
    const bool valid = sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_int(statement, 0) == 1;
    sqlite3_finalize(statement);
    return valid;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    tavrel::persistence::PlainJSONReader reader{text, text + size};
    reader.skipSpace();
    bool taken = reader.value(0);
    if (reader.at < text || reader.at > text + size)
        std::abort();
    reader.skipSpace();
    taken = taken && reader.at == reader.end;
    if (taken && !sqliteTakes(text, size)) {
        std::fprintf(stderr, "the reader takes a text SQLite refuses: %.*s\n", int(size), text);
        std::abort();
    }
    return 0;
}
