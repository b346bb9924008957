/*
 * Reads the three kinds of sync answer through one template, so they differ only in the record
 * type and share the same error translation.
 */
#include "Sync/Protocol/SyncAnswerDecoding.h"

#include "Foundation/FieldCoding.h"
#include "Sync/Protocol/SyncErrors.h"
#include "Sync/Protocol/SyncJSON.h"

#include <string_view>

namespace tavrel {

namespace {

template <typename T>
T decodeSyncAnswer(QByteArrayView body)
{
    try {
        // The length is passed explicitly because a byte view need not end in a zero byte.
        return SyncJSON::decoder().decode<T>(std::string_view(body.data(), static_cast<std::size_t>(body.size())));
    } catch (const DecodingError &error) {
        // Only DecodingError is translated; other exceptions pass through unchanged.
        throw SyncError::decoding(error.codingPath() + ": " + error.description());
    }
}

} // namespace

SyncResultsV2DTO decodeSyncResults(QByteArrayView body)
{
    return decodeSyncAnswer<SyncResultsV2DTO>(body);
}

SyncPullPageV2 decodeSyncPullPage(QByteArrayView body)
{
    return decodeSyncAnswer<SyncPullPageV2>(body);
}

SyncBootstrapPageV2 decodeSyncBootstrapPage(QByteArrayView body)
{
    return decodeSyncAnswer<SyncBootstrapPageV2>(body);
}

} // namespace tavrel
