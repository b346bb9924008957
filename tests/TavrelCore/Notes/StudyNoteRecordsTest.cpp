#include "Notes/StudyNoteRecords.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(FractionalOrderKeyTest, OnlyWellFormedKeysAreAccepted)
{
    struct Case {
        QString text;
        bool valid;
    };
    const std::vector<Case> cases{
        {QStringLiteral("a0"), true},
        {QStringLiteral("a1V"), true},
        {QStringLiteral("Zz"), true},
        {QStringLiteral("b00"), true},
        {QStringLiteral("A") + QString(26, QLatin1Char('0')) + QStringLiteral("V"), true}, // after the reserved key
        {QString(), false},
        {QStringLiteral("a"), false},       // shorter than its head announces
        {QStringLiteral("a10"), false},     // a fraction ending in the zero digit
        {QStringLiteral("0a"), false},      // the head is no letter
        {QStringLiteral("a0-"), false},     // outside the alphabet
        {QStringLiteral("a\u00e9"), false}, // outside the alphabet
        {QStringLiteral("A") + QString(26, QLatin1Char('0')), false}, // the reserved smallest integer
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto key = FractionalOrderKey::validating(c.text);
        EXPECT_EQ(key.has_value(), c.valid);
        if (key) {
            EXPECT_EQ(key->rawValue(), c.text);
        }
    }
}

} // namespace
} // namespace tavrel
