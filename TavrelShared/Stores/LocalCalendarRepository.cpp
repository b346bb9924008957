#include "Stores/LocalCalendarRepository.h"

#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

#include <QSet>

namespace tavrel {

using namespace persistence;

namespace {

using EventRow = PersistedPersonalCalendarEvent;
using ScheduleRow = PersistedClassSchedule;
using ExceptionRow = PersistedClassScheduleException;

// The scope's row of an id, tombstones included. The scoped key is built from the scope and the id
// alone, so its unique index finds the one row there is.
template <typename Row>
Row calendarRowOf(store::ModelContext &context, const QString &scope, const QUuid &id)
{
    try {
        return fetchFirst<Row>(context, where<Row>(Row::Property::scopedKey, ScopedKeys::scopedKey(scope, id)));
    } catch (const store::ObjectStoreError &) {
        return Row();
    }
}

// The scope's live rows matching `extra`, sorted when asked; a failed fetch reads as none.
template <typename Row>
std::vector<Row> liveCalendarRows(store::ModelContext &context, const QString &scope, store::Predicate extra,
                                  std::vector<store::SortKey> sortBy = {})
{
    try {
        return fetchAll<Row>(context,
                             store::Predicate::allOf({where<Row>(Row::Property::scopeId, scope),
                                                      store::Predicate::isNull(Row::propertyName(Row::Property::deletedAt)),
                                                      std::move(extra)}),
                             std::move(sortBy));
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

// A delete's two stamps: the tombstone instant, then the instant of the local change.
template <typename Row>
void tombstoneCalendarRow(Row &row, const QDateTime &now)
{
    row.setDeletedAt(now);
    row.setClientUpdatedAt(now);
}

store::Predicate dayTextBetween(QStringView property, const LocalDate &from, const LocalDate &through)
{
    // Day texts are "yyyy-MM-dd", so their text order is the calendar order.
    return store::Predicate::between(property.toString(), from.isoString(), through.isoString());
}

store::SortKey localizedAscending(QStringView property)
{
    return store::SortKey{property.toString(), true, store::SortKey::Comparison::localizedStandard};
}

} // namespace

LocalCalendarRepository::LocalCalendarRepository(store::ModelContext context, std::function<QDateTime()> now,
                                                 const persistence::SelectedScope &scopeProvider,
                                                 Collaborators collaborators)
    : m_context(std::move(context))
    , m_now(std::move(now))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
{
}

EventRow LocalCalendarRepository::fetchEventRow(const QString &scope, const QUuid &id) const
{
    return calendarRowOf<EventRow>(m_context, scope, id);
}

ScheduleRow LocalCalendarRepository::fetchScheduleRow(const QString &scope, const QUuid &id) const
{
    return calendarRowOf<ScheduleRow>(m_context, scope, id);
}

ExceptionRow LocalCalendarRepository::fetchExceptionRow(const QString &scope, const QUuid &id) const
{
    return calendarRowOf<ExceptionRow>(m_context, scope, id);
}

QList<PersonalCalendarEvent> LocalCalendarRepository::personalEvents(const LocalDate &from,
                                                                     const LocalDate &through) const
{
    if (through < from)
        return {};
    // A missing time sorts first, as a null sorts before every value.
    const auto rows = liveCalendarRows<EventRow>(
        m_context, m_scope.selectedScopeId(), dayTextBetween(EventRow::propertyName(EventRow::Property::dateISO), from, through),
        {localizedAscending(EventRow::propertyName(EventRow::Property::dateISO)),
         localizedAscending(EventRow::propertyName(EventRow::Property::timeISO)),
         localizedAscending(EventRow::propertyName(EventRow::Property::title))});
    QList<PersonalCalendarEvent> events;
    events.reserve(qsizetype(rows.size()));
    for (const EventRow &row : rows) {
        if (auto event = toDomain(row))
            events.append(std::move(*event));
    }
    return events;
}

QList<ClassSchedule> LocalCalendarRepository::classSchedules() const
{
    QList<ClassSchedule> schedules;
    for (const ScheduleRow &row : liveCalendarRows<ScheduleRow>(m_context, m_scope.selectedScopeId(), {})) {
        if (auto schedule = toDomain(row))
            schedules.append(std::move(*schedule));
    }
    return schedules;
}

QList<ClassScheduleException> LocalCalendarRepository::scheduleExceptions(const LocalDate &from,
                                                                          const LocalDate &through) const
{
    if (through < from)
        return {};
    const QString scope = m_scope.selectedScopeId();
    const auto byOriginalDay = liveCalendarRows<ExceptionRow>(
        m_context, scope, dayTextBetween(ExceptionRow::propertyName(ExceptionRow::Property::originalDateISO), from, through));
    // A missing new day never lies in a range of day texts, so the range alone leaves those rows out.
    const auto byNewDay = liveCalendarRows<ExceptionRow>(
        m_context, scope, dayTextBetween(ExceptionRow::propertyName(ExceptionRow::Property::newDateISO), from, through));
    QList<ClassScheduleException> exceptions;
    exceptions.reserve(qsizetype(byOriginalDay.size() + byNewDay.size()));
    QSet<QUuid> listed;
    for (const auto *rows : {&byOriginalDay, &byNewDay}) {
        for (const ExceptionRow &row : *rows) {
            const QUuid id = row.id();
            if (listed.contains(id))
                continue;
            listed.insert(id);
            if (auto exception = toDomain(row))
                exceptions.append(std::move(*exception));
        }
    }
    return exceptions;
}

void LocalCalendarRepository::savePersonalEvent(const PersonalCalendarEvent &event)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        EventRow row = fetchEventRow(scope, event.id);
        const QDateTime now = m_now();
        if (row)
            updatePersonalCalendarEvent(row, event, now);
        else
            m_context.insert(initPersonalCalendarEvent(m_context.schema(), event, now, scope).record());
        if (m_with.outbox)
            m_with.outbox->stage({SyncKind::calendarEvent, event.id, SyncOp::upsert, std::nullopt, QString(),
                                  ContentSyncMapper::calendarEventPayload(event), false});
        return true;
    });
}

void LocalCalendarRepository::deletePersonalEvent(const QUuid &eventID)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        EventRow row = fetchEventRow(m_scope.selectedScopeId(), eventID);
        if (!row)
            return false;
        tombstoneCalendarRow(row, m_now());
        if (m_with.outbox)
            m_with.outbox->stage({SyncKind::calendarEvent, eventID, SyncOp::remove, std::nullopt, QString(), std::nullopt,
                                  false});
        return true;
    });
}

void LocalCalendarRepository::saveClassSchedule(const ClassSchedule &schedule)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        ScheduleRow row = fetchScheduleRow(scope, schedule.id);
        const QDateTime now = m_now();
        if (row)
            updateClassSchedule(row, schedule, now);
        else
            m_context.insert(initClassSchedule(m_context.schema(), schedule, now, scope).record());
        if (m_with.outbox)
            m_with.outbox->stage({SyncKind::classSchedule, schedule.id, SyncOp::upsert, std::nullopt, QString(),
                                  ContentSyncMapper::classSchedulePayload(schedule), false});
        return true;
    });
}

void LocalCalendarRepository::deleteClassSchedule(const QUuid &scheduleID)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        const QDateTime now = m_now();
        if (m_with.outbox)
            m_with.outbox->stage({SyncKind::classSchedule, scheduleID, SyncOp::remove, std::nullopt, QString(),
                                  std::nullopt, false});
        if (ScheduleRow row = fetchScheduleRow(scope, scheduleID))
            tombstoneCalendarRow(row, now);
        for (ExceptionRow &exception : liveCalendarRows<ExceptionRow>(
                 m_context, scope, where<ExceptionRow>(ExceptionRow::Property::scheduleId, scheduleID))) {
            tombstoneCalendarRow(exception, now);
            if (m_with.outbox)
                m_with.outbox->stage({SyncKind::classScheduleException, exception.id(), SyncOp::remove, scheduleID,
                                      QString(), std::nullopt, false});
        }
        return true;
    });
}

void LocalCalendarRepository::saveScheduleException(const ClassScheduleException &exception)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        const QString scope = m_scope.selectedScopeId();
        ExceptionRow row = fetchExceptionRow(scope, exception.id);
        const QDateTime now = m_now();
        if (row)
            updateClassScheduleException(row, exception, now);
        else
            m_context.insert(initClassScheduleException(m_context.schema(), exception, now, scope).record());
        if (m_with.outbox)
            m_with.outbox->stage({SyncKind::classScheduleException, exception.id, SyncOp::upsert, exception.scheduleID,
                                  QString(), ContentSyncMapper::classScheduleExceptionPayload(exception), false});
        return true;
    });
}

void LocalCalendarRepository::deleteScheduleException(const QUuid &exceptionID)
{
    stageThenCommit(m_context, m_with.hooks, [&] {
        ExceptionRow row = fetchExceptionRow(m_scope.selectedScopeId(), exceptionID);
        if (!row)
            return false;
        tombstoneCalendarRow(row, m_now());
        if (m_with.outbox)
            m_with.outbox->stage({SyncKind::classScheduleException, exceptionID, SyncOp::remove, row.scheduleId(),
                                  QString(), std::nullopt, false});
        return true;
    });
}

} // namespace tavrel
