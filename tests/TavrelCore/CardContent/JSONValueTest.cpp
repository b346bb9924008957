/*
 * Checks JSONValue, a tree of JSON cases, from parsing through comparison, hashing and typed
 * access to writing. Text enters through fromJSONText and leaves through toJSONText, while
 * encoding and decode convert to and from C++ types, shown here with a small record. Integers and
 * floating-point numbers stay separate cases throughout, and the tests on parsing, equality and
 * round trips depend on that. The last tests cover the nesting limit and the sorted container that
 * holds object members.
 */
#include "CardContent/JSONValue.h"
#include "CardContent/JSONValueCoding.h"
#include "Foundation/DecodingError.h"
#include "Foundation/JsonRead.h"
#include "Foundation/JsonText.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavrel;

namespace {

// A typed form with one integer and one string, enough to exercise conversion in both directions.
// Its defaulted equality lets a decoded record be compared whole.
struct Record {
    std::int64_t count = 0;
    QString label;
    friend bool operator==(const Record &, const Record &) = default;
};

// nlohmann::json finds this function and from_json by argument-dependent lookup, so both must stay
// in the namespace of Record.
void to_json(nlohmann::json &json, const Record &record)
{
    json = {{"count", record.count}, {"label", record.label.toStdString()}};
}

void from_json(const nlohmann::json &json, Record &record)
{
    // Both members are required: a value that is not an object, or one without a label, ends in
    // the DecodingError that the conversion test expects.
    record = Record{json::requiredInt64(json, "count"), json::requiredString(json, "label")};
}

// Builds that many arrays inside one another, so nested(2) is "[[]]" and the argument equals the
// depth the parser meets.
std::string nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

} // namespace

TEST(JSONValue, ReadsEachScalarAsItsOwnCase)
{
    // The spelling decides the case: "1" is an integer but "1.0" is a number, although their
    // values are equal. The limits of a signed 64-bit integer still fit, while 9223372036854775808
    // is one past the maximum and becomes a number instead of failing.
    const struct {
        const char *text;
        JSONValue::Kind kind;
    } cases[] = {
        {"true", JSONValue::Kind::boolean},
        {"1", JSONValue::Kind::integer},
        {"-7", JSONValue::Kind::integer},
        {"1.5", JSONValue::Kind::number},
        {"1.0", JSONValue::Kind::number},
        {"9223372036854775807", JSONValue::Kind::integer},
        {"-9223372036854775808", JSONValue::Kind::integer},
        {"9223372036854775808", JSONValue::Kind::number},
        {"1e20", JSONValue::Kind::number},
        {"\"x\"", JSONValue::Kind::string},
        {"null", JSONValue::Kind::null},
        {"[]", JSONValue::Kind::array},
        {"{}", JSONValue::Kind::object},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JSONValue::fromJSONText(c.text).kind(), c.kind);
    }
    // Shows that the largest integer is kept exactly; a detour through double would round it up to
    // 2^63.
    EXPECT_EQ(JSONValue::fromJSONText("9223372036854775807").intValue(), std::numeric_limits<std::int64_t>::max());
}

TEST(JSONValue, ReadsArraysInOrder)
{
    const JSONValue value = JSONValue::fromJSONText(R"([1, "s", null, {"a": 2}])");
    const auto *elements = value.arrayValue();
    // The accessor returns a null pointer for other cases, so the test must stop here before the
    // elements are dereferenced.
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->size(), 4U);
    EXPECT_EQ((*elements)[0], JSONValue::integer(1));
    EXPECT_EQ((*elements)[1], JSONValue::string("s"));
    EXPECT_EQ((*elements)[2], JSONValue::null());
    EXPECT_EQ((*elements)[3], JSONValue::object({{"a", JSONValue::integer(2)}}));
}

TEST(JSONValue, EqualityKeepsCasesApart)
{
    EXPECT_NE(JSONValue::integer(1), JSONValue::number(1.0));
    EXPECT_NE(JSONValue::boolean(true), JSONValue::integer(1));
    EXPECT_NE(JSONValue::string("1"), JSONValue::integer(1));
    // The two zeros compare equal although their bits differ, so the hash must not be taken from
    // the raw bits; equal values with different hashes would break lookups in a hash table.
    EXPECT_EQ(JSONValue::number(0.0), JSONValue::number(-0.0));
    EXPECT_EQ(qHash(JSONValue::number(0.0)), qHash(JSONValue::number(-0.0)));
    const JSONValue nan = JSONValue::number(std::nan(""));
    // NaN follows the floating-point rule and differs even from itself, so a shortcut that
    // compares addresses first would fail here.
    EXPECT_FALSE(nan == nan);
    EXPECT_NE(JSONValue::array({JSONValue::integer(1), JSONValue::integer(2)}),
              JSONValue::array({JSONValue::integer(2), JSONValue::integer(1)}));
}

TEST(JSONValue, ObjectsCompareAndHashIndependentlyOfMemberOrder)
{
    const JSONValue a = JSONValue::fromJSONText(R"({"x": 1, "y": [true, null], "z": {"k": "v"}})");
    const JSONValue b = JSONValue::fromJSONText(R"({"z": {"k": "v"}, "y": [true, null], "x": 1})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // The seed must not bring member order back in, so equality of hashes is checked with a seed
    // other than the default too.
    EXPECT_EQ(qHash(a, 42), qHash(b, 42));
    // Only x differs, 1.0 against 1, which shows that the case of a nested member counts in both
    // comparison and hash.
    const JSONValue c = JSONValue::fromJSONText(R"({"x": 1.0, "y": [true, null], "z": {"k": "v"}})");
    EXPECT_NE(a, c);
    EXPECT_NE(qHash(a), qHash(c));
    // Swapping values between keys changes the hash even though the multiset of values is the same.
    EXPECT_NE(qHash(JSONValue::fromJSONText(R"({"a": 1, "b": 2})")), qHash(JSONValue::fromJSONText(R"({"a": 2, "b": 1})")));
}

TEST(JSONValue, Accessors)
{
    EXPECT_FALSE(JSONValue::string("7").intValue());
    EXPECT_FALSE(JSONValue::boolean(true).intValue());
    // Conversion from a number drops the fraction towards zero instead of rounding or flooring:
    // 7.9 gives 7 and -2.9 gives -2.
    EXPECT_EQ(JSONValue::number(7.9).intValue(), 7);
    EXPECT_EQ(JSONValue::number(-2.9).intValue(), -2);
    EXPECT_EQ(JSONValue::number(-0.5).intValue(), 0);
    EXPECT_EQ(JSONValue::number(1e18).intValue(), 1000000000000000000);
    EXPECT_FALSE(JSONValue::number(std::nan("")).intValue());
    EXPECT_FALSE(JSONValue::number(std::numeric_limits<double>::infinity()).intValue());
    // The range is not symmetric: 2^63 is refused while -2^63, on the next line, is the minimum
    // and accepted. Converting the integer maximum to double gives 2^63, so a check for "at most
    // the maximum" done in double would let this value through.
    EXPECT_FALSE(JSONValue::number(9223372036854775808.0).intValue());
    EXPECT_EQ(JSONValue::number(-9223372036854775808.0).intValue(), std::numeric_limits<std::int64_t>::min());
    // An integer widens to double, but it is not read as a boolean, and a boolean is not read as
    // an integer.
    EXPECT_EQ(JSONValue::integer(2).doubleValue(), 2.0);
    EXPECT_FALSE(JSONValue::integer(1).boolValue());
    EXPECT_FALSE(JSONValue::null().stringValue());
    EXPECT_EQ(JSONValue::integer(1).arrayValue(), nullptr);
    EXPECT_EQ(JSONValue::array({}).objectValue(), nullptr);
}

TEST(JSONValue, ConvertsThroughTypedForms)
{
    const JSONValue value = JSONValue::encoding(Record{1, "x"});
    EXPECT_EQ(value, JSONValue::object({{"count", JSONValue::integer(1)}, {"label", JSONValue::string("x")}}));
    EXPECT_EQ(value.decode<Record>(), (Record{1, "x"}));
    // The top level need not be an object; a bare string converts as well.
    EXPECT_EQ(JSONValue::encoding(QStringLiteral("bare").toStdString()), JSONValue::string("bare"));
    EXPECT_THROW((void)JSONValue::string("x").decode<Record>(), DecodingError);
    // The count is present and valid, so the missing label is what makes decoding fail.
    EXPECT_THROW((void)JSONValue::object({{"count", JSONValue::integer(1)}}).decode<Record>(), DecodingError);
}

TEST(JSONValue, WritesAndReadsBack)
{
    const JSONValue value = JSONValue::object({{"n", JSONValue::integer(5)}, {"f", JSONValue::number(2.5)}, {"one", JSONValue::number(1.0)}});
    const JSONValue back = JSONValue::fromJSONText(value.toJSONText());
    EXPECT_EQ(back, value);
    // A number of 1.0 must be written so that it still reads as floating point. Written as "1" it
    // would come back as an integer and be unequal to the original.
    EXPECT_EQ(back.member("one")->kind(), JSONValue::Kind::number);
}

TEST(JSONValue, RefusesWhatJSONCannotCarry)
{
    EXPECT_THROW((void)JSONValue::number(std::numeric_limits<double>::infinity()).toJSONText(), EncodingError);
    // The exponent is beyond the range of double, about 1.8e308, and is refused instead of turning
    // into infinity.
    EXPECT_THROW((void)JSONValue::fromJSONText("1e400"), DecodingError);
    EXPECT_THROW((void)JSONValue::fromJSONText("{\"a\": "), DecodingError);
    // Unlike toJSONText, description does not throw on a value JSON cannot hold and shows null in
    // its place.
    EXPECT_EQ(JSONValue::number(std::nan("")).description(), "null");
}

TEST(JSONValue, NestingIsBounded)
{
    // The limit is inclusive: exactly maximumDepth open arrays are read, and one more is refused.
    EXPECT_NO_THROW((void)JSONValue::fromJSONText(nested(JSONValue::maximumDepth)));
    EXPECT_THROW((void)JSONValue::fromJSONText(nested(JSONValue::maximumDepth + 1)), DecodingError);
    // Far deeper than any stack could take recursively: refused, not a crash.
    EXPECT_THROW((void)JSONValue::fromJSONText(nested(200000)), DecodingError);
}

TEST(JSONValue, ObjectMembersStaySortedWithEachKeyOnceHoweverTheyAreAdded)
{
    // Lists the members in stored order as "key=value", so one comparison covers order, duplicates
    // and values. A value without an integer form would show as -1.
    const auto keys = [](const JSONValue::Object &members) {
        QStringList names;
        for (const auto &[key, value] : members)
            names.append(key + QLatin1Char('=') + QString::number(value.intValue().value_or(-1)));
        return names.join(QLatin1Char(' '));
    };
    // Of two equal keys in a list the first stays, as in a map.
    const JSONValue::Object listed{{"c", JSONValue::integer(1)}, {"a", JSONValue::integer(2)}, {"c", JSONValue::integer(3)}};
    EXPECT_EQ(keys(listed), "a=2 c=1");

    JSONValue::Object members;
    // The end is the right hint as long as keys arrive in ascending order, as b and d do here.
    members.emplace_hint(members.end(), "b", JSONValue::integer(1));
    members.emplace_hint(members.end(), "d", JSONValue::integer(2));
    // A hint in the wrong place, and a key already there: looked up, the old member kept.
    members.emplace_hint(members.end(), "a", JSONValue::integer(3));
    members.emplace_hint(members.begin(), "d", JSONValue::integer(4));
    // The second half of the result is false when the key was there already, and b keeps its 1.
    EXPECT_FALSE(members.emplace("b", JSONValue::integer(5)).second);
    EXPECT_EQ(keys(members), "a=3 b=1 d=2");

    // False here means that an existing member was overwritten, not that nothing happened: b
    // changes from 1 to 6.
    EXPECT_FALSE(members.insert_or_assign("b", JSONValue::integer(6)).second);
    members["c"] = JSONValue::integer(7);
    EXPECT_EQ(keys(members), "a=3 b=6 c=7 d=2");
    EXPECT_EQ(members.erase("a"), 1u);
    EXPECT_EQ(members.erase("a"), 0u);
    EXPECT_EQ(keys(members), "b=6 c=7 d=2");
    EXPECT_EQ(members.at("c"), JSONValue::integer(7));
    EXPECT_THROW((void)members.at("a"), std::out_of_range);
    EXPECT_EQ(members.count("d"), 1u);
    EXPECT_EQ(members.find("e"), members.end());

    // Keys order by UTF-16 units, whatever order the text gave them in.
    const JSONValue read = JSONValue::fromJSONText(R"({"\uff41":1,"\ud83d\ude00":2,"z":3,"Z":4})");
    QStringList order;
    for (const auto &member : *read.objectValue())
        order.append(member.first);
    // The emoji is stored as a surrogate pair starting with 0xD83D, which is below 0xFF41, so it
    // sorts first. By code point or by UTF-8 bytes the last two keys would swap.
    EXPECT_EQ(order, QStringList({"Z", "z", QString::fromUtf8("\xf0\x9f\x98\x80"), QString::fromUtf8("\xef\xbd\x81")}));
}
