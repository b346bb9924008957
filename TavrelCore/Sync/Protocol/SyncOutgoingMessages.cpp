/*
 * Builds the answer the device gives itself for an oversized item, hashes mutations and results,
 * and ties the outgoing records to their JSON coding. Both hashes cover every field that equality
 * compares, chaining the seed from one field to the next.
 */
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include "Foundation/FieldCoding.h"
#include "Sync/Protocol/SyncWireHashing.h"

namespace tavrel {

SyncResultV2DTO SyncResultV2DTO::payloadTooLarge(const QUuid &clientMutationID)
{
    // Filled by position: the two empty values after the status are `revision` and `seq`, the last
    // is `conflict`. `code` and `message` share a type, so swapping them in the struct would still
    // compile and put the sentence in the code.
    return {clientMutationID,
            QString::fromLatin1(SyncResultText::rejected),
            std::nullopt,
            std::nullopt,
            QString::fromLatin1(SyncResultText::payloadTooLarge),
            QStringLiteral("This item is too large to sync. It is kept on this device; make it shorter to sync it."),
            std::nullopt};
}

std::size_t qHash(const SyncContentMutationV2 &mutation, std::size_t seed) noexcept
{
    using syncwire::hashOptional;
    seed = qHashMulti(seed, mutation.clientMutationID, mutation.op, mutation.kind, mutation.entityID,
                      mutation.position, mutation.updatedAt);
    seed = hashOptional(mutation.baseRevision, hashOptional(mutation.parentID, seed));
    return hashOptional(mutation.payload, seed);
}

std::size_t qHash(const SyncResultV2DTO &result, std::size_t seed) noexcept
{
    using syncwire::hashOptional;
    seed = qHashMulti(seed, result.clientMutationID, result.status);
    seed = hashOptional(result.revision, hashOptional(result.seq, seed));
    seed = hashOptional(result.code, hashOptional(result.message, seed));
    return hashOptional(result.conflict, seed);
}

TAVREL_CODED_RECORD_JSON(SyncContentMutationV2, "mutation")
TAVREL_CODED_RECORD_JSON(LearningEventsRequestDTO, "learningEvents")
TAVREL_CODED_RECORD_JSON(SyncResultV2DTO, "result")
TAVREL_CODED_RECORD_JSON(SyncResultsV2DTO, "results")

} // namespace tavrel
