/*
 * Looks up packs by a linear scan and import records by hash.
 */
#include "StorePacks/StorePackRepository.h"

namespace tavrel {

std::optional<StorePack> LocalStorePackRepository::pack(const QUuid &packID) const
{
    for (const StorePack &candidate : m_packs) {
        if (candidate.id == packID)
            return candidate;
    }
    return std::nullopt;
}

std::optional<QUuid> InMemoryStorePackImportStore::importedDeckID(const QUuid &packID) const
{
    // The iterator tells a missing record from one holding a null id.
    const auto it = imports.constFind(packID);
    if (it == imports.cend())
        return std::nullopt;
    return *it;
}

} // namespace tavrel
