#include "time/rfc3339.h"

#include <date/date.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace tavrel::engine {

namespace {

static_assert(kFirstWritableDay == date::sys_days{date::year{0} / date::January / 1}.time_since_epoch().count());
static_assert(kLastWritableDay == date::sys_days{date::year{9999} / date::December / 31}.time_since_epoch().count());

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

// Days since 1970-01-01 of a proleptic Gregorian date, by Neri and Schneider's Euclidean affine form of
// Howard Hinnant's days_from_civil. Years are shifted by 82 eras of 400 years so that every quantity stays
// unsigned and 32 bits wide for years 0000 ... 9999.
constexpr std::uint32_t kEraShift = 82;
constexpr std::uint32_t kShiftedEpochDay = 719468 + 146097 * kEraShift;
constexpr std::uint32_t kShiftedYears = 400 * kEraShift;

constexpr std::int64_t daysFromCivil(std::uint32_t year, std::uint32_t month, std::uint32_t day) noexcept
{
    const std::uint32_t janOrFeb = month <= 2 ? 1 : 0;
    const std::uint32_t shiftedYear = year + kShiftedYears - janOrFeb;
    const std::uint32_t shiftedMonth = janOrFeb != 0 ? month + 12 : month;
    const std::uint32_t century = shiftedYear / 100;
    const std::uint32_t yearDays = 1461 * shiftedYear / 4 - century + century / 4;
    const std::uint32_t monthDays = (979 * shiftedMonth - 2919) / 32;
    return std::int64_t{yearDays + monthDays + day - 1} - std::int64_t{kShiftedEpochDay};
}
static_assert(daysFromCivil(1970, 1, 1) == 0);
static_assert(daysFromCivil(0, 1, 1) == kFirstWritableDay);
static_assert(daysFromCivil(9999, 12, 31) == kLastWritableDay);
static_assert(daysFromCivil(2000, 3, 1) == 11017);

struct CivilDate {
    unsigned year;
    unsigned month;
    unsigned day;
};

// The inverse, Neri and Schneider's form of civil_from_days, for days kFirstWritableDay ... kLastWritableDay.
constexpr CivilDate civilFromDays(std::int64_t dayNumber) noexcept
{
    const auto shifted = static_cast<std::uint32_t>(dayNumber + kShiftedEpochDay);
    const std::uint32_t quarterDays = 4 * shifted + 3;
    const std::uint32_t century = quarterDays / 146097;
    const std::uint32_t dayOfCentury = quarterDays % 146097 / 4;
    const std::uint64_t yearProduct = std::uint64_t{2939745} * (4 * dayOfCentury + 3);
    const auto yearOfCentury = static_cast<std::uint32_t>(yearProduct >> 32);
    const std::uint32_t dayOfYear = static_cast<std::uint32_t>(yearProduct) / 2939745 / 4;
    const std::uint32_t monthProduct = 2141 * dayOfYear + 197913;
    const std::uint32_t month = monthProduct >> 16;
    const std::uint32_t day = (monthProduct & 0xFFFF) / 2141 + 1;
    const std::uint32_t janOrFeb = dayOfYear >= 306 ? 1 : 0;
    return CivilDate{100 * century + yearOfCentury - kShiftedYears + janOrFeb, janOrFeb != 0 ? month - 12 : month,
                     day};
}
static_assert(civilFromDays(0).year == 1970 && civilFromDays(0).month == 1 && civilFromDays(0).day == 1);
static_assert(civilFromDays(kFirstWritableDay).year == 0 && civilFromDays(kFirstWritableDay).day == 1);
static_assert(civilFromDays(kLastWritableDay).year == 9999 && civilFromDays(kLastWritableDay).month == 12 &&
              civilFromDays(kLastWritableDay).day == 31);
static_assert(civilFromDays(11016).month == 2 && civilFromDays(11016).day == 29);

// "00" ... "99", two characters each.
constexpr char kTwoDigits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                               "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                               "8081828384858687888990919293949596979899";

// Fixed-position reading works on little-endian 8-byte words; elsewhere every text takes the general reader.
constexpr bool kWordReading = std::endian::native == std::endian::little;

std::uint64_t loadWord(const char *bytes) noexcept
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// A byte pattern of a word: 0xFF in every byte whose bit is set in `bytes` (bit 0 is the first byte).
constexpr std::uint64_t byteMask(unsigned bytes) noexcept
{
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if ((bytes >> i) & 1u)
            mask |= std::uint64_t{0xFF} << (8 * i);
    }
    return mask;
}

// True when the bytes under `digitMask` are ASCII digits and those under `literalMask` equal `literals`.
// The first comparison leaves only 0x30 ... 0x3F in digit places, so adding 6 there carries into no
// neighbour, and a byte above '9' shows as 0x40 in its upper half.
constexpr bool wordMatches(std::uint64_t word, std::uint64_t digitMask, std::uint64_t literalMask,
                           std::uint64_t literals) noexcept
{
    const std::uint64_t upper = digitMask & 0xF0F0F0F0F0F0F0F0ull;
    const std::uint64_t zeros = digitMask & 0x3030303030303030ull;
    const std::uint64_t plusSix = digitMask & 0x0606060606060606ull;
    return ((word & (upper | literalMask)) ^ (zeros | literals)) == 0 && (((word + plusSix) & upper) ^ zeros) == 0;
}

constexpr unsigned byteAt(std::uint64_t word, unsigned index) noexcept
{
    return static_cast<unsigned>(word >> (8 * index)) & 0xFFu;
}

// For ASCII digits (and zero bytes) in `word`: byte i of the result is ten times the digit in byte i plus the
// digit in byte i + 1, at most 99, so no byte carries into the next.
constexpr std::uint64_t pairDigits(std::uint64_t word) noexcept
{
    const std::uint64_t digits = word & 0x0F0F0F0F0F0F0F0Full;
    return digits * 10 + (digits >> 8);
}

constexpr bool isLeapYear(unsigned year) noexcept
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// "YYYY-MM-DDTHH:MM:SS[.f{1,9}](Z|+HH:MM|-HH:MM)" with fields in range and a date that exists; anything
// else (lower-case letters, a space, a leap second, an error of any kind) is left to the general reader.
std::optional<Timestamp> parseCommonShape(std::string_view text) noexcept
{
    const std::size_t size = text.size();
    if (!kWordReading || size < 20)
        return std::nullopt;
    const char *bytes = text.data();
    // "YYYY-MM-" at 0, "DDT" at 8, "HH:MM:SS" at 11.
    const std::uint64_t dateWord = loadWord(bytes);
    const std::uint64_t dayWord = loadWord(bytes + 8);
    const std::uint64_t timeWord = loadWord(bytes + 11);
    constexpr std::uint64_t dateDigits = byteMask(0b01101111);
    constexpr std::uint64_t dateDashes = byteMask(0b10010000);
    constexpr std::uint64_t dayDigits = byteMask(0b00000011);
    constexpr std::uint64_t dayT = byteMask(0b00000100);
    constexpr std::uint64_t timeDigits = byteMask(0b11011011);
    constexpr std::uint64_t timeColons = byteMask(0b00100100);
    if (!wordMatches(dateWord, dateDigits, dateDashes, dateDashes & 0x2D2D2D2D2D2D2D2Dull) ||
        !wordMatches(dayWord, dayDigits, dayT, dayT & 0x5454545454545454ull) ||
        !wordMatches(timeWord, timeDigits, timeColons, timeColons & 0x3A3A3A3A3A3A3A3Aull))
        return std::nullopt;
    // Digit values only (literals cleared), then every byte paired with the next: 10 * first + second.
    const std::uint64_t date = pairDigits(dateWord & ~dateDashes);
    const std::uint64_t time = pairDigits(timeWord & ~timeColons);
    const unsigned yearValue = byteAt(date, 0) * 100 + byteAt(date, 2);
    const unsigned monthValue = byteAt(date, 5);
    const unsigned dayValue = (static_cast<unsigned>(dayWord) & 0x0F) * 10 + ((static_cast<unsigned>(dayWord) >> 8) & 0x0F);
    // Hour below 24, minute and second below 60, all at once: each field (at most 99) plus 128 less its limit
    // reaches the byte's top bit exactly when it is out of range, and no byte carries into the next.
    constexpr std::uint64_t timeFields = 0x00FF0000FF0000FFull;
    if ((((time & timeFields) + 0x0044000044000068ull) & 0x0080000080000080ull) != 0 || monthValue - 1 > 11 ||
        dayValue - 1 > 30)
        return std::nullopt;
    const unsigned hour = byteAt(time, 0);
    const unsigned minute = byteAt(time, 3);
    const unsigned second = byteAt(time, 6);
    if (dayValue > 28) {
        const unsigned monthLength = monthValue == 2 ? (isLeapYear(yearValue) ? 29u : 28u)
                                                     : 30u | ((monthValue ^ (monthValue >> 3)) & 1u);
        if (dayValue > monthLength)
            return std::nullopt;
    }

    // The offset closes the text: "Z", or "+HH:MM" / "-HH:MM" read as the last six bytes of one word.
    std::size_t offsetStart = size - 1;
    std::int32_t offsetSeconds = 0;
    if (bytes[offsetStart] != 'Z') {
        if (size < 25)
            return std::nullopt;
        offsetStart = size - 6;
        const std::uint64_t offsetWord = loadWord(bytes + size - 8);
        constexpr std::uint64_t offsetDigits = byteMask(0b11011000);
        constexpr std::uint64_t offsetColon = byteMask(0b00100000);
        const char sign = bytes[offsetStart];
        if (!wordMatches(offsetWord, offsetDigits, offsetColon, offsetColon & 0x3A3A3A3A3A3A3A3Aull) ||
            (sign != '+' && sign != '-'))
            return std::nullopt;
        const std::uint64_t offset = pairDigits(offsetWord & offsetDigits);
        const unsigned offsetHours = byteAt(offset, 3);
        const unsigned offsetMinutes = byteAt(offset, 6);
        if (offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = static_cast<std::int32_t>((offsetHours * 60 + offsetMinutes) * 60);
        if (sign == '-')
            offsetSeconds = -offsetSeconds;
    }

    // Between the seconds and the offset: nothing, or "." and one to nine digits. More digits, or anything
    // else, is for the general reader.
    std::uint32_t nanoseconds = 0;
    if (offsetStart != 19) {
        const std::size_t digitCount = offsetStart - 20;
        if (bytes[19] != '.' || digitCount - 1 > 8)
            return std::nullopt;
        for (std::size_t at = 20; at < offsetStart; ++at) {
            const unsigned digit = static_cast<unsigned char>(bytes[at]) - unsigned{'0'};
            if (digit > 9)
                return std::nullopt;
            nanoseconds = nanoseconds * 10 + digit;
        }
        static constexpr std::uint32_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        nanoseconds *= kScale[9 - digitCount];
    }

    // With seconds below 60 the local date never passes 9999-12-31, so no range check is needed here.
    const std::int64_t localSeconds = daysFromCivil(yearValue, monthValue, dayValue) * kSecondsPerDay +
                                      std::int64_t{hour * 3600 + minute * 60 + second};
    return Timestamp{Instant{localSeconds - offsetSeconds, nanoseconds}, offsetSeconds};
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
    if (const std::optional<Timestamp> timestamp = parseCommonShape(text))
        return *timestamp;
    return detail::parseRfc3339Full(text);
}

std::variant<Timestamp, TimestampParseError> detail::parseRfc3339Full(std::string_view text)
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
    TimestampText text;
    if (!formatRfc3339Into(text, instant, offsetSeconds, digits))
        return std::nullopt;
    return text;
}

void rewriteRfc3339Milliseconds(TimestampText &rewritten, std::string_view text, const Timestamp &parsed) noexcept
{
    // A read text has four year digits and two for every other field, so everything up to the seconds reads as
    // it is written, but for "t" or " " in place of "T" and a leap second, which names the next minute. The
    // offset is written as given unless it is zero ("Z", "z", "+00:00" and "-00:00" all become "Z").
    if (text.size() < 20 || text[17] == '6') {
        if (!formatRfc3339Into(rewritten, parsed.instant, parsed.offsetSeconds, FractionDigits::Milliseconds))
            rewritten = TimestampText{};
        return;
    }
    char *out = rewritten.bytes.data();
    std::memcpy(out, text.data(), 19);
    out[10] = 'T';
    out[19] = '.';
    const std::uint32_t milliseconds = parsed.instant.nanoseconds / 1'000'000 % 1000;
    out[20] = static_cast<char>('0' + milliseconds / 100);
    std::memcpy(out + 21, &kTwoDigits[2 * (milliseconds % 100)], 2);
    if (parsed.offsetSeconds == 0) {
        out[23] = 'Z';
        rewritten.size = 24;
    } else {
        std::memcpy(out + 23, text.data() + text.size() - 6, 6);
        rewritten.size = 29;
    }
}

bool formatRfc3339Into(TimestampText &text, Instant instant, std::int32_t offsetSeconds, FractionDigits digits) noexcept
{
    // Offsets are written in whole minutes; one with seconds is rounded to the nearest minute.
    // In 32 unsigned bits: the magnitude is at most 2^31, and 30 more still fits.
    const std::uint32_t offsetMagnitude =
        offsetSeconds < 0 ? 0u - static_cast<std::uint32_t>(offsetSeconds) : static_cast<std::uint32_t>(offsetSeconds);
    const std::uint32_t roundedMinutes = (offsetMagnitude + 30) / 60;
    const std::int64_t offsetMinutes =
        offsetSeconds < 0 ? -std::int64_t{roundedMinutes} : std::int64_t{roundedMinutes};
    const std::int64_t local = instant.seconds + offsetMinutes * 60;
    const std::int64_t dayNumber = floorDiv(local, kSecondsPerDay);
    if (dayNumber < kFirstWritableDay || dayNumber > kLastWritableDay)
        return false;
    const auto secondOfDay = static_cast<std::uint32_t>(local - dayNumber * kSecondsPerDay);
    const CivilDate date = civilFromDays(dayNumber);

    char *out = text.bytes.data();
    const auto putTwo = [&out](std::uint32_t value) {
        std::memcpy(out, &kTwoDigits[2 * value], 2);
        out += 2;
    };
    putTwo(date.year / 100);
    putTwo(date.year % 100);
    *out++ = '-';
    putTwo(date.month);
    *out++ = '-';
    putTwo(date.day);
    *out++ = 'T';
    putTwo(secondOfDay / 3600);
    *out++ = ':';
    putTwo(secondOfDay / 60 % 60);
    *out++ = ':';
    putTwo(secondOfDay % 60);
    if (digits == FractionDigits::Milliseconds) {
        // Three digits: an out-of-range nanosecond count shows only its last three millisecond digits.
        const std::uint32_t milliseconds = instant.nanoseconds / 1'000'000 % 1000;
        *out++ = '.';
        *out++ = static_cast<char>('0' + milliseconds / 100);
        putTwo(milliseconds % 100);
    }
    if (offsetMinutes == 0) {
        *out++ = 'Z';
    } else {
        *out++ = offsetMinutes < 0 ? '-' : '+';
        // Two hour digits; an offset of a hundred hours or more shows only its last two.
        putTwo(roundedMinutes / 60 % 100);
        *out++ = ':';
        putTwo(roundedMinutes % 60);
    }
    text.size = static_cast<std::uint8_t>(out - text.bytes.data());
    return true;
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
