/*
 * Checks calendar days, times of day, weekdays and their conversions to instants, text and JSON. A
 * LocalDate keeps the numbers it was given, even for a day such as 31 February, and resolves them
 * to a real day only when arithmetic, a weekday or an instant needs one. Instants are formed in a
 * named time zone and come back in UTC, so the zone tests go both ways and compare what is read
 * back. Most tests are tables of cases, with a trace that names the failing row.
 */
#include "Calendar/LocalDate.h"

#include "Foundation/CodingField.h"
#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"

#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace tavrel;

namespace calendar_days_test {

// The texts end in Z, so they are read as UTC; toUTC keeps the result in that form.
QDateTime utcInstant(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

// A record with a day among its keys, so a reading failure must name the key.
struct DayRecord {
    LocalDate day;
    std::optional<LocalTime> at;
    // Each field pairs a JSON key with a member. The key is what a reading error gives as its
    // path, and the optional member may be absent.
    static constexpr std::tuple codingFields{CodingField{"day", &DayRecord::day},
                                             CodingField{"at", &DayRecord::at}};
};

// Gives each type a plain function that fits the table of readers below. The value is dropped
// because only the error matters there.
template <typename T>
void readJsonAs(const nlohmann::json &json)
{
    (void)json.get<T>();
}

} // namespace calendar_days_test

using namespace calendar_days_test;

TEST(CalendarDaysAndTimes, AStoredDayThatIsNotRealResolvesLeniently)
{
    struct Case {
        LocalDate stored;
        LocalDate nextDay;
        Weekday weekday;
        LocalDate nextMonth;
    };
    // The surplus carries over: 31 February 2025 is three days past the 28th, so it resolves to
    // Monday 3 March, and one day more is 4 March. Day 0 is the last day of the month before, and
    // month 0 is December of the year before. Adding a month starts from the resolved day, so 3
    // March gives 3 April.
    const Case cases[] = {
        {{2025, 2, 31}, {2025, 3, 4}, Weekday::monday, {2025, 4, 3}},
        {{2024, 2, 30}, {2024, 3, 2}, Weekday::friday, {2024, 4, 1}},
        {{2025, 4, 31}, {2025, 5, 2}, Weekday::thursday, {2025, 6, 1}},
        {{2025, 13, 1}, {2026, 1, 2}, Weekday::thursday, {2026, 2, 1}},
        {{2025, 3, 0}, {2025, 3, 1}, Weekday::friday, {2025, 3, 28}},
        {{2025, 0, 15}, {2024, 12, 16}, Weekday::sunday, {2025, 1, 15}},
        // Out of reach: the year is past the held range, so nothing moves and the weekday is Monday.
        {{2'000'000'000, 1, 1}, {2'000'000'000, 1, 1}, Weekday::monday, {2'000'000'000, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.isoString().toStdString());
        EXPECT_EQ(c.stored.adding(1), c.nextDay);
        // Adding nothing returns the stored numbers untouched: 31 February stays as it is and does
        // not turn into 3 March.
        EXPECT_EQ(c.stored.adding(0), c.stored);
        EXPECT_EQ(c.stored.addingMonths(0), c.stored);
        EXPECT_EQ(weekday(c.stored), c.weekday);
        EXPECT_EQ(c.stored.addingMonths(1), c.nextMonth);
    }
}

TEST(CalendarDaysAndTimes, MonthArithmeticKeepsTheDayOrTakesTheMonthsLastDay)
{
    struct Case {
        LocalDate from;
        std::int64_t months;
        LocalDate expected;
    };
    // A real day never spills into the month after: 31 January plus one month is 28 February, or
    // 29 in the leap year 2024. This differs from a stored 31 February, which carries into March.
    const Case cases[] = {
        {{2025, 1, 31}, 1, {2025, 2, 28}},
        {{2024, 1, 31}, 1, {2024, 2, 29}},
        {{2025, 3, 31}, -1, {2025, 2, 28}},
        {{2025, 1, 15}, 1, {2025, 2, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.isoString().toStdString());
        EXPECT_EQ(c.from.addingMonths(c.months), c.expected);
    }
}

TEST(CalendarDaysAndTimes, WeeksAndMonthsHaveBounds)
{
    const LocalDate sunday{2025, 1, 5};
    EXPECT_EQ(weekday(sunday), Weekday::sunday);
    struct Case {
        LocalDate day;
        Weekday first;
        LocalDate start;
        LocalDate end;
    };
    // The week starts 0 to 6 days back, on the nearest given weekday, and ends 6 days after its
    // start. Sunday 5 January 2025 closes the week of 30 December when Monday comes first, but
    // opens its own week when Sunday does.
    const Case cases[] = {
        {sunday, Weekday::monday, {2024, 12, 30}, {2025, 1, 5}},
        {sunday, Weekday::sunday, {2025, 1, 5}, {2025, 1, 11}},
        {{2024, 12, 30}, Weekday::monday, {2024, 12, 30}, {2025, 1, 5}},
        {{2025, 1, 1}, Weekday::saturday, {2024, 12, 28}, {2025, 1, 3}},
        {{2025, 1, 4}, Weekday::saturday, {2025, 1, 4}, {2025, 1, 10}},
    };
    for (const Case &c : cases) {
        // The first weekday is part of the trace because the same Sunday appears in two rows.
        SCOPED_TRACE((c.day.isoString() + u' ' + QString::number(rawValue(c.first))).toStdString());
        EXPECT_EQ(c.day.startOfWeek(c.first), c.start);
        EXPECT_EQ(c.day.endOfWeek(c.first), c.end);
    }

    // Each day of a leap February must give the same two bounds, including the first and last day
    // themselves.
    for (const LocalDate &day : LocalDate::days({2024, 2, 1}, {2024, 2, 29})) {
        EXPECT_EQ(day.startOfMonth(), (LocalDate{2024, 2, 1}));
        EXPECT_EQ(day.endOfMonth(), (LocalDate{2024, 2, 29}));
    }
    EXPECT_EQ((LocalDate{2025, 2, 10}).endOfMonth(), (LocalDate{2025, 2, 28}));
    // December must end in its own year, without stepping into the next.
    EXPECT_EQ((LocalDate{2025, 12, 10}).endOfMonth(), (LocalDate{2025, 12, 31}));
}

TEST(CalendarDaysAndTimes, DayRangesIncludeBothEndsAndAlwaysEnd)
{
    // Joining the texts shows the days as stored, so 2025-02-31 stays visible, and a failure
    // prints the whole list.
    const auto dayTexts = [](const std::vector<LocalDate> &days) {
        QStringList texts;
        for (const LocalDate &day : days)
            texts << day.isoString();
        return texts.join(u',');
    };
    EXPECT_EQ(dayTexts(LocalDate::days({2025, 1, 30}, {2025, 2, 2})), "2025-01-30,2025-01-31,2025-02-01,2025-02-02");
    // A start after the end gives no days at all, while equal ends give that one day.
    EXPECT_EQ(dayTexts(LocalDate::days({2025, 2, 2}, {2025, 1, 30})), "");
    EXPECT_EQ(dayTexts(LocalDate::days({2025, 2, 2}, {2025, 2, 2})), "2025-02-02");
    // The start is listed as stored, then the days after the day it resolves to.
    EXPECT_EQ(dayTexts(LocalDate::days({2025, 2, 31}, {2025, 3, 5})), "2025-02-31,2025-03-04,2025-03-05");
    // A start out of reach cannot advance: it is listed alone rather than forever.
    const LocalDate farAway{2'000'000'000, 1, 1};
    EXPECT_EQ(LocalDate::days(farAway, {2'000'000'000, 1, 3}), std::vector<LocalDate>{farAway});
    // Days stop being reachable at the end of this year, so the list holds 2 days where 30
    // December to 5 January would otherwise make 7.
    EXPECT_EQ(LocalDate::days({1'000'000'000, 12, 30}, {1'000'000'001, 1, 5}).size(), 2u);
}

TEST(CalendarDaysAndTimes, TextFormsReadBackAndRefuseEverythingElse)
{
    struct DayCase {
        const char *text;
        std::optional<LocalDate> day;
    };
    // The parts must be 4, 2 and 2 characters wide, with months 1 to 12 and days 1 to 31. The
    // length of the month is not checked, so 2025-02-31 reads and is resolved later. A plus sign
    // takes up one of the places, which is why +025 is the year 25.
    const DayCase days[] = {
        {"2025-01-05", LocalDate{2025, 1, 5}},
        {"2025-02-31", LocalDate{2025, 2, 31}},
        {"0000-01-01", LocalDate{0, 1, 1}},
        {"+025-01-05", LocalDate{25, 1, 5}},
        {"2025-1-05", std::nullopt},
        {"2025-01-5", std::nullopt},
        {"25-01-05", std::nullopt},
        {"2025-01-05T10:00", std::nullopt},
        {" 2025-01-05", std::nullopt},
        {"2025-01-05 ", std::nullopt},
        {"2025-01-05-", std::nullopt},
        {"2025--01-05", std::nullopt},
        {"2025-13-05", std::nullopt},
        {"2025-00-05", std::nullopt},
        {"2025-01-32", std::nullopt},
        {"12345-01-01", std::nullopt},
        // A sign is read as before: "+" leads any part, a "-" inside a part is one separator too many.
        {"+025-+1-05", LocalDate{25, 1, 5}},
        {"-025-01-05", std::nullopt},
        {"2025-0--05", std::nullopt},
    };
    for (const DayCase &c : days) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(localDateFromText(QString::fromLatin1(c.text)), c.day);
        // The value keeps numbers and not the sign, so +025-01-05 cannot be written back as it
        // was. Only years from 1000 on are compared.
        if (c.day && c.day->year >= 1000) {
            EXPECT_EQ(c.day->isoString(), QString::fromLatin1(c.text));
        }
    }
    // Writing does not cut longer years, but the reader above refuses this very text. Text forms
    // therefore read back only up to the year 9999.
    EXPECT_EQ((LocalDate{12345, 1, 1}).isoString(), "12345-01-01");

    struct TimeCase {
        const char *text;
        std::optional<LocalTime> time;
    };
    // Both parts need two characters, and a plus sign may be one of them. The last refused texts
    // are five characters long like a good one, so the length alone cannot rule them out.
    const TimeCase times[] = {
        {"09:05", LocalTime(9, 5)}, {"00:00", LocalTime(0, 0)}, {"23:59", LocalTime(23, 59)},
        {"9:05", std::nullopt},     {"09:5", std::nullopt},     {"24:00", std::nullopt},
        {"23:60", std::nullopt},    {"09:05:00", std::nullopt}, {"", std::nullopt},
        {"+9:05", LocalTime(9, 5)}, {"-1:05", std::nullopt},    {"12:3:", std::nullopt},
        {":1:05", std::nullopt},
    };
    for (const TimeCase &c : times) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(localTimeFromText(QString::fromLatin1(c.text)), c.time);
    }
}

TEST(CalendarDaysAndTimes, TimesOfDayClampCountMinutesAndOrderWithTheirDay)
{
    // Each part is held to its own range: hour 25 becomes 23 and minute -3 becomes 0, with nothing
    // carried between them. Reading text is stricter and refuses 24:00.
    EXPECT_EQ(LocalTime(25, -3), LocalTime(23, 0));
    EXPECT_EQ(LocalTime(9, 0).minutesUntil(LocalTime(10, 30)), 90);
    // The count is signed and does not wrap past midnight: from 10:30 back to 9:00 is -90, not the
    // 1350 minutes until the next morning.
    EXPECT_EQ(LocalTime(10, 30).minutesUntil(LocalTime(9, 0)), -90);
    EXPECT_EQ(LocalTime(9, 0).minutesUntil(LocalTime(9, 0)), 0);
    EXPECT_LT(LocalTime(9, 59), LocalTime(10, 0));

    // 23:59 on the 4th comes before 00:00 on the 5th, so the day must be compared before the time.
    const LocalDateTime earlierDayLate{{2025, 1, 4}, LocalTime(23, 59)};
    const LocalDateTime laterDayEarly{{2025, 1, 5}, LocalTime(0, 0)};
    const LocalDateTime laterDayLater{{2025, 1, 5}, LocalTime(9, 5)};
    EXPECT_LT(earlierDayLate, laterDayEarly);
    EXPECT_LT(laterDayEarly, laterDayLater);
    EXPECT_EQ(laterDayLater.description(), "2025-01-05 09:05");
    // Two of the three entries are equal, so the set keeps 2. This works only while equal values
    // also have equal hashes.
    const QSet<LocalDateTime> set{laterDayLater, LocalDateTime{{2025, 1, 5}, LocalTime(9, 5)}, laterDayEarly};
    EXPECT_EQ(set.size(), 2);
}

TEST(CalendarDaysAndTimes, WeekdaysMapToTheCalendarsSundayFirstNumbers)
{
    // Three numberings meet here. Wednesday is at position 2 in a week that starts on Monday, is 4
    // in the calendar's count from Sunday as 1, and is written as 3 in JSON.
    const int calendarNumbers[] = {2, 3, 4, 5, 6, 7, 1};
    for (std::size_t i = 0; i < 7; ++i) {
        const Weekday day = allCases<Weekday>()[i];
        EXPECT_EQ(calendarWeekday(day), calendarNumbers[i]);
        EXPECT_EQ(weekdayFromCalendarWeekday(calendarNumbers[i]), day);
        EXPECT_EQ(weekPosition(day), static_cast<int>(i));
    }
    // 0 and 8 lie just outside 1 to 7 and give no weekday; they do not wrap around.
    EXPECT_EQ(weekdayFromCalendarWeekday(0), std::nullopt);
    EXPECT_EQ(weekdayFromCalendarWeekday(8), std::nullopt);
}

TEST(CalendarDaysAndTimes, WallTimesBecomeInstantsInANamedZone)
{
    struct Case {
        const char *zone;
        LocalDate day;
        std::optional<LocalTime> time;
        const char *instant;
        // Kept apart from the day and time put in, because a skipped time or an unreal day reads
        // back as something else.
        LocalDateTime readBack;
    };
    // A missing time means the start of the day. Berlin is two hours ahead of UTC in July, so
    // 09:05 becomes 07:05Z. On 10 March 2024 New York has no 02:30; moved forward by the hour it
    // is 03:30, which is 07:30Z. On 3 November 01:30 happens twice, at 05:30Z and 06:30Z, and the
    // first is taken.
    const Case cases[] = {
        {"UTC", {2025, 1, 5}, std::nullopt, "2025-01-05T00:00:00Z", {{2025, 1, 5}, {}}},
        {"Europe/Berlin", {2025, 7, 1}, LocalTime(9, 5), "2025-07-01T07:05:00Z", {{2025, 7, 1}, LocalTime(9, 5)}},
        {"America/New_York", {2025, 3, 3}, LocalTime(9, 0), "2025-03-03T14:00:00Z", {{2025, 3, 3}, LocalTime(9, 0)}},
        // A stored day that is not real lands where it resolves.
        {"UTC", {2025, 2, 31}, LocalTime(8, 0), "2025-03-03T08:00:00Z", {{2025, 3, 3}, LocalTime(8, 0)}},
        // Gaps move forward by their length: Santiago skips its midnight, New York 02:00-03:00, Apia a
        // whole day.
        {"America/Santiago", {2024, 9, 8}, std::nullopt, "2024-09-08T04:00:00Z", {{2024, 9, 8}, LocalTime(1, 0)}},
        {"America/New_York", {2024, 3, 10}, LocalTime(2, 30), "2024-03-10T07:30:00Z", {{2024, 3, 10}, LocalTime(3, 30)}},
        {"Pacific/Apia", {2011, 12, 30}, LocalTime(12, 0), "2011-12-30T22:00:00Z", {{2011, 12, 31}, LocalTime(12, 0)}},
        // Overlaps take the first, earlier instant.
        {"America/New_York", {2024, 11, 3}, LocalTime(1, 30), "2024-11-03T05:30:00Z", {{2024, 11, 3}, LocalTime(1, 30)}},
        {"Europe/Berlin", {2024, 10, 27}, LocalTime(2, 30), "2024-10-27T00:30:00Z", {{2024, 10, 27}, LocalTime(2, 30)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + ' ' + c.day.isoString().toStdString());
        const std::optional<QTimeZone> zone = timeZoneNamed(QString::fromLatin1(c.zone));
        // The zone is dereferenced below, so an unknown name must end the test here.
        ASSERT_TRUE(zone);
        const QDateTime at = c.day.instant(c.time, *zone);
        EXPECT_EQ(at, utcInstant(c.instant));
        // QDateTime equality compares the moment and not how it is expressed, so UTC needs a check
        // of its own.
        EXPECT_EQ(at.timeSpec(), Qt::UTC);
        EXPECT_EQ(LocalDateTime::of(at, *zone), c.readBack);
        // The day with a time and the combined value must agree on the instant. A row without a
        // time has no combined value to compare.
        if (c.time) {
            EXPECT_EQ((LocalDateTime{c.day, *c.time}).instant(*zone), at);
        }
    }

    // Out of reach: the Unix epoch, as no real day ever gives.
    EXPECT_EQ((LocalDate{2'000'000'000, 1, 1}).instant(std::nullopt, QTimeZone::utc()), utcInstant("1970-01-01T00:00:00Z"));
}

TEST(CalendarDaysAndTimes, EveryMidnightReadsBackAsItsDayInEveryZone)
{
    // The zones cover awkward cases: Santiago and Havana change their clocks at midnight, Lord
    // Howe shifts by half an hour, and Kathmandu is 5 hours 45 minutes ahead of UTC.
    for (const char *name : {"America/Santiago", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe",
                             "Asia/Kathmandu", "America/Havana"}) {
        SCOPED_TRACE(name);
        const std::optional<QTimeZone> zone = timeZoneNamed(QString::fromLatin1(name));
        ASSERT_TRUE(zone);
        // The range covers 731 days, a leap year and a common one, so each yearly clock change is
        // met twice.
        for (const LocalDate &day : LocalDate::days({2024, 1, 1}, {2025, 12, 31})) {
            const QDateTime midnight = day.instant(std::nullopt, *zone);
            // Where midnight is skipped the instant is 01:00, which is still the same day; moving
            // it backward would land on the day before. The assertion stops at the first bad day.
            ASSERT_EQ(LocalDate::of(midnight, *zone), day) << day.isoString().toStdString();
            ASSERT_EQ(day.instant(std::nullopt, *zone), midnight);
        }
    }
}

TEST(CalendarDaysAndTimes, InstantsGiveTheirDayAndTimeInTheZone)
{
    // The 59 seconds are dropped, not rounded, which gives 23:30. Kathmandu adds 5:45, so the same
    // instant is 05:15 on the next day.
    const QDateTime instant = utcInstant("2026-03-09T23:30:59Z");
    EXPECT_EQ(LocalTime::of(instant, QTimeZone::utc()), LocalTime(23, 30));
    EXPECT_EQ(LocalDateTime::of(instant, *timeZoneNamed("Asia/Kathmandu")),
              (LocalDateTime{{2026, 3, 10}, LocalTime(5, 15)}));
    // An invalid instant gives fixed values, 0001-01-01 and 00:00, so callers that must notice it
    // have to check before converting.
    EXPECT_EQ(LocalDate::of(QDateTime(), QTimeZone::utc()), (LocalDate{1, 1, 1}));
    EXPECT_EQ(LocalTime::of(QDateTime(), QTimeZone::utc()), LocalTime(0, 0));
    // A zone the system does not know is none; an invalid one handed over anyway reads as UTC.
    EXPECT_EQ(timeZoneNamed("Mars/Base"), std::nullopt);
    EXPECT_EQ(timeZoneNamed(""), std::nullopt);
    EXPECT_EQ((LocalDate{2025, 1, 5}).instant(LocalTime(9, 0), QTimeZone("Mars/Base")),
              utcInstant("2025-01-05T09:00:00Z"));
}

TEST(CalendarDaysAndTimes, JsonFormsWriteTextAndRefuseWhatDoesNotRead)
{
    EXPECT_EQ(nlohmann::json(LocalDate{2025, 1, 5}), "2025-01-05");
    EXPECT_EQ(nlohmann::json(LocalTime(9, 5)), "09:05");
    EXPECT_EQ(nlohmann::json(Weekday::wednesday), 3);
    const LocalDateTime meeting{{2025, 1, 5}, LocalTime(9, 5)};
    // The comparison is between parsed objects, so the order of the keys does not matter.
    EXPECT_EQ(nlohmann::json(meeting), nlohmann::json::parse(R"({"date":"2025-01-05","time":"09:05"})"));
    EXPECT_EQ(nlohmann::json(meeting).get<LocalDateTime>(), meeting);
    // JSON follows the same rule as plain text: a day that is not real is read and kept as stored.
    EXPECT_EQ(nlohmann::json("2025-02-31").get<LocalDate>(), (LocalDate{2025, 2, 31}));
    EXPECT_EQ(nlohmann::json(7).get<Weekday>(), Weekday::sunday);

    struct Case {
        const char *json;
        // Holds either a plain function, as readJsonAs gives, or the lambda for the record, which
        // has to pass a name as well.
        std::function<void(const nlohmann::json &)> read;
        DecodingError::Kind kind;
        // Empty when the value stands alone, otherwise the key of the field that could not be
        // read. The name "record" is not part of it.
        const char *path;
        const char *description;
    };
    const auto readRecord = [](const nlohmann::json &json) { (void)fieldcoding::decodeFields<DayRecord>(json, "record"); };
    const Case cases[] = {
        {R"("x")", &readJsonAs<LocalDate>, DecodingError::Kind::dataCorrupted, "",
         "Expected a yyyy-MM-dd calendar day, got x"},
        {R"("2025-1-5")", &readJsonAs<LocalDate>, DecodingError::Kind::dataCorrupted, "",
         "Expected a yyyy-MM-dd calendar day, got 2025-1-5"},
        {R"("24:00")", &readJsonAs<LocalTime>, DecodingError::Kind::dataCorrupted, "",
         "Expected an HH:mm time of day, got 24:00"},
        {R"({"date":"2025-01-05","time":"9:05"})", &readJsonAs<LocalDateTime>, DecodingError::Kind::dataCorrupted,
         "time", "Expected an HH:mm time of day, got 9:05"},
        {R"({"day":"soon"})", readRecord, DecodingError::Kind::dataCorrupted, "day",
         "Expected a yyyy-MM-dd calendar day, got soon"},
        {R"({"day":"2025-01-05","at":"25:00"})", readRecord, DecodingError::Kind::dataCorrupted, "at",
         "Expected an HH:mm time of day, got 25:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        try {
            c.read(nlohmann::json::parse(c.json));
            // ADD_FAILURE does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "read without an error";
        } catch (const DecodingError &error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.codingPath(), c.path);
            EXPECT_EQ(error.description(), c.description);
        }
    }

    // Malformed shapes fail as errors too, and nothing half-read comes back.
    const char *refused[] = {R"(5)", R"({"date":"2025-01-05"})", R"(8)", R"(0)", R"("3")"};
    // A number stands where day text is expected, and then an object lacks its time. Both must
    // surface as DecodingError, the one type that callers have to catch.
    EXPECT_THROW((void)nlohmann::json::parse(refused[0]).get<LocalDate>(), DecodingError);
    EXPECT_THROW((void)nlohmann::json::parse(refused[1]).get<LocalDateTime>(), DecodingError);
    // 8 and 0 lie just outside the weekday numbers 1 to 7, and the last one is text although its
    // digit would fit.
    for (const char *text : {refused[2], refused[3], refused[4]}) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)nlohmann::json::parse(text).get<Weekday>(), DecodingError);
    }
    // The key "at" is absent, which reads as no time and is not an error.
    const DayRecord read = fieldcoding::decodeFields<DayRecord>(nlohmann::json::parse(R"({"day":"2025-01-05"})"), "record");
    EXPECT_EQ(read.day, (LocalDate{2025, 1, 5}));
    EXPECT_EQ(read.at, std::nullopt);
}
