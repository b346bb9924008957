// The container's calendar: the stored repository on the main context in the selected data scope,
// staging into the content outbox, kept across starts and in the store file; the preview's empty twin.

#include "App/AppContainer.h"
#include "CalendarRepositoryContract.h"
#include "InMemoryAppContainer.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Stores/LocalCalendarRepository.h"
#include "Stores/UserDefaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::contract;

TEST(AppContainerCalendar, TheStoredFormKeepsTheTimetableInTheSelectedScopeAndStagesItForSync)
{
    tavrel::testing::InMemoryAppContainerFixture fixture;
    AppContainer &app = fixture.start();
    ASSERT_TRUE(app.calendarRepository());
    // The cast checks the concrete repository, since the in-memory one would also pass a plain
    // save and read.
    EXPECT_TRUE(dynamic_cast<LocalCalendarRepository *>(app.calendarRepository().get()));
    const LocalDate day = calendarContractDay(3, 10);
    const PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Exam"), day, LocalTime(9, 0));
    app.calendarRepository()->savePersonalEvent(event);

    // Looks at the store directly rather than through the repository. No pending changes here
    // means the save was completed by savePersonalEvent, with no further call needed.
    store::ModelContext main = fixture.context();
    EXPECT_FALSE(main.hasChanges()) << "saved on the main context";
    using EventRow = PersistedPersonalCalendarEvent;
    const auto row = fetchFirst<EventRow>(main, where<EventRow>(EventRow::Property::id, event.id));
    ASSERT_TRUE(row);
    // The row carries the scope that is current at this moment; nothing has changed the selection
    // since the save.
    EXPECT_EQ(row.scopeId(), fixture.persistence->scopeProvider().currentScope().rawValue());
    EXPECT_EQ(row.clientUpdatedAt(), fixture.clock->now()) << "stamped by the container's clock";
    using Entry = PersistedContentOutboxEntry;
    // The outbox entry is found by the event's own id, which ties the staged change to the row
    // above.
    const auto entry = fetchFirst<Entry>(main, where<Entry>(Entry::Property::entityId, event.id));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry.kind(), QStringLiteral("calendarEvent"));

    // A second start over the same fixture: the event has to come from the stored rows, not from
    // the first container's repository. Giving the same day as both ends finds it, so the range
    // includes its bounds.
    AppContainer &again = fixture.start();
    EXPECT_EQ(again.calendarRepository()->personalEvents(day, day), QList<PersonalCalendarEvent>{event});
}

TEST(AppContainerCalendar, TheLiveFormReadsTheTimetableBackFromTheReopenedStoreFile)
{
    QTemporaryDir folder;
    const QString storeFile = folder.filePath(QStringLiteral("Tavrel.store"));
    AppContainer::Environment environment;
    // The path is captured by value, and the environment is handed to both containers below, so
    // each opens the same defaults file inside the temporary folder.
    environment.openUserDefaults = [path = folder.filePath(QStringLiteral("defaults.json"))] { return UserDefaults::open(path); };
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    const ClassSchedule schedule = calendarContractSchedule(QStringLiteral("Algebra"));
    // The exception moves a class from one day to another two days later. It refers to the
    // schedule by id, so the schedule is made first.
    const auto moved = calendarContractMoved(schedule.id, calendarContractDay(3, 2), calendarContractDay(3, 4));
    {
        // The inner block destroys this container before the next one opens the file, so what is
        // read back comes from the store file and not from memory shared by two live containers.
        AppContainer app(storeFile, folder.filePath(QStringLiteral("Media")), std::nullopt, std::nullopt, nullptr,
                         environment);
        app.calendarRepository()->saveClassSchedule(schedule);
        app.calendarRepository()->saveScheduleException(moved);
    }
    AppContainer reopened(storeFile, folder.filePath(QStringLiteral("Media")), std::nullopt, std::nullopt, nullptr,
                          environment);
    EXPECT_EQ(reopened.calendarRepository()->classSchedules(), QList<ClassSchedule>{schedule});
    // The range covers just the day the class was moved to, so the exception must be found by its
    // new day and not only by the original one.
    EXPECT_EQ(reopened.calendarRepository()->scheduleExceptions(calendarContractDay(3, 4), calendarContractDay(3, 4)),
              QList<ClassScheduleException>{moved});
}

TEST(AppContainerCalendar, ThePreviewStartsWithAnEmptyTimetableInMemory)
{
    AppContainer::Environment environment;
    environment.makeChime = [] { return std::make_shared<tavrel::testing::CountingPomodoroChime>(); };
    const auto preview = AppContainer::preview({}, environment);
    const auto &calendar = preview->calendarRepository();
    // The preview uses the in-memory repository, so the event saved further down reaches no store
    // file.
    ASSERT_TRUE(dynamic_cast<InMemoryCalendarRepository *>(calendar.get()));
    // The widest range of dates is asked for, so a sample event on whatever day would show up.
    EXPECT_TRUE(calendar->personalEvents(LocalDate::distantPast(), LocalDate::distantFuture()).isEmpty());
    EXPECT_TRUE(calendar->classSchedules().isEmpty());
    const PersonalCalendarEvent event = calendarContractEvent(QStringLiteral("Trip"), calendarContractDay(6, 1));
    calendar->savePersonalEvent(event);
    // The empty answers above could also come from a repository that drops what it is given;
    // reading the saved event back rules that out.
    EXPECT_EQ(calendar->personalEvents(event.date, event.date), QList<PersonalCalendarEvent>{event});
}
