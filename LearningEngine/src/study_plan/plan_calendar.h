#pragma once

// Calendar days of a study plan: dates in the plan's IANA zone, their text form, and the capacity factor of
// each day. Shared by the day plan and the simulation.

#include "model/engine_error.h"
#include "model/study_plan_messages.h"
#include "time/rfc3339.h"

#include <date/date.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace tavrel::engine {

// Counts answered as 32 bits stop at the largest one instead of wrapping.
inline constexpr std::uint32_t kLargestCount = std::numeric_limits<std::uint32_t>::max();

[[nodiscard]] inline std::uint32_t saturate(std::uint64_t count) noexcept
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kLargestCount));
}

using PlanDate = date::local_days;

// The calendar date of an instant in `zone`, with the zone's offset in force at that instant.
[[nodiscard]] PlanDate local_date_of(const date::time_zone &zone, Instant instant);

// Whole days from `from` to `to`; negative when `to` lies before `from`.
[[nodiscard]] constexpr std::int64_t days_between(PlanDate from, PlanDate to) noexcept
{
    return std::int64_t{(to - from).count()};
}

// `day` moved by a number of days.
[[nodiscard]] PlanDate add_days(PlanDate day, std::int64_t days) noexcept;

// "%Y-%m-%d": the year with at least four digits (a minus sign before years before 0), month and day with
// two.
[[nodiscard]] std::string format_local_date(PlanDate day);

// The date that format_local_date writes as exactly `text`, if any.
[[nodiscard]] std::optional<PlanDate> parse_local_date(std::string_view text);

// The request's capacities as factors by day: a later entry for the same date replaces an earlier one, and
// a date text that format_local_date would never write matches no day.
class CapacityMap {
public:
    CapacityMap() = default;
    explicit CapacityMap(std::span<const DayCapacity> capacities);

    struct Entry {
        PlanDate day;
        double multiplier = 1.0;
    };

    // Entries in ascending date order, one per date.
    [[nodiscard]] const std::vector<Entry> &entries() const noexcept { return entries_; }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

inline constexpr double kDefaultDayFactor = 1.0;

// The factor of `day`: its entry in the map, else 1.0.
[[nodiscard]] double day_capacity_multiplier(PlanDate day, const CapacityMap &map);

// ⌊factor × maximum⌋ clamped to 0 ... 4294967295.
[[nodiscard]] std::uint32_t day_review_capacity(double factor, std::uint32_t maximumReviewsPerDay) noexcept;

// The days of a plan: today (the date of "now") and the exam day, both in the plan's zone.
struct PlanCalendar {
    const date::time_zone *zone = nullptr;
    Instant now;
    PlanDate today;
    PlanDate examDay;
};

// Looks up the zone, reads "now" and the exam date and checks that the exam does not lie before today, in
// that order; each failure is "invalid request" with its detail.
[[nodiscard]] EngineResult<PlanCalendar> resolve_plan_calendar(const StudyPlanInput &plan, std::string_view now);

// The days from today to the exam day on which a review can be done (factor above 0).
class StudyDays {
public:
    StudyDays(const PlanCalendar &calendar, const CapacityMap &capacities);

    // How many study days there are in all, and on or before `day`.
    [[nodiscard]] std::uint64_t count() const noexcept { return count_; }
    [[nodiscard]] std::uint64_t countOnOrBefore(PlanDate day) const noexcept;

private:
    PlanDate first_;
    PlanDate last_;
    std::vector<PlanDate> restDays_;    // days in range whose factor is not above 0, ascending
    std::uint64_t count_ = 0;
};

} // namespace tavrel::engine
