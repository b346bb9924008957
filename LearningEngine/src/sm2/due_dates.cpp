/*
 * Computes when a card is next due and rewrites review instants as RFC 3339 text. The work of a
 * due date sits in write_due_at, which finds the zone, adds calendar days in it and formats the
 * result; the compute_due_at overloads and compute_due_at_text add parsing, error text or a string
 * copy around it. Failures travel as a DueAtFailure until due_at_error turns them into a request
 * error.
 */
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
    TimestampText text;
    if (const DueAtFailure failure = write_due_at(text, reviewedAt, timezoneID, days); failure != DueAtFailure::none)
        return due_at_error(failure, timezoneID);
    return text;
}

DueAtFailure write_due_at(TimestampText &dueAt, const Timestamp &reviewedAt, std::string_view timezoneID,
                          std::uint32_t days)
{
    // The zone is looked up before any arithmetic, so an unknown name is reported even when the
    // day count would overflow too.
    const date::time_zone *zone = findZone(timezoneID);
    if (zone == nullptr)
        return DueAtFailure::unknownZone;
    try {
        // Adding calendar days rather than multiples of 24 hours keeps the wall-clock time across
        // a clock change: 09:00 plus one day is 09:00, even if only 23 hours pass.
        const std::variant<Timestamp, LocalDaysError> due = addLocalCalendarDays(*zone, reviewedAt.instant, days);
        if (const auto *error = std::get_if<LocalDaysError>(&due))
            return *error == LocalDaysError::Overflow ? DueAtFailure::overflow : DueAtFailure::unresolvable;
        // The variant has two alternatives and the error was ruled out above, so the pointer is
        // not null.
        const Timestamp &instant = *std::get_if<Timestamp>(&due);
        // A due date that needs a year outside 0000 ... 9999 could not be read back as RFC 3339.
        if (!formatRfc3339Into(dueAt, instant.instant, instant.offsetSeconds, FractionDigits::None))
            return DueAtFailure::overflow;
    } catch (const std::exception &) {
        // The zone's rules are read from the OS database on first use; a zone whose data cannot be read is
        // as unusable as one that is not there.
        return DueAtFailure::unknownZone;
    }
    return DueAtFailure::none;
}

EngineError due_at_error(DueAtFailure failure, std::string_view timezoneID)
{
    switch (failure) {
    case DueAtFailure::overflow:
        return EngineError::invalidRequest("due date overflow");
    case DueAtFailure::unresolvable:
        return EngineError::invalidRequest("unresolvable local time");
    case DueAtFailure::unknownZone:
    // Listed so that the switch covers each enumerator; none would get the unknown timezone text,
    // so callers test for it first.
    case DueAtFailure::none:
        break;
    }
    return EngineError::invalidRequest("unknown timezone " + std::string(timezoneID));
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

// For a review at 10:15:30.5+02:00 the text ends in 10:15:30.500+02:00; the offset is kept, not
// converted to UTC.
TimestampText normalize_reviewed_at_text(const Timestamp &reviewedAt)
{
    // A parsed text's wall-clock date always has four year digits, so writing it back cannot fail.
    return formatRfc3339Text(reviewedAt.instant, reviewedAt.offsetSeconds, FractionDigits::Milliseconds)
        .value_or(TimestampText{});
}

} // namespace tavrel::engine
