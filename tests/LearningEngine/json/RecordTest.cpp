// The record layer on a worked example that uses every field kind, both request forms and both read modes.
#include "json/record.h"
#include "json/json_writer.h"
#include "json/strict_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace example {

namespace json = tavrel::engine::json;

enum class Mood { calm, eager, tired };

// The strings are what the JSON contains. Their order is the order in which a refusal lists the
// allowed names, and "enum Mood" is what it says was expected when the value has the wrong type.
constexpr auto describeEnum(json::Tag<Mood>)
{
    return json::enumeration<Mood>("enum Mood", json::spelling("calm", Mood::calm),
                                   json::spelling("eager", Mood::eager), json::spelling("tired", Mood::tired));
}

struct Clock {
    std::int64_t millis = 0;
    std::uint32_t counter = 0;
    friend bool operator==(const Clock &, const Clock &) = default;
};

// The order of the fields is the order of the positional form: [1,2] sets millis to 1 and counter
// to 2. Swapping the two lines would change the meaning of such input without any error.
constexpr auto describeRecord(json::Tag<Clock>)
{
    return json::record<Clock>("struct Clock", json::required("millis", &Clock::millis),
                               json::required("counter", &Clock::counter));
}

// The initializers double as the values a defaulted field keeps when the input leaves it out, such
// as schema version 1 and retention 0.9f.
struct Sample {
    std::uint32_t schemaVersion = 1;
    std::string name;
    Mood mood = Mood::calm;
    std::optional<std::string> dueAt;
    Clock clock;
    double weight = 0.0;
    float retention = 0.9f;
    std::vector<float> parameters;
    std::optional<bool> flagged;
    json::JsonValue payload;
};

// Required fields must be present. Defaulted and optional ones may be missing, but only an
// optional one also takes null; a null schemaVersion or parameters list is refused. The order
// fixes the positional form, and the number of fields appears in the refusal text, so adding one
// affects both.
constexpr auto describeRecord(json::Tag<Sample>)
{
    return json::record<Sample>(
        "struct Sample", json::defaulted("schemaVersion", &Sample::schemaVersion),
        json::required("name", &Sample::name), json::required("mood", &Sample::mood),
        json::optional("dueAt", &Sample::dueAt), json::required("clock", &Sample::clock),
        json::required("weight", &Sample::weight), json::defaulted("retention", &Sample::retention),
        json::defaulted("parameters", &Sample::parameters), json::optional("flagged", &Sample::flagged),
        json::defaulted("payload", &Sample::payload));
}

} // namespace example

namespace {

namespace json = tavrel::engine::json;
using example::Mood;
using example::Sample;

// Reads with the strict reader into a buffered value, from which readRecord then fills the record.
json::BufferedValue parse(std::string_view text)
{
    json::StrictReader reader(text);
    return reader.readValue();
}

json::Expected<Sample, json::DecodeError> readSample(std::string_view text)
{
    return json::readRecord<Sample>(parse(text));
}

std::string written(const json::JsonValue &value)
{
    json::JsonWriter writer;
    writer.writeValue(value);
    return writer.take();
}

// The marker returned for accepted input matches none of the expected refusals, so a request that
// is wrongly accepted shows up as a plain mismatch.
std::string errorOf(std::string_view text)
{
    auto sample = readSample(text);
    return sample ? std::string("<read>") : sample.error().text;
}

TEST(Record, NamedFormReadsEveryKindAndAppliesDefaults)
{
    // The weight is written as the integer 1 and must still fill a double, and the unknown key is
    // skipped together with its nested content.
    auto sample = readSample(R"({"name":"n","mood":"eager","clock":{"millis":-5,"counter":7},"weight":1,)"
                             R"("payload":{"b":1,"a":2.0,"b":3},"ignored":[1,{"x":null}]})");
    ASSERT_TRUE(sample) << sample.error().text;
    EXPECT_EQ(sample->schemaVersion, 1u);
    EXPECT_EQ(sample->name, "n");
    EXPECT_EQ(sample->mood, Mood::eager);
    EXPECT_FALSE(sample->dueAt);
    EXPECT_EQ(sample->clock, (example::Clock{-5, 7}));
    EXPECT_EQ(sample->weight, 1.0);
    EXPECT_EQ(sample->retention, 0.9f);
    EXPECT_TRUE(sample->parameters.empty());
    EXPECT_FALSE(sample->flagged);
    // The payload keeps the last value of a repeated key and its number shapes.
    EXPECT_EQ(written(sample->payload), R"({"a":2.0,"b":3})");

    // Range ends of the integer kinds, and a null optional read like a missing one.
    auto edges = readSample(R"({"schemaVersion":4294967295,"name":"","mood":"calm","dueAt":null,)"
                            R"("clock":[-9223372036854775808,0],"weight":-0,"parameters":[],"flagged":null})");
    ASSERT_TRUE(edges) << edges.error().text;
    EXPECT_EQ(edges->schemaVersion, 4294967295u);
    // The smallest 64-bit integer has to arrive exactly, here through the positional form of the
    // nested clock.
    EXPECT_EQ(edges->clock.millis, INT64_MIN);
    EXPECT_FALSE(edges->dueAt);
    EXPECT_FALSE(edges->flagged);
    // Looks at the sign bit because -0.0 equals 0.0. The input is -0 without a point, and the sign
    // must survive even so.
    EXPECT_TRUE(std::signbit(edges->weight));
}

TEST(Record, PositionalFormReadsLikeNamedForm)
{
    // The forms are mixed on purpose: the named sample holds a positional clock and the positional
    // one a named clock, and the chosen mood carries null in one and an empty object in the other.
    auto named = readSample(R"({"schemaVersion":2,"name":"n","mood":{"tired":null},"dueAt":"d",)"
                            R"("clock":[1,2],"weight":0.5,"retention":0.9,"parameters":[1,2.5],"flagged":true,"payload":[]})");
    auto positional = readSample(R"([2,"n",{"tired":{}},"d",{"millis":1,"counter":2},0.5,0.9,[1,2.5],true,[]])");
    ASSERT_TRUE(named) << named.error().text;
    ASSERT_TRUE(positional) << positional.error().text;
    // Sample has no comparison operator, so the two are compared through their written text.
    EXPECT_EQ(written(json::toJsonValue(*named)), written(json::toJsonValue(*positional)));
}

TEST(Record, RefusalTexts)
{
    // Holds the four required fields, so a case built on it fails only because of the member it
    // adds.
    const std::string base = R"("name":"n","mood":"calm","clock":[1,2],"weight":1)";
    struct Case {
        std::string request;
        std::string text;
    };
    // A number of the right kind but out of range is an invalid value, such as 4294967296, one
    // more than a u32 holds; a wrong kind is an invalid type, and 3.0 counts as one although it is
    // whole. When several required fields are missing, the first in record order is named. A
    // sequence that is too short and one that is too long give different texts.
    const Case cases[] = {
        {"{" + base + R"(,"name":"m"})", "duplicate field `name`"},
        {R"({"mood":"calm"})", "missing field `name`"},
        {R"({"name":null,"mood":"calm","clock":[1,2],"weight":1})", "invalid type: null, expected a string"},
        {"{" + base + R"(,"schemaVersion":null})", "invalid type: null, expected u32"},
        {"{" + base + R"(,"schemaVersion":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {"{" + base + R"(,"schemaVersion":-1})", "invalid value: integer `-1`, expected u32"},
        {"{" + base + R"(,"schemaVersion":3.0})", "invalid type: floating point `3.0`, expected u32"},
        {"{" + base + R"(,"schemaVersion":"1"})", "invalid type: string \"1\", expected u32"},
        {R"({"name":"n","mood":"Calm","clock":[1,2],"weight":1})",
         "unknown variant `Calm`, expected one of `calm`, `eager`, `tired`"},
        {R"({"name":"n","mood":{},"clock":[1,2],"weight":1})", "invalid value: map, expected map with a single key"},
        {R"({"name":"n","mood":{"calm":1},"clock":[1,2],"weight":1})", "invalid type: integer `1`, expected unit"},
        {R"({"name":"n","mood":1,"clock":[1,2],"weight":1})", "invalid type: integer `1`, expected enum Mood"},
        {R"({"name":"n","mood":"calm","clock":[9223372036854775808,2],"weight":1})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"name":"n","mood":"calm","clock":[1],"weight":1})", "invalid length 1, expected struct Clock with 2 elements"},
        {R"({"name":"n","mood":"calm","clock":[1,2,3],"weight":1})", "invalid length 3, expected 2 elements in sequence"},
        {R"({"name":"n","mood":"calm","clock":"x","weight":1})", "invalid type: string \"x\", expected struct Clock"},
        {R"({"name":"n","mood":"calm","clock":[1,2],"weight":true})", "invalid type: boolean `true`, expected f64"},
        {"{" + base + R"(,"parameters":null})", "invalid type: null, expected a sequence"},
        {"{" + base + R"(,"parameters":[1,"2"]})", "invalid type: string \"2\", expected f32"},
        {"{" + base + R"(,"flagged":0})", "invalid type: integer `0`, expected a boolean"},
        {R"([1,"n","calm"])", "invalid length 3, expected struct Sample with 10 elements"},
        {R"("text")", "invalid type: string \"text\", expected struct Sample"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(errorOf(c.request), c.text);
    }
}

TEST(Record, PayloadModeUsesDynamicRules)
{
    // The key that Clock does not know is ignored here as well.
    const json::JsonValue payload = json::JsonValue::parse(R"({"millis":3,"counter":4,"extra":true})");
    auto clock = json::readDynamic<example::Clock>(payload);
    ASSERT_TRUE(clock);
    EXPECT_EQ(*clock, (example::Clock{3, 4}));

    EXPECT_EQ(json::readDynamic<example::Clock>(json::JsonValue()).error().text,
              "invalid type: null, expected struct Clock");
    // The same excess element gives a different text from the one readRecord produces for a clock
    // of three elements.
    EXPECT_EQ(json::readDynamic<example::Clock>(json::JsonValue::parse("[1,2,3]")).error().text,
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(json::readDynamic<Mood>(json::JsonValue(1)).error().text, "invalid type: integer `1`, expected string or map");
    // Dynamic reading accepts only null beside an enum name. The empty object refused here is
    // accepted by readRecord, as the positional test shows.
    EXPECT_EQ(json::readDynamic<Mood>(json::JsonValue::parse(R"({"calm":{}})")).error().text,
              "invalid type: map, expected unit");
    EXPECT_EQ(*json::readDynamic<Mood>(json::JsonValue::parse(R"({"eager":null})")), Mood::eager);
}

TEST(Record, WritesSortedKeysWidenedFloatsAndNullForAbsent)
{
    Sample sample;
    sample.name = "n";
    sample.clock = {1, 2};
    sample.weight = 2.0;
    sample.parameters = {0.212f};
    // Keys come out sorted, not in the order of the record, and absent optional values are written
    // as null instead of being left out. The floats show the digits of their widened doubles.
    EXPECT_EQ(written(json::toJsonValue(sample)),
              R"({"clock":{"counter":2,"millis":1},"dueAt":null,"flagged":null,"mood":"calm","name":"n",)"
              R"("parameters":[0.21199999749660492],"payload":null,"retention":0.8999999761581421,)"
              R"("schemaVersion":1,"weight":2.0})");
}

} // namespace

namespace {

// Writing straight from the record must give the bytes of the dynamic route, whatever the fields hold.
TEST(Record, DirectWritingMatchesTheDynamicValue)
{
    // Left at its initializers, this sample covers absent optionals, an empty list and a null
    // payload.
    Sample plain;
    Sample full;
    full.schemaVersion = 7;
    full.name = "caf\xc3\xa9 \"quoted\" back\\slash\ttab\x01 and a longer run of plain text";
    full.mood = Mood::tired;
    full.dueAt = "2024-01-07T10:00:00Z";
    full.clock = {-42, 4294967295u};
    full.weight = -1e-7;
    // NaN, like the infinity in the list below, has no JSON number, so both routes have to write
    // null for it.
    full.retention = std::nanf("");
    full.parameters = {0.212f, 1e30f, -0.0f, std::numeric_limits<float>::infinity()};
    full.flagged = false;
    full.payload = json::JsonValue::parse(R"({"z":[1,-2,0.5,"s"],"a":{"k":null,"b":true}})");
    for (const Sample &sample : {plain, full}) {
        SCOPED_TRACE(sample.name);
        json::JsonWriter writer;
        json::writeJson(writer, sample);
        // The direct route has no sorted container to order its keys, so equal text also proves
        // that it writes them in sorted order.
        EXPECT_EQ(writer.take(), written(json::toJsonValue(sample)));
    }
    json::JsonWriter list;
    // writeJson also takes a list that is not part of a record, and an empty optional inside it
    // becomes null.
    json::writeJson(list, std::vector<std::optional<Mood>>{Mood::eager, std::nullopt});
    EXPECT_EQ(list.take(), R"(["eager",null])");
}

} // namespace
