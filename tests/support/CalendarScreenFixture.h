#pragma once

// The calendar screen's view models over the in-memory twins: the calendar view model of
// CalendarViewModelFixture and a progress view model over the same progress store, with helpers that
// store marks, classes, exams and reviews.

#include "CalendarViewModelFixture.h"
#include "Progress/ProgressSnapshot.h"
#include "Progress/StudyActivity.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include <QTimeZone>

#include <memory>
#include <set>

namespace tavrel::calendar_testing {

// Weekly on the given days from 09:00 to 10:30 in Berlin, through 2025 and 2026.
inline ClassSchedule calendarScreenClass(const QString &title, std::set<Weekday> weekdays)
{
    return ClassSchedule{QUuid::createUuid(), title, std::move(weekdays), LocalTime(9, 0), LocalTime(10, 30),
                         LocalDate{2025, 1, 1}, LocalDate{2026, 12, 31}, QStringLiteral("Europe/Berlin"),
                         CalendarColorToken::green};
}

struct CalendarScreenFixture : CalendarViewModelFixture {
    explicit CalendarScreenFixture(const char *now = "2026-03-10T09:30:00Z") : CalendarViewModelFixture(now) {}

    // The calendar first, loaded, then the progress figures.
    void start()
    {
        calendarModel = make();
        calendarModel->reload();
        progressModel = std::make_unique<ProgressViewModel>(LoadProgressUseCase(progress), std::nullopt,
                                                            UpdateDailyGoalUseCase(progress), &notifier);
        progressModel->reload();
    }

    void addReviews(const LocalDate &day, std::int64_t count)
    {
        progress->recordReview(day.instant(LocalTime(12, 0), zone), count);
    }
    void addMark(const PersonalCalendarEvent &event) { calendar->stored.savePersonalEvent(event); }
    void addClass(const ClassSchedule &schedule) { calendar->stored.saveClassSchedule(schedule); }

    std::unique_ptr<CalendarViewModel> calendarModel;
    std::unique_ptr<ProgressViewModel> progressModel;
};

} // namespace tavrel::calendar_testing
