#pragma once

// The timetable records (personal marks, weekly classes and their per-meeting exceptions) and the
// small enumerations that colour, classify and heat calendar content. Each record has one JSON form,
// which is also its sync payload: identifiers upper-case, days "yyyy-MM-dd", times "HH:mm", weekdays
// 1 (Monday) to 7, enumerations by raw value, absent optionals left out (null reads as absent).

#include "Calendar/LocalDate.h"
#include "Foundation/CodingField.h"

#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <variant>

class QTimeZone;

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

// The study heat of a day; raw values 0 to 3, ordered none < low < medium < high.
enum class CalendarActivityLevel { none = 0, low = 1, medium = 2, high = 3 };

template <>
inline std::span<const CalendarActivityLevel> allCases<CalendarActivityLevel>()
{
    static constexpr std::array values{CalendarActivityLevel::none, CalendarActivityLevel::low,
                                       CalendarActivityLevel::medium, CalendarActivityLevel::high};
    return values;
}

[[nodiscard]] constexpr int rawValue(CalendarActivityLevel level) { return static_cast<int>(level); }
[[nodiscard]] constexpr std::optional<CalendarActivityLevel> activityLevelFromRawValue(std::int64_t value)
{
    if (value < 0 || value > 3)
        return std::nullopt;
    return static_cast<CalendarActivityLevel>(value);
}

// The heat of a day with that many reviews: none up to 0, low 1...9, medium 10...19, high from 20.
[[nodiscard]] constexpr CalendarActivityLevel calendarActivityLevel(std::int64_t reviewCount)
{
    if (reviewCount <= 0)
        return CalendarActivityLevel::none;
    if (reviewCount < 10)
        return CalendarActivityLevel::low;
    if (reviewCount < 20)
        return CalendarActivityLevel::medium;
    return CalendarActivityLevel::high;
}

static_assert(CalendarActivityLevel::none < CalendarActivityLevel::low &&
              CalendarActivityLevel::medium < CalendarActivityLevel::high);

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

    // A mark without a time covers the whole day.
    [[nodiscard]] bool isAllDay() const { return !time.has_value(); }

    // Throws DomainValidationError: the name rule on the title.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const PersonalCalendarEvent &, const PersonalCalendarEvent &) = default;

    using E = PersonalCalendarEvent;
    static constexpr std::tuple codingFields{
        CodingField{"id", &E::id},           CodingField{"title", &E::title},
        CodingField{"date", &E::date},       CodingField{"time", &E::time},
        CodingField{"type", &E::type},       CodingField{"colorToken", &E::colorToken},
        CodingField{"deckID", &E::deckID},   CodingField{"folderID", &E::folderID}};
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

    // The zone the identifier names; none for a name the system does not know.
    [[nodiscard]] std::optional<QTimeZone> timeZone() const;
    // Whether the class meets on the day: inside the term (both ends included) on one of its
    // weekdays, the weekday taken from the calendar day alone. A term that ends before it starts
    // never meets.
    [[nodiscard]] bool occurs(const LocalDate &on) const;
    // The end minus the start in minutes since midnight; positive for a valid schedule.
    [[nodiscard]] std::int64_t durationMinutes() const { return startTime.minutesUntil(endTime); }

    // Throws DomainValidationError for the first failing rule: title, weekdays,
    // time range, term, time zone.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const ClassSchedule &, const ClassSchedule &) = default;

    using S = ClassSchedule;
    static constexpr std::tuple codingFields{
        CodingField{"id", &S::id},
        CodingField{"title", &S::title},
        CodingField{"weekdays", &S::weekdays},
        CodingField{"startTime", &S::startTime},
        CodingField{"endTime", &S::endTime},
        CodingField{"startDate", &S::startDate},
        CodingField{"endDate", &S::endDate},
        CodingField{"timeZoneIdentifier", &S::timeZoneIdentifier},
        CodingField{"colorToken", &S::colorToken},
        CodingField{"deckID", &S::deckID},
        CodingField{"folderID", &S::folderID}};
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

        using R = Rescheduled;
        static constexpr std::tuple codingFields{CodingField{"newDate", &R::newDate},
                                                 CodingField{"newStartTime", &R::newStartTime},
                                                 CodingField{"newEndTime", &R::newEndTime}};
    };
    using Kind = std::variant<Cancelled, Rescheduled>;

    QUuid id;
    QUuid scheduleID;
    LocalDate originalDate;
    Kind kind = Cancelled{};

    // A rescheduling with these values; none when all three are absent, since it would change nothing.
    [[nodiscard]] static std::optional<Kind> rescheduling(const std::optional<LocalDate> &newDate,
                                                          const std::optional<LocalTime> &newStartTime,
                                                          const std::optional<LocalTime> &newEndTime);

    // Throws DomainValidationError: a kind that changes nothing, then new times that do not run forwards.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const ClassScheduleException &, const ClassScheduleException &) = default;

    // The exception's own keys; the kind's keys ("kind" and, for a rescheduling, the new values) stand
    // beside them in the same object, written and read by the kind's own JSON form.
    using X = ClassScheduleException;
    static constexpr std::tuple identityFields{CodingField{"id", &X::id}, CodingField{"scheduleID", &X::scheduleID},
                                               CodingField{"originalDate", &X::originalDate}};
};

// A cancellation always changes its meeting; a rescheduling only when it carries a new value.
[[nodiscard]] bool changesOccurrence(const ClassScheduleException::Kind &kind);

[[nodiscard]] size_t qHash(const PersonalCalendarEvent &event, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const ClassSchedule &schedule, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const ClassScheduleException::Kind &kind, size_t seed = 0) noexcept;
[[nodiscard]] size_t qHash(const ClassScheduleException &exception, size_t seed = 0) noexcept;

// JSON forms. Reading fails with a DecodingError naming the key: a missing required key, a value of the
// wrong type, a colour, event type or kind outside its raw values, a weekday outside 1...7, an activity
// level outside 0...3, a day or time that does not read, an identifier that is no UUID. "weekdays" reads
// in any order, duplicates collapsing. A kind reads "kind" as exactly "cancelled" (any new values beside
// it ignored) or "rescheduled" (each new value read when present, none present still reads).
void to_json(nlohmann::json &json, CalendarActivityLevel level);
void decodeJSON(const nlohmann::json &json, std::string_view path, CalendarActivityLevel &level);
void from_json(const nlohmann::json &json, CalendarActivityLevel &level);
void to_json(nlohmann::json &json, const PersonalCalendarEvent &event);
void from_json(const nlohmann::json &json, PersonalCalendarEvent &event);
void to_json(nlohmann::json &json, const ClassSchedule &schedule);
void from_json(const nlohmann::json &json, ClassSchedule &schedule);
void to_json(nlohmann::json &json, const ClassScheduleException::Kind &kind);
void from_json(const nlohmann::json &json, ClassScheduleException::Kind &kind);
void to_json(nlohmann::json &json, const ClassScheduleException &exception);
void from_json(const nlohmann::json &json, ClassScheduleException &exception);

} // namespace tavrel
