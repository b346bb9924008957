#include "Calendar/LocalDate.h"

#include "Foundation/DecodingError.h"
#include "Foundation/JsonRead.h"

#include <QDateTime>
#include <QTimeZone>

#include <nlohmann/json.hpp>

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

// Whole-number division and remainder rounding towards minus infinity.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// The civil day count of a stored day, its month and day carried into the following (or preceding)
// months and days the way a lenient calendar does: month 13 is January of the next year, day 31 of
// a 28-day February is 3 March. None when the year leaves +-1e9, so nothing below can overflow.
constexpr std::optional<std::int64_t> resolvedDays(const LocalDate &date)
{
    constexpr std::int64_t kLargestMonth = kLargestYear * 12;
    constexpr std::int64_t kLargestDay = kLargestYear * 366;
    if (date.year < -kLargestYear || date.year > kLargestYear || date.month < -kLargestMonth ||
        date.month > kLargestMonth || date.day < -kLargestDay || date.day > kLargestDay)
        return std::nullopt;
    const std::int64_t carriedYears = floorDiv(date.month - 1, 12);
    const std::int64_t year = date.year + carriedYears;
    const std::int64_t month = date.month - 1 - carriedYears * 12 + 1;
    if (year < -kLargestYear || year > kLargestYear)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, month, 1) + (date.day - 1);
    if (days < daysFromCivil(-kLargestYear, 1, 1) || days > daysFromCivil(kLargestYear, 12, 31))
        return std::nullopt;
    return days;
}

static_assert(resolvedDays({2025, 2, 31}) == daysFromCivil(2025, 3, 3));
static_assert(resolvedDays({2025, 13, 0}) == daysFromCivil(2025, 12, 31));
static_assert(resolvedDays({2025, -1, 1}) == daysFromCivil(2024, 11, 1));

// The instants QDateTime holds as milliseconds: days beyond these are out of its reach.
constexpr std::int64_t kLargestInstantDay = 100'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

QTimeZone zoneOrUtc(const QTimeZone &zone)
{
    return zone.isValid() ? zone : QTimeZone::utc();
}

} // namespace

QString LocalDate::isoString() const
{
    return QString::asprintf("%04lld-%02lld-%02lld", static_cast<long long>(year), static_cast<long long>(month),
                             static_cast<long long>(day));
}

LocalDate LocalDate::of(const QDateTime &instant, const QTimeZone &zone)
{
    const QDate date = instant.toTimeZone(zoneOrUtc(zone)).date();
    if (!date.isValid())
        return {1, 1, 1};
    return {date.year(), date.month(), date.day()};
}

std::vector<LocalDate> LocalDate::days(const LocalDate &from, const LocalDate &through)
{
    std::vector<LocalDate> result;
    if (through < from)
        return result;
    result.push_back(from);
    const std::optional<std::int64_t> first = resolvedDays(from);
    if (!first)
        return result;
    if (const std::optional<std::int64_t> last = resolvedDays(through); last && *last > *first)
        result.reserve(static_cast<std::size_t>(*last - *first + 1));
    const std::int64_t lastReachable = daysFromCivil(kLargestYear, 12, 31);
    for (std::int64_t next = *first + 1; next <= lastReachable; ++next) {
        const LocalDate day = civilFromDays(next);
        if (through < day)
            break;
        result.push_back(day);
    }
    return result;
}

bool LocalDate::isValid() const
{
    return year >= -kLargestYear && year <= kLargestYear && month >= 1 && month <= 12 && day >= 1 &&
        day <= daysInMonth(year, month);
}

LocalDate LocalDate::adding(std::int64_t days) const
{
    if (days == 0)
        return *this;
    const std::optional<std::int64_t> start = resolvedDays(*this);
    // Beyond about 7.3e11 days every result leaves the years held; the bound keeps the sum in range.
    constexpr std::int64_t kLargestStep = 2 * kLargestYear * 366;
    if (!start || days > kLargestStep || days < -kLargestStep)
        return *this;
    const LocalDate moved = civilFromDays(*start + days);
    return moved.isValid() ? moved : *this;
}

LocalDate LocalDate::addingMonths(std::int64_t months) const
{
    if (months == 0)
        return *this;
    const std::optional<std::int64_t> start = resolvedDays(*this);
    // Past twice the span of the years held, no result is a real date; the bound also keeps the
    // month count below from overflowing.
    constexpr std::int64_t kLargestMonthStep = 2 * kLargestYear * 12;
    if (!start || months > kLargestMonthStep || months < -kLargestMonthStep)
        return *this;
    const LocalDate real = civilFromDays(*start);
    const std::int64_t monthIndex = real.year * 12 + (real.month - 1) + months;
    const std::int64_t movedYear = floorDiv(monthIndex, 12);
    const std::int64_t movedMonth = monthIndex - movedYear * 12 + 1;
    if (movedYear < -kLargestYear || movedYear > kLargestYear)
        return *this;
    return {movedYear, movedMonth, std::min(real.day, daysInMonth(movedYear, movedMonth))};
}

std::int64_t LocalDate::daysSinceEpoch() const
{
    return resolvedDays(*this).value_or(0);
}

LocalDate LocalDate::startOfMonth() const
{
    return {year, month, 1};
}

LocalDate LocalDate::endOfMonth() const
{
    return startOfMonth().addingMonths(1).adding(-1);
}

LocalDate LocalDate::startOfWeek(Weekday firstWeekday) const
{
    const int offset = (weekPosition(weekday(*this)) - weekPosition(firstWeekday) + 7) % 7;
    return adding(-offset);
}

LocalDate LocalDate::endOfWeek(Weekday firstWeekday) const
{
    return startOfWeek(firstWeekday).adding(6);
}

QDateTime LocalDate::instant(const std::optional<LocalTime> &time, const QTimeZone &zone) const
{
    const std::optional<std::int64_t> days = resolvedDays(*this);
    if (!days || *days > kLargestInstantDay || *days < -kLargestInstantDay)
        return QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const LocalTime wallTime = time.value_or(LocalTime{});
    // The wall time read as if it were UTC; the zone's offsets then say which instants show it.
    const std::int64_t wall = *days * kSecondsPerDay + wallTime.minutesSinceMidnight() * 60;
    const QTimeZone inZone = zoneOrUtc(zone);
    const auto offsetAt = [&](std::int64_t seconds) {
        return std::int64_t{inZone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc()))};
    };
    // No zone changes its offset twice within two days, so the offsets a day either side and at the
    // wall time itself cover every instant that can show it.
    const std::int64_t offsetBefore = offsetAt(wall - kSecondsPerDay);
    std::optional<std::int64_t> earliest;
    for (const std::int64_t offset : {offsetBefore, offsetAt(wall), offsetAt(wall + kSecondsPerDay)}) {
        const std::int64_t candidate = wall - offset;
        if (candidate + offsetAt(candidate) == wall && (!earliest || candidate < *earliest))
            earliest = candidate;
    }
    // In a gap no instant shows the wall time: read it on the offset before the gap, which lands
    // the gap's length later on the clock.
    return QDateTime::fromSecsSinceEpoch(earliest.value_or(wall - offsetBefore), Qt::UTC);
}

LocalTime LocalTime::of(const QDateTime &instant, const QTimeZone &zone)
{
    const QTime time = instant.toTimeZone(zoneOrUtc(zone)).time();
    if (!time.isValid())
        return {};
    return {time.hour(), time.minute()};
}

LocalDateTime LocalDateTime::of(const QDateTime &instant, const QTimeZone &zone)
{
    return {LocalDate::of(instant, zone), LocalTime::of(instant, zone)};
}

QDateTime LocalDateTime::instant(const QTimeZone &zone) const
{
    return date.instant(time, zone);
}

QString LocalDateTime::description() const
{
    return date.isoString() + u' ' + time.isoString();
}

std::optional<QTimeZone> timeZoneNamed(const QString &identifier)
{
    // Qt reads an empty identifier as the system zone; a record without a zone names none.
    if (identifier.isEmpty())
        return std::nullopt;
    QTimeZone zone(identifier.toUtf8());
    if (!zone.isValid())
        return std::nullopt;
    return zone;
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

// Both forms are read in place, part by part between the separators at their fixed places, without
// splitting the text: a calendar read converts every row's day and time.
std::optional<LocalDate> localDateFromText(QStringView text)
{
    // Three parts of 4, 2 and 2 characters: the separators stand at 4 and 7 and nowhere else. A "-"
    // inside a part is no digit, so only one leading a part, which would be read as a sign, is
    // refused here.
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-' || text[0] == u'-' || text[5] == u'-'
        || text[8] == u'-')
        return std::nullopt;
    const auto year = decimalPart(text.sliced(0, 4));
    const auto month = decimalPart(text.sliced(5, 2));
    const auto day = decimalPart(text.sliced(8, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    return LocalDate{*year, *month, *day};
}

std::optional<LocalTime> localTimeFromText(QStringView text)
{
    // Two parts of 2 characters; a ":" inside one is no digit.
    if (text.size() != 5 || text[2] != u':')
        return std::nullopt;
    const auto hour = decimalPart(text.sliced(0, 2));
    const auto minute = decimalPart(text.sliced(3, 2));
    if (!hour || !minute || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59)
        return std::nullopt;
    return LocalTime{*hour, *minute};
}

Weekday weekday(const LocalDate &date)
{
    const std::optional<std::int64_t> days = resolvedDays(date);
    if (!days)
        return Weekday::monday;
    // 1970-01-01 was a Thursday (position 3 from Monday).
    const std::int64_t sinceMonday = ((*days + 3) % 7 + 7) % 7;
    return static_cast<Weekday>(sinceMonday + 1);
}

namespace {

std::string memberPath(std::string_view path, std::string_view key)
{
    return path.empty() ? std::string(key) : std::string(path) + '.' + std::string(key);
}

[[noreturn]] void throwCorruptedCalendarValue(std::string_view path, const char *expected, const QString &text)
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path), expected + text.toStdString());
}

} // namespace

void to_json(nlohmann::json &json, const LocalDate &value)
{
    json = json::fromQString(value.isoString());
}

void to_json(nlohmann::json &json, const LocalTime &value)
{
    json = json::fromQString(value.isoString());
}

void to_json(nlohmann::json &json, const LocalDateTime &value)
{
    json = nlohmann::json::object();
    to_json(json["date"], value.date);
    to_json(json["time"], value.time);
}

void to_json(nlohmann::json &json, Weekday value)
{
    json = rawValue(value);
}

void decodeJSON(const nlohmann::json &json, std::string_view path, LocalDate &value)
{
    const QString text = json::stringValue(json, path);
    const std::optional<LocalDate> date = localDateFromText(text);
    if (!date)
        throwCorruptedCalendarValue(path, "Expected a yyyy-MM-dd calendar day, got ", text);
    value = *date;
}

void decodeJSON(const nlohmann::json &json, std::string_view path, LocalTime &value)
{
    const QString text = json::stringValue(json, path);
    const std::optional<LocalTime> time = localTimeFromText(text);
    if (!time)
        throwCorruptedCalendarValue(path, "Expected an HH:mm time of day, got ", text);
    value = *time;
}

void decodeJSON(const nlohmann::json &json, std::string_view path, LocalDateTime &value)
{
    const nlohmann::json &object = json::expectObject(json, path);
    LocalDateTime read;
    decodeJSON(json::member(object, "date"), memberPath(path, "date"), read.date);
    decodeJSON(json::member(object, "time"), memberPath(path, "time"), read.time);
    value = read;
}

void decodeJSON(const nlohmann::json &json, std::string_view path, Weekday &value)
{
    const std::int64_t number = json::int64Value(json, path);
    const std::optional<Weekday> weekday = weekdayFromRawValue(number);
    if (!weekday)
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Cannot initialize Weekday from invalid raw value " + std::to_string(number));
    value = *weekday;
}

void from_json(const nlohmann::json &json, LocalDate &value)
{
    decodeJSON(json, {}, value);
}

void from_json(const nlohmann::json &json, LocalTime &value)
{
    decodeJSON(json, {}, value);
}

void from_json(const nlohmann::json &json, LocalDateTime &value)
{
    decodeJSON(json, {}, value);
}

void from_json(const nlohmann::json &json, Weekday &value)
{
    decodeJSON(json, {}, value);
}

} // namespace tavrel
