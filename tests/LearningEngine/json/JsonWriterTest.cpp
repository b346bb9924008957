#include "json/json_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <limits>

namespace {

namespace json = tavrel::engine::json;

TEST(JsonWriter, DoublesInShortestRoundTripFormWithPointOrExponent)
{
    struct Case {
        double value;
        const char *text;
    };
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
        if (std::isfinite(c.value)) {
            double back = 0.0;
            const std::string_view text(c.text);
            std::from_chars(text.data(), text.data() + text.size(), back);
            EXPECT_EQ(back, c.value); // reads back to the same value
        }
    }
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControlCharacters)
{
    json::JsonWriter writer;
    writer.writeString(std::string("\"\\/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9\0z", 15));
    EXPECT_EQ(writer.text(), "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\\u0000z\"");
}

TEST(JsonWriter, DynamicValuesCompactWithSortedKeysAndNumberShapes)
{
    json::JsonValue value = json::JsonValue::object();
    value["b"] = json::JsonValue::array({std::uint64_t{1}, std::int64_t{-2}, 2.0, nullptr, true});
    value["B"] = "x";
    value["a"] = json::JsonValue::object();
    value["ab"] = 0.5;
    json::JsonWriter writer;
    writer.writeValue(value);
    EXPECT_EQ(writer.text(), R"({"B":"x","a":{},"ab":0.5,"b":[1,-2,2.0,null,true]})");
}

TEST(JsonWriter, RefusesValuesJsonCannotHold)
{
    json::JsonWriter writer;
    EXPECT_THROW(writer.writeValue(json::JsonValue::binary({1, 2})), json::JsonWriteError);
}

} // namespace
