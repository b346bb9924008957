#pragma once

#include "json/json_value.h"
#include "json/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::engine {

// The scheduler family that owns a state's payload.
enum class Algorithm { fsrs, sm2 };

constexpr auto describeEnum(json::Tag<Algorithm>)
{
    return json::enumeration<Algorithm>("enum Algorithm", json::spelling("fsrs", Algorithm::fsrs),
                                        json::spelling("sm2", Algorithm::sm2));
}

[[nodiscard]] constexpr std::string_view rawValue(Algorithm algorithm)
{
    return json::spellingOf(algorithm);
}
[[nodiscard]] constexpr std::optional<Algorithm> algorithmFromRawValue(std::string_view text)
{
    return json::enumFromSpelling<Algorithm>(text);
}

// The rule versions the scheduling steps write.
inline constexpr std::uint32_t kSm2AlgorithmVersion = 1;
inline constexpr std::uint32_t kFsrsAlgorithmVersion = 6;

struct SchedulerDescriptor {
    Algorithm algorithmID = Algorithm::fsrs;
    std::uint32_t algorithmVersion = 0;    // not checked by the steps

    friend bool operator==(const SchedulerDescriptor &, const SchedulerDescriptor &) = default;
};

constexpr auto describeRecord(json::Tag<SchedulerDescriptor>)
{
    return json::record<SchedulerDescriptor>(
        "struct SchedulerDescriptor", json::required("algorithmID", &SchedulerDescriptor::algorithmID),
        json::required("algorithmVersion", &SchedulerDescriptor::algorithmVersion));
}

// The scheduler-neutral learning state of one memory unit. The engine keeps no copy: the caller stores the
// state a step returns and sends it again with the next request.
struct SchedulerState {
    std::uint32_t schemaVersion = 1;
    SchedulerDescriptor scheduler;
    std::optional<std::string> dueAt;             // RFC 3339; none for a card not yet scheduled
    std::optional<std::string> lastReviewedAt;    // RFC 3339; none for a card never reviewed
    json::JsonValue payload;                      // the scheduler's own figures, read through a payload view

    friend bool operator==(const SchedulerState &, const SchedulerState &) = default;
};

constexpr auto describeRecord(json::Tag<SchedulerState>)
{
    return json::record<SchedulerState>(
        "struct SchedulerState", json::defaulted("schemaVersion", &SchedulerState::schemaVersion),
        json::required("scheduler", &SchedulerState::scheduler), json::optional("dueAt", &SchedulerState::dueAt),
        json::optional("lastReviewedAt", &SchedulerState::lastReviewedAt),
        json::defaulted("payload", &SchedulerState::payload));
}

} // namespace tavrel::engine
