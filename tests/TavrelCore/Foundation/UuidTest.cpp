/*
 * Checks that both overloads of parseUuidText take the hyphenated 36-character form in any letter
 * case and nothing else, and that the text functions write it in one fixed case.
 */
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(UuidText, ReadsOnlyCanonicalTextInAnyCase)
{
    const QUuid expected = QUuid::fromString(QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100"));
    for (const char *text : {"0F0E0D0C-0B0A-4908-8706-050403020100", "0f0e0d0c-0b0a-4908-8706-050403020100", "0f0E0d0C-0b0A-4908-8706-050403020100"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseUuidText(QString::fromLatin1(text)), expected);
        EXPECT_EQ(parseUuidText(std::string_view(text)), expected);
    }
    // In order: empty, one digit short, braces, no hyphens, a final "G", a leading space that
    // keeps the length at 36, and an underscore for a hyphen.
    for (const char *text : {"", "0F0E0D0C-0B0A-4908-8706-05040302010", "{0F0E0D0C-0B0A-4908-8706-050403020100}",
                             "0F0E0D0C0B0A49088706050403020100", "0F0E0D0C-0B0A-4908-8706-05040302010G", " 0F0E0D0C-0B0A-4908-8706-05040302010",
                             "0F0E0D0C-0B0A-4908-8706_050403020100"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseUuidText(QString::fromLatin1(text)));
        EXPECT_FALSE(parseUuidText(std::string_view(text)));
    }
    EXPECT_EQ(uuidUpperText(expected), "0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(uuidLowerText(expected), "0f0e0d0c-0b0a-4908-8706-050403020100");
}
