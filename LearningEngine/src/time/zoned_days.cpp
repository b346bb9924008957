#include "time/zoned_days.h"

#include <date/tz.h>

#include <exception>
#include <new>
#include <string>

namespace tavrel::engine {

namespace {

constexpr std::int64_t kLastWritableDay =
    date::local_days{date::year{9999} / date::December / 31}.time_since_epoch().count();

struct ResolvedLocalTime {
    date::sys_seconds instant;
    std::chrono::seconds offset;    // the zone's offset at that instant
};

// The offset period of the zone used last on this thread: instants inside it need no lookup. The database is
// never reloaded, so a zone stays at its address and its periods stay what they are.
struct CachedPeriod {
    const date::time_zone *zone = nullptr;
    date::sys_seconds begin;
    date::sys_seconds end;
    std::chrono::seconds offset{0};
};
thread_local CachedPeriod cachedPeriod;

// No two neighbouring periods differ by as much as this, so a wall-clock time that falls this far inside a
// period's span is shown by that period alone.
constexpr std::chrono::seconds kUniqueMargin = std::chrono::hours{48};

void keepPeriod(const date::time_zone &zone, const date::sys_info &info) noexcept
{
    cachedPeriod = CachedPeriod{&zone, info.begin, info.end, info.offset};
}

date::local_seconds toLocal(const date::time_zone &zone, date::sys_seconds instant)
{
    const CachedPeriod &period = cachedPeriod;
    if (period.zone == &zone && period.begin <= instant && instant < period.end)
        return date::local_seconds{instant.time_since_epoch() + period.offset};
    const date::sys_info info = zone.get_info(instant);
    keepPeriod(zone, info);
    return date::local_seconds{instant.time_since_epoch() + info.offset};
}

// The earlier instant at which `zone` shows the wall-clock time `local`, if it shows it at all.
std::optional<ResolvedLocalTime> earliestInstant(const date::time_zone &zone, date::local_seconds local)
{
    const CachedPeriod &period = cachedPeriod;
    if (period.zone == &zone) {
        const date::sys_seconds instant{local.time_since_epoch() - period.offset};
        if (period.begin + kUniqueMargin <= instant && instant < period.end - kUniqueMargin)
            return ResolvedLocalTime{instant, period.offset};
    }
    const date::local_info info = zone.get_info(local);
    switch (info.result) {
    case date::local_info::unique:
        keepPeriod(zone, info.first);
        [[fallthrough]];
    case date::local_info::ambiguous:
        // For a repeated hour `first` is the period before the change, which gives the earlier instant.
        return ResolvedLocalTime{date::sys_seconds{local.time_since_epoch() - info.first.offset}, info.first.offset};
    case date::local_info::nonexistent:
        break;
    }
    return std::nullopt;
}

} // namespace

const date::time_zone *findZone(std::string_view name) noexcept
{
    // Requests of one caller name the same zone over and over: the last zone found is kept per thread.
    // The database is loaded once and never reloaded, so its zones stay where they are.
    struct LastZone {
        std::string name;
        const date::time_zone *zone = nullptr;
    };
    thread_local LastZone last;
    if (last.zone != nullptr && last.name == name)
        return last.zone;
    const date::time_zone *zone = nullptr;
    try {
        // The database search is exact and case-sensitive over zone and link names.
        zone = date::locate_zone(name);
    } catch (const std::exception &) {
        return nullptr;
    }
    last.zone = nullptr;
    try {
        last.name.assign(name);
        last.zone = zone;
    } catch (const std::bad_alloc &) {
        // Not kept; found again next time.
    }
    return zone;
}

std::variant<Timestamp, LocalDaysError> addLocalCalendarDays(const date::time_zone &zone, Instant from,
                                                             std::uint32_t days)
{
    const date::sys_seconds start{std::chrono::seconds{from.seconds}};
    const date::local_seconds startLocal = toLocal(zone, start);
    const date::local_days startDay = date::floor<date::days>(startLocal);
    const std::chrono::seconds timeOfDay = startLocal - startDay;

    // Counted in 64 bits: a day count of up to 2^32 - 1 does not fit the library's `days`.
    const std::int64_t targetDay = std::int64_t{startDay.time_since_epoch().count()} + days;
    if (targetDay > kLastWritableDay)
        return LocalDaysError::Overflow;
    const date::local_seconds targetLocal =
        date::local_days{date::days{static_cast<int>(targetDay)}} + timeOfDay;

    std::optional<ResolvedLocalTime> resolved = earliestInstant(zone, targetLocal);
    if (!resolved)
        resolved = earliestInstant(zone, targetLocal + std::chrono::hours{1});
    if (!resolved)
        return LocalDaysError::Unresolvable;
    return Timestamp{Instant{resolved->instant.time_since_epoch().count(), from.nanoseconds},
                     static_cast<std::int32_t>(resolved->offset.count())};
}

} // namespace tavrel::engine
