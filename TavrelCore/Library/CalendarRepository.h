#pragma once

// The timetable store. Day ranges include both ends; callers that need an order sort.

#include "Calendar/CalendarRecords.h"

#include <QList>
#include <QUuid>

namespace tavrel {

class CalendarRepository {
public:
    virtual ~CalendarRepository() = default;

    [[nodiscard]] virtual QList<PersonalCalendarEvent> personalEvents(const LocalDate &from,
                                                                      const LocalDate &through) const = 0;
    [[nodiscard]] virtual QList<ClassSchedule> classSchedules() const = 0;
    // The exceptions whose original date lies in the range.
    [[nodiscard]] virtual QList<ClassScheduleException> scheduleExceptions(const LocalDate &from,
                                                                           const LocalDate &through) const = 0;

    // Inserts, or replaces the event with the same id.
    virtual void savePersonalEvent(const PersonalCalendarEvent &event) = 0;
    virtual void deletePersonalEvent(const QUuid &eventID) = 0;
    virtual void saveClassSchedule(const ClassSchedule &schedule) = 0;
    // Deletes the schedule and every exception of it.
    virtual void deleteClassSchedule(const QUuid &scheduleID) = 0;
    virtual void saveScheduleException(const ClassScheduleException &exception) = 0;
    virtual void deleteScheduleException(const QUuid &exceptionID) = 0;
};

// Keeps everything in memory, in insertion order; never fails.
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
