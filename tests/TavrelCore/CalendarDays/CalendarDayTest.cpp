/*
 * Checks the calendar's value types: class meetings made from a weekly schedule, exam markers, and
 * the snapshot of one day. lecture() builds a schedule and meeting() turns it into the occurrence
 * of a single day without overrides, so a test names just the zone, start or date it is about.
 * That occurrence is then followed through its identity, its conversion to a viewer's time zone
 * and its count in a day. The dates are fixed in 2025 and the expected times are worked out by
 * hand from the zones' UTC offsets.
 */
#include "CalendarDays/CalendarDay.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tavrel::calendar_day_test {

// Written in lower case here, while the ids expected below are in upper case, so the checks also
// pin the letter case that id() writes.
const QUuid classUuid{QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301")};

// The end stays 10:30 whatever start is passed, so tests that pass another start compare start
// times alone.
ClassSchedule lecture(const char *zone, LocalTime start = LocalTime(9, 0))
{
    return ClassSchedule{classUuid,
                         QStringLiteral("Physics"),
                         {Weekday::monday, Weekday::wednesday},
                         start,
                         LocalTime(10, 30),
                         {2025, 3, 3},
                         {2025, 4, 2},
                         QString::fromLatin1(zone),
                         CalendarColorToken::orange,
                         QUuid(QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3302")),
                         std::nullopt};
}

ClassOccurrence meeting(const ClassSchedule &schedule, LocalDate day)
{
    // The four empty values are the overrides for date, start, end and exception id, in that
    // order; a changed order would put a value in the wrong field.
    return ClassOccurrence::fromSchedule(schedule, day, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         ClassOccurrence::Status::scheduled);
}

TEST(ClassOccurrences, AMeetingTakesTheSchedulesValuesWhereNoneAreGiven)
{
    const ClassSchedule schedule = lecture("Europe/Berlin");
    const ClassOccurrence plain = meeting(schedule, {2025, 3, 3});
    EXPECT_EQ(plain.date, (LocalDate{2025, 3, 3}));
    EXPECT_EQ(plain.startTime, LocalTime(9, 0));
    EXPECT_EQ(plain.endTime, LocalTime(10, 30));
    EXPECT_EQ(plain.deckID, schedule.deckID);
    EXPECT_EQ(plain.colorToken, CalendarColorToken::orange);
    EXPECT_FALSE(plain.isRescheduled() || plain.isCancelled());
    // The id joins the class id, without braces, and the ISO date of the day in the pattern with a
    // colon. The next check shows that another day of the same class gets another id.
    EXPECT_EQ(plain.id(), QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301:2025-03-03"));
    EXPECT_NE(meeting(schedule, {2025, 3, 5}).id(), plain.id());

    const QUuid exception = QUuid::createUuid();
    // The second argument is the day in the pattern, 3 March, and the third is the day the class
    // is moved to, 6 March. The id is built from the former and the date field holds the latter.
    const ClassOccurrence moved = ClassOccurrence::fromSchedule(schedule, {2025, 3, 3}, LocalDate{2025, 3, 6},
                                                                LocalTime(11, 0), std::nullopt, exception,
                                                                ClassOccurrence::Status::rescheduled);
    EXPECT_EQ(moved.id(), plain.id()); // the identity of its place in the weekly pattern
    EXPECT_EQ(moved.date, (LocalDate{2025, 3, 6}));
    EXPECT_EQ(moved.startTime, LocalTime(11, 0));
    EXPECT_EQ(moved.endTime, LocalTime(10, 30)); // only a new start: the schedule's end stays
    EXPECT_EQ(moved.exceptionID, exception);
    EXPECT_TRUE(moved.isRescheduled());
    // Equal ids do not make equal occurrences: comparison also sees the changed values.
    EXPECT_NE(moved, plain);
}

// Mondays and Wednesdays 09:00 in New York across both zones' daylight-saving changes (New York on
// 9 March, Berlin on 30 March): the class keeps its wall-clock time, the viewer's clock shifts.
TEST(ClassOccurrences, TheViewersClockFollowsBothZonesAcrossDaylightSavingChanges)
{
    const ClassSchedule schedule = lecture("America/New_York");
    const QTimeZone berlin("Europe/Berlin");
    // Worked through: on 3 March 09:00 in New York (UTC-5) is 14:00 UTC, so 15:00 in Berlin
    // (UTC+1). From 9 March New York is at UTC-4, which gives 13:00 UTC and 14:00 in Berlin. From
    // 30 March Berlin is at UTC+2, so 13:00 UTC is 15:00 again.
    const struct {
        LocalDate day;
        int berlinHour;
    } meetings[] = {{{2025, 3, 3}, 15},  {{2025, 3, 5}, 15},  {{2025, 3, 10}, 14}, {{2025, 3, 12}, 14},
                    {{2025, 3, 17}, 14}, {{2025, 3, 19}, 14}, {{2025, 3, 24}, 14}, {{2025, 3, 26}, 14},
                    {{2025, 3, 31}, 15}, {{2025, 4, 2}, 15}};
    for (const auto &[day, berlinHour] : meetings) {
        const ClassOccurrence occurrence = meeting(schedule, day);
        const auto seen = occurrence.inViewerTimeZone(berlin);
        // ASSERT rather than EXPECT, because the next line dereferences the optional.
        ASSERT_TRUE(seen) << day.isoString().toStdString();
        EXPECT_EQ(*seen, (LocalDateTime{day, LocalTime(berlinHour, 0)})) << day.isoString().toStdString();
        // Toronto keeps New York's offset all along; an unknown class zone is the viewer's own.
        EXPECT_EQ(occurrence.inViewerTimeZone(QTimeZone("America/Toronto")), std::nullopt);
        // An empty result means that the viewer's clock shows the same time as the class, so there
        // is no second time to give.
        EXPECT_EQ(meeting(lecture("Mars/Base"), day).inViewerTimeZone(berlin), std::nullopt);
    }
    // The same wall-clock 09:00 gives two instants: 13:00 UTC when read in New York, and 08:00 UTC
    // for the unknown zone, where the passed viewer zone, Berlin at UTC+1, is used instead.
    EXPECT_EQ(meeting(schedule, {2025, 3, 10}).startInstant(berlin),
              QDateTime(QDate(2025, 3, 10), QTime(13, 0), QTimeZone::utc()));
    EXPECT_EQ(meeting(lecture("Mars/Base"), {2025, 3, 10}).startInstant(berlin),
              QDateTime(QDate(2025, 3, 10), QTime(8, 0), QTimeZone::utc()));
}

TEST(ClassOccurrences, AShiftAcrossMidnightMovesTheViewersDay)
{
    // 23:30 in New York (UTC-4 in summer) is 05:30 the next day in Berlin (UTC+2).
    const ClassOccurrence late = meeting(lecture("America/New_York", LocalTime(23, 30)), {2025, 6, 2});
    // The result carries a date as well as a time, since the day can change: 23:30 on 2 June is
    // 03:30 UTC on 3 June.
    EXPECT_EQ(late.inViewerTimeZone(QTimeZone("Europe/Berlin")), (LocalDateTime{{2025, 6, 3}, LocalTime(5, 30)}));
    // 09:00 in Berlin is 03:00 the same day in New York.
    const ClassOccurrence early = meeting(lecture("Europe/Berlin"), {2025, 6, 2});
    EXPECT_EQ(early.inViewerTimeZone(QTimeZone("America/New_York")), (LocalDateTime{{2025, 6, 2}, LocalTime(3, 0)}));
}

TEST(CalendarDays, ExamMarkersAreNamedByTheirScope)
{
    const QUuid folder{QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3309")};
    const ExamMarker folderExam{StudyPlanScope::folder(folder), QStringLiteral("Finals"), QStringLiteral("Year 2"),
                                {2025, 6, 1}, false};
    EXPECT_EQ(folderExam.id(), QStringLiteral("folder:3F2504E0-4F89-41D3-9A0C-0305E82C3309"));
    EXPECT_TRUE(folderExam.isFolderScope());
    EXPECT_EQ(folderExam.deckID(), std::nullopt);
    ExamMarker later = folderExam;
    // The exam date takes no part in the id, so a marker keeps its identity when the exam is
    // moved, yet the two markers compare unequal.
    later.date = {2025, 7, 1};
    EXPECT_EQ(later.id(), folderExam.id());
    EXPECT_NE(later, folderExam);

    // The same UUID serves as deck here and as folder above; the prefix in the id keeps the two
    // scopes apart.
    const ExamMarker deckExam{StudyPlanScope::deck(folder), QStringLiteral("Quiz"), QStringLiteral("Verbs"),
                              {2025, 6, 1}, true};
    EXPECT_EQ(deckExam.id(), QStringLiteral("deck:3F2504E0-4F89-41D3-9A0C-0305E82C3309"));
    EXPECT_EQ(deckExam.deckID(), folder);
    EXPECT_FALSE(deckExam.isFolderScope());
}

TEST(CalendarDays, ASnapshotCountsItsEntriesButNotItsReviews)
{
    ClassOccurrence cancelled = meeting(lecture("Europe/Berlin"), {2025, 3, 3});
    // A cancelled meeting still counts as an entry of its day.
    cancelled.status = ClassOccurrence::Status::cancelled;
    const CalendarDaySnapshot withMeeting{{2025, 3, 3}, 0, {}, {}, {cancelled}};
    EXPECT_EQ(withMeeting.entryCount(), 1);
    EXPECT_TRUE(withMeeting.hasEntries());
    EXPECT_EQ(withMeeting.activityLevel(), CalendarActivityLevel::none);

    // Reviews feed the activity level and not the entry count: 12 reviews give medium and 20 give
    // high, while the snapshot above with 0 reviews and one meeting gives none.
    const CalendarDaySnapshot reviewsOnly{{2025, 3, 3}, 12, {}, {}, {}};
    EXPECT_EQ(reviewsOnly.entryCount(), 0);
    EXPECT_FALSE(reviewsOnly.hasEntries());
    EXPECT_EQ(reviewsOnly.activityLevel(), CalendarActivityLevel::medium);
    CalendarDaySnapshot moreReviews = reviewsOnly;
    moreReviews.reviewCount = 20;
    EXPECT_EQ(moreReviews.id(), reviewsOnly.id());
    EXPECT_NE(moreReviews, reviewsOnly);
    EXPECT_EQ(moreReviews.activityLevel(), CalendarActivityLevel::high);
}

} // namespace tavrel::calendar_day_test
