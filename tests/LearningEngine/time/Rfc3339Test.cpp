#include "time/rfc3339.h"

#include <gtest/gtest.h>

#include <string>

using namespace tavrel::engine;

namespace {

struct ValidCase {
    const char *text;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::int32_t offsetSeconds;
};

Timestamp parsed(std::string_view text)
{
    auto result = parseRfc3339(text);
    if (auto *error = std::get_if<TimestampParseError>(&result)) {
        ADD_FAILURE() << text << ": " << describe(*error);
        return {};
    }
    return std::get<Timestamp>(result);
}

} // namespace

TEST(Rfc3339, ReadsInstantsWithTheirOffsetAndFraction)
{
    const ValidCase cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0, 0},
        {"2024-01-10T14:00:00Z", 1704895200, 0, 0},
        {"2024-01-10T09:00:00-05:00", 1704895200, 0, -18000},
        {"2024-01-10t14:00:00z", 1704895200, 0, 0},
        {"2024-01-10 14:00:00+00:00", 1704895200, 0, 0},
        {"2024-01-10T14:00:00-00:00", 1704895200, 0, 0},
        {"2024-01-10T14:00:00.5Z", 1704895200, 500000000, 0},
        {"2024-01-10T14:00:00.123456789Z", 1704895200, 123456789, 0},
        // Digits beyond nanoseconds are dropped, never rounded.
        {"2024-01-10T14:00:00.1234567899999Z", 1704895200, 123456789, 0},
        {"1969-12-31T23:59:59.250Z", -1, 250000000, 0},
        {"2024-02-29T12:00:00+05:45", 1709187300, 0, 20700},
        {"0000-01-01T00:00:00Z", -62167219200, 0, 0},
        {"9999-12-31T23:59:59Z", 253402300799, 0, 0},
        {"9999-12-31T23:00:00-05:00", 253402315200, 0, -18000},
        // A leap second is the first instant of the next minute.
        {"2016-12-31T23:59:60Z", 1483228800, 0, 0},
    };
    for (const ValidCase &c : cases) {
        SCOPED_TRACE(c.text);
        const Timestamp timestamp = parsed(c.text);
        EXPECT_EQ(timestamp.instant.seconds, c.seconds);
        EXPECT_EQ(timestamp.instant.nanoseconds, c.nanoseconds);
        EXPECT_EQ(timestamp.offsetSeconds, c.offsetSeconds);
    }
}

TEST(Rfc3339, NamesWhyATextIsRefused)
{
    struct Case {
        const char *text;
        TimestampParseError error;
    };
    const Case cases[] = {
        {"", TimestampParseError::TooShort},
        {"2024-01-10", TimestampParseError::TooShort},
        {"2024-01-10T14:00", TimestampParseError::TooShort},
        {"2024-01-10T14:00:00.", TimestampParseError::TooShort},
        {"2024-01-10T14:00:00+05", TimestampParseError::TooShort},
        {"2024-01-10T14:00:00", TimestampParseError::NotEnough},
        {"2024-01-10T14:00:00.250", TimestampParseError::NotEnough},
        {"yesterday", TimestampParseError::InvalidCharacters},
        {"2024/01/10T14:00:00Z", TimestampParseError::InvalidCharacters},
        {"2024-01-10X14:00:00Z", TimestampParseError::InvalidCharacters},
        {"2024-01-10T14:00:00.Z", TimestampParseError::InvalidCharacters},
        {"2024-01-10T14:00:00 Z", TimestampParseError::InvalidCharacters},
        {"2024-01-10T14:00:00+0500", TimestampParseError::InvalidCharacters},
        {"2024-1-10T14:00:00Z", TimestampParseError::InvalidCharacters},
        {"2024-01-10T14:00:00ZZ", TimestampParseError::TooLong},
        {"2024-01-10T14:00:00Z ", TimestampParseError::TooLong},
        {"2024-01-10T14:00:00+01:00:00", TimestampParseError::TooLong},
        {"2024-13-10T14:00:00Z", TimestampParseError::OutOfRange},
        {"2024-00-10T14:00:00Z", TimestampParseError::OutOfRange},
        {"2024-01-32T14:00:00Z", TimestampParseError::OutOfRange},
        {"2024-01-00T14:00:00Z", TimestampParseError::OutOfRange},
        {"2024-01-10T24:00:00Z", TimestampParseError::OutOfRange},
        {"2024-01-10T14:60:00Z", TimestampParseError::OutOfRange},
        {"2024-01-10T14:00:61Z", TimestampParseError::OutOfRange},
        {"2024-01-10T14:00:00+24:00", TimestampParseError::OutOfRange},
        {"2024-01-10T14:00:00+05:60", TimestampParseError::OutOfRange},
        {"9999-12-31T23:59:60Z", TimestampParseError::OutOfRange},
        {"2023-02-29T00:00:00Z", TimestampParseError::Impossible},
        {"2024-04-31T00:00:00Z", TimestampParseError::Impossible},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = parseRfc3339(c.text);
        ASSERT_TRUE(std::holds_alternative<TimestampParseError>(result));
        EXPECT_EQ(describe(std::get<TimestampParseError>(result)), describe(c.error));
    }
}

TEST(Rfc3339, DescribesEachReasonWithItsFixedText)
{
    EXPECT_EQ(describe(TimestampParseError::OutOfRange), "input is out of range");
    EXPECT_EQ(describe(TimestampParseError::Impossible), "no possible date and time matching input");
    EXPECT_EQ(describe(TimestampParseError::NotEnough), "input is not enough for unique date and time");
    EXPECT_EQ(describe(TimestampParseError::InvalidCharacters), "input contains invalid characters");
    EXPECT_EQ(describe(TimestampParseError::TooShort), "premature end of input");
    EXPECT_EQ(describe(TimestampParseError::TooLong), "trailing input");
    EXPECT_EQ(describe(TimestampParseError::BadFormat), "bad or unsupported format string");
}

TEST(Rfc3339, WritesInTheGivenOffsetWithTruncatedFraction)
{
    struct Case {
        Instant instant;
        std::int32_t offset;
        FractionDigits digits;
        const char *expected;
    };
    const Case cases[] = {
        {{1704895200, 0}, 0, FractionDigits::Milliseconds, "2024-01-10T14:00:00.000Z"},
        {{1704895200, 0}, -18000, FractionDigits::None, "2024-01-10T09:00:00-05:00"},
        {{1704895200, 999999999}, 0, FractionDigits::Milliseconds, "2024-01-10T14:00:00.999Z"},
        {{1704895200, 999999999}, 3600, FractionDigits::None, "2024-01-10T15:00:00+01:00"},
        {{-1, 250000000}, 0, FractionDigits::Milliseconds, "1969-12-31T23:59:59.250Z"},
        {{1709187300, 0}, 20700, FractionDigits::None, "2024-02-29T12:00:00+05:45"},
        // Local mean time of old zone data (-04:56:02) is written in whole minutes, naming the same instant.
        {{-2208988800, 0}, -17762, FractionDigits::None, "1899-12-31T19:04:00-04:56"},
        {{253402300799, 0}, 0, FractionDigits::None, "9999-12-31T23:59:59Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatRfc3339(c.instant, c.offset, c.digits), std::optional<std::string>(c.expected));
    }
    EXPECT_EQ(formatRfc3339({253402300800, 0}, 0, FractionDigits::None), std::nullopt);
    EXPECT_EQ(formatRfc3339({-62167219201, 0}, 0, FractionDigits::None), std::nullopt);
    EXPECT_EQ(formatRfc3339({253402315200, 0}, -18000, FractionDigits::None),
              std::optional<std::string>("9999-12-31T23:00:00-05:00"));
}

TEST(Rfc3339, ParseAndWriteRoundTrip)
{
    for (const char *text : {"2024-01-10T14:00:00.000Z", "2024-03-31T03:30:00.125+02:00", "1900-06-01T00:00:00.001-11:30",
                             "0000-01-01T00:00:00.000Z"}) {
        SCOPED_TRACE(text);
        const Timestamp timestamp = parsed(text);
        EXPECT_EQ(formatRfc3339(timestamp.instant, timestamp.offsetSeconds, FractionDigits::Milliseconds),
                  std::optional<std::string>(text));
    }
}

TEST(ElapsedWholeDays, CountsWhole24HourDaysTruncated)
{
    struct Case {
        const char *earlier;
        const char *later;
        std::uint32_t days;
    };
    const Case cases[] = {
        {"2024-01-10T00:00:00Z", "2024-01-10T00:00:00Z", 0},
        {"2024-01-10T00:00:00Z", "2024-01-11T12:00:00Z", 1},       // 36 hours
        {"2024-01-10T00:00:00Z", "2024-01-10T23:59:00Z", 0},       // 23 h 59 min
        {"2024-01-10T00:00:00Z", "2024-01-11T23:00:00Z", 1},       // 1 day 23 hours
        {"2024-01-10T00:00:00Z", "2024-01-11T00:00:00Z", 1},
        {"2024-01-10T00:00:00.5Z", "2024-01-11T00:00:00Z", 0},     // half a second short of a day
        {"2024-01-10T00:00:00Z", "2024-01-11T00:00:00.5Z", 1},
        {"2024-01-10T23:30:00+00:00", "2024-01-11T08:29:00+09:00", 0},  // offsets only fix the instants
        {"2024-01-11T00:00:00Z", "2024-01-10T00:00:00Z", 0},       // later before earlier
        {"2024-01-01T00:00:00Z", "2024-03-01T00:00:00Z", 60},
        {"0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z", 3652424},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.earlier) + " -> " + c.later);
        EXPECT_EQ(elapsed_whole_days(parsed(c.earlier).instant, parsed(c.later).instant), c.days);
    }
}

TEST(Rfc3339, RoundTripsInstantsAcrossTheWholeYearRange)
{
    // Instants from year 0000 to 9999 in offsets from -23:59 to +23:59: written with milliseconds and read
    // back, they name the same instant and offset.
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const std::int64_t first = -62167219200 + 86400;    // keep every offset's wall clock inside the range
    const std::int64_t last = 253402300799 - 86400;
    for (int i = 0; i < 20000; ++i) {
        const Instant instant{first + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(last - first)),
                              static_cast<std::uint32_t>(next() % 1000) * 1'000'000u};
        const std::int32_t offset = (static_cast<std::int32_t>(next() % (2 * 1439 + 1)) - 1439) * 60;
        const std::optional<std::string> text = formatRfc3339(instant, offset, FractionDigits::Milliseconds);
        ASSERT_TRUE(text.has_value());
        const auto parsed = parseRfc3339(*text);
        ASSERT_TRUE(std::holds_alternative<Timestamp>(parsed)) << *text;
        ASSERT_EQ(std::get<Timestamp>(parsed), (Timestamp{instant, offset})) << *text;
    }
}
