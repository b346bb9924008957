#include "Foundation/QtJson.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Rfc3339.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(Rfc3339, ParsesOffsetsAndFractions)
{
    const QDateTime expected(QDate(2026, 1, 31), QTime(8, 15, 0, 120), Qt::UTC);
    for (const char *text : {"2026-01-31T08:15:00.12Z", "2026-01-31t08:15:00.120z", "2026-01-31T10:15:00.1209+02:00",
                             "2026-01-31 07:45:00.120-00:30"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseRfc3339(QString::fromLatin1(text)), expected);
    }
    for (const char *text : {"2026-01-31T08:15:00", "2026-01-31T08:15Z", "2026-02-30T00:00:00Z", "2026-01-31T24:00:00Z",
                             "2026-01-31T08:15:00.Z", "2026-01-31T08:15:00Zx", "2026-01-31T08:15:60Z", "26-01-31T08:15:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseRfc3339(QString::fromLatin1(text)));
    }
    EXPECT_EQ(formatRfc3339(expected), "2026-01-31T08:15:00.120Z");
}

TEST(QtJson, QtValuesRoundTrip)
{
    const QUuid id = QUuid::fromString(QStringLiteral("0f0e0d0c-0b0a-4908-8706-050403020100"));
    const nlohmann::json json = {{"id", id}, {"at", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)}, {"name", QStringLiteral("Zoë")}};
    EXPECT_EQ(json.dump(), R"({"at":"2026-01-02T03:04:05.006Z","id":"0F0E0D0C-0B0A-4908-8706-050403020100","name":"Zoë"})");
    EXPECT_EQ(json.at("id").get<QUuid>(), id);
    EXPECT_EQ(json.at("name").get<QString>(), QStringLiteral("Zoë"));
    EXPECT_EQ(json.at("at").get<QDateTime>(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    EXPECT_THROW((void)nlohmann::json("x").get<QUuid>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json(3).get<QString>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json("yesterday").get<QDateTime>(), DecodingError);
}
