// The calendar's appliers: kinds "calendarEvent", "classSchedule" and "classScheduleException", and
// the lookups of their rows.

#include "Sync/Journal/StoredIncomingAppliers.h"

#include "Calendar/CalendarRecords.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/SyncErrors.h"

#include <nlohmann/json.hpp>

namespace tavrel {

using namespace persistence;

namespace {

// The scope's calendar row with the id, or none; a fetch that fails reads as none.
template <typename Row>
Row calendarApplierRow(store::ModelContext &context, const QString &scope, const QUuid &id)
{
    try {
        // Both conditions must hold: the id alone could match a row that belongs to another scope
        // of the same store.
        return fetchFirst<Row>(context, where<Row>(Row::Property::scopeId, scope) && where<Row>(Row::Property::id, id));
    } catch (const store::ObjectStoreError &) {
        return Row();
    }
}

// The decoded value of an upsert, checked to be the envelope's own entity.
template <typename Value>
Value calendarApplierValue(const std::optional<Value> &value, const RawSyncEnvelope &envelope, const char *kind)
{
    // Tested before the id comparison, which dereferences the optional.
    if (!value)
        throw SyncError::decoding(std::string(kind) + " payload does not read");
    if (value->id != envelope.entityID)
        throw SyncError::decoding(std::string(kind) + " payload names another entity");
    return *value;
}

// Updates the found row or inserts a new one; the row's revision fields are the apply loop's.
template <typename Row, typename Value, typename Update, typename Init>
void calendarApplierUpsert(store::ModelContext &context, Row row, const Value &value, const QDateTime &now,
                           const QString &scope, Update update, Init init)
{
    // The lookup has already run when this is reached, its result being the argument. An invalid
    // row tests false and leads to the insert, so a deleted entry whose row is gone is created
    // anew by a later upsert.
    if (row) {
        // The update is given neither schema nor scope: the row was found within the scope, and
        // only a new row needs both.
        update(row, value, now);
        return;
    }
    context.insert(init(context.schema(), value, now, scope).record());
}

} // namespace

void StoredIncomingAppliers::applyCalendarEvent(const RawSyncEnvelope &envelope)
{
    // Deletions are settled before the payload is looked at, so one without a payload still
    // applies. Deleting an entry that is not held does nothing, which lets the same deletion be
    // applied twice.
    if (envelope.deletedAt) {
        if (const PersistedPersonalCalendarEvent row = calendarEventRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    const PersonalCalendarEvent event =
        calendarApplierValue(ContentSyncMapper::decodeCalendarEvent(envelope.payload), envelope, "calendar event");
    // The value was decoded and checked above, so a payload that fails has thrown before the
    // lookup and the write.
    calendarApplierUpsert(m_context, calendarEventRow(envelope.entityID), event, m_now(), scope(),
                          &updatePersonalCalendarEvent, &initPersonalCalendarEvent);
}

// Deletes a schedule together with its exceptions, or writes the schedule alone. An upsert leaves
// the exception rows as they are, since those arrive as changes of their own kind.
void StoredIncomingAppliers::applyClassSchedule(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        if (const PersistedClassSchedule row = classScheduleRow(envelope.entityID))
            m_context.remove(row.record());
        // The schedule's exceptions go with it, also when the schedule itself was gone already.
        using Exception = PersistedClassScheduleException;
        // Unlike the row lookups, this fetch is not guarded: its error reaches the caller, whose
        // rollback also undoes the schedule's removal above. Read as an empty list, a failed fetch
        // would leave exceptions behind without their schedule.
        const std::vector<Exception> exceptions =
            fetchAll<Exception>(m_context, where<Exception>(Exception::Property::scopeId, scope()) &&
                                               where<Exception>(Exception::Property::scheduleId, envelope.entityID));
        // The rows were collected into a vector first, so removing them does not disturb the
        // fetch. A schedule with three exceptions costs four removals, or three when its own row
        // was already gone.
        for (const Exception &exception : exceptions)
            m_context.remove(exception.record());
        return;
    }
    const ClassSchedule schedule =
        calendarApplierValue(ContentSyncMapper::decodeClassSchedule(envelope.payload), envelope, "class schedule");
    calendarApplierUpsert(m_context, classScheduleRow(envelope.entityID), schedule, m_now(), scope(),
                          &updateClassSchedule, &initClassSchedule);
}

// Applies a single exception to a schedule, with the same steps as the other calendar kinds. This
// method does not look up the schedule it belongs to, so it does not itself wait for a parent.
void StoredIncomingAppliers::applyClassScheduleException(const RawSyncEnvelope &envelope)
{
    if (envelope.deletedAt) {
        if (const PersistedClassScheduleException row = classScheduleExceptionRow(envelope.entityID))
            m_context.remove(row.record());
        return;
    }
    const ClassScheduleException exception = calendarApplierValue(
        ContentSyncMapper::decodeClassScheduleException(envelope.payload), envelope, "class schedule exception");
    calendarApplierUpsert(m_context, classScheduleExceptionRow(envelope.entityID), exception, m_now(), scope(),
                          &updateClassScheduleException, &initClassScheduleException);
}

PersistedPersonalCalendarEvent StoredIncomingAppliers::calendarEventRow(const QUuid &eventID) const
{
    return calendarApplierRow<PersistedPersonalCalendarEvent>(m_context, scope(), eventID);
}

PersistedClassSchedule StoredIncomingAppliers::classScheduleRow(const QUuid &scheduleID) const
{
    return calendarApplierRow<PersistedClassSchedule>(m_context, scope(), scheduleID);
}

PersistedClassScheduleException StoredIncomingAppliers::classScheduleExceptionRow(const QUuid &exceptionID) const
{
    return calendarApplierRow<PersistedClassScheduleException>(m_context, scope(), exceptionID);
}

} // namespace tavrel
