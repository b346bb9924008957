#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrel::engine {

inline constexpr std::int64_t kSecondsPerDay = 86'400;

// Days since 1970-01-01 of the first and the last day that a four-digit year can name (0000-01-01 and
// 9999-12-31).
inline constexpr std::int64_t kFirstWritableDay = -719'528;
inline constexpr std::int64_t kLastWritableDay = 2'932'896;

// A point in time. Nanoseconds are kept beside whole seconds so that the full four-digit year
// range of RFC 3339 (0000 to 9999) fits; 64-bit nanoseconds alone cover only about 584 years.
struct Instant {
    std::int64_t seconds = 0;          // since 1970-01-01T00:00:00Z, rounded down
    std::uint32_t nanoseconds = 0;     // 0 ... 999'999'999, always added to `seconds`

    friend bool operator==(const Instant &, const Instant &) = default;
};

// An instant as written in a text: the instant, and the offset the text gave it.
struct Timestamp {
    Instant instant;
    std::int32_t offsetSeconds = 0;    // whole minutes in parsed texts

    friend bool operator==(const Timestamp &, const Timestamp &) = default;
};

// Why a text is not an RFC 3339 date-time with offset. Each reason has one fixed description,
// which the engine puts into its error messages.
enum class TimestampParseError {
    OutOfRange,           // a field outside its range (month 13, hour 24, offset +24:00, ...)
    Impossible,           // a calendar date that does not exist (2023-02-29, 2024-04-31)
    NotEnough,            // a complete date and time without an offset
    InvalidCharacters,    // a character that does not fit where it stands
    TooShort,             // the text ends before the date-time is complete
    TooLong,              // characters after a complete date-time
    BadFormat,            // never produced by the RFC 3339 reader; kept so every text has a reason
};

[[nodiscard]] std::string_view describe(TimestampParseError error);

// Reads "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)". "t", "z" and a space in place of "T" are
// accepted as RFC 3339 allows; fractions beyond nanoseconds are dropped; a leap second (":60")
// is read as the first instant of the next minute.
[[nodiscard]] std::variant<Timestamp, TimestampParseError> parseRfc3339(std::string_view text);

namespace detail {
// The general reader behind `parseRfc3339`, which reads the common shapes at fixed positions and hands
// everything else (and every error) to this one. Reachable so both can be held against each other.
[[nodiscard]] std::variant<Timestamp, TimestampParseError> parseRfc3339Full(std::string_view text);
} // namespace detail

enum class FractionDigits { None, Milliseconds };

// A written instant, held in place: the longest is "9999-12-31T23:59:59.999+23:59" (29 bytes). Bytes past
// `size` are unspecified (left unset, so that a fresh text costs nothing to make).
struct TimestampText {
    std::array<char, 32> bytes;
    std::uint8_t size = 0;

    [[nodiscard]] std::string_view view() const noexcept { return {bytes.data(), size}; }
    [[nodiscard]] std::string str() const { return std::string(view()); }
};

// Writes the instant in the given offset, "Z" for a zero offset. The fraction is truncated, not
// rounded. An offset with seconds (local mean time of old zone data) is rounded to whole minutes and
// the wall-clock time is written in that rounded offset, so the text still names the same instant.
// Empty when the wall-clock year falls outside 0000 ... 9999.
[[nodiscard]] std::optional<std::string> formatRfc3339(Instant instant, std::int32_t offsetSeconds,
                                                       FractionDigits digits);
[[nodiscard]] std::optional<TimestampText> formatRfc3339Text(Instant instant, std::int32_t offsetSeconds,
                                                             FractionDigits digits);

// The same into `text`; false (and `text` unspecified) when the wall-clock year falls outside 0000 ... 9999.
[[nodiscard]] bool formatRfc3339Into(TimestampText &text, Instant instant, std::int32_t offsetSeconds,
                                     FractionDigits digits) noexcept;

// `parsed` written again into `rewritten` in its own offset with three fractional digits, exactly as
// formatRfc3339Text writes it; `text` must be the text `parsed` was read from, whose fields are then mostly
// taken over as they stand.
void rewriteRfc3339Milliseconds(TimestampText &rewritten, std::string_view text, const Timestamp &parsed) noexcept;

// Whole 24-hour days from `earlier` to `later`: the signed difference in seconds (truncated toward
// zero), divided by 86400 and truncated toward zero; a negative difference counts as 0.
[[nodiscard]] std::uint32_t elapsed_whole_days(Instant earlier, Instant later);

} // namespace tavrel::engine
