/*
 * Hashes an installation identifier by its UUID, the one field that equality compares, and ties it
 * to its JSON form.
 */
#include "Sync/Protocol/SyncVocabulary.h"

#include "Foundation/FieldCoding.h"

#include <QHashFunctions>

namespace tavrel {

std::size_t qHash(const DeviceInstallationID &id, std::size_t seed) noexcept
{
    return ::qHash(id.rawValue, seed);
}

TAVREL_CODED_RECORD_JSON(DeviceInstallationID, "DeviceInstallationID")

} // namespace tavrel
