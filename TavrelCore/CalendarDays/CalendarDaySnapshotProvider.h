#pragma once

// Turns a range of calendar days into one snapshot per day: the day's review count, the exams of study
// plans whose exam day it is, the personal events dated on it and the class meetings held on it. The
// one place where weekly schedules are expanded into dated meetings and their exceptions applied.
// Holds nothing between requests; each request reads the repositories afresh, at most seven times
// whatever the length of the range.

#include "CalendarDays/CalendarDay.h"

#include <QHash>
#include <QList>
#include <QTimeZone>
#include <QUuid>

#include <memory>
#include <vector>

namespace tavrel {

class CalendarRepository;
class DeckRepository;
class DeckStudyPlanStore;
class ProgressRepository;

struct CalendarDaySnapshotProvider {
    // A schedule's exceptions by the original day of the meeting they change.
    using ScheduleExceptions = QHash<LocalDate, ClassScheduleException>;
    // Every schedule's exceptions, by schedule identifier.
    using ExceptionIndex = QHash<QUuid, ScheduleExceptions>;

    std::shared_ptr<const CalendarRepository> calendarRepository;
    std::shared_ptr<const DeckRepository> deckRepository;
    std::shared_ptr<const DeckStudyPlanStore> studyPlanStore;
    std::shared_ptr<const ProgressRepository> progressRepository;
    // The viewer's zone: the day boundaries of the review counts, and the exam day of a plan whose
    // zone is unknown. Class meetings and personal events are placed without it.
    QTimeZone timeZone;

    // One snapshot per day from `from` through `to`, ascending; empty, with nothing read, when `to` lies
    // before `from`. Reads, in this order: the review counts; the plans; the deck titles and the folder
    // names, each only when a plan needs it; the personal events; the schedules; their exceptions, only
    // when there is a schedule. Within a day, exams come by title; events without a time first by
    // title, then by time and title; meetings by start time and title. Titles compare by the code
    // points of their NFC forms, so "Zulu" comes before "alpha".
    [[nodiscard]] QList<CalendarDaySnapshot> snapshots(const LocalDate &from, const LocalDate &to) const;
    // The snapshot of one day; a day with nothing on it gives a count of 0 and empty lists.
    [[nodiscard]] CalendarDaySnapshot snapshot(const LocalDate &on) const;

    // The steps of a request, in the order the snapshots take them.

    // The markers of every plan, enabled or not, whose exam day (in the plan's zone, or the viewer's
    // when the plan names no known zone) lies in the range and whose deck or folder is still listed;
    // in plan order.
    [[nodiscard]] QList<ExamMarker> examMarkers(const LocalDate &from, const LocalDate &to) const;
    // The meetings of every schedule in the range with their exceptions applied: per schedule in the
    // repository's order, its own meetings first, then those moved into the range from outside it.
    [[nodiscard]] QList<ClassOccurrence> classOccurrences(const LocalDate &from, const LocalDate &to) const;
    // The exceptions of the range that change something; of several for one meeting, the one with the
    // greatest identifier (by its upper-case text).
    [[nodiscard]] ExceptionIndex exceptionIndex(const LocalDate &from, const LocalDate &to) const;
    // The days of the range and of the schedule's term on which it meets, in no particular order.
    // Calendar arithmetic alone: no zone or daylight-saving change moves, drops or doubles a day.
    [[nodiscard]] static std::vector<LocalDate> classDates(const ClassSchedule &schedule, const LocalDate &from,
                                                           const LocalDate &to);
};

} // namespace tavrel
