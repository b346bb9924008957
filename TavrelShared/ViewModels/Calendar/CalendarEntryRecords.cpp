/*
 * Projects the calendar's C++ values into plain types that QML can bind to. A getter that concerns
 * one kind of entry asks for that payload and falls back to an empty text or false when the entry
 * holds another kind, so QML can read the properties without checking the kind first.
 */
#include "ViewModels/Calendar/CalendarEntryRecords.h"

namespace tavrel {

QString CalendarEntryRecord::startTime() const
{
    const std::optional<LocalTime> time = value.startTime();
    return time ? time->isoString() : QString();
}

QString CalendarEntryRecord::endTime() const
{
    const ClassOccurrence *occurrence = value.classOccurrence();
    return occurrence ? occurrence->endTime.isoString() : QString();
}

QString CalendarEntryRecord::scope() const
{
    const ExamMarker *exam = value.exam();
    return exam ? exam->id() : QString();
}

QString CalendarEntryRecord::coversName() const
{
    const ExamMarker *exam = value.exam();
    return exam ? exam->coversName : QString();
}

bool CalendarEntryRecord::isPlanEnabled() const
{
    const ExamMarker *exam = value.exam();
    return exam && exam->isPlanEnabled;
}

QString CalendarEntryRecord::status() const
{
    const ClassOccurrence *occurrence = value.classOccurrence();
    if (!occurrence)
        return {};
    return rawValue(occurrence->status);
}

QString CalendarEntryRecord::originalDate() const
{
    const ClassOccurrence *occurrence = value.classOccurrence();
    return occurrence ? occurrence->originalDate.isoString() : QString();
}

QString CalendarEntryRecord::eventType() const
{
    const PersonalCalendarEvent *event = value.personalEvent();
    return event ? rawValue(event->type) : QString();
}

int CalendarDayRecord::activityLevel() const
{
    // QML receives the enumerator's number, so renumbering the levels would change what the
    // property reports.
    return static_cast<int>(snapshot.activityLevel());
}

QVariantList CalendarDayRecord::entries() const
{
    // Built anew on each read, in the order of dayEntries.
    return calendarEntryRecords(dayEntries);
}

QVariantList calendarEntryRecords(const QList<CalendarEntry> &entries)
{
    QVariantList records;
    records.reserve(entries.size());
    // Each record holds its own copy of the entry, so the list does not depend on the argument's
    // lifetime.
    for (const CalendarEntry &entry : entries)
        records.append(QVariant::fromValue(CalendarEntryRecord{entry}));
    return records;
}

} // namespace tavrel
