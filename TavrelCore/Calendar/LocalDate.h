#pragma once

// Wall-clock values without a time zone: a calendar day, a time of day, both together, a weekday.
// They meet an instant only through an explicit zone; day and month arithmetic counts civil days
// and never consults a zone, so no daylight-saving change can move a day.

#include "Foundation/TextEnum.h"

#include <array>

#include <QHashFunctions>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class QDateTime;
class QTimeZone;

namespace tavrel {

class LocalTime;
enum class Weekday;

// A day of the proleptic Gregorian calendar. The fields are stored as given;
// days compare by year, then month, then day, as plain integers. Where a stored day is not
// real (2025-02-31, month 13, day 0), the calendar operations resolve it leniently by carrying
// the excess into the following days and months (2025-02-31 is 2025-03-03), as long as its
// year stays within +-1e9; a day beyond that is "out of reach" and each operation says what it gives.
struct LocalDate {
    std::int64_t year = 1;
    std::int64_t month = 1;
    std::int64_t day = 1;

    [[nodiscard]] static constexpr LocalDate distantPast() { return {1, 1, 1}; }
    [[nodiscard]] static constexpr LocalDate distantFuture() { return {9999, 12, 31}; }

    // The calendar day of the instant in the zone (an invalid zone reads as UTC; an invalid
    // instant gives 0001-01-01).
    [[nodiscard]] static LocalDate of(const QDateTime &instant, const QTimeZone &zone);
    // The start day as stored, then each following day while it does not come after `through`
    // (the field ordering), both ends included; empty when `through` lies before `from`. A start
    // whose year is out of reach gives itself alone.
    [[nodiscard]] static std::vector<LocalDate> days(const LocalDate &from, const LocalDate &through);

    // A real Gregorian date: month 1...12 and a day that month has.
    [[nodiscard]] bool isValid() const;
    // The day that many days away (negative counts back). A count of 0 gives this value exactly as
    // stored, even when it is not a real day; a day or result out of reach gives it unchanged too.
    [[nodiscard]] LocalDate adding(std::int64_t days) const;
    // The same day of the month that many months away (negative counts back), clamped to the last day
    // of the month it lands in (2024-01-31 + 1 month: 2024-02-29). The count 0, or a day or result out
    // of reach, gives this value unchanged.
    [[nodiscard]] LocalDate addingMonths(std::int64_t months) const;
    // Days since 1970-01-01 (negative before it) of the resolved day; 0 for a day out of reach.
    [[nodiscard]] std::int64_t daysSinceEpoch() const;

    // The first and last day of the day's month (the start keeps year and month as stored).
    [[nodiscard]] LocalDate startOfMonth() const;
    [[nodiscard]] LocalDate endOfMonth() const;
    // The first and last day of the week holding this day, for weeks that begin on `firstWeekday`;
    // a day on that weekday is its own start of week.
    [[nodiscard]] LocalDate startOfWeek(Weekday firstWeekday) const;
    [[nodiscard]] LocalDate endOfWeek(Weekday firstWeekday) const;

    // The instant (UTC) at which this day reaches `time` in the zone; midnight without a time. An
    // invalid zone reads as UTC. A wall time the zone skips (a daylight-saving gap) moves forward by
    // the gap's length (2024-09-08 00:00 in America/Santiago is 2024-09-08T04:00:00Z, read back as
    // 01:00 that day); a wall time the zone repeats takes its first, earlier instant. A day out of
    // reach gives the Unix epoch.
    [[nodiscard]] QDateTime instant(const std::optional<LocalTime> &time, const QTimeZone &zone) const;

    // "yyyy-MM-dd", the year padded to at least four digits.
    [[nodiscard]] QString isoString() const;

    friend constexpr bool operator==(const LocalDate &, const LocalDate &) = default;
    friend constexpr std::strong_ordering operator<=>(const LocalDate &, const LocalDate &) = default;
};

// Whether day lies in from...through, both ends included.
[[nodiscard]] constexpr bool isWithin(const LocalDate &day, const LocalDate &from, const LocalDate &through)
{
    return from <= day && day <= through;
}

[[nodiscard]] inline size_t qHash(const LocalDate &date, size_t seed = 0) noexcept
{
    return qHashMulti(seed, date.year, date.month, date.day);
}

// A time of day to the minute. Construction clamps the hour into 0...23 and the
// minute into 0...59, so every value is in range.
class LocalTime {
public:
    constexpr LocalTime() = default;
    constexpr LocalTime(std::int64_t hour, std::int64_t minute)
        : m_hour(std::clamp<std::int64_t>(hour, 0, 23))
        , m_minute(std::clamp<std::int64_t>(minute, 0, 59))
    {
    }

    [[nodiscard]] constexpr std::int64_t hour() const { return m_hour; }
    [[nodiscard]] constexpr std::int64_t minute() const { return m_minute; }
    [[nodiscard]] constexpr std::int64_t minutesSinceMidnight() const { return m_hour * 60 + m_minute; }
    // The other time's minutes since midnight minus this one's: negative when the other is earlier.
    [[nodiscard]] constexpr std::int64_t minutesUntil(const LocalTime &other) const
    {
        return other.minutesSinceMidnight() - minutesSinceMidnight();
    }
    // The time of day of the instant in the zone, seconds dropped (an invalid zone reads as UTC; an
    // invalid instant gives 00:00).
    [[nodiscard]] static LocalTime of(const QDateTime &instant, const QTimeZone &zone);
    // "HH:mm".
    [[nodiscard]] QString isoString() const;

    friend constexpr bool operator==(const LocalTime &, const LocalTime &) = default;
    friend constexpr std::strong_ordering operator<=>(const LocalTime &a, const LocalTime &b)
    {
        return a.minutesSinceMidnight() <=> b.minutesSinceMidnight();
    }

private:
    std::int64_t m_hour = 0;
    std::int64_t m_minute = 0;
};

[[nodiscard]] inline size_t qHash(const LocalTime &time, size_t seed = 0) noexcept
{
    return qHashMulti(seed, time.hour(), time.minute());
}

// A day and a time of day on it, ordered by the day, then the time.
struct LocalDateTime {
    LocalDate date;
    LocalTime time;

    // The day and time of day of the instant in the zone.
    [[nodiscard]] static LocalDateTime of(const QDateTime &instant, const QTimeZone &zone);
    // The instant `date.instant(time, zone)` gives.
    [[nodiscard]] QDateTime instant(const QTimeZone &zone) const;
    // "yyyy-MM-dd HH:mm".
    [[nodiscard]] QString description() const;

    friend constexpr bool operator==(const LocalDateTime &, const LocalDateTime &) = default;
    friend constexpr std::strong_ordering operator<=>(const LocalDateTime &, const LocalDateTime &) = default;
};

[[nodiscard]] inline size_t qHash(const LocalDateTime &value, size_t seed = 0) noexcept
{
    return qHashMulti(seed, value.date, value.time);
}

// The zone an IANA identifier names; none for a name the system does not know.
[[nodiscard]] std::optional<QTimeZone> timeZoneNamed(const QString &identifier);

// The stored text forms read back. A day: three "-"-separated parts of 4, 2 and 2 characters, each a
// decimal integer, the month 1...12 and the day 1...31 (not checked against the month's length, so
// "2025-02-30" reads). A time: two ":"-separated parts of 2 characters each, the hour 0...23 and the
// minute 0...59. Anything else reads as nothing.
[[nodiscard]] std::optional<LocalDate> localDateFromText(QStringView text);
[[nodiscard]] std::optional<LocalTime> localTimeFromText(QStringView text);

// Monday first; the stored and JSON form is the number 1 (Monday) to 7 (Sunday).
enum class Weekday { monday = 1, tuesday, wednesday, thursday, friday, saturday, sunday };

template <>
inline std::span<const Weekday> allCases<Weekday>()
{
    static constexpr std::array values{Weekday::monday, Weekday::tuesday,  Weekday::wednesday, Weekday::thursday,
                                       Weekday::friday, Weekday::saturday, Weekday::sunday};
    return values;
}

[[nodiscard]] constexpr int rawValue(Weekday weekday) { return static_cast<int>(weekday); }

// The weekday of the date itself (as at midnight UTC, so no zone moves it); a day that is not real
// answers the weekday of the day it resolves to (2025-02-31: Monday 2025-03-03), one out of reach
// answers Monday.
[[nodiscard]] Weekday weekday(const LocalDate &date);
[[nodiscard]] constexpr std::optional<Weekday> weekdayFromRawValue(std::int64_t value)
{
    if (value < 1 || value > 7)
        return std::nullopt;
    return static_cast<Weekday>(value);
}

// Position in a Monday-first week: Monday 0 to Sunday 6.
[[nodiscard]] constexpr int weekPosition(Weekday weekday) { return rawValue(weekday) - 1; }

// The platform calendar's weekday number, which counts from Sunday 1 to Saturday 7.
[[nodiscard]] constexpr int calendarWeekday(Weekday weekday) { return rawValue(weekday) % 7 + 1; }
[[nodiscard]] constexpr std::optional<Weekday> weekdayFromCalendarWeekday(std::int64_t number)
{
    if (number < 1 || number > 7)
        return std::nullopt;
    return static_cast<Weekday>(number == 1 ? 7 : number - 1);
}

static_assert(calendarWeekday(Weekday::sunday) == 1 && calendarWeekday(Weekday::monday) == 2);
static_assert(weekdayFromCalendarWeekday(7) == Weekday::saturday);

// JSON forms: a day as its "yyyy-MM-dd" string, a time as its "HH:mm" string, both together as
// {"date", "time"} (both keys required), a weekday as its number 1...7. Reading anything else is a
// DecodingError; a string that is no day ("Expected a yyyy-MM-dd calendar day, got x") or no time,
// and a number outside 1...7, are dataCorrupted at `path`. The key tables of records read these
// through `decodeJSON`, so the error names the record's key.
void to_json(nlohmann::json &json, const LocalDate &value);
void to_json(nlohmann::json &json, const LocalTime &value);
void to_json(nlohmann::json &json, const LocalDateTime &value);
void to_json(nlohmann::json &json, Weekday value);
void decodeJSON(const nlohmann::json &json, std::string_view path, LocalDate &value);
void decodeJSON(const nlohmann::json &json, std::string_view path, LocalTime &value);
void decodeJSON(const nlohmann::json &json, std::string_view path, LocalDateTime &value);
void decodeJSON(const nlohmann::json &json, std::string_view path, Weekday &value);
void from_json(const nlohmann::json &json, LocalDate &value);
void from_json(const nlohmann::json &json, LocalTime &value);
void from_json(const nlohmann::json &json, LocalDateTime &value);
void from_json(const nlohmann::json &json, Weekday &value);

} // namespace tavrel
