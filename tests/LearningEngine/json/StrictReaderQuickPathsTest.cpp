// The reader's quick paths (short decimals, short plain strings, whole written keys) must give exactly what
// the general paths give, wherever the text stands and however it ends.
#include "json/strict_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace json = tavrel::engine::json;

// Comparing bits tells -0.0 from 0.0, which == treats as equal, and shows an error of a single
// last place.
std::uint64_t bitsOf(double value)
{
    return std::bit_cast<std::uint64_t>(value);
}

// The number as the reader reads it, and as std::from_chars converts it: alone, and with more text after it
// (digits are taken eight at a time only where eight bytes are left).
void expectConvertedAsFromChars(const std::string &number)
{
    // The reference must itself accept the whole text without a range error, otherwise the case is
    // wrong and not the reader. Callers may pass only numbers that scan as floating: those with a
    // point or an exponent, or integers beyond 64 bits.
    double expected = 0.0;
    const auto [end, status] = std::from_chars(number.data(), number.data() + number.size(), expected);
    ASSERT_EQ(status, std::errc()) << number;
    ASSERT_EQ(end, number.data() + number.size()) << number;
    // The tails give the reader nothing, one byte, or well over eight bytes after the number, the
    // last one with letters and quotes that must not be mistaken for part of it.
    for (const std::string &text : {number, number + ",", number + "}          ", number + "]\"abcdefghijk\""}) {
        SCOPED_TRACE(text);
        json::StrictReader reader(text);
        json::StrictReader::ScannedNumber scanned;
        reader.scanNumber(scanned);
        EXPECT_EQ(reader.offset(), number.size());
        // Fatal, because floatValue is worth comparing only when the number was scanned as
        // floating. It ends just this helper, so a caller that loops has to look for failures
        // itself.
        ASSERT_EQ(scanned.kind, json::BufferedKind::floating);
        EXPECT_EQ(bitsOf(scanned.floatValue), bitsOf(expected));
    }
}

TEST(StrictReaderQuickPaths, DecimalsConvertAsFromChars)
{
    // Several cases sit on rounding ties. Doubles just above 2^53 are 2 apart, so
    // 9007199254740993.0 is halfway and goes to the even neighbour ...992, while ...995.0 goes up
    // to ...996. 1e22 is the largest power of ten a double holds exactly, so 1e23 is the first
    // that cannot be used as an exact factor.
    const char *const cases[] = {
        "0.1", "0.2", "0.3", "0.9", "-0.9", "7.500000", "49.500000", "1.0", "-0.0", "0.0", "0e5", "-0e-5", "0.000",
        "1e22", "1e23", "-1e22", "1e-22", "1e-23", "9e22", "10e21", "100e-24",
        "9007199254740992.0", "9007199254740993.0", "9007199254740994.0", "9007199254740995.0",
        "9007199254740993e-5", "9007199254740993e5", "9007199254740991e22", "9007199254740991e-22",
        "0.9007199254740993e16", "900719925474099.3", "1234567890123456789.0", "1234567890123456789e-19",
        "12345678901234567890.0", "0.1234567890123456789", "0.00000000000000000001234567890123456789",
        "18446744073709551615.5", "18446744073709551616", "-9223372036854775809",
        "1.7976931348623157e308", "2.2250738585072014e-308", "4.9406564584124654e-324", "5e-324",
        "123456.789e-3", "1E+2", "1e+0", "1e-0", "1e0022", "2.5E-000003", "3.14159265358979323846",
        "0.30000000000000004", "0.7", "4.35", "8.589973e9", "1.448997445238699", "2.220446049250313e-16",
        // One integer digit with one or two decimals, and the numbers just longer than that.
        "0.85", "0.05", "9.99", "5.5", "0.95", "0.01", "0.123", "0.9e1", "0.95E-1", "1.5e+2", "2.0e0", "-0.9", "10.5",
        // Up to seven digits each side of the point, read a word at a time, and the numbers just past that.
        "1234567.1234567", "9999999.9999999", "0.0000001", "0.5000000", "12345678.5", "0.12345678", "1234567.5e1",
        "7.1234567E-3",
    };
    for (const char *text : cases)
        expectConvertedAsFromChars(text);

    // Generated decimals: short and long significands, leading and trailing zeros, small and large exponents.
    std::mt19937_64 random(20240110);
    // Gives 0 to bound - 1, so the bound must be positive. Plain remainders of the engine's output
    // keep the sequence the same with every standard library, which the standard distributions do
    // not promise.
    const auto below = [&](int bound) { return static_cast<int>(random() % static_cast<std::uint64_t>(bound)); };
    const auto digits = [&](int count, std::string &out) {
        // Runs of zeros and nines reach the rounding boundaries more often than uniform digits.
        const int style = below(4);
        for (int i = 0; i < count; ++i) {
            // Styles 0 and 1 put down a zero or a nine two times out of three and a random digit
            // otherwise; the other two styles are uniform.
            const int digit = style == 0 ? (below(3) == 0 ? below(10) : 0) : style == 1 ? (below(3) == 0 ? below(10) : 9) : below(10);
            out += static_cast<char>('0' + digit);
        }
    };
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        if (below(4) == 0)
            text += '-';
        // A third of the numbers start with a lone 0, the rest have 1 to 20 integer digits, enough
        // to pass what 64 bits can hold.
        const int integerDigits = below(3) == 0 ? 0 : 1 + below(20);
        if (integerDigits == 0) {
            text += '0';
        } else {
            // A leading zero followed by more digits is a syntax error for the reader, so the
            // first digit is drawn from 1 to 9.
            text += static_cast<char>('1' + below(9));
            digits(integerDigits - 1, text);
        }
        const bool hasExponent = below(2) == 0;
        // A number without an exponent always gets a fraction. One of the two is therefore
        // present, and the helper's demand for a floating kind holds.
        if (!hasExponent || below(2) == 0) {
            text += '.';
            digits(1 + below(22), text);
        }
        if (hasExponent) {
            text += below(2) == 0 ? 'e' : 'E';
            const int sign = below(3);
            if (sign == 1)
                text += '+';
            else if (sign == 2)
                text += '-';
            if (below(8) == 0)
                text += '0';
            // Exponents stop at 44. Even with 20 integer digits the value stays below 1e64, far
            // inside the range of a double, so the reference conversion never reports a range
            // error.
            text += std::to_string(below(45));
        }
        expectConvertedAsFromChars(text);
        // Stops at the first bad number, since an assertion failing inside the helper does not end
        // this loop.
        if (::testing::Test::HasFailure())
            return;
    }
}

// Integers keep their exact value and kind, taken digit by digit or eight at a time.
TEST(StrictReaderQuickPaths, IntegersKeepTheirValueAndKind)
{
    // The fixed entries sit where the handling changes: 8 and 16 digits fill whole blocks,
    // 18446744073709551615 is the largest unsigned value, and -9223372036854775808 is the smallest
    // signed one.
    std::vector<std::string> numbers = {"0", "7", "-7", "10", "12345678", "123456789", "1234567812345678",
                                        "9999999999999999999", "10000000000000000000", "18446744073709551615",
                                        "-9223372036854775807", "-9223372036854775808"};
    std::mt19937_64 random(99);
    for (int round = 0; round < 20000; ++round) {
        std::string number = round % 3 == 0 ? "-" : "";
        number += static_cast<char>('1' + random() % 9);
        // Up to 21 digits in all, so some numbers no longer fit in 64 bits and have to turn
        // floating.
        const std::size_t more = random() % 21;
        for (std::size_t i = 0; i < more; ++i)
            number += static_cast<char>('0' + random() % 10);
        numbers.push_back(number);
    }
    for (const std::string &number : numbers) {
        const bool negative = number[0] == '-';
        std::uint64_t magnitude = 0;
        const char *digits = number.data() + (negative ? 1 : 0);
        // The sign is skipped because std::from_chars accepts no minus for an unsigned type. On
        // overflow it reports an error and leaves magnitude at 0, so magnitude counts only
        // together with fits.
        const bool fits = std::from_chars(digits, number.data() + number.size(), magnitude).ec == std::errc();
        for (const std::string &text : {number, number + ",", number + "}          "}) {
            SCOPED_TRACE(text);
            json::StrictReader reader(text);
            json::StrictReader::ScannedNumber scanned;
            reader.scanNumber(scanned);
            EXPECT_EQ(reader.offset(), number.size());
            // The kind follows from sign and size: without a minus, anything up to 2^64 - 1 is
            // unsigned; with one, magnitudes up to 2^63 are signed; whatever is larger becomes the
            // nearest double.
            if (!negative && fits) {
                ASSERT_EQ(scanned.kind, json::BufferedKind::unsignedInteger);
                EXPECT_EQ(scanned.unsignedValue, magnitude);
            } else if (negative && fits && magnitude <= (std::uint64_t{1} << 63)) {
                ASSERT_EQ(scanned.kind, json::BufferedKind::signedInteger);
                // Negating in unsigned arithmetic wraps instead of overflowing. For 2^63 the
                // result is 2^63 again, whose bits as a signed value are -2^63.
                EXPECT_EQ(scanned.signedValue, static_cast<std::int64_t>(0 - magnitude));
            } else {
                ASSERT_EQ(scanned.kind, json::BufferedKind::floating);
                double expected = 0.0;
                std::from_chars(number.data(), number.data() + number.size(), expected);
                EXPECT_EQ(bitsOf(scanned.floatValue), bitsOf(expected));
            }
        }
        if (::testing::Test::HasFailure())
            return;
    }
}

TEST(StrictReaderQuickPaths, NumberFailuresKeepTheirPositions)
{
    struct Case {
        const char *text;
        const char *description;
    };
    // A bad byte is reported at its own column, so the x of 2.x is column 3, while running out of
    // text gives the length read, 4 for 1.5e. Bytes after the bad one must not move the position.
    // An exponent too large is an error, but one too small is still read.
    const Case cases[] = {
        {"-01", "invalid number at line 1 column 3"},
        {"1.5e", "EOF while parsing a value at line 1 column 4"},
        {"1.5e-", "EOF while parsing a value at line 1 column 5"},
        {"2.x", "invalid number at line 1 column 3"},
        {"2.x}  ", "invalid number at line 1 column 3"},
        {"2.5e}  ", "invalid number at line 1 column 5"},
        {"2.55E]  ", "invalid number at line 1 column 6"},
        {"0.9e", "EOF while parsing a value at line 1 column 4"},
        {"1e99999999999999999999", "number out of range at line 1 column 22"},
        {"1e-99999999999999999999", "<read>"},
        {"0.0000000000000000000000001e-99999", "<read>"},
        {"123456789012345678901234567890e300", "number out of range at line 1 column 34"},
        {"00", "invalid number at line 1 column 2"},
        {"0123456789", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.]", "invalid number at line 1 column 3"},
        {"12345678.x", "invalid number at line 1 column 10"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-x", "invalid number at line 1 column 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Stays in place when nothing is thrown, so a number that should fail but is read shows up
        // as a plain mismatch.
        std::string outcome = "<read>";
        try {
            json::StrictReader reader(c.text);
            json::StrictReader::ScannedNumber number;
            reader.scanNumber(number);
        } catch (const json::DecodeFailure &failure) {
            outcome = failure.error().text;
        }
        EXPECT_EQ(outcome, c.description);
    }
}

// Folds a result or a DecodeFailure into one string, so two ways of reading can be compared with a
// single equality, error position included. Other exceptions pass through and fail the test.
std::string outcomeOf(const std::function<std::string()> &read)
{
    try {
        return read();
    } catch (const json::DecodeFailure &failure) {
        return "failure: " + failure.error().text;
    }
}

// A string read in place answers what the full string reader answers, with the reader at the same place.
TEST(StrictReaderQuickPaths, PlainStringsReadAsTheFullReaderReadsThem)
{
    // The order matters: the first eight pieces are plain characters, including valid UTF-8 of two
    // to four bytes, and the plain-only rounds draw from those alone. After them come invalid
    // bytes, a cut-off UTF-8 sequence, escapes and control characters.
    const std::string pieces[] = {"a", "Z", " ", "0", "/", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff",
                                  "\xc3", "\\n", "\\u00e9", "\x01", "\x1f", "\x7f"};
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        // White space before the string puts it anywhere in the text, so that it also ends in the text's last
        // sixteen bytes.
        std::string text = std::string(random() % 20, ' ') + "\"";
        const int length = static_cast<int>(random() % 40);
        // With pieces drawn from the full list, a long string would seldom stay free of escapes
        // and errors, so half the rounds are kept plain.
        const bool plainOnly = random() % 2 == 0;
        for (int i = 0; i < length; ++i)
            text += pieces[random() % (plainOnly ? 8 : std::size(pieces))];
        // About one string in sixteen is left open, so that both readers have to report the
        // missing quote alike.
        if (random() % 16 != 0)
            text += '"';
        text += std::string(random() % 24, ',');

        const std::string inPlace = outcomeOf([&] {
            json::StrictReader reader(text);
            // Skips the leading spaces, so that both readers start at the opening quote.
            reader.peekAfterWhitespace();
            std::string_view out;
            if (!reader.readPlainString(out))
                return std::string("escaped");
            // The offset is joined to the content, so equal strings also mean equal places to go
            // on from. The @ keeps a real result apart from the bare word for a refusal.
            return std::string(out) + "@" + std::to_string(reader.offset());
        });
        const std::string full = outcomeOf([&] {
            json::StrictReader reader(text);
            reader.peekAfterWhitespace();
            const std::string out = reader.readString();
            return out + "@" + std::to_string(reader.offset());
        });
        SCOPED_TRACE(text);
        // The in-place reader may give up only on text that holds a backslash. Without this check
        // it could refuse everything and still pass.
        if (inPlace == "escaped")
            EXPECT_NE(text.find('\\'), std::string::npos);
        else
            EXPECT_EQ(inPlace, full);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A written key is taken only where the text ahead is exactly its bytes, wherever the text ends after it.
TEST(StrictReaderQuickPaths, WrittenTextsAreTakenOnlyWhole)
{
    // With true the text is the quoted name and its colon, "lapses": in 9 bytes; with false it is
    // the quoted name alone, and writtenKeyAfterComma puts a comma in front. The sizes here run
    // from 6 bytes to 32, the latter for the 29-character name.
    static constexpr json::WrittenText kLapses = json::writtenText("lapses", true);
    static constexpr json::WrittenText kRetention = json::writtenText("desiredRetention", true);
    static constexpr json::WrittenText kLongest = json::writtenText("abcdefghijklmnopqrstuvwxyz012", true);
    static constexpr json::WrittenText kGood = json::writtenText("good", false);
    static constexpr json::WrittenText kNextLapses = json::writtenKeyAfterComma("lapses");
    static constexpr json::WrittenText kNextRetention = json::writtenKeyAfterComma("desiredRetention");
    struct Case {
        const json::WrittenText *written;
        std::string ahead;
        bool taken;
    };
    // A refusal is not a syntax error: a space before the colon or an escaped letter is still
    // valid JSON for the same key, just not these exact bytes. The near misses differ at the first
    // byte, at the last, or by one character in length.
    const Case cases[] = {
        {&kLapses, R"("lapses":)", true},
        {&kLapses, R"("lapses" :)", false},
        {&kLapses, R"("lapses")", false},
        {&kLapses, R"("lapsesX":)", false},
        {&kLapses, R"("lapse":)", false},
        {&kLapses, R"("Lapses":)", false},
        {&kLapses, R"("l\u0061pses":)", false},
        {&kLapses, R"(lapses":)", false},
        {&kRetention, R"("desiredRetention":)", true},
        {&kRetention, R"("desiredRetentio":)", false},
        {&kRetention, R"("desiredRetention" :)", false},
        {&kRetention, R"("desiredRetentionn":)", false},
        {&kRetention, R"(xdesiredRetention":)", false},
        {&kLongest, R"("abcdefghijklmnopqrstuvwxyz012":)", true},
        {&kLongest, R"("abcdefghijklmnopqrstuvwxyz013":)", false},
        {&kLongest, R"("abcdefghijklmnopqrstuvwxyz012";)", false},
        {&kGood, R"("good")", true},
        {&kGood, R"("goo")", false},
        {&kGood, R"("goodd")", false},
        {&kNextLapses, R"(,"lapses":)", true},
        {&kNextLapses, R"(, "lapses":)", false},
        {&kNextLapses, R"("lapses":)", false},
        {&kNextLapses, R"(;"lapses":)", false},
        {&kNextRetention, R"(,"desiredRetention":)", true},
        {&kNextRetention, R"(,"desiredRetention" :)", false},
    };
    for (const Case &c : cases) {
        // Every distance from the end of the text, so that each way of comparing is taken.
        for (std::size_t padding = 0; padding <= 40; ++padding) {
            // The brace moves the reader to offset 1, so a match is tried away from the start and
            // a wrongly reset position would show.
            const std::string text = "{" + c.ahead + std::string(padding, ' ');
            SCOPED_TRACE(text);
            json::StrictReader reader(text);
            reader.advance();
            const bool taken = reader.takeWritten(*c.written);
            EXPECT_EQ(taken, c.taken);
            // Taken means past the whole text, for "lapses": from 1 to 10; refused means not moved
            // at all, so the same bytes can still be read another way.
            EXPECT_EQ(reader.offset(), taken ? 1 + c.written->size : 1);
        }
        // Cut short: never taken, never read past the end.
        for (std::size_t cut = 0; cut < c.ahead.size(); ++cut) {
            // Covers each proper prefix, the empty one included, with the text ending right where
            // the missing bytes would be.
            const std::string text = "{" + c.ahead.substr(0, cut);
            json::StrictReader reader(text);
            reader.advance();
            EXPECT_FALSE(reader.takeWritten(*c.written)) << text;
        }
    }
}

// Runs of text longer than a key are taken only whole, however the text ends after them.
TEST(StrictReaderQuickPaths, ByteRunsAreTakenOnlyWhole)
{
    // The runs are 4, 6, 18, 20, 46 and 36 bytes long. The last two meet inside a string value, so
    // a run need not begin or end at a token: only the bytes count.
    const std::string runs[] = {"null", R"("a":1,)", R"("schemaVersion":1,)", R"("schemaVersion":1,"s)",
                                R"("schemaVersion":1,"scheduler":{"algorithmID":")",
                                R"(fsrs","algorithmVersion":6},"dueAt":)"};
    for (const std::string &run : runs) {
        for (std::size_t padding = 0; padding <= 40; padding += 3) {
            const std::string tail(padding, ' ');
            const std::string text = "{" + run + tail;
            json::StrictReader whole(text);
            whole.advance();
            EXPECT_TRUE(whole.takeBytes(run.data(), run.size())) << run;
            EXPECT_EQ(whole.offset(), 1 + run.size());
            // Any one byte different, first and last included: nothing taken.
            for (std::size_t at = 0; at < run.size(); ++at) {
                std::string changed = run;
                // Flipping one bit guarantees a different byte. For letters it changes just the
                // case, n to N, so a comparison that ignored case would be caught.
                changed[at] = static_cast<char>(changed[at] ^ 0x20);
                const std::string text = "{" + changed + tail;
                json::StrictReader reader(text);
                reader.advance();
                EXPECT_FALSE(reader.takeBytes(run.data(), run.size())) << text;
                // Even when only the last byte differs, the reader must not have moved over the
                // part that matched.
                EXPECT_EQ(reader.offset(), 1u);
            }
        }
        // Each shortened run ends the text, so a comparison has to notice that too few bytes are
        // left before it looks at them.
        for (std::size_t cut = 0; cut < run.size(); ++cut) {
            const std::string text = "{" + run.substr(0, cut);
            json::StrictReader reader(text);
            reader.advance();
            EXPECT_FALSE(reader.takeBytes(run.data(), run.size())) << text;
        }
    }
    // takeNull skips no white space and ignores quotes: the four letters must stand right at the
    // reader, in lower case, or it stays at 0.
    for (const char *text : {"nul", "nulL", "Null", " null", "\"null\""}) {
        json::StrictReader reader(text);
        EXPECT_FALSE(reader.takeNull()) << text;
        EXPECT_EQ(reader.offset(), 0u);
    }
    // What follows is not examined: the comma stays unread at offset 4 for the caller.
    json::StrictReader reader("null,");
    EXPECT_TRUE(reader.takeNull());
    EXPECT_EQ(reader.offset(), 4u);
}

} // namespace
