/*
 * The tests pin down how RFC 3339 text is turned into an instant with an offset and back, and how
 * whole days between two instants are counted. Small tables give exact results and exact refusal
 * reasons. Larger tests run the quick reader, writer and rewriter beside a slower counterpart and
 * require equal results for hand-picked, generated and damaged input. The comparison helpers hold
 * the ASSERT checks, which return only from the helper, so long loops in the callers test for a
 * fatal failure themselves. Random input comes from generators with fixed seeds, so the sequence
 * of drawn numbers is the same on each run.
 */
#include "time/rfc3339.h"

#include <date/date.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tavrel::engine;

namespace {

// The seconds count from 1970-01-01T00:00:00Z and the nanoseconds always run forward from them,
// also before 1970: 23:59:59.250 on the last day of 1969 is second -1 plus 250000000, not -0.75.
// The offset is local time minus UTC, so -05:00 is -18000.
struct ValidCase {
    const char *text;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
    std::int32_t offsetSeconds;
};

// A refused text is reported as a non-fatal failure and a default Timestamp is returned, so the
// calling test runs on and its own comparisons may fail as well. ASSERT macros cannot be used here
// because they return without a value.
Timestamp parsed(std::string_view text)
{
    auto result = parseRfc3339(text);
    // std::get_if yields null when the variant holds the other alternative, so past this branch
    // std::get cannot throw.
    if (auto *error = std::get_if<TimestampParseError>(&result)) {
        ADD_FAILURE() << text << ": " << describe(*error);
        return {};
    }
    return std::get<Timestamp>(result);
}

} // namespace

// Each row is checked in all three parts, since equal instants may carry different offsets: 09:00
// at -05:00 and 14:00Z both give 1704895200. The year limit applies to the wall clock as written,
// not to UTC: 9999-12-31T23:00:00-05:00 is accepted although its instant is already 04:00Z on the
// following day.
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
        // All rows run through the same three checks, so without the trace a failure would not
        // tell which text caused it.
        SCOPED_TRACE(c.text);
        const Timestamp timestamp = parsed(c.text);
        EXPECT_EQ(timestamp.instant.seconds, c.seconds);
        EXPECT_EQ(timestamp.instant.nanoseconds, c.nanoseconds);
        EXPECT_EQ(timestamp.offsetSeconds, c.offsetSeconds);
    }
}

// The reasons follow from where reading stops. A text that ends inside an element is TooShort,
// while a complete date and time with only the offset absent is NotEnough. A number no month, day
// or clock can have is OutOfRange, such as day 32; a day that exists in some months but not in
// this one is Impossible, such as 2023-02-29.
TEST(Rfc3339, NamesWhyATextIsRefused)
{
    struct Case {
        const char *text;
        TimestampParseError error;
    };
    // Second 60 is allowed as a leap second and 61 is not. The exception is 9999-12-31T23:59:60Z,
    // which would name the first instant of year 10000 and is therefore OutOfRange.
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
        // This has to be fatal: std::get below would throw if the text had been accepted.
        ASSERT_TRUE(std::holds_alternative<TimestampParseError>(result));
        // Comparing the descriptions makes a failure print readable text instead of an enum's raw
        // value. It loses no precision as long as each reason has its own wording, which the next
        // test fixes.
        EXPECT_EQ(describe(std::get<TimestampParseError>(result)), describe(c.error));
    }
}

// The wording is compared to the letter, so changing a message means changing it here too.
// BadFormat appears in no row of the refusal table and is covered only by this test.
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

// The instant stays the same and only the wall clock follows the offset: 1704895200 is 14:00 in
// UTC and 09:00 with -18000. Cutting the fraction matters at 999999999 nanoseconds, where rounding
// would carry into the next second; here it gives .999, or nothing at all with
// FractionDigits::None.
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
        // The expected text is wrapped in an optional so that a refusal by the writer shows up as
        // an unequal value and nothing empty is dereferenced.
        EXPECT_EQ(formatRfc3339(c.instant, c.offset, c.digits), std::optional<std::string>(c.expected));
    }
    // These are the first second after year 9999 and the last one before year 0000, both in UTC,
    // so no four-digit year can express them.
    EXPECT_EQ(formatRfc3339({253402300800, 0}, 0, FractionDigits::None), std::nullopt);
    EXPECT_EQ(formatRfc3339({-62167219201, 0}, 0, FractionDigits::None), std::nullopt);
    // This instant lies even later than the one refused above, yet it can be written: 253402315200
    // - 18000 is 253402297200, which is 23:00 on the last day of 9999. The limit is checked on
    // local time.
    EXPECT_EQ(formatRfc3339({253402315200, 0}, -18000, FractionDigits::None),
              std::optional<std::string>("9999-12-31T23:00:00-05:00"));
}

// The texts must already be in the writer's own spelling, with three fraction digits, a capital T
// and Z for a zero offset. Something like "+00:00" or ".5" would name the same instant but come
// back as a different text.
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

// The count is the difference of the two instants in units of 86400 seconds, cut towards zero, and
// takes no notice of calendar dates. From 00:00:00.5 to the next midnight is 86399.5 seconds,
// hence 0, so the fraction has to take part in the subtraction. A reversed pair gives 0 as well,
// since the unsigned result has no room for a negative count.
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
    // A xorshift step turns zero into zero, so the seed must not be 0. It is captured by
    // reference, because each call has to continue from the state the last one left.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const std::int64_t first = -62167219200 + 86400;    // keep every offset's wall clock inside the range
    const std::int64_t last = 253402300799 - 86400;
    for (int i = 0; i < 20000; ++i) {
        // The fraction is a whole number of milliseconds because the text carries no more than
        // three digits; anything finer would be lost and the comparison after reading would fail.
        // The members in braces are evaluated from left to right, so the two draws keep their
        // order.
        const Instant instant{first + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(last - first)),
                              static_cast<std::uint32_t>(next() % 1000) * 1'000'000u};
        // The remainder runs from 0 to 2878, which becomes -1439 to 1439 minutes, or -23:59 to
        // +23:59. The cast to a signed type comes before the subtraction, as the unsigned value
        // would wrap around. Whole minutes are needed because the text cannot express seconds of
        // an offset.
        const std::int32_t offset = (static_cast<std::int32_t>(next() % (2 * 1439 + 1)) - 1439) * 60;
        const std::optional<std::string> text = formatRfc3339(instant, offset, FractionDigits::Milliseconds);
        // The range keeps a full day clear at both ends and no offset reaches a day, so the writer
        // has no ground to refuse here.
        ASSERT_TRUE(text.has_value());
        const auto parsed = parseRfc3339(*text);
        ASSERT_TRUE(std::holds_alternative<Timestamp>(parsed)) << *text;
        // The extra parentheses keep the comma inside the braces from being taken as a separator
        // of macro arguments.
        ASSERT_EQ(std::get<Timestamp>(parsed), (Timestamp{instant, offset})) << *text;
    }
}

namespace {

// Both readers give the same instant and offset, or the same reason.
void expectSameAsFullReader(std::string_view text)
{
    const auto fast = parseRfc3339(text);
    const auto full = detail::parseRfc3339Full(text);
    // The alternatives are compared first, because the std::get calls below would throw if one
    // reader accepted the text and the other refused it. The text is printed in quotes so that
    // trailing spaces can be seen.
    ASSERT_EQ(fast.index(), full.index()) << '"' << text << '"';
    if (const auto *timestamp = std::get_if<Timestamp>(&full)) {
        ASSERT_EQ(std::get<Timestamp>(fast), *timestamp) << '"' << text << '"';
    } else {
        ASSERT_EQ(std::get<TimestampParseError>(fast), std::get<TimestampParseError>(full)) << '"' << text << '"';
    }
}

// The state must start out nonzero, since zero is mapped to itself and each draw would then be 0.
struct XorShift {
    std::uint64_t state;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to bound - 1, so callers add 1 where counting starts at one. The bound must not be
    // 0, as that would divide by zero.
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
};

} // namespace

TEST(Rfc3339, ReadsCommonShapesExactlyAsTheFullReader)
{
    using namespace std::string_view_literals;
    // A plain literal is measured up to its first zero byte, so texts with a zero byte inside or
    // at the end need the sv suffix to keep it. Literals such as "\xFA" "024" are split because a
    // hex escape takes in all hex digits that follow it.
    const std::string_view texts[] = {
        "2024-01-10T14:00:00Z", "2024-01-10T14:00:00+01:00", "2024-01-10T14:00:00-23:59", "2024-01-10T14:00:00+23:59",
        "2024-01-10T14:00:00-00:00", "2024-01-10T14:00:00.1Z", "2024-01-10T14:00:00.123456789Z",
        "2024-01-10T14:00:00.1234567890Z", "2024-01-10T14:00:00.000000000001+05:30", "2024-01-10T14:00:00.987-05:00",
        // Leap days and month ends, the rule for centuries included.
        "2024-02-29T00:00:00Z", "2023-02-29T00:00:00Z", "2000-02-29T00:00:00Z", "1900-02-29T00:00:00Z",
        "2100-02-29T00:00:00Z", "2400-02-29T00:00:00Z", "0000-02-29T00:00:00Z", "0000-03-01T00:00:00Z",
        "2024-02-30T00:00:00Z", "2024-04-30T00:00:00Z", "2024-04-31T00:00:00Z", "2024-06-31T00:00:00Z",
        "2024-07-31T00:00:00Z", "2024-08-31T00:00:00Z", "2024-09-31T00:00:00Z", "2024-10-31T00:00:00Z",
        "2024-11-31T00:00:00Z", "2024-12-31T00:00:00Z", "2024-01-31T00:00:00Z", "2024-03-31T00:00:00Z",
        "2024-05-31T00:00:00Z",
        // The ends of the year range, and the leap second that would pass it.
        "0000-01-01T00:00:00Z", "0000-01-01T00:00:00+23:59", "9999-12-31T23:59:59Z", "9999-12-31T23:59:59-23:59",
        "9999-12-31T23:59:60Z", "2016-12-31T23:59:60Z", "2016-12-31T23:59:60.5+01:00",
        // Fields out of range.
        "2024-00-10T14:00:00Z", "2024-13-10T14:00:00Z", "2024-01-00T14:00:00Z", "2024-01-32T14:00:00Z",
        "2024-01-10T24:00:00Z", "2024-01-10T14:60:00Z", "2024-01-10T14:00:61Z", "2024-01-10T14:00:99Z",
        "2024-01-10T14:00:00+24:00", "2024-01-10T14:00:00+05:60", "2024-99-99T99:99:99Z",
        // Spellings only the full reader takes.
        "2024-01-10t14:00:00Z", "2024-01-10 14:00:00Z", "2024-01-10T14:00:00z", "2024-01-10t14:00:00.5z",
        // Bytes next to the digits and separators in the character table, and bytes whose upper half looks right.
        "2024-01-10T14:00:0/Z", "2024-01-10T14:00:0:Z", "2024-01-1:T14:00:00Z", "/024-01-10T14:00:00Z",
        "2024-01-10T14:00:00+01:0:", "2024-01-10T14:00:00+01;00", "2024-01-10T14:00:00+01/00", "2024-01-10T14:00:00*01:00",
        "2024,01-10T14:00:00Z", "2024-01.10T14:00:00Z", "2024-01-10U14:00:00Z", "2024-01-10S14:00:00Z",
        "2024-01-10T14;00:00Z", "2024-01-10T14:00;00Z", "2024-01-10T14:00:00Y", "2024-01-10T14:00:00[",
        "\xFA" "024-01-10T14:00:00Z", "2\xFF" "24-01-10T14:00:00Z", "2024-01-10T1\xFA:00:00Z",
        "2024-01-10T14:00:00.\xFA" "Z", "2024-01-10T14:00:00+\xFA" "1:00", "2024-01-10T14:00:00Z\xFA",
        "\xB2" "024-01-10T14:00:00Z", "2024-01-10T14:00:0\xB0" "Z", "2024-01-10T14:00:00\0"sv,
        "2024-01-10T14:00:00Z\0"sv, "2024-01\0-10T14:00:00Z"sv,
        // Lengths around the fixed shapes.
        "", "2", "2024-01-10T14:00:00", "2024-01-10T14:00:0Z", "2024-01-10T14:00:00.", "2024-01-10T14:00:00.Z",
        "2024-01-10T14:00:00.5", "2024-01-10T14:00:00+01", "2024-01-10T14:00:00+01:0", "2024-01-10T14:00:00+01:000",
        "2024-01-10T14:00:00ZZ", "2024-01-10T14:00:00Z ", "2024-01-10T14:00:00+01:00Z", "2024-01-10T14:00:00+0100",
        "2024-01-10T14:00:00.5+01:00:", "2024-01-10T14:00:00.1234567891234567891234567Z",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(std::string(text));
        expectSameAsFullReader(text);
    }
}

TEST(Rfc3339, ReadsGeneratedAndMutatedTextsExactlyAsTheFullReader)
{
    // Texts of every common shape with fields now and then out of range, each then broken one byte at a time:
    // every fault, in every place, must be named exactly as the full reader names it.
    XorShift random{0x2545F4914F6CDD1Dull};
    // Mostly characters that have a meaning somewhere in a timestamp, or stand right beside the
    // digits in the character table, so that a replacement often gives a nearly valid text. It is
    // a list of single characters with no terminator, so sizeof is exactly the number of choices.
    const char replacements[] = {'0', '5', '9', '/', ':', '-', 'T', 't', ' ', 'Z', 'z', '+', '.', '\0', '\x7F', '\xFA'};
    int fastAccepted = 0;
    for (int i = 0; i < 3000; ++i) {
        char buffer[64];
        // About one text in eight draws its fields from 0 to 99 instead of their proper range. Two
        // digits are still enough, so the shape and length of the text do not change, only its
        // values.
        const bool outOfRange = random.below(8) == 0;
        const unsigned year = random.below(10000);
        const unsigned month = outOfRange ? random.below(100) : 1 + random.below(12);
        // The day goes up to 31 whatever the month is, so dates like 30 February also turn up
        // among the texts with fields in range.
        const unsigned day = outOfRange ? random.below(100) : 1 + random.below(31);
        const unsigned hour = outOfRange ? random.below(100) : random.below(24);
        const unsigned minute = outOfRange ? random.below(100) : random.below(60);
        const unsigned second = outOfRange ? random.below(100) : random.below(61);
        // snprintf returns the length without the terminator, so size is the index at which the
        // next part goes. The longest text is 19 characters, plus 13 for the fraction and 6 for
        // the offset, which makes 38 of the 64 bytes.
        int size = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02uT%02u:%02u:%02u", year, month, day, hour,
                                 minute, second);
        if (random.below(2) == 0) {
            // Up to twelve digits, so that fractions longer than the nine that count are met as
            // well.
            const unsigned digits = 1 + random.below(12);
            buffer[size++] = '.';
            for (unsigned d = 0; d < digits; ++d)
                buffer[size++] = static_cast<char>('0' + random.below(10));
        }
        if (random.below(3) == 0) {
            buffer[size++] = 'Z';
        } else {
            size += std::snprintf(buffer + size, sizeof buffer - static_cast<std::size_t>(size), "%c%02u:%02u",
                                  random.below(2) == 0 ? '+' : '-', outOfRange ? random.below(100) : random.below(24),
                                  outOfRange ? random.below(100) : random.below(60));
        }
        // The length is passed explicitly because characters appended by hand leave the buffer
        // without a terminator behind them.
        const std::string text(buffer, static_cast<std::size_t>(size));
        expectSameAsFullReader(text);
        fastAccepted += std::holds_alternative<Timestamp>(parseRfc3339(text)) ? 1 : 0;
        // Each position is damaged twice, once with a character from the list and once with an
        // arbitrary byte. The second overwrites the first, so a text never has more than one
        // changed byte; now and then the new byte equals the old one.
        for (std::size_t at = 0; at < text.size(); ++at) {
            std::string mutated = text;
            mutated[at] = replacements[random.below(sizeof replacements)];
            expectSameAsFullReader(mutated);
            mutated[at] = static_cast<char>(random.below(256));
            expectSameAsFullReader(mutated);
        }
        // The length drawn is below the full size, so this is always a real prefix, possibly an
        // empty one. The line after it tests the opposite case, one character too many.
        expectSameAsFullReader(std::string_view(text).substr(0, random.below(static_cast<unsigned>(text.size()))));
        expectSameAsFullReader(text + replacements[random.below(sizeof replacements)]);
        // A failed ASSERT leaves only the helper. Without this check the loop would go on and
        // report the same disagreement for thousands of further texts.
        if (HasFatalFailure())
            return;
    }
    // Most generated texts are valid, so the comparison covered the accepted shapes and not only refusals.
    EXPECT_GT(fastAccepted, 2000);
}

namespace {

// The plain writer the fast one replaced: calendar arithmetic from the date library, one digit at a time.
std::optional<std::string> referenceFormat(Instant instant, std::int32_t offsetSeconds, FractionDigits digits)
{
    // Division in C++ cuts towards zero, which would put second -1 into day 0. Rounded down it
    // falls into day -1, and the second of the day becomes -1 + 86400 = 86399, that is 23:59:59.
    const auto floorDiv = [](std::int64_t value, std::int64_t divisor) {
        std::int64_t quotient = value / divisor;
        if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
            --quotient;
        return quotient;
    };
    const std::int64_t firstDay = date::sys_days{date::year{0} / date::January / 1}.time_since_epoch().count();
    const std::int64_t lastDay = date::sys_days{date::year{9999} / date::December / 31}.time_since_epoch().count();
    const std::int32_t sign = offsetSeconds < 0 ? -1 : 1;
    // Rounds to the nearest minute on the magnitude and puts the sign back afterwards, so both
    // directions behave alike: 29 gives 0, 30 gives 1 and -30 gives -1. For -17762 it is (17762 +
    // 30) / 60 = 296 minutes, written as -04:56.
    const std::int32_t offsetMinutes = sign * ((std::abs(offsetSeconds) + 30) / 60);
    // The wall clock is built from the rounded offset and not from the seconds passed in.
    // Otherwise the time and the offset in the text would together name a different instant.
    const std::int64_t local = instant.seconds + std::int64_t{offsetMinutes} * 60;
    const std::int64_t dayNumber = floorDiv(local, 86400);
    // The check must come before the calendar conversion: date::year holds nothing above 32767,
    // and the test input of 1 << 40 seconds lies beyond that.
    if (dayNumber < firstDay || dayNumber > lastDay)
        return std::nullopt;
    const std::int64_t secondOfDay = local - dayNumber * 86400;
    const date::year_month_day ymd{date::sys_days{date::days{static_cast<int>(dayNumber)}}};
    std::string text;
    // Fills the field from the right, pads with zeros and drops any digits that do not fit the
    // width. The tests rely on this for extreme input: an offset of 359999 seconds is 6000 minutes
    // or 100 hours and is written as "00", and 4294967295 nanoseconds are 4294 milliseconds,
    // written as "294".
    auto put = [&text](unsigned value, int width) {
        std::string digitsText(static_cast<std::size_t>(width), '0');
        for (int i = width - 1; i >= 0; --i) {
            digitsText[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        text += digitsText;
    };
    put(static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    text += '-';
    put(static_cast<unsigned>(ymd.month()), 2);
    text += '-';
    put(static_cast<unsigned>(ymd.day()), 2);
    text += 'T';
    put(static_cast<unsigned>(secondOfDay / 3600), 2);
    text += ':';
    put(static_cast<unsigned>(secondOfDay / 60 % 60), 2);
    text += ':';
    put(static_cast<unsigned>(secondOfDay % 60), 2);
    if (digits == FractionDigits::Milliseconds) {
        text += '.';
        put(instant.nanoseconds / 1'000'000, 3);
    }
    // The test is on the rounded minutes, so an offset of -29 seconds is written as Z and never as
    // "-00:00".
    if (offsetMinutes == 0) {
        text += 'Z';
    } else {
        text += offsetMinutes < 0 ? '-' : '+';
        const auto magnitude = static_cast<unsigned>(std::abs(offsetMinutes));
        put(magnitude / 60, 2);
        text += ':';
        put(magnitude % 60, 2);
    }
    return text;
}

void expectSameAsReferenceWriter(Instant instant, std::int32_t offsetSeconds)
{
    for (const FractionDigits digits : {FractionDigits::None, FractionDigits::Milliseconds}) {
        const std::optional<TimestampText> text = formatRfc3339Text(instant, offsetSeconds, digits);
        const std::optional<std::string> expected = referenceFormat(instant, offsetSeconds, digits);
        // Both writers must agree on refusing before either text is looked at, since the optional
        // is dereferenced below.
        ASSERT_EQ(text.has_value(), expected.has_value())
            << instant.seconds << " " << instant.nanoseconds << " " << offsetSeconds;
        if (expected) {
            ASSERT_EQ(text->view(), *expected) << instant.seconds << " " << instant.nanoseconds << " " << offsetSeconds;
        }
    }
}

} // namespace

TEST(Rfc3339, WritesExactlyAsThePlainWriter)
{
    constexpr std::int64_t firstSecond = -62167219200;    // 0000-01-01T00:00:00Z
    constexpr std::int64_t lastSecond = 253402300799;     // 9999-12-31T23:59:59Z
    // The edges of the year range, where an offset moves the wall clock in or out of it; offsets with seconds
    // (rounded half up, away from zero), beyond a day and beyond a hundred hours; fractions at the limits.
    const std::int64_t seconds[] = {firstSecond - 86400 * 2, firstSecond - 1, firstSecond, firstSecond + 1, -1, 0,
                                    951782400 /* 2000-02-29 */, 4107542400 /* 2100-02-28 */, lastSecond - 1,
                                    lastSecond, lastSecond + 1, lastSecond + 86400 * 2, std::int64_t{1} << 40,
                                    -(std::int64_t{1} << 40)};
    // Pairs on either side of a rounding step: 89 seconds make one minute and 90 make two. 86399
    // rounds up to 1440 minutes and is written as +24:00. The two largest values still leave room
    // in 32 bits for the 30 that the reference adds before dividing.
    const std::int32_t offsets[] = {0, 1, -1, 29, 30, -29, -30, 89, 90, -90, 3600, -3600, 86340, -86340, 86399,
                                    -86399, 86400, 359999, -360000, 720000, 2147483000, -2147483000};
    // The last two values are a second or more and so no proper fraction. They are never carried
    // into the seconds; both writers must come to the same three digits for them.
    const std::uint32_t fractions[] = {0, 999'999, 1'000'000, 999'999'999, 1'000'000'000, 4'294'967'295u};
    for (const std::int64_t second : seconds)
        for (const std::int32_t offset : offsets)
            for (const std::uint32_t fraction : fractions)
                expectSameAsReferenceWriter(Instant{second, fraction}, offset);

    XorShift random{0xD1B54A32D192ED03ull};
    // The condition also covers the table above: if a comparison there failed, the random part
    // does not start.
    for (int i = 0; i < 200000 && !HasFatalFailure(); ++i) {
        // The instants run from two days before the range to two days after it. With offsets of
        // less than a day, both writable and refused instants occur near the ends.
        const auto span = static_cast<std::uint64_t>(lastSecond - firstSecond + 4 * 86400);
        const Instant instant{firstSecond - 2 * 86400 + static_cast<std::int64_t>(random.next() % span),
                              static_cast<std::uint32_t>(random.next() % 1'000'000'000)};
        // One draw in four may be any number of seconds within a day either way, which exercises
        // the rounding; the others are whole minutes up to 23:59.
        const std::int32_t offset = random.below(4) == 0 ? static_cast<std::int32_t>(random.below(2 * 86399 + 1)) - 86399
                                                         : (static_cast<std::int32_t>(random.below(2 * 1439 + 1)) - 1439) * 60;
        expectSameAsReferenceWriter(instant, offset);
    }
}

namespace {

// A read text rewritten with milliseconds gives exactly what the writer gives for its instant and offset, even
// into a text that held something else before.
void expectRewrittenAsWriter(std::string_view text)
{
    const auto parsed = parseRfc3339(text);
    const auto *timestamp = std::get_if<Timestamp>(&parsed);
    // Texts the reader refuses are passed over without a failure, so a caller gets a comparison
    // only for texts that can be read.
    if (timestamp == nullptr)
        return;
    const std::optional<TimestampText> written =
        formatRfc3339Text(timestamp->instant, timestamp->offsetSeconds, FractionDigits::Milliseconds);
    // Whatever could be read must also be writable in its own offset, because reader and writer
    // share the same limits on the local year.
    ASSERT_TRUE(written.has_value()) << '"' << text << '"';
    TimestampText rewritten;
    // The marker bytes and the odd size stand in for an earlier, longer content. If the rewrite
    // relied on a cleared text or left the size alone, the comparison at the end would show it.
    rewritten.bytes.fill('#');
    rewritten.size = 31;
    // The timestamp has to be the one read from this same text, as the rewrite is given both.
    rewriteRfc3339Milliseconds(rewritten, text, *timestamp);
    ASSERT_EQ(rewritten.view(), written->view()) << '"' << text << '"';
}

} // namespace

// Fractions are padded or cut to three digits, so .12 becomes .120 and .0009 becomes .000. Leap
// seconds are the case where the digits of the text cannot simply be kept:
// 2016-12-31T23:59:60.5+01:00 has to come out as 2017-01-01T00:00:00.500+01:00.
TEST(Rfc3339, RewritesReadTextsExactlyAsTheWriter)
{
    const std::string_view texts[] = {
        "2024-01-10T14:00:00Z", "2024-01-10T14:00:00.000Z", "2024-01-10T14:00:00.5Z", "2024-01-10T14:00:00.12Z",
        "2024-01-10T14:00:00.999999999Z", "2024-01-10T14:00:00.1234567890123+05:30", "2024-01-10T14:00:00.0009Z",
        // Spellings the writer does not use: "t", a space, "z", and zero offsets with a sign.
        "2024-01-10t14:00:00Z", "2024-01-10 14:00:00.25z", "2024-01-10T14:00:00+00:00", "2024-01-10T14:00:00-00:00",
        "2024-01-10T14:00:00.5-00:00", "2024-01-10T14:00:00+00:01", "2024-01-10T14:00:00-23:59",
        // Leap seconds name the next minute, the next day or the next year.
        "2016-12-31T23:59:60Z", "2016-12-31T23:59:60.5+01:00", "2016-06-30T23:59:60-00:00", "2024-01-10T14:00:60Z",
        // The ends of the year range in any offset.
        "0000-01-01T00:00:00+23:59", "0000-01-01T00:00:00-23:59", "9999-12-31T23:59:59.999-23:59",
        "9999-12-31T23:59:59+23:59", "2000-02-29T12:00:00.001Z",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(std::string(text));
        expectRewrittenAsWriter(text);
    }

    XorShift random{0x9E3779B97F4A7C15ull};
    const char separators[] = {'T', 't', ' '};
    for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
        char buffer[64];
        // Days stop at 28 so that the date exists in every month and the text is not wasted on a
        // refusal. Second 60 is included, which makes leap seconds turn up at any minute of the
        // day.
        int size = std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u%c%02u:%02u:%02u", random.below(10000),
                                 1 + random.below(12), 1 + random.below(28), separators[random.below(3)],
                                 random.below(24), random.below(60), random.below(61));
        if (random.below(2) == 0) {
            const unsigned digits = 1 + random.below(12);
            buffer[size++] = '.';
            for (unsigned d = 0; d < digits; ++d)
                buffer[size++] = static_cast<char>('0' + random.below(10));
        }
        // A quarter of the texts end in Z or z and a quarter in a signed zero offset, both of
        // which the writer spells as Z. The remaining half take any offset up to 23:59 in either
        // direction.
        switch (random.below(4)) {
        case 0: buffer[size++] = random.below(2) == 0 ? 'Z' : 'z'; break;
        // An offset is six characters, so with its terminator it fits the limit of 8 and is never
        // cut short.
        case 1: size += std::snprintf(buffer + size, 8, "%c00:00", random.below(2) == 0 ? '+' : '-'); break;
        default:
            size += std::snprintf(buffer + size, 8, "%c%02u:%02u", random.below(2) == 0 ? '+' : '-', random.below(24),
                                  random.below(60));
            break;
        }
        expectRewrittenAsWriter(std::string_view(buffer, static_cast<std::size_t>(size)));
    }
}
