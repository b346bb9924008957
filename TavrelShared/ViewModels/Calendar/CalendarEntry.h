#pragma once

// One item of a calendar day as the calendar screens show it: an exam, a personal event or a class
// meeting. Its identifier ("exam:", "event:" or "class:" and the payload's own identity) is also the
// drag payload of its chip.

#include "CalendarDays/CalendarDay.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tavrel {

struct CalendarEntry {
    enum class Kind { exam, personal, classOccurrence };
    // In the order of Kind.
    using Payload = std::variant<ExamMarker, PersonalCalendarEvent, ClassOccurrence>;

    Payload payload;

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(payload.index()); }
    [[nodiscard]] QString id() const;
    [[nodiscard]] QString title() const;
    // The day it shows on: the exam day, the event's day, the meeting's current day.
    [[nodiscard]] LocalDate date() const;
    // None for an exam and an event without a time.
    [[nodiscard]] std::optional<LocalTime> startTime() const;
    // Exams are always red.
    [[nodiscard]] CalendarColorToken colorToken() const;

    [[nodiscard]] const ExamMarker *exam() const { return std::get_if<ExamMarker>(&payload); }
    [[nodiscard]] const PersonalCalendarEvent *personalEvent() const
    {
        return std::get_if<PersonalCalendarEvent>(&payload);
    }
    [[nodiscard]] const ClassOccurrence *classOccurrence() const { return std::get_if<ClassOccurrence>(&payload); }

    // The day's entries in display order: the exams, the events without a time, then the timed events
    // and the meetings together by start minute, equal minutes by title in code-point order, and equal
    // titles as they came (events before meetings).
    [[nodiscard]] static QList<CalendarEntry> entries(const CalendarDaySnapshot &snapshot);

    friend bool operator==(const CalendarEntry &, const CalendarEntry &) = default;
};

[[nodiscard]] QString rawValue(CalendarEntry::Kind kind);

} // namespace tavrel
