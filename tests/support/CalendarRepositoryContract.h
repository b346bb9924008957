/*
 * Runs type-parameterised gtest cases that save events, class schedules and schedule exceptions
 * through a repository and read them back. The helpers build values with fresh random ids; the
 * tests then compare whole values where one result is expected and id sets where several are. A
 * new fixture is constructed for each test, and the exact comparisons count on its repository
 * starting empty. Together the cases pin down range bounds, replacement by id, repeatable deletes
 * and the removal of a schedule's exceptions with it.
 */
#pragma once

// The behaviour every CalendarRepository shows, written once and run on each implementation: a test
// binary instantiates it with a fixture type that offers
//   CalendarRepository &repository();
// Reads that leave their order open are compared as sets of identifiers.

#include "Library/CalendarRepository.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QUuid>

namespace tavrel::contract {

// The year is fixed, so weekdays and range ends don't depend on when the tests run.
inline LocalDate calendarContractDay(int month, int day)
{
    return LocalDate{2026, month, day};
}

inline PersonalCalendarEvent calendarContractEvent(const QString &title, LocalDate date,
                                                   std::optional<LocalTime> time = std::nullopt)
{
    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = title;
    event.date = date;
    event.time = time;
    return event;
}

// The class meets on Mondays and Thursdays from 1 February to 30 June 2026. Some tests attach
// exceptions to other weekdays, such as Tuesday 10 March, so a repository that checked dates
// against the pattern would fail them.
inline ClassSchedule calendarContractSchedule(const QString &title)
{
    return ClassSchedule{QUuid::createUuid(), title, {Weekday::monday, Weekday::thursday}, LocalTime(9, 15),
                         LocalTime(10, 45), calendarContractDay(2, 1), calendarContractDay(6, 30),
                         QStringLiteral("Europe/Berlin")};
}

inline ClassScheduleException calendarContractCancelled(const QUuid &scheduleID, LocalDate day)
{
    return ClassScheduleException{QUuid::createUuid(), scheduleID, day, ClassScheduleException::Cancelled{}};
}

// With no `to`, the sitting stays on its day and just its times change, to 14:00 until 15:30.
inline ClassScheduleException calendarContractMoved(const QUuid &scheduleID, LocalDate from, std::optional<LocalDate> to)
{
    return ClassScheduleException{QUuid::createUuid(), scheduleID, from,
                                  ClassScheduleException::Rescheduled{to, LocalTime(14, 0), LocalTime(15, 30)}};
}

// A set hides duplicates, so a test that cares about a value being listed twice must also check
// the list's size.
template <typename T>
QSet<QUuid> calendarContractIDs(const QList<T> &values)
{
    QSet<QUuid> ids;
    for (const T &value : values)
        ids.insert(value.id);
    return ids;
}

template <typename Fixture>
class CalendarRepositoryContract : public ::testing::Test {
protected:
    // Must stay declared before `repo`, whose initialiser calls into it.
    Fixture fixture;
    CalendarRepository &repo = fixture.repository();
};

TYPED_TEST_SUITE_P(CalendarRepositoryContract);

TYPED_TEST_P(CalendarRepositoryContract, DayRangesIncludeBothEndsAndAReversedRangeIsEmpty)
{
    // The base class depends on the type parameter, so its members are reached through `this->`;
    // the local reference saves repeating that.
    auto &repo = this->repo;
    const PersonalCalendarEvent first = calendarContractEvent(QStringLiteral("First"), calendarContractDay(3, 1));
    const PersonalCalendarEvent second = calendarContractEvent(QStringLiteral("Second"), calendarContractDay(3, 2));
    const PersonalCalendarEvent third = calendarContractEvent(QStringLiteral("Third"), calendarContractDay(3, 3));
    const PersonalCalendarEvent nextYear = calendarContractEvent(QStringLiteral("Later"), LocalDate{2027, 1, 1});
    for (const PersonalCalendarEvent &event : {first, second, third, nextYear})
        repo.savePersonalEvent(event);
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Algebra"));
    repo.saveClassSchedule(schedule);
    const ClassScheduleException onTheSecond = calendarContractCancelled(schedule.id, calendarContractDay(3, 2));
    repo.saveScheduleException(onTheSecond);

    const LocalDate day2 = calendarContractDay(3, 2);
    // A range whose ends are the same day has to find that day, which fails if either bound is
    // exclusive.
    EXPECT_EQ(repo.personalEvents(day2, day2), QList<PersonalCalendarEvent>{second}) << "one day, both ends";
    EXPECT_EQ(calendarContractIDs(repo.personalEvents(calendarContractDay(3, 1), day2)), (QSet<QUuid>{first.id, second.id}));
    EXPECT_EQ(calendarContractIDs(repo.personalEvents(calendarContractDay(3, 3), LocalDate{2027, 1, 1})),
              (QSet<QUuid>{third.id, nextYear.id}));
    EXPECT_EQ(repo.scheduleExceptions(day2, day2), QList<ClassScheduleException>{onTheSecond});

    // The reversed range runs from 3 March to 1 March, and both days hold an event, so swapping
    // the ends instead of returning nothing would be noticed.
    EXPECT_TRUE(repo.personalEvents(calendarContractDay(3, 3), calendarContractDay(3, 1)).isEmpty());
    EXPECT_TRUE(repo.scheduleExceptions(calendarContractDay(3, 3), calendarContractDay(3, 1)).isEmpty());
    // The range starts a day after the third event and ends a day before the one in 2027.
    EXPECT_TRUE(repo.personalEvents(calendarContractDay(3, 4), calendarContractDay(12, 31)).isEmpty());
}

// An exception belongs to the days of its original occurrence and of the day it moves to.
TYPED_TEST_P(CalendarRepositoryContract, ExceptionsAreFoundByTheirOriginalOrTheirNewDayOnce)
{
    auto &repo = this->repo;
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Physics"));
    repo.saveClassSchedule(schedule);
    const QUuid id = schedule.id;
    const auto cancelled = calendarContractCancelled(id, calendarContractDay(3, 10));
    const auto movedIn = calendarContractMoved(id, calendarContractDay(2, 1), calendarContractDay(3, 12));
    const auto movedOut = calendarContractMoved(id, calendarContractDay(3, 11), calendarContractDay(4, 20));
    const auto movedWithin = calendarContractMoved(id, calendarContractDay(3, 13), calendarContractDay(3, 14));
    const auto timesOnly = calendarContractMoved(id, calendarContractDay(3, 14), std::nullopt);
    // Its days, 2 February and 1 April, lie on either side of the range queried below without
    // touching it. Treating an exception as a span between its two days would wrongly find it.
    const auto elsewhere = calendarContractMoved(id, calendarContractDay(2, 2), calendarContractDay(4, 1));
    const auto cancelledBefore = calendarContractCancelled(id, calendarContractDay(3, 9));
    for (const auto &exception : {cancelled, movedIn, movedOut, movedWithin, timesOnly, elsewhere, cancelledBefore})
        repo.saveScheduleException(exception);

    // From 10 to 14 March, the cancelled one matches on the first day and timesOnly on the last.
    // movedIn matches by its new day, the 12th, and movedOut by its original day, the 11th.
    // movedWithin matches by both, the 13th and the 14th. cancelledBefore misses by one day.
    const auto found = repo.scheduleExceptions(calendarContractDay(3, 10), calendarContractDay(3, 14));
    EXPECT_EQ(found.size(), 5) << "an exception found by both days is listed once";
    EXPECT_EQ(calendarContractIDs(found), (QSet<QUuid>{cancelled.id, movedIn.id, movedOut.id, movedWithin.id, timesOnly.id}));
    // The order is open, so the exception is looked up by id. The set comparison above already
    // fails if it is absent, so the loop cannot skip the check unnoticed.
    for (const auto &exception : found) {
        if (exception.id == movedIn.id) {
            EXPECT_EQ(exception, movedIn) << "read back as saved";
        }
    }
}

TYPED_TEST_P(CalendarRepositoryContract, ASaveReplacesTheValueOfItsIdAndADeleteTakesItAway)
{
    auto &repo = this->repo;
    const LocalDate day = calendarContractDay(5, 4);
    PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Exam"), day, LocalTime(8, 30));
    event.type = PersonalCalendarEventType::deadline;
    event.colorToken = CalendarColorToken::teal;
    // These ids name no deck or folder saved in this test, so the repository has to keep them
    // without looking them up.
    event.deckID = QUuid::createUuid();
    event.folderID = QUuid::createUuid();
    repo.savePersonalEvent(event);
    EXPECT_EQ(repo.personalEvents(day, day), QList<PersonalCalendarEvent>{event}) << "every field read back";
    event.title = QStringLiteral("Exam, room 4");
    // Saving must clear the stored time as well. A save that wrote just the fields holding a value
    // would leave 08:30 behind.
    event.time.reset();
    repo.savePersonalEvent(event);
    EXPECT_EQ(repo.personalEvents(day, day), QList<PersonalCalendarEvent>{event});

    repo.deletePersonalEvent(event.id);
    EXPECT_TRUE(repo.personalEvents(day, day).isEmpty());
    EXPECT_NO_THROW(repo.deletePersonalEvent(event.id)) << "deleting again";
    EXPECT_NO_THROW(repo.deletePersonalEvent(QUuid::createUuid())) << "an id never saved";
    // A delete must not block its id: the same event can be saved again and is found as before.
    repo.savePersonalEvent(event);
    EXPECT_EQ(repo.personalEvents(day, day), QList<PersonalCalendarEvent>{event}) << "saved again after its delete";

    ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Chemistry"));
    repo.saveClassSchedule(schedule);
    schedule.weekdays = {Weekday::friday};
    schedule.colorToken = CalendarColorToken::orange;
    repo.saveClassSchedule(schedule);
    // A list of exactly one schedule shows that the second save replaced the first and did not add
    // to it.
    EXPECT_EQ(repo.classSchedules(), QList<ClassSchedule>{schedule});

    ClassScheduleException exception = calendarContractMoved(schedule.id, day, calendarContractDay(5, 6));
    repo.saveScheduleException(exception);
    // The kind changes from moved to cancelled under the same id, so the new day and times stored
    // earlier must not survive. The query covers 4 to 6 May, the original day and the former new
    // day, and expects a single entry.
    exception.kind = ClassScheduleException::Cancelled{};
    repo.saveScheduleException(exception);
    EXPECT_EQ(repo.scheduleExceptions(day, calendarContractDay(5, 6)), QList<ClassScheduleException>{exception});
    repo.deleteScheduleException(exception.id);
    EXPECT_TRUE(repo.scheduleExceptions(day, day).isEmpty());
    EXPECT_NO_THROW(repo.deleteScheduleException(QUuid::createUuid()));
    EXPECT_EQ(repo.classSchedules(), QList<ClassSchedule>{schedule}) << "an exception's delete leaves its schedule";
}

TYPED_TEST_P(CalendarRepositoryContract, DeletingAScheduleTakesItsExceptionsAlongAndNoOthers)
{
    auto &repo = this->repo;
    const ClassSchedule algebra = calendarContractSchedule(QStringLiteral("Algebra"));
    const ClassSchedule biology = calendarContractSchedule(QStringLiteral("Biology"));
    repo.saveClassSchedule(algebra);
    repo.saveClassSchedule(biology);
    const LocalDate day = calendarContractDay(3, 5);
    const auto algebraOff = calendarContractCancelled(algebra.id, day);
    // This one touches 5 and 6 March, so the query after the delete spans both days and would show
    // it if it were left under either.
    const auto algebraMoved = calendarContractMoved(algebra.id, day, calendarContractDay(3, 6));
    const auto biologyOff = calendarContractCancelled(biology.id, day);
    for (const auto &exception : {algebraOff, algebraMoved, biologyOff})
        repo.saveScheduleException(exception);

    repo.deleteClassSchedule(algebra.id);
    EXPECT_EQ(repo.classSchedules(), QList<ClassSchedule>{biology});
    EXPECT_EQ(repo.scheduleExceptions(day, calendarContractDay(3, 6)), QList<ClassScheduleException>{biologyOff});

    // Exceptions whose schedule is already gone go with a delete of the schedule's id.
    const QUuid gone = QUuid::createUuid();
    // The save has to succeed although no schedule with this id was ever stored, so an enforced
    // reference from exception to schedule would break the contract.
    repo.saveScheduleException(calendarContractCancelled(gone, day));
    // The delete may not stop early because the schedule itself is missing; it still has to remove
    // the exceptions that carry the id.
    EXPECT_NO_THROW(repo.deleteClassSchedule(gone));
    EXPECT_EQ(repo.scheduleExceptions(day, day), QList<ClassScheduleException>{biologyOff});
    EXPECT_EQ(repo.classSchedules(), QList<ClassSchedule>{biology});
}

// Each TYPED_TEST_P above must be named here. gtest reports an error for one that is defined but
// not listed, so a new test needs its name added.
REGISTER_TYPED_TEST_SUITE_P(CalendarRepositoryContract, DayRangesIncludeBothEndsAndAReversedRangeIsEmpty,
                            ExceptionsAreFoundByTheirOriginalOrTheirNewDayOnce,
                            ASaveReplacesTheValueOfItsIdAndADeleteTakesItAway,
                            DeletingAScheduleTakesItsExceptionsAlongAndNoOthers);

} // namespace tavrel::contract
