#include "time/zoned_days.h"

#include <date/tz.h>

#include <array>
#include <cstring>
#include <exception>
#include <optional>

namespace tavrel::engine {

namespace {

constexpr std::int64_t kLastWritableDay =
    date::local_days{date::year{9999} / date::December / 31}.time_since_epoch().count();

constexpr std::int64_t kSecondsPerDay = 86400;

struct ResolvedLocalTime {
    std::int64_t instant;    // seconds since the epoch
    std::int64_t offset;     // the zone's offset at that instant, in seconds
};

// The two offset periods used last on this thread, the latest first, keyed on the zone's address and the
// period's span: instants inside one need no lookup, and a due date across one daylight-saving change from its
// review finds both periods kept. An entry is replaced by the next period looked up; the database is never
// reloaded, so a zone stays at its address and its periods stay what they are, and nothing goes stale. Worth
// 13-17% of a schedule call (BM_Schedule*ThroughCAbi, counted in instructions).
struct CachedPeriod {
    const date::time_zone *zone = nullptr;
    std::int64_t begin = 0;
    std::int64_t end = 0;
    std::int64_t offset = 0;
};
struct CachedPeriods {
    CachedPeriod latest;
    CachedPeriod before;
};
thread_local CachedPeriods cachedPeriods;

// No two neighbouring periods differ by as much as this, so a wall-clock time that falls this far inside a
// period's span is shown by that period alone.
constexpr std::int64_t kUniqueMargin = 48 * 3600;

void keepPeriod(const date::time_zone &zone, const date::sys_info &info) noexcept
{
    CachedPeriods &periods = cachedPeriods;
    periods.before = periods.latest;
    periods.latest = CachedPeriod{&zone, info.begin.time_since_epoch().count(), info.end.time_since_epoch().count(),
                                  info.offset.count()};
}

bool holdsInstant(const CachedPeriod &period, const date::time_zone &zone, std::int64_t instant) noexcept
{
    return period.zone == &zone && period.begin <= instant && instant < period.end;
}

// The database lookups stay out of line, so the kept-period paths need no room for their results.
[[gnu::noinline]] std::int64_t offsetFromDatabase(const date::time_zone &zone, std::int64_t instant)
{
    const date::sys_info info = zone.get_info(date::sys_seconds{std::chrono::seconds{instant}});
    keepPeriod(zone, info);
    return info.offset.count();
}

// The wall-clock seconds that `zone` shows at `instant`.
std::int64_t toLocal(const date::time_zone &zone, std::int64_t instant)
{
    const CachedPeriods &periods = cachedPeriods;
    if (holdsInstant(periods.latest, zone, instant))
        return instant + periods.latest.offset;
    if (holdsInstant(periods.before, zone, instant))
        return instant + periods.before.offset;
    return instant + offsetFromDatabase(zone, instant);
}

bool showsUniquely(const CachedPeriod &period, const date::time_zone &zone, std::int64_t local) noexcept
{
    const std::int64_t instant = local - period.offset;
    return period.zone == &zone && period.begin + kUniqueMargin <= instant && instant < period.end - kUniqueMargin;
}

[[gnu::noinline]] std::optional<ResolvedLocalTime> earliestInstantFromDatabase(const date::time_zone &zone,
                                                                                std::int64_t local)
{
    const date::local_info info = zone.get_info(date::local_seconds{std::chrono::seconds{local}});
    switch (info.result) {
    case date::local_info::unique:
        keepPeriod(zone, info.first);
        [[fallthrough]];
    case date::local_info::ambiguous:
        // For a repeated hour `first` is the period before the change, which gives the earlier instant.
        return ResolvedLocalTime{local - info.first.offset.count(), info.first.offset.count()};
    case date::local_info::nonexistent:
        break;
    }
    return std::nullopt;
}

// The earlier instant at which `zone` shows the wall-clock time `local`, if it shows it at all.
std::optional<ResolvedLocalTime> earliestInstant(const date::time_zone &zone, std::int64_t local)
{
    const CachedPeriods &periods = cachedPeriods;
    if (showsUniquely(periods.latest, zone, local))
        return ResolvedLocalTime{local - periods.latest.offset, periods.latest.offset};
    if (showsUniquely(periods.before, zone, local))
        return ResolvedLocalTime{local - periods.before.offset, periods.before.offset};
    return earliestInstantFromDatabase(zone, local);
}

// Equal bytes; names of up to 16 bytes (most zone names) are compared as two words, overlapping when shorter.
// This runs on every scheduling call.
bool sameBytes(const char *left, const char *right, std::size_t size) noexcept
{
    const auto load = [](const char *bytes, auto value) {
        std::memcpy(&value, bytes, sizeof value);
        return value;
    };
    if (size > 16)
        return std::memcmp(left, right, size) == 0;
    if (size >= 8) {
        return load(left, std::uint64_t{}) == load(right, std::uint64_t{}) &&
               load(left + size - 8, std::uint64_t{}) == load(right + size - 8, std::uint64_t{});
    }
    if (size >= 4) {
        return load(left, std::uint32_t{}) == load(right, std::uint32_t{}) &&
               load(left + size - 4, std::uint32_t{}) == load(right + size - 4, std::uint32_t{});
    }
    for (std::size_t at = 0; at < size; ++at) {
        if (left[at] != right[at])
            return false;
    }
    return true;
}

} // namespace

namespace {

// Requests of one caller name the same zone over and over: the last zone found is kept per thread, keyed on its
// name's bytes (names longer than any in the database are simply looked up each time) and replaced by the next
// zone found. The database is loaded once and never reloaded, so its zones stay where they are and an entry
// never goes stale. Worth 10-12% of a schedule call (BM_Schedule*ThroughCAbi, counted in instructions).
struct LastZone {
    std::array<char, 64> name{};
    std::size_t size = 0;
    const date::time_zone *zone = nullptr;
};
thread_local LastZone lastZone;

[[gnu::noinline]] const date::time_zone *findZoneInDatabase(std::string_view name) noexcept
{
    const date::time_zone *zone = nullptr;
    try {
        // The database search is exact and case-sensitive over zone and link names.
        zone = date::locate_zone(name);
    } catch (const std::exception &) {
        return nullptr;
    }
    LastZone &last = lastZone;
    if (name.size() <= last.name.size()) {
        std::memcpy(last.name.data(), name.data(), name.size());
        last.size = name.size();
        last.zone = zone;
    }
    return zone;
}

} // namespace

const date::time_zone *findZone(std::string_view name) noexcept
{
    const LastZone &last = lastZone;
    if (last.zone != nullptr && last.size == name.size() && sameBytes(last.name.data(), name.data(), name.size()))
        return last.zone;
    return findZoneInDatabase(name);
}

std::variant<Timestamp, LocalDaysError> addLocalCalendarDays(const date::time_zone &zone, Instant from,
                                                             std::uint32_t days)
{
    const std::int64_t startLocal = toLocal(zone, from.seconds);
    std::int64_t startDay = startLocal / kSecondsPerDay;
    if (startDay * kSecondsPerDay > startLocal)
        --startDay;
    const std::int64_t timeOfDay = startLocal - startDay * kSecondsPerDay;

    // Counted in 64 bits: a day count of up to 2^32 - 1 is added to a day number.
    const std::int64_t targetDay = startDay + days;
    if (targetDay > kLastWritableDay)
        return LocalDaysError::Overflow;
    const std::int64_t targetLocal = targetDay * kSecondsPerDay + timeOfDay;

    std::optional<ResolvedLocalTime> resolved = earliestInstant(zone, targetLocal);
    if (!resolved)
        resolved = earliestInstant(zone, targetLocal + 3600);
    if (!resolved)
        return LocalDaysError::Unresolvable;
    return Timestamp{Instant{resolved->instant, from.nanoseconds}, static_cast<std::int32_t>(resolved->offset)};
}

} // namespace tavrel::engine
