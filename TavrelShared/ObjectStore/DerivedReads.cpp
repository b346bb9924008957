#include "ObjectStore/ModelContext.h"

#include "ObjectStore/StoreInternals.h"

namespace tavrel::store {

namespace {

// Resets the cached statement on every way out, so it holds no read lock and no bindings.
struct DerivedReadReset {
    sqlite3_stmt *s;
    ~DerivedReadReset()
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// Refuses a statement that would write or that has another number of columns, then binds it.
void prepareDerivedRead(sqlite3_stmt *s, const std::vector<Value> &parameters, int columnCount)
{
    using Code = ObjectStoreError::Code;
    if (!sqlite3_stmt_readonly(s))
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a derived read that would write"));
    if (sqlite3_column_count(s) != columnCount)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("a derived read with %1 columns, %2 expected")
                                                           .arg(sqlite3_column_count(s))
                                                           .arg(columnCount));
    for (std::size_t i = 0; i < parameters.size(); ++i)
        detail::bindValue(s, int(i + 1), parameters[i]);
}

} // namespace

std::vector<std::vector<Value>> ModelContext::select(const std::string &sql, const std::vector<Value> &parameters,
                                                     const std::vector<PropertyType> &columnTypes)
{
    sqlite3_stmt *s = d->prepare(sql);
    const DerivedReadReset reset{s};
    prepareDerivedRead(s, parameters, int(columnTypes.size()));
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
        d->fail(rc, ObjectStoreError::Code::fetchFailed, QStringLiteral("a derived read"));
    return rows;
}

void ModelContext::selectEach(const std::string &sql, const std::vector<Value> &parameters, int columnCount,
                              const std::function<void(const SelectedRow &)> &row)
{
    sqlite3_stmt *s = d->prepare(sql);
    const DerivedReadReset reset{s};
    prepareDerivedRead(s, parameters, columnCount);
    const SelectedRow current(s);
    int rc = sqlite3_step(s);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(s))
        row(current);
    if (rc != SQLITE_DONE)
        d->fail(rc, ObjectStoreError::Code::fetchFailed, QStringLiteral("a derived read"));
}

// A column's value is taken once and read through the value routines: each column routine pays for
// its own error and lock handling, which a pass over very many rows feels. The value stays valid until
// the next step, and the connection is used by one thread at a time, as its unlocked mode asks.

bool SelectedRow::isNull(int column) const
{
    return sqlite3_value_type(sqlite3_column_value(m_statement, column)) == SQLITE_NULL;
}

std::optional<std::int64_t> SelectedRow::integer(int column) const
{
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    return std::int64_t(sqlite3_value_int64(value));
}

std::optional<double> SelectedRow::real(int column) const
{
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    if (sqlite3_value_type(value) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_value_double(value);
}

std::optional<QUuid> SelectedRow::uuid(int column) const
{
    const QByteArrayView stored = bytes(column);
    if (stored.size() != 16)
        return std::nullopt;
    // The stored bytes are the identifier's big-endian form, as RFC 4122 writes it.
    return QUuid::fromRfc4122(stored);
}

std::optional<QString> SelectedRow::text(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return *detail::readValue(m_statement, column, PropertyType::text).getIf<QString>();
}

QByteArrayView SelectedRow::bytes(int column) const
{
    return presentBytes(column).value_or(QByteArrayView());
}

std::optional<QByteArrayView> SelectedRow::presentBytes(int column) const
{
    sqlite3_value *value = sqlite3_column_value(m_statement, column);
    // Only an absent value and an empty one give no data: the type tells them apart.
    const auto *data = static_cast<const char *>(sqlite3_value_blob(value));
    if (!data)
        return sqlite3_value_type(value) == SQLITE_NULL ? std::nullopt : std::optional(QByteArrayView());
    return QByteArrayView(data, sqlite3_value_bytes(value));
}

} // namespace tavrel::store
