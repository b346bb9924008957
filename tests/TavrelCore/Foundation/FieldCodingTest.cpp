/*
 * Checks the coder that turns records into JSON objects and back from a codingFields tuple, which
 * pairs each key with a member pointer. The records here cover optionals, enumerations, nested
 * lists, self-coding values, sets, maps and defaulted keys. fieldCodingSample supplies one valid
 * object, which tests decode as it is or alter at one key to provoke a particular failure. Reading
 * problems surface as DecodingError with a kind, writing problems as EncodingError.
 */
#include "Foundation/FieldCoding.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <set>
#include <span>

namespace tavrel {

namespace fieldcodingtest {

enum class Shade { pale, deep };
// The text that stands for a case in JSON. A new case needs its own text here and an entry in
// allCases below.
QString rawValue(Shade shade) { return shade == Shade::pale ? QStringLiteral("pale") : QStringLiteral("deep"); }

// Reads null as a value of its own, as a dynamic JSON value does.
struct Loose {
    bool wasNull = false;
    // Null is written back as null, so a value read from null survives a round trip; otherwise the
    // number 1 stands in for some content.
    [[nodiscard]] nlohmann::json toJSON() const { return wasNull ? nlohmann::json() : nlohmann::json(1); }
    static Loose fromJSON(const nlohmann::json &json) { return Loose{json.is_null()}; }
};

struct Inner {
    std::int64_t count = 0;
    static constexpr std::tuple codingFields{CodingField<Inner, std::int64_t>{"count", &Inner::count}};
};

// One member for each way of coding, so a single round trip goes through them all. Only label may
// be absent; the other keys are required.
struct Outer {
    QUuid id;
    std::optional<QString> label;
    Shade shade = Shade::pale;
    std::vector<Inner> inners;
    QList<QString> names;
    Loose loose;
    static constexpr std::tuple codingFields{CodingField<Outer, QUuid>{"id", &Outer::id},
                                             CodingField<Outer, std::optional<QString>>{"label", &Outer::label},
                                             CodingField<Outer, Shade>{"shade", &Outer::shade},
                                             CodingField<Outer, std::vector<Inner>>{"inners", &Outer::inners},
                                             CodingField<Outer, QList<QString>>{"names", &Outer::names},
                                             CodingField<Outer, Loose>{"loose", &Outer::loose}};
};

// Keys added in a later version, read as their starting values from an earlier form.
struct Later {
    // The starting value is 7 rather than 0 so that a defaulted key can be told from one that was
    // merely zeroed.
    std::int64_t count = 7;
    std::set<std::int64_t> days;
    std::map<QString, std::int64_t> seqs;
    std::uint32_t counter = 0;
    double share = 0.5;
    // Only count and days may be missing. The other three have no such rule, which is why each row
    // of the table below supplies them.
    static constexpr std::tuple codingFields{CodingField{"count", &Later::count, FieldRule::defaulted},
                                             CodingField{"days", &Later::days, FieldRule::defaulted},
                                             CodingField{"seqs", &Later::seqs}, CodingField{"counter", &Later::counter},
                                             CodingField{"share", &Later::share}};
};

} // namespace fieldcodingtest

// The specialization sits in the namespace of the primary template and must come before the first
// use that would instantiate it for Shade.
template <>
inline std::span<const fieldcodingtest::Shade> allCases<fieldcodingtest::Shade>()
{
    // Static storage, because the returned span only points at the array and would dangle if it
    // were a local.
    static constexpr std::array cases{fieldcodingtest::Shade::pale, fieldcodingtest::Shade::deep};
    return cases;
}

namespace {

using fieldcodingtest::Later;
using fieldcodingtest::Outer;

nlohmann::json fieldCodingSample()
{
    // The values stand in the form the encoder writes, such as the upper-case id, because the
    // round trip compares its output with this object. The null under loose is a real value, not
    // an absent one.
    return nlohmann::json{{"id", "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
                          {"label", "x"},
                          {"shade", "deep"},
                          {"inners", nlohmann::json::array({{{"count", 2}}, {{"count", 3}}})},
                          {"names", nlohmann::json::array({"a", "b"})},
                          {"loose", nullptr}};
}

TEST(FieldCodingTest, RoundTripsEveryKindOfMemberAndLeavesAbsentOptionalsOut)
{
    const Outer outer = fieldcoding::decodeFields<Outer>(fieldCodingSample(), "outer");
    EXPECT_EQ(outer.label, QStringLiteral("x"));
    EXPECT_EQ(outer.shade, fieldcodingtest::Shade::deep);
    // Stops the test before the index below could run past the end.
    ASSERT_EQ(outer.inners.size(), 2U);
    EXPECT_EQ(outer.inners[1].count, 3);
    EXPECT_EQ(outer.names, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(outer.loose.wasNull);
    EXPECT_EQ(fieldcoding::encodeFields(outer), fieldCodingSample());

    Outer unlabelled = outer;
    unlabelled.label.reset();
    // An empty optional leaves its key out altogether instead of writing null.
    EXPECT_FALSE(fieldcoding::encodeFields(unlabelled).contains("label"));
}

TEST(FieldCodingTest, OptionalsReadMissingOrNullAsNoValueWhileRequiredKeysFailWithTheirKey)
{
    struct Case {
        const char *name;
        const char *key;
        nlohmann::json value; // discarded means: remove the key
        // No value means that decoding must succeed.
        std::optional<DecodingError::Kind> error;
    };
    // Missing and null are separate failures for a required key: keyNotFound against
    // valueNotFound. An unknown enumeration text has the right type but no matching case, so it is
    // dataCorrupted, not typeMismatch. An empty nested object fails for lack of count.
    const std::vector<Case> cases{
        {"optional missing", "label", nlohmann::json(nlohmann::json::value_t::discarded), std::nullopt},
        {"optional null", "label", nullptr, std::nullopt},
        {"required missing", "shade", nlohmann::json(nlohmann::json::value_t::discarded), DecodingError::Kind::keyNotFound},
        {"required null", "names", nullptr, DecodingError::Kind::valueNotFound},
        {"self-coding missing", "loose", nlohmann::json(nlohmann::json::value_t::discarded), DecodingError::Kind::keyNotFound},
        {"unknown enumeration case", "shade", "bright", DecodingError::Kind::dataCorrupted},
        {"list of the wrong type", "names", "a", DecodingError::Kind::typeMismatch},
        {"nested record without its key", "inners", nlohmann::json::array({nlohmann::json::object()}), DecodingError::Kind::keyNotFound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json json = fieldCodingSample();
        // The discarded value serves as a marker, since null is itself one of the inputs under
        // test and cannot also mean removal.
        if (c.value.is_discarded())
            json.erase(c.key);
        else
            json[c.key] = c.value;
        // The rows without an error all alter label, so checking label is enough. A successful row
        // for another key would fail here, because the sample has a label.
        if (!c.error) {
            EXPECT_FALSE(fieldcoding::decodeFields<Outer>(json, "outer").label.has_value());
            continue;
        }
        try {
            (void)fieldcoding::decodeFields<Outer>(json, "outer");
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), *c.error);
        }
    }
}

TEST(FieldCodingTest, DefaultedKeysSetsMapsAndCountersReadAndWriteTheirForms)
{
    // The initializers follow the member order: count, days, seqs, counter, share. 4294967295 is
    // the largest 32-bit unsigned value.
    const auto written = fieldcoding::encodeFields(
        Later{3, {9, 1}, {{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}}, 4294967295u, 0.25});
    // The exact text can be compared because the order is fixed: object keys are sorted, and the
    // set given as 9, 1 comes out as 1, 9.
    EXPECT_EQ(written.dump(), R"({"count":3,"counter":4294967295,"days":[1,9],"seqs":{"a":1,"b":2},"share":0.25})");
    const Later read = fieldcoding::decodeFields<Later>(written, "later");
    EXPECT_EQ(read.days, (std::set<std::int64_t>{1, 9}));
    EXPECT_EQ(read.seqs.at(QStringLiteral("b")), 2);
    EXPECT_EQ(read.counter, 4294967295u);

    struct Case {
        const char *name;
        const char *json;
        std::optional<DecodingError::Kind> error;
        // Rows that leave this out expect the starting value of Later.
        std::int64_t count = 7;
    };
    // Null under a defaulted key counts as missing, but a wrong type is still an error and does
    // not fall back to the default. A counter of 4294967296, one past the maximum, or of -1 is an
    // integer out of range and so dataCorrupted, while text in place of a number is typeMismatch.
    // The integer 1 is accepted for share, a double.
    const std::vector<Case> cases{
        {"defaulted keys missing", R"({"seqs":{},"counter":0,"share":1})", std::nullopt},
        {"defaulted key null", R"({"count":null,"days":null,"seqs":{},"counter":0,"share":1})", std::nullopt},
        {"defaulted key given", R"({"count":2,"seqs":{},"counter":0,"share":1})", std::nullopt, 2},
        {"defaulted key of the wrong type", R"({"count":"2","seqs":{},"counter":0,"share":1})",
         DecodingError::Kind::typeMismatch},
        {"map as an array", R"({"seqs":[],"counter":0,"share":1})", DecodingError::Kind::typeMismatch},
        {"map value not an integer", R"({"seqs":{"a":"1"},"counter":0,"share":1})", DecodingError::Kind::typeMismatch},
        {"counter past 32 bits", R"({"seqs":{},"counter":4294967296,"share":1})", DecodingError::Kind::dataCorrupted},
        {"negative counter", R"({"seqs":{},"counter":-1,"share":1})", DecodingError::Kind::dataCorrupted},
        {"set element of the wrong type", R"({"days":["x"],"seqs":{},"counter":0,"share":1})",
         DecodingError::Kind::typeMismatch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const Later decoded = fieldcoding::decodeFields<Later>(nlohmann::json::parse(c.json), "later");
            EXPECT_FALSE(c.error.has_value());
            EXPECT_EQ(decoded.count, c.count);
        } catch (const DecodingError &error) {
            // Guards the dereference below and shows the message when a row that should decode has
            // thrown.
            ASSERT_TRUE(c.error.has_value()) << error.what();
            EXPECT_EQ(error.kind(), *c.error);
        }
    }
}

TEST(FieldCodingTest, WritingRefusesTextAndNumbersJSONCannotCarryNamingTheKey)
{
    Outer outer = fieldcoding::decodeFields<Outer>(fieldCodingSample(), "outer");
    // A lone high surrogate is half of a pair and has no UTF-8 form.
    outer.label = QString(QChar(0xD800));
    EXPECT_THROW((void)fieldcoding::encodeFields(outer), EncodingError);

    Later later;
    // JSON has no notation for infinity, so the writer must refuse it, and the message must name
    // the key.
    later.share = std::numeric_limits<double>::infinity();
    try {
        (void)fieldcoding::encodeFields(later);
        ADD_FAILURE() << "wrote an infinite number";
    } catch (const EncodingError &error) {
        EXPECT_NE(error.description().find("'share'"), std::string::npos) << error.description();
    }
}

} // namespace
} // namespace tavrel
