/*
 * Gives exams, personal events and class meetings one common face: the accessors look into the
 * variant payload and answer for the kind it holds, while entries() flattens a day's snapshot into
 * one ordered list. The prefix of an identifier keeps the three kinds apart when entries are
 * looked up in a single table.
 */
#include "ViewModels/Calendar/CalendarEntry.h"

#include "Foundation/UnicodeText.h"

#include <algorithm>

namespace tavrel {

QString CalendarEntry::id() const
{
    // kind() is the variant's index, so each std::get below matches the alternative held only
    // while Kind and Payload keep the same order; otherwise it throws.
    switch (kind()) {
    case Kind::exam:
        return QStringLiteral("exam:") + std::get<ExamMarker>(payload).id();
    case Kind::personal:
        return QStringLiteral("event:") +
               std::get<PersonalCalendarEvent>(payload).id.toString(QUuid::WithoutBraces).toUpper();
    case Kind::classOccurrence:
        return QStringLiteral("class:") + std::get<ClassOccurrence>(payload).id();
    }
    return {};
}

QString CalendarEntry::title() const
{
    // Compiles only while each payload type has a title member.
    return std::visit([](const auto &value) { return value.title; }, payload);
}

LocalDate CalendarEntry::date() const
{
    return std::visit([](const auto &value) { return value.date; }, payload);
}

std::optional<LocalTime> CalendarEntry::startTime() const
{
    if (const auto *event = personalEvent())
        return event->time;
    if (const auto *occurrence = classOccurrence())
        return occurrence->startTime;
    return std::nullopt;
}

CalendarColorToken CalendarEntry::colorToken() const
{
    if (const auto *event = personalEvent())
        return event->colorToken;
    if (const auto *occurrence = classOccurrence())
        return occurrence->colorToken;
    return CalendarColorToken::red;
}

QList<CalendarEntry> CalendarEntry::entries(const CalendarDaySnapshot &snapshot)
{
    QList<CalendarEntry> result;
    result.reserve(snapshot.exams.size() + snapshot.personalEvents.size() + snapshot.classOccurrences.size());
    for (const ExamMarker &exam : snapshot.exams)
        result.append(CalendarEntry{exam});
    for (const PersonalCalendarEvent &event : snapshot.personalEvents) {
        if (!event.time)
            result.append(CalendarEntry{event});
    }
    // Entries before this index keep their place; with two exams and one untimed event it is 3,
    // and sorting starts at the fourth entry.
    const qsizetype timedStart = result.size();
    for (const PersonalCalendarEvent &event : snapshot.personalEvents) {
        if (event.time)
            result.append(CalendarEntry{event});
    }
    for (const ClassOccurrence &occurrence : snapshot.classOccurrences)
        result.append(CalendarEntry{occurrence});
    std::stable_sort(result.begin() + timedStart, result.end(), [](const CalendarEntry &a, const CalendarEntry &b) {
        // The unchecked dereference relies on the sorted part holding only entries with a start
        // time. A meeting at 09:00 (minute 540) goes before an event at 09:30 (570), although
        // events were appended first.
        const auto aMinute = a.startTime()->minutesSinceMidnight();
        const auto bMinute = b.startTime()->minutesSinceMidnight();
        if (aMinute != bMinute)
            return aMinute < bMinute;
        return codePointLess(a.title(), b.title());
    });
    return result;
}


QString rawValue(CalendarEntry::Kind kind)
{
    switch (kind) {
    case CalendarEntry::Kind::exam:
        return QStringLiteral("exam");
    case CalendarEntry::Kind::personal:
        return QStringLiteral("personal");
    case CalendarEntry::Kind::classOccurrence:
        return QStringLiteral("classOccurrence");
    }
    return {};
}

} // namespace tavrel
