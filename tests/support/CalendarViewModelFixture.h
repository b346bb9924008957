/*
 * Wires a calendar view model to in-memory stores that the fixture keeps hold of, so a test can
 * change a store and watch the model, or drive the model and read the store. The calendar and plan
 * stores are wrappers: a call on the wrapper may be counted or made to throw, while a call on its
 * `stored` member goes straight to the data. The clock, the zone and the stores are shared by the
 * models make() returns, so a second model starts from what the first one left. Member order
 * matters, because later members are built from earlier ones.
 */
#pragma once

// The calendar view model over the in-memory twins, with a timetable and a plan store that count
// their reads and saves and can be told to fail, in Europe/Berlin on 2026-03-10 unless told otherwise.

#include "CalendarDays/CalendarDaySnapshotProvider.h"
#include "Foundation/DateProvider.h"
#include "Library/CalendarRepository.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "ViewModels/Calendar/CalendarViewModel.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QLocale>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tavrel::calendar_testing {

struct CalendarTestStoreFailure : std::runtime_error {
    CalendarTestStoreFailure() : std::runtime_error("the calendar test store refused the write") {}
};

class CountingCalendarRepository final : public CalendarRepository {
public:
    InMemoryCalendarRepository stored;
    // Mutable because the count goes up inside a const read. Reads of class schedules and
    // exceptions leave it alone, so it counts the requests for personal events.
    mutable int eventReads = 0;
    int writes = 0;
    // Stays in force until the test clears it, unlike the plan store's failingSaves, which runs
    // down by itself.
    bool failsWrites = false;

    [[nodiscard]] QList<PersonalCalendarEvent> personalEvents(const LocalDate &from, const LocalDate &through) const override
    {
        ++eventReads;
        return stored.personalEvents(from, through);
    }
    [[nodiscard]] QList<ClassSchedule> classSchedules() const override { return stored.classSchedules(); }
    [[nodiscard]] QList<ClassScheduleException> scheduleExceptions(const LocalDate &from,
                                                                   const LocalDate &through) const override
    {
        return stored.scheduleExceptions(from, through);
    }
    void savePersonalEvent(const PersonalCalendarEvent &event) override
    {
        // Comes before the store is touched: when it throws, the stored events are as they were.
        // The other writes of this class keep the same order.
        write();
        stored.savePersonalEvent(event);
    }
    void deletePersonalEvent(const QUuid &eventID) override
    {
        write();
        stored.deletePersonalEvent(eventID);
    }
    void saveClassSchedule(const ClassSchedule &schedule) override
    {
        write();
        stored.saveClassSchedule(schedule);
    }
    void deleteClassSchedule(const QUuid &scheduleID) override
    {
        write();
        stored.deleteClassSchedule(scheduleID);
    }
    void saveScheduleException(const ClassScheduleException &exception) override
    {
        write();
        stored.saveScheduleException(exception);
    }
    void deleteScheduleException(const QUuid &exceptionID) override
    {
        write();
        stored.deleteScheduleException(exceptionID);
    }

private:
    void write()
    {
        // Counted before the refusal, so `writes` is the number of attempts. Two saves with
        // failsWrites set give writes == 2 and an unchanged store.
        ++writes;
        if (failsWrites)
            throw CalendarTestStoreFailure();
    }
};

class CountingPlanStore final : public DeckStudyPlanStore {
public:
    InMemoryDeckStudyPlanStore stored;
    // Counts attempts to save, refused ones included; remove() does not add to it.
    int saves = 0;
    // The next this many saves fail.
    int failingSaves = 0;

    [[nodiscard]] std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override
    {
        return stored.plan(scope);
    }
    [[nodiscard]] QList<DeckStudyPlan> allPlans() const override { return stored.allPlans(); }
    void save(const DeckStudyPlan &plan) override
    {
        ++saves;
        // With failingSaves = 1 the first save throws and brings it to 0, and the second reaches
        // the store; `saves` is then 2 although one plan write went through.
        if (failingSaves > 0) {
            --failingSaves;
            throw CalendarTestStoreFailure();
        }
        stored.save(plan);
    }
    void remove(const StudyPlanScope &scope) override
    {
        // Draws on the same allowance as save(): with failingSaves = 1, a refused remove() uses it
        // up and the next save succeeds.
        if (failingSaves > 0) {
            --failingSaves;
            throw CalendarTestStoreFailure();
        }
        stored.remove(scope);
    }
};

// Text that does not parse gives an invalid QDateTime and no error. A trailing Z means UTC, so the
// default "2026-03-10T09:30:00Z" is 10:30 on the Berlin clock.
inline QDateTime calendarTestInstant(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// A mark with a fresh id, not yet stored.
inline PersonalCalendarEvent calendarTestMark(const QString &title, LocalDate day, std::optional<LocalTime> time = {},
                                              PersonalCalendarEventType type = PersonalCalendarEventType::general,
                                              CalendarColorToken color = CalendarColorToken::blue)
{
    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = title;
    event.date = day;
    event.time = time;
    event.type = type;
    event.colorToken = color;
    return event;
}

// Titles read in British English for the fixture's life.
class CalendarTestLocale {
public:
    // m_previous is already initialised when this body runs, so it holds the default locale from
    // before the change.
    CalendarTestLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    ~CalendarTestLocale() { QLocale::setDefault(m_previous); }
    // A copy would set the default locale back a second time, at the end of its own life, so
    // copying is ruled out.
    CalendarTestLocale(const CalendarTestLocale &) = delete;
    CalendarTestLocale &operator=(const CalendarTestLocale &) = delete;

private:
    QLocale m_previous;
};

struct CalendarViewModelFixture {
    explicit CalendarViewModelFixture(const char *now = "2026-03-10T09:30:00Z", const char *zoneName = "Europe/Berlin")
        : clock(std::make_shared<FixedDateProvider>(calendarTestInstant(now)))
        , zone(QByteArray(zoneName))
    {
    }

    // Takes a new set of collaborators over the same stores on each call. The model receives the
    // address of the fixture's notifier, so the fixture has to outlive the models it makes.
    [[nodiscard]] std::unique_ptr<CalendarViewModel> make()
    {
        CalendarViewModel::Collaborators parts;
        // The provider reads the same store objects that the model gets below, so what the model
        // saves is there for the next snapshot.
        parts.provider = std::make_shared<CalendarDaySnapshotProvider>(
            CalendarDaySnapshotProvider{calendar, decks, plans, progress, zone});
        parts.repository = calendar;
        parts.deckRepository = decks;
        parts.studyPlanStore = plans;
        parts.loadStreakSpan.emplace(progress, clock, zone);
        parts.dateProvider = clock;
        parts.timeZone = zone;
        return std::make_unique<CalendarViewModel>(std::move(parts), &notifier);
    }

    Deck addDeck(const QString &title, std::optional<QUuid> folderID = std::nullopt,
                 SchedulerDescriptor scheduler = SchedulerDescriptor::fsrs6())
    {
        const Deck deck = Deck::full(QUuid::createUuid(), folderID, title, {}, QStringLiteral("book"),
                                     DeckAccent::blue, scheduler, std::nullopt, {});
        decks->createDeck(deck);
        return deck;
    }

    Folder addFolder(const QString &name)
    {
        Folder folder;
        folder.id = QUuid::createUuid();
        folder.name = name;
        folder.symbolName = QStringLiteral("folder");
        decks->createFolder(folder);
        return folder;
    }

    // A stored plan whose exam is on the day at the time in the named zone.
    DeckStudyPlan addPlan(const StudyPlanScope &scope, const LocalDate &day, LocalTime time,
                          const QString &zoneName = QStringLiteral("Europe/Berlin"))
    {
        DeckStudyPlan plan(scope);
        plan.id = QUuid::createUuid();
        plan.title = QStringLiteral("Finals");
        plan.timezoneID = zoneName;
        // The day and time are read in the plan's own zone, not the fixture's: 09:00 on 15 January
        // in New York is 15:00 in Berlin.
        plan.examDate = day.instant(time, QTimeZone(zoneName.toUtf8()));
        plan.targetRetention = 0.85;
        plan.maximumNewCardsPerDay = 12;
        plan.maximumReviewsPerDay = 150;
        plan.restDays = {6};
        // Differs from the fsrs6 default of addDeck(), so a test can tell the plan's scheduler
        // from the deck's.
        plan.scheduler = SchedulerDescriptor::sm2v1();
        // Goes past the counting wrapper: `saves` stays as it was and failingSaves neither blocks
        // this nor is used up.
        plans->stored.save(plan);
        return plan;
    }

    // Declared first, so the locale is set before the other members are built and put back after
    // they are destroyed.
    CalendarTestLocale locale;
    std::shared_ptr<FixedDateProvider> clock;
    QTimeZone zone;
    std::shared_ptr<CountingCalendarRepository> calendar = std::make_shared<CountingCalendarRepository>();
    // The closure holds its own shared pointer to the clock, which must therefore be declared
    // above; a change of the clock's time shows in the repository.
    std::shared_ptr<InMemoryDeckRepository> decks =
        std::make_shared<InMemoryDeckRepository>([clock = clock] { return clock->now(); });
    std::shared_ptr<CountingPlanStore> plans = std::make_shared<CountingPlanStore>();
    // Built from decks, clock and zone, so it has to stay below all three.
    std::shared_ptr<InMemoryProgressRepository> progress =
        std::make_shared<InMemoryProgressRepository>(decks, clock, LocalProgressCalendar(zone));
    ProgressRefreshNotifier notifier;
};

} // namespace tavrel::calendar_testing
