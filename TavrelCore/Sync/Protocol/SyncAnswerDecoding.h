#pragma once

// The reading of a successful answer of the sync service: push results, change-feed pages and
// snapshot pages, each read whole with the sync decoder once the response check has passed.

#include "Sync/Protocol/SyncIncomingPages.h"
#include "Sync/Protocol/SyncOutgoingMessages.h"

#include <QByteArrayView>

namespace tavrel {

// SyncError::decoding (naming what did not read in its log text) for anything that is not the
// record, one bad element failing the whole answer.
[[nodiscard]] SyncResultsV2DTO decodeSyncResults(QByteArrayView body);
[[nodiscard]] SyncPullPageV2 decodeSyncPullPage(QByteArrayView body);
[[nodiscard]] SyncBootstrapPageV2 decodeSyncBootstrapPage(QByteArrayView body);

} // namespace tavrel
