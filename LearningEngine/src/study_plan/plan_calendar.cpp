/*
 * Does the date work of a study plan: reads and writes local dates, looks up how much capacity a
 * day has, and counts the study days up to the exam. resolve_plan_calendar comes first and fixes
 * the zone, today and the exam day. CapacityMap holds one entry per date in date order, and both
 * day_capacity_multiplier and StudyDays build on that order. StudyDays then takes the calendar and
 * the map and stores what it needs to answer counts by binary search.
 */
#include "study_plan/plan_calendar.h"

#include "time/zoned_days.h"

#include <date/tz.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <variant>

namespace tavrel::engine {

namespace {

// Pads with zeros on the left, so 7 at width 2 becomes 07; a longer value is written in full.
// Callers pass non-negative values, as a minus sign would land after the zeros.
void appendPadded(std::string &out, std::int64_t value, int width)
{
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
    (void)error;
    for (auto length = end - digits; length < width; ++length)
        out.push_back('0');
    out.append(digits, end);
}

EngineResult<Instant> parseInstant(std::string_view text)
{
    const std::variant<Timestamp, TimestampParseError> parsed = parseRfc3339(text);
    if (const auto *failure = std::get_if<TimestampParseError>(&parsed))
        return EngineError::invalidRequest(std::string(describe(*failure)));
    return std::get<Timestamp>(parsed).instant;
}

} // namespace

PlanDate local_date_of(const date::time_zone &zone, Instant instant)
{
    const date::sys_seconds at{std::chrono::seconds{instant.seconds}};
    // Floor, not truncation: one minute before local midnight on 1 January 1970 is -60 seconds,
    // which belongs to day -1 and not to day 0.
    return date::floor<date::days>(zone.to_local(at));
}

PlanDate add_days(PlanDate day, std::int64_t days) noexcept
{
    // Dates the plan handles stay within a few million days of the epoch, far inside the day count's range.
    return day + date::days{static_cast<date::days::rep>(days)};
}

std::string format_local_date(PlanDate day)
{
    const date::year_month_day ymd{day};
    std::string text;
    text.reserve(11);
    const int year = static_cast<int>(ymd.year());
    if (year < 0)
        text.push_back('-');
    appendPadded(text, std::abs(year), 4);
    text.push_back('-');
    appendPadded(text, static_cast<unsigned>(ymd.month()), 2);
    text.push_back('-');
    appendPadded(text, static_cast<unsigned>(ymd.day()), 2);
    return text;
}

std::optional<PlanDate> parse_local_date(std::string_view text)
{
    // Reads [-]Y{4,}-MM-DD loosely, then keeps the date only if it writes back as exactly the same text.
    std::size_t position = 0;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        ++position;
    auto readNumber = [&](std::size_t minimumDigits, std::size_t maximumDigits) -> std::optional<int> {
        const std::size_t start = position;
        int value = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // The digit limit also keeps value well inside int.
            if (position - start >= maximumDigits)
                return std::nullopt;
            value = value * 10 + (text[position] - '0');
            ++position;
        }
        if (position - start < minimumDigits)
            return std::nullopt;
        return value;
    };
    auto expectHyphen = [&] {
        if (position >= text.size() || text[position] != '-')
            return false;
        ++position;
        return true;
    };
    const std::optional<int> year = readNumber(4, 5);
    // 32767 is the largest year date::year can hold, so the limit applies before one is built.
    if (!year || *year > 32767 || !expectHyphen())
        return std::nullopt;
    const std::optional<int> month = readNumber(2, 2);
    if (!month || !expectHyphen())
        return std::nullopt;
    const std::optional<int> day = readNumber(2, 2);
    if (!day || position != text.size())
        return std::nullopt;
    const date::year_month_day ymd{date::year{negative ? -*year : *year}, date::month{static_cast<unsigned>(*month)},
                                   date::day{static_cast<unsigned>(*day)}};
    if (!ymd.ok())
        return std::nullopt;
    const PlanDate parsed{ymd};
    // Turns away other spellings of a real date: 02024-01-05 would write back as 2024-01-05, and
    // -0000-01-05 as 0000-01-05.
    if (format_local_date(parsed) != text)
        return std::nullopt;
    return parsed;
}

CapacityMap::CapacityMap(std::span<const DayCapacity> capacities)
{
    entries_.reserve(capacities.size());
    // Entries whose date does not parse are skipped without an error.
    for (const DayCapacity &capacity : capacities)
        if (const std::optional<PlanDate> day = parse_local_date(capacity.localDate))
            entries_.push_back({*day, capacity.multiplier});
    // Stable, so that among entries for one date the last one given is the last one kept.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) { return a.day < b.day; });
    std::vector<Entry> unique;
    unique.reserve(entries_.size());
    // Equal dates are neighbours after the sort, so replacing the back keeps the last: multipliers
    // 0.5 then 0 for one date leave 0.
    for (const Entry &entry : entries_) {
        if (!unique.empty() && unique.back().day == entry.day)
            unique.back() = entry;
        else
            unique.push_back(entry);
    }
    entries_ = std::move(unique);
}

double day_capacity_multiplier(PlanDate day, const CapacityMap &map)
{
    if (map.empty())
        return kDefaultDayFactor;
    const auto &entries = map.entries();
    const auto found = std::lower_bound(entries.begin(), entries.end(), day,
                                        [](const CapacityMap::Entry &entry, PlanDate d) { return entry.day < d; });
    if (found == entries.end() || found->day != day)
        return kDefaultDayFactor;
    return found->multiplier;
}

std::uint32_t day_review_capacity(double factor, std::uint32_t maximumReviewsPerDay) noexcept
{
    constexpr double kLargest = std::numeric_limits<std::uint32_t>::max();
    const double capacity = std::floor(factor * static_cast<double>(maximumReviewsPerDay));
    // Written as a negated comparison so that NaN also gives 0. A factor of 0.5 with 25 reviews
    // gives 12.5, floored to 12.
    if (!(capacity > 0.0))
        return 0;
    if (capacity >= kLargest)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(capacity);
}

EngineResult<PlanCalendar> resolve_plan_calendar(const StudyPlanInput &plan, std::string_view now)
{
    const date::time_zone *zone = findZone(plan.timezoneID);
    if (zone == nullptr)
        return EngineError::invalidRequest("unknown Study Plan timezone");
    EngineResult<Instant> nowInstant = parseInstant(now);
    if (!nowInstant)
        return std::move(nowInstant).error();
    EngineResult<Instant> examInstant = parseInstant(plan.examDate);
    if (!examInstant)
        return std::move(examInstant).error();
    const PlanDate today = local_date_of(*zone, *nowInstant);
    const PlanDate examDay = local_date_of(*zone, *examInstant);
    // Compared as local dates, so an exam earlier today than now is accepted and leaves a one-day
    // plan.
    if (examDay < today)
        return EngineError::invalidRequest("exam date must not precede now");
    return PlanCalendar{zone, *nowInstant, today, examDay};
}

StudyDays::StudyDays(const PlanCalendar &calendar, const CapacityMap &capacities)
    : first_(calendar.today), last_(calendar.examDay)
{
    // A rest day has a multiplier that is zero, negative or NaN; days without an entry stay study
    // days. The list comes out sorted because the entries are.
    for (const CapacityMap::Entry &entry : capacities.entries())
        if (entry.day >= first_ && entry.day <= last_ && !(entry.multiplier > 0.0))
            restDays_.push_back(entry.day);
    // Both ends count: the 1st to the 10th is 10 days, and rest days on the 3rd and 7th leave 8.
    // Dates are unique in the map, so no rest day is subtracted twice.
    count_ = static_cast<std::uint64_t>(days_between(first_, last_) + 1) - restDays_.size();
}

std::uint64_t StudyDays::countOnOrBefore(PlanDate day) const noexcept
{
    if (day < first_)
        return 0;
    if (day >= last_)
        return count_;
    // upper_bound also counts a rest on the day itself. In the same plan, the 5th gives 5 days
    // less 1 rest day, so 4.
    const auto rest = std::upper_bound(restDays_.begin(), restDays_.end(), day) - restDays_.begin();
    return static_cast<std::uint64_t>(days_between(first_, day) + 1) - static_cast<std::uint64_t>(rest);
}

} // namespace tavrel::engine
