#include "time/rfc3339.h"

#include <date/date.h>

#include <array>
#include <cstdlib>

namespace tavrel::engine {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of the first and the last day that a four-digit year can name.
constexpr std::int64_t kFirstWritableDay =
    date::sys_days{date::year{0} / date::January / 1}.time_since_epoch().count();
constexpr std::int64_t kLastWritableDay =
    date::sys_days{date::year{9999} / date::December / 31}.time_since_epoch().count();
static_assert(kLastWritableDay == 2932896, "9999-12-31 is day 2932896 after the epoch");

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    std::int64_t quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    [[nodiscard]] bool atEnd() const { return position_ >= text_.size(); }
    [[nodiscard]] char peek() const { return text_[position_]; }
    void advance() { ++position_; }

    // Reads exactly `count` decimal digits.
    std::optional<TimestampParseError> digits(int count, int &value)
    {
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (atEnd())
                return TimestampParseError::TooShort;
            const char c = peek();
            if (c < '0' || c > '9')
                return TimestampParseError::InvalidCharacters;
            value = value * 10 + (c - '0');
            advance();
        }
        return std::nullopt;
    }

    std::optional<TimestampParseError> literal(char expected)
    {
        if (atEnd())
            return TimestampParseError::TooShort;
        if (peek() != expected)
            return TimestampParseError::InvalidCharacters;
        advance();
        return std::nullopt;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string_view describe(TimestampParseError error)
{
    switch (error) {
    case TimestampParseError::OutOfRange:
        return "input is out of range";
    case TimestampParseError::Impossible:
        return "no possible date and time matching input";
    case TimestampParseError::NotEnough:
        return "input is not enough for unique date and time";
    case TimestampParseError::InvalidCharacters:
        return "input contains invalid characters";
    case TimestampParseError::TooShort:
        return "premature end of input";
    case TimestampParseError::TooLong:
        return "trailing input";
    case TimestampParseError::BadFormat:
        return "bad or unsupported format string";
    }
    return "bad or unsupported format string";
}

std::variant<Timestamp, TimestampParseError> parseRfc3339(std::string_view text)
{
    Reader reader(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // Each field is range-checked as soon as it is read, so the first fault in the text is reported.
    if (auto e = reader.digits(4, year))
        return *e;
    if (auto e = reader.literal('-'))
        return *e;
    if (auto e = reader.digits(2, month))
        return *e;
    if (month < 1 || month > 12)
        return TimestampParseError::OutOfRange;
    if (auto e = reader.literal('-'))
        return *e;
    if (auto e = reader.digits(2, day))
        return *e;
    if (day < 1 || day > 31)
        return TimestampParseError::OutOfRange;
    if (reader.atEnd())
        return TimestampParseError::TooShort;
    if (const char c = reader.peek(); c == 'T' || c == 't' || c == ' ')
        reader.advance();
    else
        return TimestampParseError::InvalidCharacters;
    if (auto e = reader.digits(2, hour))
        return *e;
    if (hour > 23)
        return TimestampParseError::OutOfRange;
    if (auto e = reader.literal(':'))
        return *e;
    if (auto e = reader.digits(2, minute))
        return *e;
    if (minute > 59)
        return TimestampParseError::OutOfRange;
    if (auto e = reader.literal(':'))
        return *e;
    if (auto e = reader.digits(2, second))
        return *e;
    if (second > 60)
        return TimestampParseError::OutOfRange;

    std::uint32_t nanoseconds = 0;
    if (!reader.atEnd() && reader.peek() == '.') {
        reader.advance();
        if (reader.atEnd())
            return TimestampParseError::TooShort;
        if (!isDigit(reader.peek()))
            return TimestampParseError::InvalidCharacters;
        int place = 0;
        while (!reader.atEnd() && isDigit(reader.peek())) {
            if (place < 9) {
                nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(reader.peek() - '0');
                ++place;
            }
            reader.advance();
        }
        for (; place < 9; ++place)
            nanoseconds *= 10;
    }

    // A date and time without an offset names no single instant.
    if (reader.atEnd())
        return TimestampParseError::NotEnough;
    std::int32_t offsetSeconds = 0;
    const char sign = reader.peek();
    if (sign == 'Z' || sign == 'z') {
        reader.advance();
    } else if (sign == '+' || sign == '-') {
        reader.advance();
        int offsetHours = 0, offsetMinutes = 0;
        if (auto e = reader.digits(2, offsetHours))
            return *e;
        if (offsetHours > 23)
            return TimestampParseError::OutOfRange;
        if (auto e = reader.literal(':'))
            return *e;
        if (auto e = reader.digits(2, offsetMinutes))
            return *e;
        if (offsetMinutes > 59)
            return TimestampParseError::OutOfRange;
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60;
        if (sign == '-')
            offsetSeconds = -offsetSeconds;
    } else {
        return TimestampParseError::InvalidCharacters;
    }
    if (!reader.atEnd())
        return TimestampParseError::TooLong;

    const date::year_month_day ymd{date::year{year}, date::month{static_cast<unsigned>(month)},
                                   date::day{static_cast<unsigned>(day)}};
    if (!ymd.ok())
        return TimestampParseError::Impossible;

    const std::int64_t dayNumber = date::sys_days{ymd}.time_since_epoch().count();
    const std::int64_t localSeconds =
        dayNumber * kSecondsPerDay + hour * 3600 + minute * 60 + second;
    // A leap second at the very end of 9999-12-31 would need a fifth year digit to be written back.
    if (floorDiv(localSeconds, kSecondsPerDay) > kLastWritableDay)
        return TimestampParseError::OutOfRange;
    return Timestamp{Instant{localSeconds - offsetSeconds, nanoseconds}, offsetSeconds};
}

std::optional<std::string> formatRfc3339(Instant instant, std::int32_t offsetSeconds, FractionDigits digits)
{
    const std::optional<TimestampText> text = formatRfc3339Text(instant, offsetSeconds, digits);
    if (!text)
        return std::nullopt;
    return text->str();
}

std::optional<TimestampText> formatRfc3339Text(Instant instant, std::int32_t offsetSeconds, FractionDigits digits)
{
    // Offsets are written in whole minutes; one with seconds is rounded to the nearest minute.
    const std::int32_t sign = offsetSeconds < 0 ? -1 : 1;
    const std::int32_t offsetMinutes = sign * ((std::abs(offsetSeconds) + 30) / 60);
    const std::int64_t local = instant.seconds + std::int64_t{offsetMinutes} * 60;
    const std::int64_t dayNumber = floorDiv(local, kSecondsPerDay);
    if (dayNumber < kFirstWritableDay || dayNumber > kLastWritableDay)
        return std::nullopt;
    const std::int64_t secondOfDay = local - dayNumber * kSecondsPerDay;
    const date::year_month_day ymd{date::sys_days{date::days{static_cast<int>(dayNumber)}}};

    TimestampText text;
    char *out = text.bytes.data();
    auto put = [&out](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        out += width;
    };
    put(static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    *out++ = '-';
    put(static_cast<unsigned>(ymd.month()), 2);
    *out++ = '-';
    put(static_cast<unsigned>(ymd.day()), 2);
    *out++ = 'T';
    put(static_cast<unsigned>(secondOfDay / 3600), 2);
    *out++ = ':';
    put(static_cast<unsigned>(secondOfDay / 60 % 60), 2);
    *out++ = ':';
    put(static_cast<unsigned>(secondOfDay % 60), 2);
    if (digits == FractionDigits::Milliseconds) {
        *out++ = '.';
        put(instant.nanoseconds / 1'000'000, 3);
    }
    if (offsetMinutes == 0) {
        *out++ = 'Z';
    } else {
        *out++ = offsetMinutes < 0 ? '-' : '+';
        const auto magnitude = static_cast<unsigned>(std::abs(offsetMinutes));
        put(magnitude / 60, 2);
        *out++ = ':';
        put(magnitude % 60, 2);
    }
    text.size = static_cast<std::uint8_t>(out - text.bytes.data());
    return text;
}

std::uint32_t elapsed_whole_days(Instant earlier, Instant later)
{
    std::int64_t seconds = later.seconds - earlier.seconds;
    const std::int64_t nanoseconds =
        static_cast<std::int64_t>(later.nanoseconds) - static_cast<std::int64_t>(earlier.nanoseconds);
    // Truncate the difference toward zero, as a whole count of seconds.
    if (seconds > 0 && nanoseconds < 0)
        --seconds;
    else if (seconds < 0 && nanoseconds > 0)
        ++seconds;
    if (seconds <= 0)
        return 0;
    const std::int64_t days = seconds / kSecondsPerDay;
    return days > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<std::uint32_t>(days);
}

} // namespace tavrel::engine
