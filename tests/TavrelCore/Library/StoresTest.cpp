/*
 * Takes the in-memory stores for study plans, study settings and the calendar, and the clock
 * types, through their rules for saving, lookup and removal. A plan is identified by its scope and
 * a calendar event by its id, so saving one again replaces it instead of adding a second. Each
 * test builds its own objects, but within a test the later counts depend on the earlier saves and
 * removals.
 */
#include "Foundation/DateProvider.h"
#include "Library/CalendarRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/DeckStudySettingsStore.h"

#include <gtest/gtest.h>

using namespace tavrel;

TEST(DeckStudyPlanStore, OnePlanPerScopeAndDeckLookups)
{
    InMemoryDeckStudyPlanStore store;
    const QUuid deckA = QUuid::createUuid();
    const QUuid deckB = QUuid::createUuid();
    const QUuid folder = QUuid::createUuid();
    store.save(DeckStudyPlan{StudyPlanScope::deck(deckA)});
    store.save(DeckStudyPlan{StudyPlanScope::folder(folder)});
    store.save(DeckStudyPlan{StudyPlanScope::deck(deckB)});
    // This scope was saved first, so the fourth save replaces a plan and 3 remain. The plan keeps
    // its place ahead of deckB, which the loaded order below relies on.
    store.save(DeckStudyPlan{StudyPlanScope::deck(deckA)});
    EXPECT_EQ(store.allPlans().size(), 3);
    // A deck and a folder with the same id are separate scopes, and the hash tells them apart too.
    EXPECT_NE(StudyPlanScope::deck(folder), StudyPlanScope::folder(folder));
    EXPECT_NE(qHash(StudyPlanScope::deck(folder)), qHash(StudyPlanScope::folder(folder)));

    EXPECT_TRUE(store.load(QList<QUuid>{}).isEmpty());
    // The folder's id is in the request, yet only 2 plans come back: loading by bare id looks at
    // deck scopes alone.
    const auto both = store.load(QList<QUuid>{deckB, deckA, folder});
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].scope, StudyPlanScope::deck(deckA)); // the order of allPlans
    EXPECT_EQ(both[1].scope, StudyPlanScope::deck(deckB));
    EXPECT_TRUE(store.load(deckA));
    EXPECT_FALSE(store.load(folder));

    store.remove(deckA);
    EXPECT_FALSE(store.plan(StudyPlanScope::deck(deckA)));
    // deckB has a plan under its deck scope only. Removing its folder scope must leave that one,
    // so deckB and the folder remain.
    store.remove(StudyPlanScope::folder(deckB)); // no such plan
    EXPECT_EQ(store.allPlans().size(), 2);
}

TEST(InMemoryDeckStudyPlanStore, SeededWithSeveralPlansOfAScopeKeepsTheFirst)
{
    const QUuid deck = QUuid::createUuid();
    DeckStudyPlan first{StudyPlanScope::deck(deck)};
    first.title = QStringLiteral("first");
    DeckStudyPlan second = first;
    second.title = QStringLiteral("second");
    const DeckStudyPlan folderPlan{StudyPlanScope::folder(deck)};

    // The titles tell the two deck plans apart; the later one is dropped. The folder plan shares
    // the id but not the scope, so it is no duplicate and stays.
    const InMemoryDeckStudyPlanStore store({first, folderPlan, second});
    EXPECT_EQ(store.allPlans().size(), 2);
    EXPECT_EQ(store.plan(StudyPlanScope::deck(deck)), first);
    EXPECT_EQ(store.plan(StudyPlanScope::folder(deck)), folderPlan);
}

TEST(DeckStudySettingsStore, DefaultsAndNormalisedSaves)
{
    InMemoryDeckStudySettingsStore store;
    const QUuid deck = QUuid::createUuid();
    EXPECT_EQ(store.settings(deck), DeckStudySettings::defaultValue());
    DeckStudySettings settings;
    settings.cardsPerSession = 500;
    settings.autoFlipSeconds = 7;
    store.save(settings, deck);
    // Comparing with normalized() covers all fields that take part in equality, without spelling
    // out what 7 seconds turns into. The cards per session are checked by number as well: 500 is
    // cut to 100.
    EXPECT_EQ(store.settings(deck), settings.normalized());
    EXPECT_EQ(store.settings(deck).cardsPerSession, 100);
    EXPECT_EQ(store.settings(QUuid::createUuid()), DeckStudySettings::defaultValue());
}

TEST(CalendarRepository, RangesIncludeBothEndsAndSchedulesTakeTheirExceptions)
{
    InMemoryCalendarRepository repository;
    const auto event = [](int day) {
        return PersonalCalendarEvent{QUuid::createUuid(), QStringLiteral("Day %1").arg(day), LocalDate{2025, 3, day}};
    };
    PersonalCalendarEvent first = event(1);
    repository.savePersonalEvent(first);
    repository.savePersonalEvent(event(15));
    repository.savePersonalEvent(event(31));
    // 1 and 15 March both lie on an end of the first range and are found. 2 to 30 March shuts out
    // the 1st and the 31st and leaves only the 15th.
    EXPECT_EQ(repository.personalEvents(LocalDate{2025, 3, 1}, LocalDate{2025, 3, 15}).size(), 2);
    EXPECT_EQ(repository.personalEvents(LocalDate{2025, 3, 2}, LocalDate{2025, 3, 30}).size(), 1);
    // The id is unchanged, so the save replaces the event and the count stays 3. The order is now
    // 15, 31, 1: results follow the order of storage, not the date.
    first.title = "Renamed";
    repository.savePersonalEvent(first);
    const auto march = repository.personalEvents(LocalDate{2025, 3, 1}, LocalDate{2025, 3, 31});
    ASSERT_EQ(march.size(), 3);
    EXPECT_EQ(march[2].title, "Renamed") << "a save moves the element to the end";
    repository.deletePersonalEvent(first.id);
    // An unknown id is no error and removes nothing, so the 15th and the 31st remain.
    repository.deletePersonalEvent(QUuid::createUuid());
    EXPECT_EQ(repository.personalEvents(LocalDate::distantPast(), LocalDate::distantFuture()).size(), 2);

    const ClassSchedule schedule{QUuid::createUuid(), "Algebra", {Weekday::monday}, LocalTime(9, 0),
                                 LocalTime(10, 0), LocalDate{2025, 2, 1}, LocalDate{2025, 6, 30}, "Europe/Berlin"};
    const ClassSchedule other{QUuid::createUuid(), "Physics", {Weekday::friday}, LocalTime(9, 0),
                              LocalTime(10, 0), LocalDate{2025, 2, 1}, LocalDate{2025, 6, 30}, "Europe/Berlin"};
    repository.saveClassSchedule(schedule);
    repository.saveClassSchedule(other);
    repository.saveScheduleException({QUuid::createUuid(), schedule.id, LocalDate{2025, 3, 3}, {}});
    repository.saveScheduleException({QUuid::createUuid(), other.id, LocalDate{2025, 3, 7}, {}});
    EXPECT_EQ(repository.scheduleExceptions(LocalDate{2025, 3, 3}, LocalDate{2025, 3, 7}).size(), 2);
    // Exceptions refer to their schedule by id, so they have to go along with it; otherwise they
    // would name a schedule that is gone. The widest range then finds just the one for Physics.
    repository.deleteClassSchedule(schedule.id);
    EXPECT_EQ(repository.classSchedules(), QList<ClassSchedule>{other});
    const auto left = repository.scheduleExceptions(LocalDate::distantPast(), LocalDate::distantFuture());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].scheduleID, other.id);
}

TEST(DateProvider, FixedClockStaysWhereItIsSet)
{
    FixedDateProvider clock(QDateTime::fromString("2026-01-01T00:00:00Z", Qt::ISODate));
    // A reference to the same object: an advance made on clock has to show through the interface.
    // The step is in seconds, so 60 moves 00:00:00 to 00:01:00.
    const DateProvider &provider = clock;
    EXPECT_EQ(provider.now(), QDateTime::fromString("2026-01-01T00:00:00Z", Qt::ISODate));
    clock.advance(60);
    EXPECT_EQ(provider.now(), QDateTime::fromString("2026-01-01T00:01:00Z", Qt::ISODate));
    EXPECT_TRUE(SystemDateProvider().now().isValid());
}
