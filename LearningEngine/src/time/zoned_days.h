#pragma once

#include "time/rfc3339.h"

#include <cstdint>
#include <string_view>
#include <variant>

namespace date {
class time_zone;
}

namespace tavrel::engine {

// Looks a zone up in the IANA database by its exact name, letter case included. Null when the
// database holds no zone or link of that name.
[[nodiscard]] const date::time_zone *findZone(std::string_view name) noexcept;

enum class LocalDaysError {
    Overflow,        // the new calendar date cannot be written with a four-digit year
    Unresolvable,    // the wall-clock time does not exist, nor one hour later
};

// The instant `days` calendar days after `from` in `zone`: the same wall-clock time (fraction
// included) on the later local date. A wall-clock time that occurs twice resolves to the earlier
// instant; one skipped by a forward change is moved one hour later. The result carries the zone's
// offset at that instant.
[[nodiscard]] std::variant<Timestamp, LocalDaysError> addLocalCalendarDays(const date::time_zone &zone,
                                                                           Instant from,
                                                                           std::uint32_t days);

} // namespace tavrel::engine
