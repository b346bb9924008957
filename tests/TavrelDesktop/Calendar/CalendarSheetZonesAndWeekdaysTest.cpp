// The class sheet's zone list and weekday row.

#include "Calendar/CalendarTimeZones.h"
#include "Calendar/CalendarWeekdays.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace tavrel;

// Europe/Berlin is listed twice and is also the device's zone, yet comes out once, in front. The
// three UTC names with an offset are dropped, while plain UTC and Etc/GMT+5 stay and are sorted
// with the rest.
TEST(CalendarTimeZoneChoices, DeviceZoneFirstOnceThenTheOthersSortedWithoutOffsetNames)
{
    const QList<QByteArray> available{"Europe/Berlin", "UTC+01:00", "America/New_York", "UTC", "UTC-14:00",
                                      "Asia/Tokyo",    "Europe/Berlin", "Etc/GMT+5", "UTC+05:30"};
    EXPECT_EQ(calendarTimeZoneChoices(available, "Europe/Berlin"),
              (QStringList{"Europe/Berlin", "America/New_York", "Asia/Tokyo", "Etc/GMT+5", "UTC"}));
    // A device zone the system does not list still comes first.
    EXPECT_EQ(calendarTimeZoneChoices({"Asia/Tokyo", "Europe/Berlin"}, "Etc/UTC"),
              (QStringList{"Etc/UTC", "Asia/Tokyo", "Europe/Berlin"}));
    // Without a device zone no blank entry is put in front; the list is just the sorted zones.
    EXPECT_EQ(calendarTimeZoneChoices({"Asia/Tokyo"}, QByteArray()), QStringList{"Asia/Tokyo"});
}

// Etc/UTC and Etc/Universal are turned into UTC, which is listed. Other names pass through,
// Etc/GMT+5 included, and an empty name stays empty.
TEST(CalendarTimeZoneChoices, TheDeviceZoneIsOneTheSystemLists)
{
    // Debian's containers run in "Etc/UTC", which the system knows but does not list, so a class
    // kept in it would be refused.
    struct Case {
        const char *system;
        const char *device;
    };
    for (const Case &c : {Case{"Europe/Berlin", "Europe/Berlin"}, Case{"Etc/UTC", "UTC"}, Case{"Etc/Universal", "UTC"},
                          Case{"UTC", "UTC"}, Case{"Etc/GMT+5", "Etc/GMT+5"}, Case{"", ""}}) {
        SCOPED_TRACE(c.system);
        EXPECT_EQ(calendarDeviceZone(c.system), QByteArray(c.device));
    }
    // The same rule on the machine running the test, whatever its zone is.
    EXPECT_TRUE(QTimeZone::isTimeZoneIdAvailable(CalendarTimeZones::deviceZone().toLatin1()));
}

// Only UTC followed by a signed offset counts, even a zero one such as UTC+00:00. Digits or a sign
// elsewhere don't: Etc/GMT-3 and EST5EDT are ordinary zone names.
TEST(CalendarTimeZoneChoices, OffsetNamesAreTold)
{
    struct Case {
        const char *identifier;
        bool isOffset;
    };
    for (const Case &c : {Case{"UTC+01:00", true}, Case{"UTC-14:00", true}, Case{"UTC+00:00", true},
                          Case{"UTC", false}, Case{"Etc/GMT-3", false}, Case{"Europe/Berlin", false},
                          Case{"EST5EDT", false}}) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(isOffsetZoneName(c.identifier), c.isOffset);
    }
}

// A blank query keeps the whole list. Otherwise case is ignored, an underscore works like a space,
// and each word must be found in the zone in whatever order: "york new" finds America/New_York,
// while "tokyo london" finds nothing, as no zone holds both. For "e" the two Europe zones lead,
// since the American ones only have the letter inside a word.
TEST(CalendarTimeZoneChoices, ATypedQueryFindsZonesByTheStartsOfTheirWordsFirst)
{
    const QStringList choices{"Europe/Berlin", "America/Argentina/Buenos_Aires", "America/New_York",
                              "America/Port-au-Prince", "Asia/Tokyo", "Europe/London", "UTC"};
    struct Query {
        const char *text;
        QStringList found;
    };
    const Query queries[] = {
        {"", choices},
        {"   ", choices},
        {"berlin", {"Europe/Berlin"}},
        {"BERL", {"Europe/Berlin"}},
        {"new york", {"America/New_York"}},
        {"new_york", {"America/New_York"}},
        {"york new", {"America/New_York"}},
        {"prince", {"America/Port-au-Prince"}},
        // Words at a part's start come first, then those inside one; each group keeps the list's order.
        {"e", {"Europe/Berlin", "Europe/London", "America/Argentina/Buenos_Aires", "America/New_York",
               "America/Port-au-Prince"}},
        {"america", {"America/Argentina/Buenos_Aires", "America/New_York", "America/Port-au-Prince"}},
        {"tokyo london", {}},
        {"mars", {}},
    };
    for (const Query &query : queries)
        EXPECT_EQ(calendarTimeZonesMatching(choices, QString::fromUtf8(query.text)), query.found) << query.text;
}

// Comparing addresses shows that both calls return the very same list, not equal copies. The build
// count covers the whole process, so it must be 1 even if other tests asked for the list earlier.
TEST(CalendarTimeZoneChoices, TheSharedListIsBuiltOnceFromTheSystem)
{
    const QStringList &first = CalendarTimeZones::sharedChoices();
    const QStringList &second = CalendarTimeZones::sharedChoices();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(CalendarTimeZones::buildCount(), 1);
    // Stops here when the list is too short, so that first() below is never called on an empty
    // list.
    ASSERT_GT(first.size(), 100);
    EXPECT_EQ(first.first(), CalendarTimeZones::deviceZone());
    EXPECT_EQ(first.count(first.first()), 1);
    EXPECT_TRUE(first.contains(QStringLiteral("Europe/Berlin")));
    for (const QString &identifier : first)
        EXPECT_FALSE(isOffsetZoneName(identifier.toLatin1())) << identifier.toStdString();
}

// The locale supplies the names but not the order. Narrow names repeat, as with T for Tuesday and
// Thursday or the German D for Dienstag and Donnerstag, so a day has to be told by its day value,
// not by its letter.
TEST(CalendarWeekdaySymbols, MondayFirstWithNarrowAndFullNamesWhateverTheLocaleStartsOn)
{
    struct Case {
        QLocale locale;
        QStringList narrow;
        QString firstFull;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), {"M", "T", "W", "T", "F", "S", "S"}, "Monday"},
        // The United States start their week on Sunday; the row still starts on Monday.
        {QLocale(QLocale::English, QLocale::UnitedStates), {"M", "T", "W", "T", "F", "S", "S"}, "Monday"},
        {QLocale(QLocale::German, QLocale::Germany), {"M", "D", "M", "D", "F", "S", "S"}, "Montag"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        const QList<WeekdaySymbol> symbols = mondayFirstWeekdaySymbols(c.locale);
        // Must hold before first() and last() are read, which need a list with something in it.
        ASSERT_EQ(symbols.size(), 7);
        QStringList narrow;
        for (const WeekdaySymbol &symbol : symbols)
            narrow.append(symbol.narrowName);
        EXPECT_EQ(narrow, c.narrow);
        EXPECT_EQ(symbols.first().day, Weekday::monday);
        EXPECT_EQ(symbols.last().day, Weekday::sunday);
        EXPECT_EQ(symbols.first().fullName, c.firstFull);
    }
}

// The changed set is the return value. Taking out the last day gives an empty set instead of
// keeping one day selected, so code that needs at least one weekday has to check for that itself.
TEST(CalendarWeekdaySymbols, TogglingPutsInTakesOutAndMayEmptyTheSet)
{
    EXPECT_EQ(togglingWeekday({Weekday::wednesday}, Weekday::friday), (std::set{Weekday::wednesday, Weekday::friday}));
    EXPECT_EQ(togglingWeekday({Weekday::wednesday, Weekday::friday}, Weekday::wednesday), std::set{Weekday::friday});
    EXPECT_TRUE(togglingWeekday({Weekday::wednesday}, Weekday::wednesday).empty());
}
