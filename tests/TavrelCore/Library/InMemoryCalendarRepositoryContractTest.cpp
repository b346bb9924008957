// The calendar contract on the in-memory twin, and what the twin alone promises: reads in stored
// order, where a save moves its element to the end.

#include "CalendarRepositoryContract.h"

namespace tavrel::contract {
namespace {

// Owns the repository and hands out a reference, which is valid as long as the fixture lives.
class InMemoryCalendarContractFixture {
public:
    CalendarRepository &repository() { return m_repository; }

private:
    InMemoryCalendarRepository m_repository;
};

using InMemoryCalendarContractTypes = ::testing::Types<InMemoryCalendarContractFixture>;
// Runs the shared typed contract tests against this fixture; the test below adds what holds for
// the in-memory repository.
INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, CalendarRepositoryContract, InMemoryCalendarContractTypes);

TEST(InMemoryCalendarRepository, ASaveMovesItsElementToTheEndOfEveryList)
{
    InMemoryCalendarRepository repository;
    const LocalDate day = calendarContractDay(4, 1);
    PersonalCalendarEvent a = calendarContractEvent(QStringLiteral("A"), day);
    const PersonalCalendarEvent b = calendarContractEvent(QStringLiteral("B"), day);
    repository.savePersonalEvent(a);
    repository.savePersonalEvent(b);
    // The ID stays the same, so the save replaces the event instead of adding one, and the order
    // turns from A, B into B, A.
    a.title = QStringLiteral("A again");
    repository.savePersonalEvent(a);
    EXPECT_EQ(repository.personalEvents(day, day), (QList<PersonalCalendarEvent>{b, a}));

    ClassSchedule first = calendarContractSchedule(QStringLiteral("First"));
    const ClassSchedule second = calendarContractSchedule(QStringLiteral("Second"));
    repository.saveClassSchedule(first);
    repository.saveClassSchedule(second);
    // A save without any change moves the schedule as well.
    repository.saveClassSchedule(first);
    EXPECT_EQ(repository.classSchedules(), (QList<ClassSchedule>{second, first}));

    ClassScheduleException early = calendarContractCancelled(first.id, day);
    const ClassScheduleException late = calendarContractMoved(first.id, calendarContractDay(3, 1), day);
    repository.saveScheduleException(early);
    repository.saveScheduleException(late);
    // The same exception turns from cancelled into rescheduled. It gets a new time but no new
    // date, so the query for its original day still finds it, now behind the other one.
    early.kind = ClassScheduleException::Rescheduled{std::nullopt, LocalTime(12, 0), std::nullopt};
    repository.saveScheduleException(early);
    EXPECT_EQ(repository.scheduleExceptions(day, day), (QList<ClassScheduleException>{late, early}));
}

} // namespace
} // namespace tavrel::contract
