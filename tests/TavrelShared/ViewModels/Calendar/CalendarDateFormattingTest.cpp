/*
 * Checks that a template of date fields, a time zone and a locale give a formatter whose text
 * follows the locale's order and the zone's day. The formatters are handed out as references to
 * shared objects, which is tested by comparing addresses and by using one from several threads at
 * once. Instants are written as UTC text, so the zone given to the formatter alone decides which
 * day appears.
 */
#include "ViewModels/Calendar/CalendarDateFormatting.h"

#include <gtest/gtest.h>

#include <QThread>

#include <vector>

namespace tavrel {
namespace {

// Text that does not parse gives an invalid QDateTime, which a formatter turns into an empty
// string.
QDateTime calendarFormattingUtc(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODate);
}

// The template names the fields and not their order: "EEEEdMMMM" comes out as "Monday, 29
// December" for Britain.
struct CalendarTemplateCase {
    const char *formatTemplate;
    const char *instant;
    const char *zone;
    const char *expected;
};

TEST(CalendarDateFormatting, TemplatesResolveToTheLocalesOwnOrderInTheGivenZone)
{
    const QLocale britain(QLocale::English, QLocale::UnitedKingdom);
    const std::vector<CalendarTemplateCase> cases{
        {"LLLLyyyy", "2026-03-01T00:00:00Z", "UTC", "March 2026"},
        {"EEEEdMMMM", "2025-12-29T00:00:00Z", "UTC", "Monday, 29 December"},
        {"dMMM", "2025-12-29T00:00:00Z", "UTC", "29 Dec"},
        {"dMMMyyyy", "2026-01-04T00:00:00Z", "UTC", "4 Jan 2026"},
        {"d", "2025-12-29T00:00:00Z", "UTC", "29"},
        // The zone decides the day: 23:30 UTC is already the next day in Berlin, still the day in New York.
        {"d", "2025-12-29T23:30:00Z", "Europe/Berlin", "30"},
        {"d", "2025-12-30T03:00:00Z", "America/New_York", "29"},
    };
    for (const CalendarTemplateCase &c : cases) {
        const QTimeZone zone(QByteArray(c.zone));
        // Checked first because an invalid zone is formatted as UTC, so a zone missing on the
        // machine would look like a wrong day.
        ASSERT_TRUE(zone.isValid()) << c.zone;
        const auto &formatter = CalendarDateFormatting::formatter(QString::fromLatin1(c.formatTemplate), zone, britain);
        EXPECT_EQ(formatter.string(calendarFormattingUtc(QString::fromLatin1(c.instant))),
                  QString::fromUtf8(c.expected))
            << c.formatTemplate << " in " << c.zone << " (pattern " << formatter.pattern().toStdString() << ")";
    }
}

TEST(CalendarDateFormatting, OneFormatterPerTemplateZoneAndLocaleIsSharedForTheProcess)
{
    const QLocale britain(QLocale::English, QLocale::UnitedKingdom);
    const QLocale germany(QLocale::German, QLocale::Germany);
    const QTimeZone berlin("Europe/Berlin");
    // The reference has to stay valid while later calls add formatters, as the comparisons below
    // use its address again.
    const auto &first = CalendarDateFormatting::formatter(QStringLiteral("dMMM"), berlin, britain);
    EXPECT_EQ(&CalendarDateFormatting::formatter(QStringLiteral("dMMM"), berlin, britain), &first);
    EXPECT_NE(&CalendarDateFormatting::formatter(QStringLiteral("dMMM"), QTimeZone("Asia/Tokyo"), britain), &first);
    EXPECT_NE(&CalendarDateFormatting::formatter(QStringLiteral("dMMMyyyy"), berlin, britain), &first);
    const auto &german = CalendarDateFormatting::formatter(QStringLiteral("dMMMM"), berlin, germany);
    EXPECT_EQ(german.string(calendarFormattingUtc(QStringLiteral("2026-03-05T12:00:00Z"))), QStringLiteral("5. März"));
}

TEST(CalendarDateFormatting, ZonesWithoutAKnownNameAndInvalidInstantsStillFormat)
{
    const QLocale britain(QLocale::English, QLocale::UnitedKingdom);
    // 22:30 UTC is 01:30 on the 6th at three hours ahead and still the 5th in UTC, so the day
    // shows which zone was used.
    const QDateTime lateEvening = calendarFormattingUtc(QStringLiteral("2026-03-05T22:30:00Z"));
    // A fixed offset ICU has no name for keeps its offset.
    EXPECT_EQ(CalendarDateFormatting::formatter(QStringLiteral("d"), QTimeZone(3 * 3600), britain).string(lateEvening),
              QStringLiteral("6"));
    // An invalid zone reads as UTC.
    EXPECT_EQ(CalendarDateFormatting::formatter(QStringLiteral("d"), QTimeZone(), britain).string(lateEvening),
              QStringLiteral("5"));
    EXPECT_TRUE(CalendarDateFormatting::formatter(QStringLiteral("d"), QTimeZone::utc(), britain).string({}).isEmpty());
}

TEST(CalendarDateFormatting, ThreadsShareTheCacheAndTheFormatters)
{
    const QLocale britain(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime instant = calendarFormattingUtc(QStringLiteral("2026-03-01T00:00:00Z"));
    std::vector<QString> results(8);
    std::vector<std::unique_ptr<QThread>> threads;
    // The list has its full size before the threads start, so each one writes its own element and
    // nothing is reallocated under them.
    for (size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back(QThread::create([&results, i, &britain, &instant] {
            for (int round = 0; round < 50; ++round)
                results[i] = CalendarDateFormatting::formatter(QStringLiteral("LLLLyyyy"), QTimeZone::utc(), britain)
                                 .string(instant);
        }));
        threads.back()->start();
    }
    // Joining comes before the results are read and before the locals the threads refer to go out
    // of scope.
    for (auto &thread : threads)
        thread->wait();
    for (const QString &result : results)
        EXPECT_EQ(result, QStringLiteral("March 2026"));
}

} // namespace
} // namespace tavrel
