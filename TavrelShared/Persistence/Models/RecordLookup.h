#pragma once

// Typed fetches of declared records, and the find-or-create of the one-row-per-scope rows. A failed
// fetch is the store's error (ObjectStoreError) and is passed on: a caller that may treat it as "no
// row" decides so itself; a get-or-create never does, since a fresh row would take the place of a
// stored one (a sync state's cursor, a clock's sequence).

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/PersistedRecords.h"

#include <optional>
#include <vector>

namespace tavrel::persistence {

template <typename T>
[[nodiscard]] store::Predicate where(typename T::Property property, store::Value value)
{
    return store::Predicate::equals(T::propertyName(property), std::move(value));
}

// The first row matching the predicate (fetch limit 1), or an invalid view.
template <typename T>
[[nodiscard]] T fetchFirst(store::ModelContext &context, store::Predicate predicate)
{
    store::FetchRequest request{T::entityName.toString(), std::move(predicate), {}, 1};
    auto rows = context.fetch(request);
    return rows.empty() ? T() : T(std::move(rows.front()));
}

template <typename T>
[[nodiscard]] std::vector<T> fetchAll(store::ModelContext &context, store::Predicate predicate = {},
                                      std::vector<store::SortKey> sortBy = {}, std::optional<int> limit = {})
{
    store::FetchRequest request{T::entityName.toString(), std::move(predicate), std::move(sortBy), limit};
    std::vector<T> views;
    for (auto &row : context.fetch(request))
        views.emplace_back(std::move(row));
    return views;
}

// The scope's row of a one-row-per-scope type, or an invalid view.
template <ScopedSingletonRow T>
[[nodiscard]] T scopeRow(store::ModelContext &context, const QString &scope)
{
    return fetchFirst<T>(context, where<T>(T::Property::scopeId, scope));
}

// The scope's row, created by `make(schema)` and inserted (not saved) when the scope has none.
template <ScopedSingletonRow T, typename Make>
[[nodiscard]] T scopeRowCreating(store::ModelContext &context, const QString &scope, Make &&make)
{
    if (T row = scopeRow<T>(context, scope))
        return row;
    T row = make(context.schema());
    row.setScopeId(scope);
    context.insert(row.record());
    return row;
}

} // namespace tavrel::persistence
