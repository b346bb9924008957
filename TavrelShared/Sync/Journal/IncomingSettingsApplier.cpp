/*
 * A settings change ends in a decoding error whatever it carries, and the three row lookups answer
 * with empty rows without reading the store.
 */
#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

void StoredIncomingAppliers::applySettings(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

persistence::PersistedDailyGoal StoredIncomingAppliers::dailyGoalRow() const
{
    return {};
}

persistence::PersistedUserSettings StoredIncomingAppliers::userSettingsRow(bool)
{
    return {};
}

persistence::PersistedDeckStudyPlan StoredIncomingAppliers::studyPlanRow(const QUuid &) const
{
    return {};
}

} // namespace tavrel
