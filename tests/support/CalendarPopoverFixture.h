#pragma once

// The calendar view model over the in-memory twins with the entries the entry popovers open: marks,
// weekly classes with moved or cancelled sittings, and exam plans, each stored directly and named by
// the entry identifier the calendar gives it. Call `start()` once the library is set up: it builds the
// view model and loads the month of the fixture's day.

#include "CalendarViewModelFixture.h"

#include "Foundation/Uuid.h"

#include <memory>
#include <optional>

namespace tavrel::calendar_testing {

struct CalendarPopoverFixture : CalendarViewModelFixture {
    using CalendarViewModelFixture::CalendarViewModelFixture;

    CalendarViewModel &start()
    {
        model = make();
        model->reload();
        return *model;
    }

    PersonalCalendarEvent addMark(const QString &title, LocalDate day, std::optional<LocalTime> time = std::nullopt,
                                  PersonalCalendarEventType type = PersonalCalendarEventType::general,
                                  CalendarColorToken colorToken = CalendarColorToken::blue)
    {
        const PersonalCalendarEvent event = calendarTestMark(title, day, time, type, colorToken);
        calendar->stored.savePersonalEvent(event);
        return event;
    }

    // A class meeting every week on the given day's weekday from that day for twelve weeks.
    ClassSchedule addClass(const QString &title, LocalDate firstDay, LocalTime startTime, LocalTime endTime,
                           const QString &zoneName = QStringLiteral("Europe/Berlin"),
                           CalendarColorToken colorToken = CalendarColorToken::teal)
    {
        ClassSchedule schedule{QUuid::createUuid(), title,     {weekday(firstDay)}, startTime, endTime,
                               firstDay,            firstDay.adding(7 * 12), zoneName};
        schedule.colorToken = colorToken;
        calendar->stored.saveClassSchedule(schedule);
        return schedule;
    }

    ClassScheduleException moveSitting(const ClassSchedule &schedule, LocalDate originalDate, LocalDate newDate)
    {
        const ClassScheduleException exception{QUuid::createUuid(), schedule.id, originalDate,
                                               ClassScheduleException::Rescheduled{newDate, std::nullopt, std::nullopt}};
        calendar->stored.saveScheduleException(exception);
        return exception;
    }

    ClassScheduleException cancelSitting(const ClassSchedule &schedule, LocalDate originalDate)
    {
        const ClassScheduleException exception{QUuid::createUuid(), schedule.id, originalDate,
                                               ClassScheduleException::Cancelled{}};
        calendar->stored.saveScheduleException(exception);
        return exception;
    }

    // A plan whose exam is on the day at 09:00 in Europe/Berlin, with its own title or none.
    DeckStudyPlan addExam(const StudyPlanScope &scope, LocalDate day, std::optional<QString> title)
    {
        DeckStudyPlan plan = addPlan(scope, day, LocalTime(9, 0));
        plan.title = std::move(title);
        plans->stored.save(plan);
        return plan;
    }

    [[nodiscard]] static QString markID(const PersonalCalendarEvent &event)
    {
        return QStringLiteral("event:") + uuidUpperText(event.id);
    }
    [[nodiscard]] static QString sittingID(const ClassSchedule &schedule, LocalDate originalDate)
    {
        return QStringLiteral("class:") + uuidUpperText(schedule.id) + QLatin1Char(':') + originalDate.isoString();
    }
    [[nodiscard]] static QString examID(const StudyPlanScope &scope)
    {
        return (scope.isFolder() ? QStringLiteral("exam:folder:") : QStringLiteral("exam:deck:")) +
               uuidUpperText(scope.id);
    }

    [[nodiscard]] QList<ClassScheduleException> storedExceptions() const
    {
        return calendar->stored.scheduleExceptions(LocalDate::distantPast(), LocalDate::distantFuture());
    }

    std::unique_ptr<CalendarViewModel> model;
};

} // namespace tavrel::calendar_testing
