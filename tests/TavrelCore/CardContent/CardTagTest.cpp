/*
 * Checks how CardTag turns a name into its comparison key, which names count as valid, and how a
 * tag is read from and written to JSON. The cases share one fixed tagID, so most tags differ just
 * in name or key.
 */
#include "CardContentTestSupport.h"

#include "CardContent/CardTag.h"
#include "Foundation/DecodingError.h"

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::testing;

namespace {
const QUuid tagID = uuid("11111111-2222-4333-8444-555555555555");
}

TEST(CardTag, NormalisesUnlessGivenAKey)
{
    const auto tag = CardTag::make(tagID, "  Biology ");
    EXPECT_EQ(tag.name, "  Biology ");
    EXPECT_EQ(tag.normalizedName, "biology");
    EXPECT_EQ(CardTag::make(tagID, "  Biology ", QStringLiteral("BIO")).normalizedName, "BIO");
    // Trimming takes Unicode white space off both ends (U+2003, U+0085, U+00A0, the newline), but
    // the two inner spaces stay, so "linear  algebra" and "linear algebra" are different keys.
    EXPECT_EQ(CardTag::normalize(QStringLiteral("\u2003\u0085Linear  Algebra\u00A0\n")), "linear  algebra");
    EXPECT_EQ(CardTag::normalize(QStringLiteral("ÉCOLE")), QStringLiteral("école"));
}

TEST(CardTag, Validity)
{
    const struct {
        QString name;
        bool valid;
    } cases[] = {{" \n\t", false}, {"", false}, {"a::b", false}, {"::", false}, {"a:b", true}, {"ok", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(CardTag::make(tagID, c.name).isValid(), c.valid);
    }
}

TEST(CardTag, EqualityCoversIdentityAndJSONKeepsTheStoredKey)
{
    EXPECT_NE(CardTag::make(tagID, "x"), CardTag::make(uuid("99999999-2222-4333-8444-555555555555"), "x"));
    const char *json = R"({"id": "11111111-2222-4333-8444-555555555555", "name": "Chem", "normalizedName": "something else"})";
    // Reading does not derive the key from the name: "Chem" would normalise to "chem", yet the key
    // stored in the text comes back. A text without a key throws below.
    const auto tag = readJSON<CardTag>(R"({"id": "11111111-2222-4333-8444-555555555555", "name": "Chem", "normalizedName": "something else"})");
    EXPECT_EQ(tag.normalizedName, "something else");
    EXPECT_EQ(written(tag), canonicalJSON(json));
    EXPECT_EQ(qHash(tag), qHash(CardTag{tagID, "Chem", "something else"}));
    EXPECT_THROW((void)readJSON<CardTag>(R"({"id": "11111111-2222-4333-8444-555555555555", "name": "Chem"})"), DecodingError);
    EXPECT_THROW((void)readJSON<CardTag>(R"({"id": "nope", "name": "a", "normalizedName": "a"})"), DecodingError);
}
