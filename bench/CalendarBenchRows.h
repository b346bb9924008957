#pragma once

// The calendar of the calendar benchmarks: weekly classes over one year, personal events spread over
// its days (every other one with a time) and exceptions that cancel, or one in three move, meetings;
// one event and one exception in twenty are tombstones. Made once as values, for the stored
// repository's rows and for the in-memory twin alike.

#include "Library/CalendarRepository.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/RecordInit.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tavrel::bench {

struct CalendarBenchRecords {
    QList<ClassSchedule> schedules;
    QList<PersonalCalendarEvent> events;
    QList<ClassScheduleException> exceptions;

    // Every twentieth event and exception is a tombstone: stored deleted, left out of the twin.
    static bool isTombstone(qsizetype index) { return index % 20 == 0; }
};

inline CalendarBenchRecords makeCalendarBenchRecords(int schedules, int exceptions, int events)
{
    const LocalDate start{2026, 1, 1};
    CalendarBenchRecords records;
    for (int s = 0; s < schedules; ++s)
        records.schedules.append(ClassSchedule{QUuid::createUuid(), QStringLiteral("Class %1").arg(s),
                                               {Weekday(1 + s % 5)}, LocalTime(8 + s % 8, 0), LocalTime(9 + s % 8, 30),
                                               start, LocalDate{2026, 12, 31}, QStringLiteral("Europe/Berlin")});
    for (int i = 0; i < events; ++i) {
        PersonalCalendarEvent event;
        event.id = QUuid::createUuid();
        event.title = QStringLiteral("Event %1").arg(i);
        event.date = start.adding(i % 365);
        if (i % 2 == 0)
            event.time = LocalTime(7 + i % 14, (i * 7) % 60);
        records.events.append(std::move(event));
    }
    for (int i = 0; i < exceptions; ++i) {
        ClassScheduleException exception{QUuid::createUuid(), records.schedules[i % schedules].id,
                                         start.adding((i * 7) % 365), ClassScheduleException::Cancelled{}};
        if (i % 3 == 0)
            exception.kind = ClassScheduleException::Rescheduled{exception.originalDate.adding(3), LocalTime(13, 0),
                                                                 LocalTime(14, 0)};
        records.exceptions.append(std::move(exception));
    }
    return records;
}

// The records as stored rows of the scope, tombstones included; the caller saves the context.
inline void insertCalendarBenchRows(store::ModelContext &context, const CalendarBenchRecords &records,
                                    const QString &scope, const QDateTime &now)
{
    for (const ClassSchedule &schedule : records.schedules)
        context.insert(persistence::initClassSchedule(context.schema(), schedule, now, scope).record());
    for (qsizetype i = 0; i < records.events.size(); ++i) {
        auto row = persistence::initPersonalCalendarEvent(context.schema(), records.events[i], now, scope);
        if (CalendarBenchRecords::isTombstone(i))
            row.setDeletedAt(now);
        context.insert(row.record());
    }
    for (qsizetype i = 0; i < records.exceptions.size(); ++i) {
        auto row = persistence::initClassScheduleException(context.schema(), records.exceptions[i], now, scope);
        if (CalendarBenchRecords::isTombstone(i))
            row.setDeletedAt(now);
        context.insert(row.record());
    }
}

// The live records in the twin.
inline void fillCalendarBenchTwin(InMemoryCalendarRepository &twin, const CalendarBenchRecords &records)
{
    for (const ClassSchedule &schedule : records.schedules)
        twin.saveClassSchedule(schedule);
    for (qsizetype i = 0; i < records.events.size(); ++i) {
        if (!CalendarBenchRecords::isTombstone(i))
            twin.savePersonalEvent(records.events[i]);
    }
    for (qsizetype i = 0; i < records.exceptions.size(); ++i) {
        if (!CalendarBenchRecords::isTombstone(i))
            twin.saveScheduleException(records.exceptions[i]);
    }
}

} // namespace tavrel::bench
