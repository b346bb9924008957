/*
 * Exercises order keys, short texts whose byte order gives the position of items in a list. A key
 * is a head letter, an integer part whose length the head sets, and an optional fraction, with
 * digits running 0-9, A-Z, a-z. The tests go from validating text, through making one key or
 * several between two bounds, to comparison and JSON. Tables write an open bound as empty text,
 * which orderKeyOrNone turns into no key.
 */
#include "Notes/FractionalOrderKey.h"

#include "Foundation/QtJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace tavrel {
namespace {

// Builds on the lowest integer, head A with 26 zeros. That integer alone is reserved, so tests
// append a fraction to get a valid key.
QString smallestOrderKeyPlus(const char *rest)
{
    return QStringLiteral("A") + QString(26, u'0') + QLatin1StringView(rest);
}

std::optional<FractionalOrderKey> orderKeyOrNone(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return FractionalOrderKey::validated(text);
}

QStringList orderKeyRawValues(const QList<FractionalOrderKey> &keys)
{
    QStringList texts;
    for (const auto &key : keys)
        texts.append(key.rawValue());
    return texts;
}

TEST(FractionalOrderKeyTest, ValidationNamesTheFirstFailingCheck)
{
    struct Case {
        QString text;
        QString failure; // empty: valid
    };
    const QString truncatedSmallest = QStringLiteral("A") + QString(25, u'0');
    // The head fixes the digit count: a takes one digit and b takes two. So "b0" is truncated,
    // "b00" is a whole integer, and "a00" is the integer a0 with the fraction "0", refused for its
    // trailing zero.
    const std::vector<Case> cases{
        {"a0", {}},
        {"ZZ", {}},
        {"b00", {}},
        {"a0V", {}},
        {"", "empty order key"},
        {"a", "truncated order key: a"},
        {"b0", "truncated order key: b0"},
        {"1a", "invalid order key head: 1"},
        {QStringLiteral("\u00e90"), QStringLiteral("invalid order key head: \u00e9")},
        {"a0-", "non-alphabet character in a0-"},
        {"a-0V", "non-alphabet character in a-0V"}, // the fraction is checked before the integer digits
        {"a00", "non-canonical order key: a00"},
        {"a0V0", "non-canonical order key: a0V0"},
        {smallestOrderKeyPlus(""), "smallest integer is reserved"},
        {truncatedSmallest, "truncated order key: " + truncatedSmallest},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // validating reports failure as an empty optional, while validated throws. Both must agree
        // on every row.
        EXPECT_EQ(FractionalOrderKey::validating(c.text).has_value(), c.failure.isEmpty());
        if (c.failure.isEmpty()) {
            EXPECT_EQ(FractionalOrderKey::validated(c.text).rawValue(), c.text);
            continue;
        }
        try {
            (void)FractionalOrderKey::validated(c.text);
            // ADD_FAILURE records the failure and lets the loop go on to the remaining cases.
            ADD_FAILURE() << "accepted";
        } catch (const FractionalOrderKeyFailure &failure) {
            EXPECT_EQ(failure, FractionalOrderKeyFailure::malformed(c.failure));
        }
    }
}

TEST(FractionalOrderKeyTest, KeyBetweenBounds)
{
    struct Case {
        QString lower; // empty: open end
        QString upper;
        QString expected;
    };
    const QString largest = QStringLiteral("z") + QString(26, u'z');
    // With an open end the integer steps by one, so "az" carries to "b00" and "a0" goes down to
    // "Zz". Between neighbouring integers the fraction takes the middle digit, rounded up: from a0
    // (0) to a0V (31) the middle 15.5 gives 16, which is G. When no digit lies between, the key
    // grows, as from "a0" to "a01", which gives "a00V". Past the largest integer only a fraction
    // can be added.
    const std::vector<Case> cases{
        {"", "", "a0"},          {"a0", "", "a1"},        {"az", "", "b00"},        {"Zz", "", "a0"},
        {"", "a0", "Zz"},        {"", "a1", "a0"},        {"", "a0V", "a0"},        {"", "Zz", "Zy"},
        {"", "b00", "az"},       {"a0", "a1", "a0V"},     {"a0", "a2", "a1"},       {"a1", "a2", "a1V"},
        {"a0", "a0V", "a0G"},    {"a0V", "a1", "a0l"},    {"a0V", "a0W", "a0VV"},   {"a0V", "a0X", "a0W"},
        {"a0", "a01", "a00V"},   {"Zz", "a0", "ZzV"},     {"b00", "b01", "b00V"},   {"a9", "", "aA"},
        {"Yzz", "", "Z0"},       {"", "Z0", "Yzz"},       {"a0", "a001", "a000V"},
        {"", smallestOrderKeyPlus("V"), smallestOrderKeyPlus("G")},
        {"", QStringLiteral("A") + QString(25, u'0') + QStringLiteral("1"), smallestOrderKeyPlus("V")},
        {largest, "", largest + QStringLiteral("V")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.lower + " .. " + c.upper).toStdString());
        const FractionalOrderKey key = FractionalOrderKey::between(orderKeyOrNone(c.lower), orderKeyOrNone(c.upper));
        EXPECT_EQ(key.rawValue(), c.expected);
        if (!c.lower.isEmpty()) {
            // The order is checked apart from the expected text, so a wrong table entry cannot
            // hide a key outside its bounds.
            EXPECT_LT(FractionalOrderKey::validated(c.lower), key);
        }
        if (!c.upper.isEmpty()) {
            EXPECT_LT(key, FractionalOrderKey::validated(c.upper));
        }
    }
}

TEST(FractionalOrderKeyTest, BoundsThatAreNotAscendingAreRefused)
{
    // Equal bounds are refused as well as reversed ones, since no key fits strictly between them.
    for (const auto &[lower, upper] : {std::pair{"a1", "a1"}, std::pair{"a1", "a0"}}) {
        SCOPED_TRACE(std::string(lower) + " " + upper);
        try {
            (void)FractionalOrderKey::between(orderKeyOrNone(lower), orderKeyOrNone(upper));
            ADD_FAILURE() << "made a key";
        } catch (const FractionalOrderKeyFailure &failure) {
            EXPECT_EQ(failure, FractionalOrderKeyFailure::notAscending(lower, upper));
        }
    }
}

TEST(FractionalOrderKeyTest, SeveralKeysBetweenBounds)
{
    struct Case {
        qsizetype count;
        QString lower;
        QString upper;
        QStringList expected;
    };
    // With two bounds the range is halved again and again. Five keys between a0 and a1 start with
    // a0V in the middle, then a0G and a0l on either side, then a08 and a0d. For two keys the extra
    // one goes to the left half, hence a0G before a0V.
    const std::vector<Case> cases{
        {3, "", "", {"a0", "a1", "a2"}},
        {4, "a0", "", {"a1", "a2", "a3", "a4"}},
        {3, "", "a0", {"Zx", "Zy", "Zz"}},
        {5, "a0", "a1", {"a08", "a0G", "a0V", "a0d", "a0l"}},
        {2, "a0", "a1", {"a0G", "a0V"}},
        {0, "a1", "a0", {}}, // nothing is asked, so the bounds are not looked at
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(orderKeyRawValues(FractionalOrderKey::keys(c.count, orderKeyOrNone(c.lower), orderKeyOrNone(c.upper))),
                  c.expected);
    }
}

TEST(FractionalOrderKeyTest, RepeatedInsertionAtOnePlaceGrowsValidKeysPastTheMaximumLength)
{
    const FractionalOrderKey lower = FractionalOrderKey::first();
    FractionalOrderKey upper = FractionalOrderKey::validated(u"a1");
    // Each new key becomes the next upper bound, the worst case for growth. The last digit runs V,
    // G, 8, 4, 2, 1 and then another digit is needed, so a key gains about one character every six
    // insertions.
    for (int i = 0; i < 500; ++i) {
        const FractionalOrderKey key = FractionalOrderKey::between(lower, upper);
        ASSERT_TRUE(FractionalOrderKey::validating(key.rawValue())) << key.rawValue().toStdString();
        ASSERT_LT(lower, key);
        ASSERT_LT(key, upper);
        upper = key;
    }
    // Still a valid key: the owner renumbers its list rather than the key being refused.
    EXPECT_TRUE(upper.exceedsMaximumLength());
    EXPECT_FALSE(FractionalOrderKey::first().exceedsMaximumLength());
}

TEST(FractionalOrderKeyTest, OrderIsByBytesAndJSONIsTheRawText)
{
    const auto key = [](const char *text) { return FractionalOrderKey::validated(QString::fromLatin1(text)); };
    EXPECT_LT(key("a0"), key("a0V"));
    EXPECT_LT(key("a0V"), key("a1"));
    EXPECT_LT(key("a1"), key("b00"));
    // Upper-case heads sort below lower-case ones because Z comes before a in ASCII. A comparison
    // by locale could break this and reorder lists.
    EXPECT_LT(key("Zz"), key("a0"));
    EXPECT_EQ(FractionalOrderKey(), FractionalOrderKey::first());
    EXPECT_EQ(FractionalOrderKey::first().rawValue(), QStringLiteral("a0"));

    EXPECT_EQ(nlohmann::json(key("a0V")), nlohmann::json("a0V"));
    EXPECT_EQ(nlohmann::json("b00").get<FractionalOrderKey>(), key("b00"));
    // Reading JSON goes through the same validation, and its failure reaches the caller with its
    // own type and message.
    try {
        (void)nlohmann::json("a00").get<FractionalOrderKey>();
        ADD_FAILURE() << "read a non-canonical key";
    } catch (const FractionalOrderKeyFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("non-canonical order key: a00"));
    }
}

} // namespace
} // namespace tavrel
