#include "Calendar/LocalDate.h"

#include <QDateTime>
#include <QTimeZone>

#include <limits>

namespace tavrel {

namespace {

// Civil-day conversions of the proleptic Gregorian calendar (H. Hinnant's algorithms). Years are kept
// within +-1e9 so that every intermediate fits in 64 bits.
constexpr std::int64_t kLargestYear = 1'000'000'000;

constexpr bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr std::int64_t daysInMonth(std::int64_t year, std::int64_t month)
{
    constexpr std::array<std::int64_t, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[static_cast<std::size_t>(month - 1)];
}

constexpr std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr LocalDate civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(civilFromDays(daysFromCivil(2024, 2, 29)) == LocalDate{2024, 2, 29});
static_assert(civilFromDays(-1) == LocalDate{1969, 12, 31});

} // namespace

QString LocalDate::isoString() const
{
    return QString::asprintf("%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                             static_cast<long long>(day));
}

LocalDate LocalDate::of(const QDateTime &instant, const QTimeZone &zone)
{
    const QDate date = instant.toTimeZone(zone.isValid() ? zone : QTimeZone::utc()).date();
    return {date.year(), date.month(), date.day()};
}

std::vector<LocalDate> LocalDate::days(const LocalDate &from, const LocalDate &through)
{
    std::vector<LocalDate> result;
    if (!from.isValid() || !through.isValid() || through < from)
        return result;
    const std::int64_t first = from.daysSinceEpoch();
    const std::int64_t last = through.daysSinceEpoch();
    result.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t day = first; day <= last; ++day)
        result.push_back(civilFromDays(day));
    return result;
}

bool LocalDate::isValid() const
{
    return year >= -kLargestYear && year <= kLargestYear && month >= 1 && month <= 12 && day >= 1 &&
        day <= daysInMonth(year, month);
}

LocalDate LocalDate::adding(std::int64_t days) const
{
    if (days == 0 || !isValid())
        return *this;
    // Beyond about 3.6e11 days the year leaves the range the conversions hold.
    constexpr std::int64_t kLargestStep = kLargestYear * 365;
    if (days > kLargestStep || days < -kLargestStep)
        return *this;
    const LocalDate moved = civilFromDays(daysSinceEpoch() + days);
    return moved.isValid() ? moved : *this;
}

LocalDate LocalDate::addingMonths(std::int64_t months) const
{
    if (months == 0 || !isValid())
        return *this;
    // Past twice the span of the years held, no result is a real date; the bound also keeps the
    // month count below from overflowing.
    constexpr std::int64_t kLargestMonthStep = 2 * kLargestYear * 12;
    if (months > kLargestMonthStep || months < -kLargestMonthStep)
        return *this;
    const std::int64_t monthIndex = year * 12 + (month - 1) + months;
    const std::int64_t movedYear = monthIndex >= 0 ? monthIndex / 12 : -((-monthIndex + 11) / 12);
    const std::int64_t movedMonth = monthIndex - movedYear * 12 + 1;
    if (movedYear < -kLargestYear || movedYear > kLargestYear)
        return *this;
    return {movedYear, movedMonth, std::min(day, daysInMonth(movedYear, movedMonth))};
}

std::int64_t LocalDate::daysSinceEpoch() const
{
    return isValid() ? daysFromCivil(year, month, day) : 0;
}

QString LocalTime::isoString() const
{
    return QString::asprintf("%02lld:%02lld", static_cast<long long>(m_hour), static_cast<long long>(m_minute));
}

namespace {

// A decimal integer with an optional sign, as the stored forms' parts are read.
std::optional<std::int64_t> decimalPart(QStringView part)
{
    qsizetype i = 0;
    bool negative = false;
    if (!part.isEmpty() && (part[0] == u'+' || part[0] == u'-')) {
        negative = part[0] == u'-';
        i = 1;
    }
    if (i == part.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < part.size(); ++i) {
        if (part[i] < u'0' || part[i] > u'9')
            return std::nullopt;
        value = value * 10 + (part[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

} // namespace

std::optional<LocalDate> localDateFromText(QStringView text)
{
    const auto parts = text.split(u'-', Qt::KeepEmptyParts);
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2)
        return std::nullopt;
    const auto year = decimalPart(parts[0]);
    const auto month = decimalPart(parts[1]);
    const auto day = decimalPart(parts[2]);
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    return LocalDate{*year, *month, *day};
}

std::optional<LocalTime> localTimeFromText(QStringView text)
{
    const auto parts = text.split(u':', Qt::KeepEmptyParts);
    if (parts.size() != 2 || parts[0].size() != 2 || parts[1].size() != 2)
        return std::nullopt;
    const auto hour = decimalPart(parts[0]);
    const auto minute = decimalPart(parts[1]);
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return LocalTime{*hour, *minute};
}

Weekday weekday(const LocalDate &date)
{
    // 1970-01-01 was a Thursday (raw 4); days count from it, Monday-first.
    const std::int64_t days = date.daysSinceEpoch();
    const std::int64_t sinceMonday = ((days + 3) % 7 + 7) % 7;
    return static_cast<Weekday>(sinceMonday + 1);
}

} // namespace tavrel
