#pragma once

// A received change on its way into the incoming journal: keyed, placed in the apply order and
// encoded once, before the page it came with is checked against the journal's budget and written.
// Change-feed pages and snapshot pages build their candidates the same way.

#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Protocol/SyncIncomingPages.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace tavrel {

struct JournalCandidate {
    RawSyncEnvelope envelope;
    QString deliveryKey;
    std::int64_t orderIndex = 0;
    // The envelope as the sync encoder writes it: what the row stores and the budget counts.
    QByteArray rawData;

    // Encodes the envelope; the encoder's EncodingError passes.
    [[nodiscard]] static JournalCandidate of(RawSyncEnvelope envelope, persistence::Delivery delivery);
};

// One candidate per change of a pull page, in page order. A change without seq, or with one outside
// the delivery keys' range, refuses the whole page with SyncError decoding.
[[nodiscard]] std::vector<JournalCandidate> deltaPageCandidates(const std::vector<RawSyncEnvelope> &changes);

} // namespace tavrel
