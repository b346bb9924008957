#pragma once

// The calendar records as far as validation and the calendar store read them.

#include "Calendar/LocalDate.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <set>
#include <variant>

namespace tavrel {

// The kind of a personal entry; the case names are the stored texts.
enum class PersonalCalendarEventType { general, deadline, milestone };

template <>
inline std::span<const PersonalCalendarEventType> allCases<PersonalCalendarEventType>()
{
    static constexpr std::array values{PersonalCalendarEventType::general, PersonalCalendarEventType::deadline,
                                       PersonalCalendarEventType::milestone};
    return values;
}

[[nodiscard]] QString rawValue(PersonalCalendarEventType type);

// The colour of a calendar entry; the case names are the stored texts.
enum class CalendarColorToken { blue, green, orange, red, purple, pink, teal, gray };

template <>
inline std::span<const CalendarColorToken> allCases<CalendarColorToken>()
{
    static constexpr std::array values{CalendarColorToken::blue,   CalendarColorToken::green, CalendarColorToken::orange,
                                       CalendarColorToken::red,    CalendarColorToken::purple, CalendarColorToken::pink,
                                       CalendarColorToken::teal,   CalendarColorToken::gray};
    return values;
}

[[nodiscard]] QString rawValue(CalendarColorToken token);

struct PersonalCalendarEvent {
    static constexpr int maximumTitleLength = 80;

    QUuid id;
    QString title;
    LocalDate date;
    std::optional<LocalTime> time{};
    PersonalCalendarEventType type = PersonalCalendarEventType::general;
    CalendarColorToken colorToken = CalendarColorToken::blue;
    std::optional<QUuid> deckID{};
    std::optional<QUuid> folderID{};

    // Throws DomainValidationError: the name rule on the title.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const PersonalCalendarEvent &, const PersonalCalendarEvent &) = default;
};

struct ClassSchedule {
    static constexpr int maximumTitleLength = 80;

    QUuid id;
    QString title;
    std::set<Weekday> weekdays;
    LocalTime startTime;
    LocalTime endTime;
    LocalDate startDate;
    LocalDate endDate;
    QString timeZoneIdentifier;
    CalendarColorToken colorToken = CalendarColorToken::blue;
    std::optional<QUuid> deckID{};
    std::optional<QUuid> folderID{};

    // Throws DomainValidationError for the first failing rule: title, weekdays,
    // time range, term, time zone.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const ClassSchedule &, const ClassSchedule &) = default;
};

struct ClassScheduleException {
    struct Cancelled {
        friend bool operator==(const Cancelled &, const Cancelled &) = default;
    };
    struct Rescheduled {
        std::optional<LocalDate> newDate;
        std::optional<LocalTime> newStartTime;
        std::optional<LocalTime> newEndTime;
        friend bool operator==(const Rescheduled &, const Rescheduled &) = default;
    };
    using Kind = std::variant<Cancelled, Rescheduled>;

    QUuid id;
    QUuid scheduleID;
    LocalDate originalDate;
    Kind kind = Cancelled{};

    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const ClassScheduleException &, const ClassScheduleException &) = default;
};

} // namespace tavrel
