#pragma once

// Wall-clock values without a time zone: a calendar day, a time of day, a weekday.

#include "Foundation/TextEnum.h"

#include <array>

#include <QHashFunctions>
#include <QString>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

class QDateTime;
class QTimeZone;

namespace tavrel {

// A day of the proleptic Gregorian calendar. The fields are stored as given;
// days compare by year, then month, then day, as plain integers.
struct LocalDate {
    std::int64_t year = 1;
    std::int64_t month = 1;
    std::int64_t day = 1;

    [[nodiscard]] static constexpr LocalDate distantPast() { return {1, 1, 1}; }
    [[nodiscard]] static constexpr LocalDate distantFuture() { return {9999, 12, 31}; }

    // The calendar day of the instant in the zone (an invalid zone reads as UTC).
    [[nodiscard]] static LocalDate of(const QDateTime &instant, const QTimeZone &zone);
    // Every day from `from` through `through`, both included, in order; empty when
    // `through` lies before `from` or either day is not a real date.
    [[nodiscard]] static std::vector<LocalDate> days(const LocalDate &from, const LocalDate &through);

    // A real Gregorian date: month 1...12 and a day that month has.
    [[nodiscard]] bool isValid() const;
    // The day that many days away (negative counts back); the same day when the
    // count is 0, this day is not a real date or the result cannot be formed.
    [[nodiscard]] LocalDate adding(std::int64_t days) const;
    // The same day that many months away (negative counts back), clamped to the last day of the month
    // it lands in (Jan 31 + 1 month: the end of February); the same day when the count is 0, this day
    // is not a real date or the result cannot be formed.
    [[nodiscard]] LocalDate addingMonths(std::int64_t months) const;
    // Days since 1970-01-01 (negative before it); 0 for a day that is not a real date.
    [[nodiscard]] std::int64_t daysSinceEpoch() const;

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

// The weekday of the date itself (as at midnight UTC, so no zone moves it); a day
// that is not a real date answers Thursday, the weekday of day 0.
[[nodiscard]] Weekday weekday(const LocalDate &date);
[[nodiscard]] constexpr std::optional<Weekday> weekdayFromRawValue(std::int64_t value)
{
    if (value < 1 || value > 7)
        return std::nullopt;
    return static_cast<Weekday>(value);
}

} // namespace tavrel
