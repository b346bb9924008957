#include "Foundation/FieldCoding.h"

#include <gtest/gtest.h>

#include <array>
#include <span>

namespace tavrel {

namespace fieldcodingtest {

enum class Shade { pale, deep };
QString rawValue(Shade shade) { return shade == Shade::pale ? QStringLiteral("pale") : QStringLiteral("deep"); }

// Reads null as a value of its own, as a dynamic JSON value does.
struct Loose {
    bool wasNull = false;
    [[nodiscard]] nlohmann::json toJSON() const { return wasNull ? nlohmann::json() : nlohmann::json(1); }
    static Loose fromJSON(const nlohmann::json &json) { return Loose{json.is_null()}; }
};

struct Inner {
    std::int64_t count = 0;
    static constexpr std::tuple codingFields{CodingField<Inner, std::int64_t>{"count", &Inner::count}};
};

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

} // namespace fieldcodingtest

template <>
inline std::span<const fieldcodingtest::Shade> allCases<fieldcodingtest::Shade>()
{
    static constexpr std::array cases{fieldcodingtest::Shade::pale, fieldcodingtest::Shade::deep};
    return cases;
}

namespace {

using fieldcodingtest::Outer;

nlohmann::json fieldCodingSample()
{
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
    ASSERT_EQ(outer.inners.size(), 2U);
    EXPECT_EQ(outer.inners[1].count, 3);
    EXPECT_EQ(outer.names, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(outer.loose.wasNull);
    EXPECT_EQ(fieldcoding::encodeFields(outer), fieldCodingSample());

    Outer unlabelled = outer;
    unlabelled.label.reset();
    EXPECT_FALSE(fieldcoding::encodeFields(unlabelled).contains("label"));
}

TEST(FieldCodingTest, OptionalsReadMissingOrNullAsNoValueWhileRequiredKeysFailWithTheirKey)
{
    struct Case {
        const char *name;
        const char *key;
        nlohmann::json value; // discarded means: remove the key
        std::optional<DecodingError::Kind> error;
    };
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
        if (c.value.is_discarded())
            json.erase(c.key);
        else
            json[c.key] = c.value;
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

} // namespace
} // namespace tavrel
