#include "Foundation/DeterministicUuid.h"
#include "Foundation/Uuid.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

TEST(DeterministicUuid, IsTheVersionFiveFormOfTheTextsSha256)
{
    // SHA-256("abc") begins ba7816bf 8f01cfea 414140de 5dae2223: byte 6 takes version 5, byte 8 the variant.
    EXPECT_EQ(uuidLowerText(deterministicUUID(QStringLiteral("abc"))), QStringLiteral("ba7816bf-8f01-5fea-8141-40de5dae2223"));
    // SHA-256("") begins e3b0c442 98fc1c14 9afbf4c8 996fb924.
    EXPECT_EQ(uuidLowerText(deterministicUUID(QString())), QStringLiteral("e3b0c442-98fc-5c14-9afb-f4c8996fb924"));
}

TEST(DeterministicUuid, HashesUtf8AndTellsTextsApart)
{
    const QString text = QStringLiteral("legacy-learning|anonymous:\u00e9");
    const QUuid first = deterministicUUID(text);
    EXPECT_EQ(first, deterministicUUID(QString(text)));
    EXPECT_NE(first, deterministicUUID(QStringLiteral("legacy-learning|anonymous:e\u0301")));
    EXPECT_EQ(first.version(), QUuid::Sha1); // QUuid names version 5 after SHA-1
    EXPECT_EQ(first.variant(), QUuid::DCE);
}

} // namespace
} // namespace tavrel
