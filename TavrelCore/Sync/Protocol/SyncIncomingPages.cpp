/*
 * Hashes an envelope over the same fields its equality compares, and ties the three incoming
 * records to their JSON coding.
 */
#include "Sync/Protocol/SyncIncomingPages.h"

#include "Foundation/FieldCoding.h"
#include "Sync/Protocol/SyncWireHashing.h"

namespace tavrel {

std::size_t qHash(const RawSyncEnvelope &envelope, std::size_t seed) noexcept
{
    using syncwire::hashOptional;
    seed = qHashMulti(seed, envelope.envelopeVersion, envelope.kind, envelope.schemaVersion,
                      static_cast<int>(envelope.compatibility), envelope.entityID);
    // The inner call runs first and its result seeds the outer one, so `revision` is mixed in
    // before `seq`; no field's hash replaces another's.
    seed = hashOptional(envelope.seq, hashOptional(envelope.revision, seed));
    seed = hashOptional(envelope.deletedAt, hashOptional(envelope.parentID, seed));
    seed = hashOptional(envelope.position, seed);
    return hashOptional(envelope.payload, seed);
}

TAVREL_CODED_RECORD_JSON(RawSyncEnvelope, "envelope")
TAVREL_CODED_RECORD_JSON(SyncPullPageV2, "pullPage")
TAVREL_CODED_RECORD_JSON(SyncBootstrapPageV2, "bootstrapPage")

} // namespace tavrel
