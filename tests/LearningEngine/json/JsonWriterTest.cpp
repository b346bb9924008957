/*
 * Compares the text that JsonWriter builds with literals and with text made another way:
 * std::to_string for integers, formatDouble for doubles, appendQuoted for strings. The longer
 * tests keep an expected string beside the writer and append to both in step, so a byte lost or
 * doubled while the buffer grows shows in the comparison. The writer can be read with text() and
 * written to again, emptied with take() or clear(), and moved; the last test walks through these
 * transitions. Random input comes from fixed seeds, so a failing run can be repeated.
 */
#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

namespace json = tavrel::engine::json;

TEST(JsonWriter, DoublesInShortestRoundTripFormWithPointOrExponent)
{
    struct Case {
        double value;
        const char *text;
    };
    // The notation changes between 1e-6 and 1e-5 at the small end and between 1e15 and 1e16 at the
    // large end. Whole numbers keep a trailing .0, so they still read as floating point. A widened
    // float shows the shortest digits of the double, not of the float: 0.9f gives
    // 0.8999999761581421. Infinities and NaN have no JSON number and become null.
    const Case cases[] = {
        {1.0, "1.0"},
        {2.0, "2.0"},
        {0.25, "0.25"},
        {1e-7, "1e-7"},
        {1e-6, "1e-6"},
        {1e-5, "0.00001"},
        {0.0001, "0.0001"},
        {0.1, "0.1"},
        {12.34, "12.34"},
        {100.0, "100.0"},
        {-1.5, "-1.5"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {123456789012345680.0, "1.2345678901234568e17"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
        {5e-324, "5e-324"},
        {2.5e-10, "2.5e-10"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {static_cast<double>(0.9f), "0.8999999761581421"},
        {static_cast<double>(0.212f), "0.21199999749660492"},
        {static_cast<double>(1.2931f), "1.2930999994277954"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::formatDouble(c.value), c.text);
        // The text null cannot be parsed as a number, so only finite values are read back.
        if (std::isfinite(c.value)) {
            double back = 0.0;
            const std::string_view text(c.text);
            std::from_chars(text.data(), text.data() + text.size(), back);
            // Since 0.0 equals -0.0, a lost sign would pass here; the comparison of the text above
            // is what catches it.
            EXPECT_EQ(back, c.value); // reads back to the same value
        }
    }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters)
{
    json::JsonWriter writer;
    // The explicit length of 15 is needed because the bytes include a NUL, which would otherwise
    // end the string before the z.
    writer.writeString(std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9\0z", 15));
    EXPECT_EQ(writer.text(), "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\\u0000z\"");
}

TEST(JsonWriter, DynamicValuesCompactWithSortedKeysAndNumberShapes)
{
    json::JsonValue value = json::JsonValue::object();
    // The element types matter: 2.0 is stored as a double and must keep its point, while the
    // integers are written without one.
    value["b"] = json::JsonValue::array({std::uint64_t{1}, std::int64_t{-2}, 2.0, nullptr, true});
    value["B"] = "x";
    value["a"] = json::JsonValue::object();
    value["ab"] = 0.5;
    json::JsonWriter writer;
    writer.writeValue(value);
    // Keys are ordered by byte value, so the capital B comes before a, and a before ab.
    EXPECT_EQ(writer.text(), R"({"B":"x","a":{},"ab":0.5,"b":[1,-2,2.0,null,true]})");
}

TEST(JsonWriter, RefusesValuesJsonCannotHold)
{
    json::JsonWriter writer;
    // The value type can hold binary data, but JSON has no text for it, so the writer throws.
    EXPECT_THROW(writer.writeValue(json::JsonValue::binary({1, 2})), json::JsonWriteError);
}

TEST(JsonWriter, ShortStringsWrittenAsTheGeneralQuotingWritesThem)
{
    // Seeded strings around the short-string length, mostly plain, some with bytes to escape or UTF-8.
    const std::string alphabet("ab\"\\\n\x01\x1f\x7f\xc3\xa9 zZ09\t\b\f\r\0", 20);
    // The alphabet's length is given because it ends in a NUL. Its two UTF-8 bytes are drawn
    // separately, so broken sequences occur too, and both routes have to treat them alike.
    std::mt19937_64 random(11);
    // Starting at 8 bytes, less than many single strings need, makes the buffer grow while strings
    // are being written.
    json::JsonWriter writer(8);
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const std::size_t length = random() % 48;
        for (std::size_t k = 0; k < length; ++k) {
            text += random() % 8 == 0 ? alphabet[random() % alphabet.size()]
                                      : static_cast<char>('a' + random() % 26);
        }
        writer.writeString(text);
        json::appendQuoted(expected, text);
    }
    EXPECT_EQ(writer.text(), expected);
}

TEST(JsonWriterIntegers, DigitsAsToCharsWritesThem)
{
    // Values on both sides of a change in digit count, such as 99 and 100 or 99999999 and
    // 100000000, and two that no signed 64-bit integer can hold.
    const std::uint64_t unsignedCases[] = {0,
                                           9,
                                           10,
                                           99,
                                           100,
                                           999,
                                           1000,
                                           12345678,
                                           99999999,
                                           100000000,
                                           100000001,
                                           1234567890123456789u,
                                           10000000000000000000u,
                                           std::numeric_limits<std::uint64_t>::max()};
    for (const std::uint64_t value : unsignedCases) {
        json::JsonWriter writer;
        writer.writeUnsigned(value);
        EXPECT_EQ(writer.text(), std::to_string(value));
    }
    // The smallest value has no positive counterpart in 64 bits, so a writer that simply negates
    // its input would overflow on it.
    const std::int64_t signedCases[] = {0,
                                        1,
                                        -1,
                                        -9,
                                        -10,
                                        -99,
                                        -100,
                                        42,
                                        -100000000,
                                        std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t value : signedCases) {
        json::JsonWriter writer;
        writer.writeSigned(value);
        EXPECT_EQ(writer.text(), std::to_string(value));
    }

    // Single digits filling a buffer to its last byte and past it.
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        json::JsonWriter small(capacity);
        for (std::uint64_t digit = 0; digit < 10; ++digit)
            small.writeUnsigned(digit);
        EXPECT_EQ(small.text(), "0123456789");
    }

    // Every length, seeded; written one after another into the same buffer.
    std::mt19937_64 random(7);
    json::JsonWriter writer;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // Shifting by 0 to 63 bits spreads the values over short and long numbers; unshifted,
        // nearly all would have 19 or 20 digits.
        const std::uint64_t value = random() >> (random() % 64);
        writer.writeUnsigned(value);
        // Halving the value first makes it fit a signed 64-bit integer, so neither the cast nor
        // the negation can overflow.
        writer.writeSigned(-static_cast<std::int64_t>(value >> 1));
        writer.writeRaw(",");
        expected += std::to_string(value) + std::to_string(-static_cast<std::int64_t>(value >> 1)) + ",";
    }
    EXPECT_EQ(writer.text(), expected);
}

TEST(JsonWriterBuffer, GrowsFromAnyCapacityAndReadsBackWhatWasWritten)
{
    // Long and short pieces from a tiny start; text() in between; writing goes on after it.
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{128}}) {
        json::JsonWriter writer(capacity);
        std::string expected;
        for (int i = 0; i < 200; ++i) {
            writer.writeRaw(i % 2 == 0 ? "[" : ",");
            expected += i % 2 == 0 ? "[" : ",";
            // Every third string ends in a newline, so plain and escaped strings alternate as
            // their length grows from 0 to 199.
            writer.writeString(std::string(static_cast<std::size_t>(i), 'x') + (i % 3 == 0 ? "\n" : ""));
            expected += '"' + std::string(static_cast<std::size_t>(i), 'x') + (i % 3 == 0 ? "\\n" : "") + '"';
            writer.writeDouble(static_cast<double>(static_cast<float>(i) / 7.0f));
            expected += json::formatDouble(static_cast<double>(static_cast<float>(i) / 7.0f));
            writer.writePlainString("k");
            expected += "\"k\"";
            writer.writeSigned(-i);
            expected += std::to_string(-i);
            if (i % 50 == 0) {
                // Reading at rounds 0, 50, 100 and 150 must not disturb what is written
                // afterwards.
                ASSERT_EQ(writer.text(), expected);
            }
        }
        EXPECT_EQ(writer.text(), expected);
        EXPECT_EQ(writer.take(), expected);
    }

    // A writer started again: its old text never shows, whether it was longer or shorter than the new one, and
    // text put in a span counts like any other.
    json::JsonWriter reused(16);
    // The new text has 28 characters, so the old ones of 1000, 2 and 0 lie on both sides of it.
    for (const std::string &old : {std::string(1000, '#'), std::string("##"), std::string()}) {
        reused.clear();
        reused.writeRaw(old);
        reused.clear();
        reused.writeNull();
        reused.writeBool(true);
        reused.writeBool(false);
        reused.writeRaw({});
        reused.writePlainString("");
        reused.writeString("");
        // The span is opened for the longest possible content: 20 digits for an unsigned 64-bit
        // number plus the room for a double. The put functions write through the bare pointer and
        // return the new end, so too small a request would let them write past the span.
        char *put = reused.openSpan(20 + json::kDoubleTextRoom);
        put = json::putUnsignedText(put, 12345);
        put = json::putDoubleText(put, -0.25);
        // The returned end decides how much counts as written. Here that is 10 characters, and the
        // comma that follows must come directly after them.
        reused.closeSpan(put);
        reused.writeRaw(",");
        EXPECT_EQ(reused.text(), "nulltruefalse\"\"\"\"12345-0.25,");
    }

    // Moving hands the text over; the writer moved from, or taken from, starts again empty.
    json::JsonWriter first(4);
    // Seven characters in a writer started with 4, so the text being moved has already outgrown
    // its first capacity.
    first.writeRaw("[1,2,3]");
    json::JsonWriter second(std::move(first));
    first.writeRaw("x");
    EXPECT_EQ(first.text(), "x");
    // Assignment replaces the x that first holds by now, and second must then read as empty.
    first = std::move(second);
    EXPECT_EQ(second.text(), "");
    EXPECT_EQ(first.take(), "[1,2,3]");
    first.writeNull();
    EXPECT_EQ(first.text(), "null");
}

} // namespace
