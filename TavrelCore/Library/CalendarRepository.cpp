#include "Library/CalendarRepository.h"

namespace tavrel {

namespace {

template <typename T>
void upsert(QList<T> &list, const T &value)
{
    for (T &existing : list) {
        if (existing.id == value.id) {
            existing = value;
            return;
        }
    }
    list.append(value);
}

template <typename T>
void removeByID(QList<T> &list, const QUuid &id)
{
    list.removeIf([&](const T &value) { return value.id == id; });
}

} // namespace

QList<PersonalCalendarEvent> InMemoryCalendarRepository::personalEvents(const LocalDate &from,
                                                                        const LocalDate &through) const
{
    QList<PersonalCalendarEvent> result;
    for (const PersonalCalendarEvent &event : m_events) {
        if (isWithin(event.date, from, through))
            result.append(event);
    }
    return result;
}

QList<ClassScheduleException> InMemoryCalendarRepository::scheduleExceptions(const LocalDate &from,
                                                                             const LocalDate &through) const
{
    QList<ClassScheduleException> result;
    for (const ClassScheduleException &exception : m_exceptions) {
        if (isWithin(exception.originalDate, from, through))
            result.append(exception);
    }
    return result;
}

void InMemoryCalendarRepository::savePersonalEvent(const PersonalCalendarEvent &event)
{
    upsert(m_events, event);
}

void InMemoryCalendarRepository::deletePersonalEvent(const QUuid &eventID)
{
    removeByID(m_events, eventID);
}

void InMemoryCalendarRepository::saveClassSchedule(const ClassSchedule &schedule)
{
    upsert(m_schedules, schedule);
}

void InMemoryCalendarRepository::deleteClassSchedule(const QUuid &scheduleID)
{
    removeByID(m_schedules, scheduleID);
    m_exceptions.removeIf([&](const ClassScheduleException &exception) { return exception.scheduleID == scheduleID; });
}

void InMemoryCalendarRepository::saveScheduleException(const ClassScheduleException &exception)
{
    upsert(m_exceptions, exception);
}

void InMemoryCalendarRepository::deleteScheduleException(const QUuid &exceptionID)
{
    removeByID(m_exceptions, exceptionID);
}

} // namespace tavrel
