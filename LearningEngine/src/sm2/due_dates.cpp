#include "sm2/due_dates.h"

#include "time/zoned_days.h"

#include <exception>

namespace tavrel::engine {

EngineResult<Timestamp> parse_reviewed_at(std::string_view reviewedAt)
{
    auto parsed = parseRfc3339(reviewedAt);
    if (const auto *error = std::get_if<TimestampParseError>(&parsed))
        return EngineError::invalidRequest(std::string(describe(*error)));
    return std::get<Timestamp>(parsed);
}

EngineResult<std::string> compute_due_at(std::string_view reviewedAt, std::string_view timezoneID, std::uint32_t days)
{
    EngineResult<Timestamp> parsed = parse_reviewed_at(reviewedAt);
    if (!parsed)
        return parsed.error();
    return compute_due_at(*parsed, timezoneID, days);
}

EngineResult<std::string> compute_due_at(const Timestamp &reviewedAt, std::string_view timezoneID, std::uint32_t days)
{
    EngineResult<TimestampText> text = compute_due_at_text(reviewedAt, timezoneID, days);
    if (!text)
        return text.error();
    return text->str();
}

EngineResult<TimestampText> compute_due_at_text(const Timestamp &reviewedAt, std::string_view timezoneID,
                                                std::uint32_t days)
{
    const date::time_zone *zone = findZone(timezoneID);
    if (zone == nullptr)
        return EngineError::invalidRequest("unknown timezone " + std::string(timezoneID));
    std::variant<Timestamp, LocalDaysError> due = LocalDaysError::Unresolvable;
    try {
        due = addLocalCalendarDays(*zone, reviewedAt.instant, days);
    } catch (const std::exception &) {
        // The zone's rules are read from the OS database on first use; a zone whose data cannot be read is
        // as unusable as one that is not there.
        return EngineError::invalidRequest("unknown timezone " + std::string(timezoneID));
    }
    if (const auto *error = std::get_if<LocalDaysError>(&due)) {
        return EngineError::invalidRequest(*error == LocalDaysError::Overflow ? "due date overflow"
                                                                              : "unresolvable local time");
    }
    const Timestamp &dueAt = std::get<Timestamp>(due);
    // A due date that needs a year outside 0000 ... 9999 could not be read back as RFC 3339.
    const std::optional<TimestampText> text =
        formatRfc3339Text(dueAt.instant, dueAt.offsetSeconds, FractionDigits::None);
    if (!text)
        return EngineError::invalidRequest("due date overflow");
    return *text;
}

EngineResult<std::string> normalize_reviewed_at(std::string_view reviewedAt)
{
    EngineResult<Timestamp> parsed = parse_reviewed_at(reviewedAt);
    if (!parsed)
        return parsed.error();
    return normalize_reviewed_at(*parsed);
}

std::string normalize_reviewed_at(const Timestamp &reviewedAt)
{
    return normalize_reviewed_at_text(reviewedAt).str();
}

TimestampText normalize_reviewed_at_text(const Timestamp &reviewedAt)
{
    // A parsed text's wall-clock date always has four year digits, so writing it back cannot fail.
    return formatRfc3339Text(reviewedAt.instant, reviewedAt.offsetSeconds, FractionDigits::Milliseconds)
        .value_or(TimestampText{});
}

} // namespace tavrel::engine
