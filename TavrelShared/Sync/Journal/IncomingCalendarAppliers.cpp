/*
 * Answers for calendar events, class schedules, their exceptions and deck installations without
 * reading or writing the store. The apply methods throw a SyncError decoding whatever the envelope
 * holds, deletions included, so a caller has to handle that failure. The row lookups ignore the
 * identifier and return a default-constructed row.
 */
#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Sync/Protocol/SyncErrors.h"

namespace tavrel {

void StoredIncomingAppliers::applyCalendarEvent(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyClassSchedule(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyClassScheduleException(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

void StoredIncomingAppliers::applyDeckInstallation(const RawSyncEnvelope &)
{
    throw SyncError::decoding("not built");
}

persistence::PersistedPersonalCalendarEvent StoredIncomingAppliers::calendarEventRow(const QUuid &) const
{
    return {};
}

persistence::PersistedClassSchedule StoredIncomingAppliers::classScheduleRow(const QUuid &) const
{
    return {};
}

persistence::PersistedClassScheduleException StoredIncomingAppliers::classScheduleExceptionRow(const QUuid &) const
{
    return {};
}

persistence::PersistedDeckInstallation StoredIncomingAppliers::deckInstallationRow(const QUuid &) const
{
    return {};
}

} // namespace tavrel
