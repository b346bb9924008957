/*
 * Keeps the timetable in three plain lists. Saves go through one replace-at-end helper and deletes
 * by id through one remove helper, so an id occurs at most once per list. The range reads scan a
 * whole list and return copies. Exceptions are tied to their schedule by scheduleID alone, and
 * saving one does not check that the schedule exists.
 */
#include "Library/CalendarRepository.h"

namespace tavrel {

namespace {

// The saved value goes to the end, as the reads list the latest save last.
template <typename T>
void replaceAtEnd(QList<T> &list, const T &value)
{
    // Removal runs before the append reads `value`, so `value` must not refer to an element of
    // `list` itself.
    list.removeIf([&](const T &existing) { return existing.id == value.id; });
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
        // Null for the other kinds, which then count by their original date alone, as does a move
        // without a new date. A class moved from 3 May to 10 May is found by a query for either
        // day, and once by a range covering both.
        const auto *moved = std::get_if<ClassScheduleException::Rescheduled>(&exception.kind);
        if (isWithin(exception.originalDate, from, through)
            || (moved && moved->newDate && isWithin(*moved->newDate, from, through)))
            result.append(exception);
    }
    return result;
}

void InMemoryCalendarRepository::savePersonalEvent(const PersonalCalendarEvent &event)
{
    replaceAtEnd(m_events, event);
}

void InMemoryCalendarRepository::deletePersonalEvent(const QUuid &eventID)
{
    removeByID(m_events, eventID);
}

// Replacing a schedule leaves its exceptions in place, as they live in their own list.
void InMemoryCalendarRepository::saveClassSchedule(const ClassSchedule &schedule)
{
    replaceAtEnd(m_schedules, schedule);
}

void InMemoryCalendarRepository::deleteClassSchedule(const QUuid &scheduleID)
{
    removeByID(m_schedules, scheduleID);
    // Needed because scheduleExceptions never consults m_schedules and would go on returning
    // exceptions of a deleted schedule.
    m_exceptions.removeIf([&](const ClassScheduleException &exception) { return exception.scheduleID == scheduleID; });
}

void InMemoryCalendarRepository::saveScheduleException(const ClassScheduleException &exception)
{
    replaceAtEnd(m_exceptions, exception);
}

void InMemoryCalendarRepository::deleteScheduleException(const QUuid &exceptionID)
{
    removeByID(m_exceptions, exceptionID);
}

} // namespace tavrel
