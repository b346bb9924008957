/*
 * Feeds JSON texts to StrictReader and compares the buffered value or the exact failure text,
 * position included. The tests go through two helpers: read expects one value with nothing but
 * whitespace after it, while failure catches DecodeFailure and returns its text. Both build a new
 * reader for each call, so no state passes from one case to the next.
 */
#include "json/json_writer.h"
#include "json/strict_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

namespace json = tavrel::engine::json;

json::BufferedValue read(std::string_view text)
{
    json::StrictReader reader(text);
    json::BufferedValue value = reader.readValue();
    // A non-fatal check, so the value is still returned after leftover text. A DecodeFailure is
    // not caught here and fails the calling test.
    EXPECT_TRUE(reader.atEndAfterWhitespace()) << text;
    return value;
}

std::string failure(std::string_view text)
{
    try {
        json::StrictReader reader(text);
        (void)reader.readValue();
        // The marker stands for success and matches no failure text in the tables. Text after the
        // first value is not looked at here, unlike in read.
        return "<read>";
    } catch (const json::DecodeFailure &error) {
        return error.error().text;
    }
}

TEST(StrictReader, BuffersNumbersByTheirShape)
{
    using json::BufferedKind;
    struct Case {
        const char *text;
        BufferedKind kind;
    };
    // A fraction or an exponent makes a number floating even when its value is whole, as with 2.0.
    // Integers stay integers up to the 64-bit limits: 2^64 - 1 is unsigned, one more is floating,
    // and -2^63 is the last signed value. -0 is floating because an integer would lose the sign.
    const Case cases[] = {
        {"0", BufferedKind::unsignedInteger},
        {"18446744073709551615", BufferedKind::unsignedInteger},
        {"18446744073709551616", BufferedKind::floating},
        {"-1", BufferedKind::signedInteger},
        {"-9223372036854775808", BufferedKind::signedInteger},
        {"-9223372036854775809", BufferedKind::floating},
        {"-0", BufferedKind::floating},
        {"2.0", BufferedKind::floating},
        {"1e2", BufferedKind::floating},
        {"1E+2", BufferedKind::floating},
        {"-0.5e-3", BufferedKind::floating},
        {"1e-400", BufferedKind::floating},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(read(c.text).kind(), c.kind);
    }
    EXPECT_EQ(read("18446744073709551615").asUnsigned(), 18446744073709551615ULL);
    EXPECT_EQ(read("-9223372036854775808").asSigned(), INT64_MIN);
    // -0.0 == 0.0 is true, so only the sign bit can show that the minus survived.
    EXPECT_TRUE(std::signbit(read("-0").asFloat()));
    EXPECT_EQ(read("18446744073709551616").asFloat(), 18446744073709551616.0);
    EXPECT_EQ(read("1e-400").asFloat(), 0.0);
    EXPECT_EQ(read("0.1").asFloat(), 0.1);
}

TEST(StrictReader, DecodesStringsToUtf8AndKeepsRepeatedKeys)
{
    // The escapes give two, three and four bytes. The pair d83d de00 joins to 0x10000 + (0x3d <<
    // 10) + 0x200 = 0x1F600, which must become one four-byte sequence, not two of three bytes.
    EXPECT_EQ(read(R"("a\"\\\/\b\f\n\r\t\u00e9\u20AC\ud83d\ude00")").asText(),
              "a\"\\/\b\f\n\r\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    EXPECT_EQ(read("\"\xc3\xa9\"").asText(), "\xc3\xa9");
    const json::BufferedValue object = read(R"({"k":1,"\u006b":2})");
    ASSERT_EQ(object.asObject().size(), 2u);
    EXPECT_EQ(object.asObject()[1].key, "k");
    EXPECT_EQ(object.asObject()[1].value.asUnsigned(), 2u);
}

TEST(StrictReader, SyntaxFailuresWithTheirPositions)
{
    struct Case {
        std::string text;
        std::string description;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        {"tru", "EOF while parsing a value at line 1 column 3"},
        {"trux", "expected ident at line 1 column 4"},
        {"nul!", "expected ident at line 1 column 4"},
        {"x", "expected value at line 1 column 1"},
        {"[,1]", "expected value at line 1 column 2"},
        {"'a'", "expected value at line 1 column 1"},
        {"NaN", "expected value at line 1 column 1"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
        {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"-a", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"1e", "EOF while parsing a value at line 1 column 2"},
        {"1e+x", "invalid number at line 1 column 4"},
        {"1e400", "number out of range at line 1 column 5"},
        {"-1e400", "number out of range at line 1 column 6"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
        {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
        {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        {"\"\\ud800x\"", "unexpected end of hex escape at line 1 column 8"},
        {"\"\\ud800\\x\"", "unexpected end of hex escape at line 1 column 9"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[\n  1,\n  x]", "expected value at line 3 column 3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failure(c.text), c.description);
    }
}

TEST(StrictReader, NestsAtMost127Deep)
{
    const auto nested = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); };
    EXPECT_EQ(failure(nested(127)), "<read>");
    EXPECT_EQ(failure(nested(128)), "recursion limit exceeded at line 1 column 128");
    // The second brace stands where a key must be, so this fails before depth matters.
    EXPECT_EQ(failure(std::string(100000, '{')), "key must be a string at line 1 column 2");
    EXPECT_EQ(failure(std::string(100000, '[')), "recursion limit exceeded at line 1 column 128");
}

} // namespace
