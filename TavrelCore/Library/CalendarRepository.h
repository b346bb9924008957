#pragma once

// The timetable store: personal events, weekly class schedules and the exceptions that cancel or move
// single occurrences of a class. Day ranges include both ends, and a range whose end lies before its
// start is empty. The three reads never throw; the six writes throw the failure of their commit, after
// which nothing of the write is kept.

#include "Calendar/CalendarRecords.h"

#include <QList>
#include <QUuid>

namespace tavrel {

class CalendarRepository {
public:
    virtual ~CalendarRepository() = default;

    // The events of the days from `from` through `through`.
    [[nodiscard]] virtual QList<PersonalCalendarEvent> personalEvents(const LocalDate &from,
                                                                      const LocalDate &through) const = 0;
    // In no particular order.
    [[nodiscard]] virtual QList<ClassSchedule> classSchedules() const = 0;
    // The exceptions whose original date lies in the range, and those that move an occurrence onto a
    // day of the range, each once, in no particular order.
    [[nodiscard]] virtual QList<ClassScheduleException> scheduleExceptions(const LocalDate &from,
                                                                           const LocalDate &through) const = 0;

    // Inserts, or replaces the event with the same id.
    virtual void savePersonalEvent(const PersonalCalendarEvent &event) = 0;
    // An id that names no event changes nothing.
    virtual void deletePersonalEvent(const QUuid &eventID) = 0;
    virtual void saveClassSchedule(const ClassSchedule &schedule) = 0;
    // Deletes the schedule and every exception of it.
    virtual void deleteClassSchedule(const QUuid &scheduleID) = 0;
    virtual void saveScheduleException(const ClassScheduleException &exception) = 0;
    virtual void deleteScheduleException(const QUuid &exceptionID) = 0;
};

// Keeps everything in memory for previews and tests; never fails. Reads answer in stored order, and
// a save removes the element of the same id and appends the value, so a saved element moves to the end.
// No scopes, clock, tombstones, outbox or callback.
class InMemoryCalendarRepository final : public CalendarRepository {
public:
    [[nodiscard]] QList<PersonalCalendarEvent> personalEvents(const LocalDate &from,
                                                              const LocalDate &through) const override;
    [[nodiscard]] QList<ClassSchedule> classSchedules() const override { return m_schedules; }
    [[nodiscard]] QList<ClassScheduleException> scheduleExceptions(const LocalDate &from,
                                                                   const LocalDate &through) const override;

    void savePersonalEvent(const PersonalCalendarEvent &event) override;
    void deletePersonalEvent(const QUuid &eventID) override;
    void saveClassSchedule(const ClassSchedule &schedule) override;
    void deleteClassSchedule(const QUuid &scheduleID) override;
    void saveScheduleException(const ClassScheduleException &exception) override;
    void deleteScheduleException(const QUuid &exceptionID) override;

private:
    QList<PersonalCalendarEvent> m_events;
    QList<ClassSchedule> m_schedules;
    QList<ClassScheduleException> m_exceptions;
};

} // namespace tavrel
