/*
 * Maps engine events to the stage they show, and a bootstrapping stage to a fraction; only a
 * committed bootstrap page carries its numbers into the stage.
 */
#include "Sync/Protocol/CloudSyncStatus.h"

#include <algorithm>

namespace tavrel {

std::optional<double> SyncStage::progressFraction() const
{
    // Also keeps a zero total out of the division below.
    if (m_case != Case::bootstrapping || !m_total || *m_total <= 0)
        return std::nullopt;
    // 30 of 120 gives 0.25; 130 of 120 is held at 1.
    return std::clamp(double(m_completed) / double(*m_total), 0.0, 1.0);
}

std::optional<SyncStage> SyncProgressEvent::stage() const
{
    switch (m_case) {
    case Case::preparingMedia:
        return SyncStage::preparingMedia();
    case Case::pushStarted:
    case Case::pushBatchCompleted:
        return SyncStage::pushing();
    case Case::bootstrapPageCommitted:
        return SyncStage::bootstrapping(m_count, m_total);
    case Case::incomingBatchApplied:
        return SyncStage::applyingIncoming();
    case Case::pullStarted:
        return SyncStage::pulling();
    case Case::cursorRecoveryStarted:
        return SyncStage::recoveringExpiredCursor();
    case Case::cycleStarted:
    case Case::cycleFinished:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tavrel
