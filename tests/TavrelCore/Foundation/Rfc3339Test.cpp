/*
 * Checks that RFC 3339 times are read and written exactly and that Qt values survive a trip
 * through nlohmann JSON. Parsing is held against fixed texts, some accepted and some refused.
 * Formatting is held against Qt's own toString, reached through one helper, first for hand-picked
 * instants and then for a pseudo-random sweep of the years 1 to 9999, so agreement with Qt is the
 * measure even for invalid times.
 */
#include "Foundation/QtJson.h"
#include "Foundation/DecodingError.h"
#include "Foundation/Rfc3339.h"

#include <QTimeZone>

#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

using namespace tavrel;

TEST(Rfc3339, ParsesOffsetsAndFractions)
{
    const QDateTime expected(QDate(2026, 1, 31), QTime(8, 15, 0, 120), Qt::UTC);
    // All four name one instant: .12 means 120 ms, .1209 is cut to 120, 10:15 at +02:00 and 07:45
    // at -00:30 are both 08:15 UTC, and a space or a lower-case t and z are accepted.
    for (const char *text : {"2026-01-31T08:15:00.12Z", "2026-01-31t08:15:00.120z", "2026-01-31T10:15:00.1209+02:00",
                             "2026-01-31 07:45:00.120-00:30"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseRfc3339(QString::fromLatin1(text)), expected);
    }
    // Each text breaks one rule: no offset, no seconds, a day or an hour out of range, an empty
    // fraction, trailing text, a leap second, a two-digit year.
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
    // nlohmann objects sort their keys, so "at" is written before "id" although "id" was given
    // first.
    EXPECT_EQ(json.dump(), R"({"at":"2026-01-02T03:04:05.006Z","id":"0F0E0D0C-0B0A-4908-8706-050403020100","name":"Zoë"})");
    EXPECT_EQ(json.at("id").get<QUuid>(), id);
    EXPECT_EQ(json.at("name").get<QString>(), QStringLiteral("Zoë"));
    EXPECT_EQ(json.at("at").get<QDateTime>(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6), Qt::UTC));
    EXPECT_THROW((void)nlohmann::json("x").get<QUuid>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json(3).get<QString>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json("yesterday").get<QDateTime>(), DecodingError);
}

namespace {

QString rfc3339ThroughQt(const QDateTime &instant)
{
    // Z is literal text in this format, so the value has to be in UTC before it is written.
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace

TEST(Rfc3339, FormatsAsQtDoesForEveryYear)
{
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const qint64 qtLast = std::numeric_limits<qint64>::max() / 2; // far beyond any calendar Qt writes tidily
    // 02:00 at +05:30 falls back to 20:30 the day before, 20:00 at -12:00 moves on to 08:00 in the
    // next year, and 23:00 at -01:00 on the last day of 9999 lands in year 10000. The LocalTime
    // row depends on the machine's zone, which both sides of the comparison share.
    const QDateTime cases[] = {
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(9, 2, 3), QTime(4, 5, 6, 7), Qt::UTC),
        QDateTime(QDate(999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1600, 2, 29), QTime(12, 0, 0, 10), Qt::UTC),
        QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(2000, 2, 29), QTime(0, 0, 0, 100), Qt::UTC),
        QDateTime(QDate(2100, 3, 1), QTime(0, 0, 0, 1), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        // Offsets and zones that move the instant across a day or year boundary.
        QDateTime(QDate(2026, 1, 1), QTime(2, 0, 0, 5), Qt::OffsetFromUTC, 5 * 3600 + 1800),
        QDateTime(QDate(2025, 12, 31), QTime(20, 0), Qt::OffsetFromUTC, -12 * 3600),
        QDateTime(QDate(1, 1, 1), QTime(3, 0), Qt::OffsetFromUTC, 2 * 3600),
        QDateTime(QDate(2026, 3, 29), QTime(3, 30), berlin),
        QDateTime(QDate(2026, 7, 1), QTime(12, 0), Qt::LocalTime),
        // Outside four-digit years and invalid: Qt's own text.
        QDateTime(QDate(10000, 1, 1), QTime(0, 0, 0, 1), Qt::UTC),
        QDateTime(QDate(-1, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 0), Qt::OffsetFromUTC, -3600),
        QDateTime::fromMSecsSinceEpoch(qtLast, Qt::UTC),
        QDateTime::fromMSecsSinceEpoch(-qtLast, Qt::UTC),
        QDateTime(),
    };
    for (const QDateTime &instant : cases) {
        SCOPED_TRACE(rfc3339ThroughQt(instant).toStdString());
        EXPECT_EQ(formatRfc3339(instant), rfc3339ThroughQt(instant));
        EXPECT_EQ(rfc3339Utf8(instant).view(), rfc3339ThroughQt(instant).toStdString());
    }
    // A sweep over the whole range, milliseconds included.
    std::uint64_t seed = 88172645463325252ULL;
    const qint64 first = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const qint64 last = QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    for (int i = 0; i < 20000; ++i) {
        // A xorshift step: the fixed seed gives the same instants on each run, and it must not be
        // zero, since zero would stay zero.
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        // `first` is negative, being before 1970, so the remainder is taken unsigned and then
        // added: 0 gives `first` and `last - first` gives `last`, both ends included.
        const QDateTime instant =
            QDateTime::fromMSecsSinceEpoch(first + static_cast<qint64>(seed % static_cast<std::uint64_t>(last - first + 1)), Qt::UTC);
        ASSERT_EQ(formatRfc3339(instant), rfc3339ThroughQt(instant)) << instant.toMSecsSinceEpoch();
    }
}
