#include "ObjectStore/ModelContext.h"

#include "ObjectStore/StoreInternals.h"

namespace tavrel::store {

std::vector<std::vector<Value>> ModelContext::select(const std::string &sql, const std::vector<Value> &parameters,
                                                     const std::vector<PropertyType> &columnTypes)
{
    using Code = ObjectStoreError::Code;
    sqlite3_stmt *s = d->prepare(sql);
    // Reset on every way out, so the cached statement holds no read lock and no bindings.
    struct Reset {
        sqlite3_stmt *s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{s};
    if (!sqlite3_stmt_readonly(s))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a derived read that would write"));
    if (sqlite3_column_count(s) != int(columnTypes.size()))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a derived read with %1 columns, %2 expected")
                                                           .arg(sqlite3_column_count(s))
                                                           .arg(columnTypes.size()));
    for (std::size_t i = 0; i < parameters.size(); ++i)
        detail::bindValue(s, int(i + 1), parameters[i]);
    std::vector<std::vector<Value>> rows;
    int rc = sqlite3_step(s);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s)) {
        std::vector<Value> row;
        row.reserve(columnTypes.size());
        for (std::size_t c = 0; c < columnTypes.size(); ++c)
            row.push_back(detail::readValue(s, int(c), columnTypes[c]));
        rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        d->fail(rc, Code::fetchFailed, QStringLiteral("a derived read"));
    return rows;
}

} // namespace tavrel::store
