#pragma once

#include "model/engine_error.h"
#include "time/rfc3339.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavrel::engine {

// The review instant or the "invalid request" failure that names why it does not parse.
[[nodiscard]] EngineResult<Timestamp> parse_reviewed_at(std::string_view reviewedAt);

// The due instant `days` local calendar days after the review, at the review's wall-clock time in the
// named IANA zone, written with whole seconds in the zone's offset ("Z" for zero). Failures are
// "invalid request": the parse text, "unknown timezone <name>", "due date overflow" or
// "unresolvable local time".
[[nodiscard]] EngineResult<std::string> compute_due_at(std::string_view reviewedAt, std::string_view timezoneID,
                                                       std::uint32_t days);
[[nodiscard]] EngineResult<std::string> compute_due_at(const Timestamp &reviewedAt, std::string_view timezoneID,
                                                       std::uint32_t days);

// The same, written in place.
[[nodiscard]] EngineResult<TimestampText> compute_due_at_text(const Timestamp &reviewedAt, std::string_view timezoneID,
                                                              std::uint32_t days);

// Why a due date could not be written, each with its one "invalid request" text (see due_at_error).
enum class DueAtFailure : std::uint8_t { none, unknownZone, overflow, unresolvable };

// The due instant as compute_due_at_text writes it, straight into `dueAt` (unspecified on failure).
[[nodiscard]] DueAtFailure write_due_at(TimestampText &dueAt, const Timestamp &reviewedAt,
                                        std::string_view timezoneID, std::uint32_t days);

// The "invalid request" error of a failure other than none.
[[nodiscard]] EngineError due_at_error(DueAtFailure failure, std::string_view timezoneID);

// The review instant written again in the offset it was given with, with exactly three fractional digits.
[[nodiscard]] EngineResult<std::string> normalize_reviewed_at(std::string_view reviewedAt);
[[nodiscard]] std::string normalize_reviewed_at(const Timestamp &reviewedAt);
[[nodiscard]] TimestampText normalize_reviewed_at_text(const Timestamp &reviewedAt);

} // namespace tavrel::engine
