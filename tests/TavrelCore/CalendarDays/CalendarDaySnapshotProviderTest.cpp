/*
 * Checks how CalendarDaySnapshotProvider joins review counts, exam plans, personal events and
 * class meetings into one snapshot per day. The repositories it is given wrap in-memory stores and
 * write the names of its reads to one shared log, so tests can check both the result and the reads
 * behind it. Test data goes straight into the inner stores and leaves no trace in that log. The
 * viewer is in Berlin while most classes are in New York, which brings out mistakes in the choice
 * of zone.
 */
#include "CalendarDays/CalendarDaySnapshotProvider.h"

#include "LoadRecordingDeckRepository.h"

#include "Foundation/DateProvider.h"
#include "Library/CalendarRepository.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Study/DeckStudyPlanStore.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tavrel::snapshot_provider_test {

// The twins below count every read the provider makes, in the order it makes them.
struct ReadLog {
    // One list is shared by the wrappers, because separate counters could not show the order of
    // reads across repositories.
    QStringList reads;
};

// Logs the three reads that build a range and passes the writes on unlogged. The const reads can
// still append because the log sits behind a pointer.
class CountingCalendarRepository final : public CalendarRepository {
public:
    explicit CountingCalendarRepository(std::shared_ptr<ReadLog> log) : m_log(std::move(log)) {}
    // Public so that tests can seed and delete records without going through the wrapper.
    InMemoryCalendarRepository inner;

    QList<PersonalCalendarEvent> personalEvents(const LocalDate &from, const LocalDate &through) const override
    {
        m_log->reads.append(QStringLiteral("personalEvents"));
        return inner.personalEvents(from, through);
    }
    QList<ClassSchedule> classSchedules() const override
    {
        m_log->reads.append(QStringLiteral("classSchedules"));
        return inner.classSchedules();
    }
    QList<ClassScheduleException> scheduleExceptions(const LocalDate &from, const LocalDate &through) const override
    {
        m_log->reads.append(QStringLiteral("scheduleExceptions"));
        return inner.scheduleExceptions(from, through);
    }
    void savePersonalEvent(const PersonalCalendarEvent &event) override { inner.savePersonalEvent(event); }
    void deletePersonalEvent(const QUuid &eventID) override { inner.deletePersonalEvent(eventID); }
    void saveClassSchedule(const ClassSchedule &schedule) override { inner.saveClassSchedule(schedule); }
    void deleteClassSchedule(const QUuid &scheduleID) override { inner.deleteClassSchedule(scheduleID); }
    void saveScheduleException(const ClassScheduleException &exception) override
    {
        inner.saveScheduleException(exception);
    }
    void deleteScheduleException(const QUuid &exceptionID) override { inner.deleteScheduleException(exceptionID); }

private:
    std::shared_ptr<ReadLog> m_log;
};

// Only allPlans() is logged. A provider that looked up plans one by one through plan() would leave
// no "allPlans" entry and fail the read-order test.
class CountingPlanStore final : public DeckStudyPlanStore {
public:
    explicit CountingPlanStore(std::shared_ptr<ReadLog> log) : m_log(std::move(log)) {}
    InMemoryDeckStudyPlanStore inner;

    std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override { return inner.plan(scope); }
    QList<DeckStudyPlan> allPlans() const override
    {
        m_log->reads.append(QStringLiteral("allPlans"));
        return inner.allPlans();
    }
    void save(const DeckStudyPlan &plan) override { inner.save(plan); }
    void remove(const StudyPlanScope &scope) override { inner.remove(scope); }

private:
    std::shared_ptr<ReadLog> m_log;
};

// Replaces just the two reads that supply deck and folder names; everything else keeps the base
// class's behaviour.
class CountingDeckRepository final : public testing::LoadRecordingDeckRepository {
public:
    CountingDeckRepository(std::shared_ptr<InMemoryDeckRepository> inner, std::shared_ptr<ReadLog> log)
        : LoadRecordingDeckRepository(std::move(inner)), m_log(std::move(log))
    {
    }
    QList<Deck> allDeckMetadata() const override
    {
        m_log->reads.append(QStringLiteral("allDeckMetadata"));
        // The call must name the base class: unqualified, it would call this override again
        // without end.
        return LoadRecordingDeckRepository::allDeckMetadata();
    }
    QList<Folder> folderSummaries() const override
    {
        m_log->reads.append(QStringLiteral("folderSummaries"));
        return LoadRecordingDeckRepository::folderSummaries();
    }

private:
    std::shared_ptr<ReadLog> m_log;
};

// Forwards to the in-memory progress store, or answers canned counts when they are set.
class CountingProgressRepository final : public ProgressRepository {
public:
    CountingProgressRepository(std::shared_ptr<InMemoryProgressRepository> inner, std::shared_ptr<ReadLog> log)
        : m_inner(std::move(inner)), m_log(std::move(log))
    {
    }
    // When set, this replaces the store's answer whatever range is asked for, so tests can return
    // a list whose length does not match the days.
    std::optional<QList<std::int64_t>> cannedCounts;
    // Mutable because reviewCounts() is const and this list, unlike the log, is a direct member.
    // Each pair is the start and end of one request.
    mutable QList<std::pair<QDateTime, QDateTime>> countRequests;

    DailyGoal dailyGoal() const override { return m_inner->dailyGoal(); }
    std::int64_t dayStreak(const QDateTime &asOf) const override { return m_inner->dayStreak(asOf); }
    QList<ActivityEvent> recentActivity(qsizetype limit) const override { return m_inner->recentActivity(limit); }
    void recordActivity(const ActivityEvent &event) override { m_inner->recordActivity(event); }
    std::int64_t reviewCount(const QDateTime &on) const override { return m_inner->reviewCount(on); }
    QList<std::int64_t> reviewCounts(const QDateTime &from, const QDateTime &to) const override
    {
        m_log->reads.append(QStringLiteral("reviewCounts"));
        countRequests.append({from, to});
        // The read and its range are recorded before this choice, so canned answers are logged as
        // well.
        return cannedCounts ? *cannedCounts : m_inner->reviewCounts(from, to);
    }
    QList<Flashcard> unmasteredCards(qsizetype limit) const override { return m_inner->unmasteredCards(limit); }
    MasteryListPage masteryList(MasteryLevel level, qsizetype limit,
                                const std::optional<MasteryListCursor> &after) const override
    {
        return m_inner->masteryList(level, limit, after);
    }
    void setDailyGoalTarget(const DailyGoal &goal) override { m_inner->setDailyGoalTarget(goal); }
    ProgressStats stats() const override { return m_inner->stats(); }
    std::int64_t totalReviewCount() const override { return m_inner->totalReviewCount(); }
    QList<std::int64_t> weeklyReviewCounts() const override { return m_inner->weeklyReviewCounts(); }

private:
    std::shared_ptr<InMemoryProgressRepository> m_inner;
    std::shared_ptr<ReadLog> m_log;
};

// The viewer's zone decides where a day starts and ends for review counts. It is also the fallback
// for a plan whose own zone is unknown.
const QTimeZone viewerZone("Europe/Berlin");

QDateTime berlinInstant(LocalDate day, LocalTime time)
{
    return day.instant(time, viewerZone);
}

// Members are initialised in the order they are declared, and later ones use earlier ones: the log
// and library must come before the wrappers, and the provider must stay after everything it is
// handed. GoogleTest builds a new fixture for each test, so no data or log entries carry over.
class CalendarDaySnapshotProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<ReadLog> log = std::make_shared<ReadLog>();
    std::shared_ptr<InMemoryDeckRepository> library = std::make_shared<InMemoryDeckRepository>();
    std::shared_ptr<CountingCalendarRepository> calendar = std::make_shared<CountingCalendarRepository>(log);
    std::shared_ptr<CountingPlanStore> plans = std::make_shared<CountingPlanStore>(log);
    // The clock stands at noon on 10 March 2025 in Berlin, so results do not depend on when the
    // tests run. The store uses the same zone as the provider, which makes their day boundaries
    // agree.
    std::shared_ptr<InMemoryProgressRepository> reviews = std::make_shared<InMemoryProgressRepository>(
        library, std::make_shared<FixedDateProvider>(berlinInstant({2025, 3, 10}, LocalTime(12, 0))),
        LocalProgressCalendar(viewerZone));
    std::shared_ptr<CountingProgressRepository> progress = std::make_shared<CountingProgressRepository>(reviews, log);
    // The deck wrapper is created in place because tests use library directly to add and delete
    // decks, which keeps those calls out of the log.
    CalendarDaySnapshotProvider provider{calendar, std::make_shared<CountingDeckRepository>(library, log), plans,
                                         progress, viewerZone};

    // Saves a class that lasts one hour. Start it before 23:00: LocalTime clamps the hour to 23,
    // so a 23:00 class would end at 23:00 as well. The default term runs from Monday 6 January to
    // 30 June 2025.
    ClassSchedule schedule(const char *title, std::set<Weekday> weekdays, LocalTime start,
                           LocalDate termStart = {2025, 1, 6}, LocalDate termEnd = {2025, 6, 30})
    {
        ClassSchedule value{QUuid::createUuid(), QString::fromUtf8(title), std::move(weekdays), start,
                            LocalTime(start.hour() + 1, start.minute()), termStart, termEnd,
                            QStringLiteral("America/New_York"), CalendarColorToken::blue, std::nullopt, std::nullopt};
        calendar->inner.saveClassSchedule(value);
        return value;
    }
    // The date is the one the meeting would have had, not the one it moves to. The identifier is
    // random unless given, which matters only where two exceptions compete for the same meeting.
    ClassScheduleException exception(const ClassSchedule &of, LocalDate originalDate, ClassScheduleException::Kind kind,
                                     QUuid id = QUuid::createUuid())
    {
        ClassScheduleException value{id, of.id, originalDate, std::move(kind)};
        calendar->inner.saveScheduleException(value);
        return value;
    }
    PersonalCalendarEvent event(const char *title, LocalDate day, std::optional<LocalTime> time)
    {
        // The title is decoded as UTF-8 so that accented test titles arrive intact.
        PersonalCalendarEvent value{QUuid::createUuid(),       QString::fromUtf8(title), day, time,
                                    PersonalCalendarEventType::general, CalendarColorToken::green, std::nullopt,
                                    std::nullopt};
        calendar->inner.savePersonalEvent(value);
        return value;
    }
    Deck deck(const char *title)
    {
        Deck value;
        value.id = QUuid::createUuid();
        value.title = QString::fromUtf8(title);
        library->createDeck(value);
        return value;
    }
    // The zone is stored as plain text, so a name that does not exist can be saved. Leaving the
    // title out differs from passing an empty one: only the first lets the deck's name take its
    // place. The returned plan is a copy, so later changes to it must be saved again.
    DeckStudyPlan plan(StudyPlanScope scope, QDateTime examDate, const char *zone, std::optional<QString> title = {})
    {
        DeckStudyPlan value(scope);
        value.id = QUuid::createUuid();
        value.examDate = std::move(examDate);
        value.timezoneID = QString::fromLatin1(zone);
        value.title = std::move(title);
        plans->inner.save(value);
        return value;
    }
    // The meetings of the range by day, as "day title status".
    QStringList meetings(LocalDate from, LocalDate to)
    {
        QStringList listed;
        for (const CalendarDaySnapshot &day : provider.snapshots(from, to)) {
            for (const ClassOccurrence &occurrence : day.classOccurrences) {
                // Cancelled is tested first, so a cancelled meeting is listed as such whatever
                // else holds for it.
                const char *status = occurrence.isCancelled() ? "cancelled" : occurrence.isRescheduled() ? "rescheduled" : "scheduled";
                // The start time comes last, as in "2025-03-17 Physics rescheduled 14:00", so a
                // changed time shows up in the comparison.
                listed.append(day.date.isoString() + u' ' + occurrence.title + u' ' + QString::fromLatin1(status) +
                              u' ' + occurrence.startTime.isoString());
            }
        }
        return listed;
    }
};

TEST_F(CalendarDaySnapshotProviderTest, ARangeEndingBeforeItStartsReadsNothing)
{
    // A class is present so that the empty result comes from the backwards range and not from an
    // empty calendar.
    schedule("Physics", {Weekday::monday}, LocalTime(9, 0));
    EXPECT_TRUE(provider.snapshots({2025, 3, 5}, {2025, 3, 4}).isEmpty());
    EXPECT_TRUE(log->reads.isEmpty());

    const QList<CalendarDaySnapshot> one = provider.snapshots({2025, 3, 4}, {2025, 3, 4});
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one.front(), (CalendarDaySnapshot{{2025, 3, 4}, 0, {}, {}, {}})); // a Tuesday with nothing on it
    // A single day must give exactly what a range of that one day gives.
    EXPECT_EQ(provider.snapshot({2025, 3, 4}), one.front());
}

TEST_F(CalendarDaySnapshotProviderTest, ARequestReadsEachRepositoryOnceInItsOrder)
{
    // The data includes a deck plan, a folder plan, a class, an exception and an event, so that
    // none of the reads can be skipped for want of something to look up.
    const Deck verbs = deck("Verbs");
    plan(StudyPlanScope::deck(verbs.id), berlinInstant({2025, 3, 20}, LocalTime(9, 0)), "Europe/Berlin");
    plan(StudyPlanScope::folder(QUuid::createUuid()), berlinInstant({2025, 3, 20}, LocalTime(9, 0)), "Europe/Berlin");
    const ClassSchedule physics = schedule("Physics", {Weekday::monday, Weekday::thursday}, LocalTime(9, 0));
    exception(physics, {2025, 3, 10}, ClassScheduleException::Cancelled{});
    event("Essay", {2025, 3, 12}, std::nullopt);

    // 31 days of March and 11 of April. The log below must hold seven entries for them, not seven
    // per day.
    const QList<CalendarDaySnapshot> days = provider.snapshots({2025, 3, 1}, {2025, 4, 11}); // 42 days
    EXPECT_EQ(days.size(), 42);
    EXPECT_EQ(log->reads, (QStringList{"reviewCounts", "allPlans", "allDeckMetadata", "folderSummaries",
                                       "personalEvents", "classSchedules", "scheduleExceptions"}));
    ASSERT_EQ(progress->countRequests.size(), 1);
    // The end of the request is the midnight after the last day, so 11 April is covered in full.
    // Berlin goes over to summer time on 30 March, so these 42 days last 1007 hours and not 1008;
    // both ends have to be worked out as local midnights.
    EXPECT_EQ(progress->countRequests.front().first, berlinInstant({2025, 3, 1}, LocalTime(0, 0)));
    EXPECT_EQ(progress->countRequests.front().second, berlinInstant({2025, 4, 12}, LocalTime(0, 0)));

    // No plans: no library read; no schedules: no exceptions read.
    plans->inner.remove(StudyPlanScope::deck(verbs.id));
    // Clears the folder plan, whose random identifier was not kept. The list is returned by value,
    // so removing plans inside the loop does not disturb it.
    for (const DeckStudyPlan &left : plans->inner.allPlans())
        plans->inner.remove(left.scope);
    calendar->inner.deleteClassSchedule(physics.id);
    // Drops the entries of the first request so that the next comparison sees only the second one.
    log->reads.clear();
    (void)provider.snapshots({2025, 3, 1}, {2025, 3, 7});
    EXPECT_EQ(log->reads, (QStringList{"reviewCounts", "allPlans", "personalEvents", "classSchedules"}));
}

TEST_F(CalendarDaySnapshotProviderTest, ReviewCountsPairWithTheDaysByPosition)
{
    // 00:30 on 3 March in Berlin is still 23:30 on 2 March in UTC. Counting by UTC days would put
    // all six reviews on 2 March; by the viewer's days they split into 2 and 4.
    reviews->recordReview(berlinInstant({2025, 3, 3}, LocalTime(0, 30)), 4);
    reviews->recordReview(berlinInstant({2025, 3, 2}, LocalTime(23, 30)), 2);
    QList<CalendarDaySnapshot> days = provider.snapshots({2025, 3, 2}, {2025, 3, 4});
    ASSERT_EQ(days.size(), 3);
    EXPECT_EQ(days[0].reviewCount, 2);
    EXPECT_EQ(days[1].reviewCount, 4);
    EXPECT_EQ(days[2].reviewCount, 0);

    // A single count for three days: it belongs to the first day, and nothing may be read beyond
    // the end of the list.
    progress->cannedCounts = QList<std::int64_t>{7};
    days = provider.snapshots({2025, 3, 2}, {2025, 3, 4});
    EXPECT_EQ(days[0].reviewCount, 7);
    EXPECT_EQ(days[1].reviewCount, 0); // fewer counts than days: the last days get 0
    EXPECT_EQ(days[2].reviewCount, 0);
    progress->cannedCounts = QList<std::int64_t>{1, 2, 3, 4, 5};
    days = provider.snapshots({2025, 3, 2}, {2025, 3, 4});
    EXPECT_EQ(days[2].reviewCount, 3); // surplus counts are ignored
}

TEST_F(CalendarDaySnapshotProviderTest, ExamsFallOnTheirDayInThePlansZone)
{
    const Deck verbs = deck("Verbs");
    const Deck nouns = deck("Nouns");
    const Deck gone = deck("Gone");
    // 23:30 UTC on 10 March is already 00:30 on 11 March at UTC+1. The same instant is therefore
    // an exam on the 10th for a plan in UTC and on the 11th for the others.
    const QDateTime lateUtc(QDate(2025, 3, 10), QTime(23, 30), QTimeZone::utc());
    plan(StudyPlanScope::deck(verbs.id), lateUtc, "Africa/Lagos");  // UTC+1: the next day
    plan(StudyPlanScope::deck(nouns.id), lateUtc, "Mars/Base");     // the viewer's zone (Berlin, +1) as well
    DeckStudyPlan titled = plan(StudyPlanScope::deck(gone.id), lateUtc, "UTC", QStringLiteral("Vocabulary test"));
    library->deleteDeck(gone.id); // its deck is not listed: no marker
    // QString() fills the optional title, unlike leaving the argument out, so the deck's name must
    // not be put in its place.
    DeckStudyPlan off = plan(StudyPlanScope::deck(deck("Idioms").id), lateUtc, "UTC", QString());
    off.isEnabled = false;
    // The helper saved the plan while it was still enabled. Saving again replaces it, which is why
    // the first day shows one exam and not two.
    plans->inner.save(off);

    const QList<CalendarDaySnapshot> days = provider.snapshots({2025, 3, 10}, {2025, 3, 11});
    ASSERT_EQ(days.size(), 2);
    // Only the Idioms plan is left on this day: the plan of the deleted deck gets no marker
    // although it has a title of its own.
    ASSERT_EQ(days[0].exams.size(), 1);
    EXPECT_EQ(days[0].exams[0].coversName, QStringLiteral("Idioms"));
    EXPECT_EQ(days[0].exams[0].title, QString()); // an empty title is a title
    // A disabled plan still shows its exam; the marker carries the state so that a view can tell
    // the two apart.
    EXPECT_FALSE(days[0].exams[0].isPlanEnabled);
    ASSERT_EQ(days[1].exams.size(), 2);
    // The Verbs plan was saved first, so this order comes from the titles and not from the store.
    EXPECT_EQ(days[1].exams[0].title, QStringLiteral("Nouns")); // by title; without one, the deck's
    EXPECT_EQ(days[1].exams[1].title, QStringLiteral("Verbs"));
    EXPECT_EQ(days[1].exams[1].scope, StudyPlanScope::deck(verbs.id));
    EXPECT_TRUE(days[1].exams[1].isPlanEnabled);
    EXPECT_EQ(days[1].exams[1].date, (LocalDate{2025, 3, 11}));
}

TEST_F(CalendarDaySnapshotProviderTest, ClassesMeetOnTheirWeekdaysInsideTheTerm)
{
    // The first two classes can meet on no day: one has no weekdays, and the other's term ends a
    // week before it starts. The third has a one-day term, a Monday, and so meets exactly once.
    schedule("Empty", {}, LocalTime(8, 0));
    schedule("Backwards", {Weekday::monday}, LocalTime(8, 0), {2025, 3, 10}, {2025, 3, 3});
    schedule("Once", {Weekday::monday}, LocalTime(8, 0), {2025, 3, 10}, {2025, 3, 10});
    schedule("Weekly", {Weekday::monday}, LocalTime(9, 0));
    // From a Wednesday: the first Monday meeting is the following Monday.
    EXPECT_EQ(meetings({2025, 3, 5}, {2025, 3, 18}),
              (QStringList{"2025-03-10 Once scheduled 08:00", "2025-03-10 Weekly scheduled 09:00",
                           "2025-03-17 Weekly scheduled 09:00"}));
}

// Mondays and Wednesdays across New York's change to summer time on 9 March: ten meetings on the same
// local dates at the same wall-clock times.
TEST_F(CalendarDaySnapshotProviderTest, AWeeklyClassKeepsItsDaysAndTimesAcrossDaylightSaving)
{
    // Built by hand because the helper's classes last an hour and this one needs 90 minutes, so
    // that the end time is checked separately from the start.
    ClassSchedule physics{QUuid::createUuid(), QStringLiteral("Physics"), {Weekday::monday, Weekday::wednesday},
                          LocalTime(9, 0), LocalTime(10, 30), {2025, 3, 3}, {2025, 4, 2},
                          QStringLiteral("America/New_York"), CalendarColorToken::blue, std::nullopt, std::nullopt};
    calendar->inner.saveClassSchedule(physics);
    QStringList days;
    // The range begins a week before the term and ends after it, so meetings outside the term
    // would show up as extra dates. It also takes in Berlin's own change on 30 March.
    for (const CalendarDaySnapshot &day : provider.snapshots({2025, 2, 24}, {2025, 4, 13})) {
        for (const ClassOccurrence &occurrence : day.classOccurrences) {
            EXPECT_EQ(occurrence.date, day.date);
            // The time stays as the schedule states it and is not converted for the viewer. A
            // conversion would give 15:00 in Berlin, or 14:00 in the weeks when only New York is
            // on summer time.
            EXPECT_EQ(occurrence.startTime, LocalTime(9, 0));
            EXPECT_EQ(occurrence.endTime, LocalTime(10, 30));
            days.append(day.date.isoString());
        }
    }
    // Adding fixed 24-hour steps to an instant would shift the time by an hour after the change;
    // stepping by local date keeps both the days and the times.
    EXPECT_EQ(days, (QStringList{"2025-03-03", "2025-03-05", "2025-03-10", "2025-03-12", "2025-03-17", "2025-03-19",
                                 "2025-03-24", "2025-03-26", "2025-03-31", "2025-04-02"}));
}

TEST_F(CalendarDaySnapshotProviderTest, AMovedMeetingShowsOnlyOnItsNewDay)
{
    const ClassSchedule physics = schedule("Physics", {Weekday::monday}, LocalTime(9, 0));
    const ClassScheduleException moved =
        exception(physics, {2025, 3, 3}, ClassScheduleException::Rescheduled{LocalDate{2025, 3, 6}, {}, {}});
    // The identifier is built from the schedule's identifier in upper case and the original date.
    // It stays the same when the meeting moves, so a view can follow one meeting from day to day.
    const QString expectedID = physics.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(":2025-03-03");

    // The first range holds both the old and the new day, and the meeting must not appear twice.
    // The second holds only the new day, so the exception has to be found by its new date as well
    // as by its original one.
    for (const auto &[from, to] : {std::pair<LocalDate, LocalDate>{{2025, 3, 3}, {2025, 3, 9}},
                                   std::pair<LocalDate, LocalDate>{{2025, 3, 6}, {2025, 3, 6}}}) {
        const QList<CalendarDaySnapshot> days = provider.snapshots(from, to);
        QList<ClassOccurrence> listed;
        for (const CalendarDaySnapshot &day : days)
            listed.append(day.classOccurrences);
        ASSERT_EQ(listed.size(), 1) << from.isoString().toStdString();
        EXPECT_EQ(listed[0].date, (LocalDate{2025, 3, 6}));
        EXPECT_EQ(listed[0].originalDate, (LocalDate{2025, 3, 3}));
        EXPECT_TRUE(listed[0].isRescheduled());
        EXPECT_EQ(listed[0].exceptionID, moved.id);
        EXPECT_EQ(listed[0].id(), expectedID);
        // The exception sets only a date, so the times still come from the schedule.
        EXPECT_EQ(listed[0].startTime, LocalTime(9, 0));
    }
    EXPECT_TRUE(meetings({2025, 3, 3}, {2025, 3, 5}).isEmpty()); // moved out of that range
}

TEST_F(CalendarDaySnapshotProviderTest, ExceptionsCancelMoveOrRetimeSingleMeetings)
{
    using R = ClassScheduleException::Rescheduled;
    // The default term covers the whole range asked for below, so a Monday missing from the result
    // is due to an exception.
    const ClassSchedule physics = schedule("Physics", {Weekday::monday}, LocalTime(9, 0));
    const ClassScheduleException cancelled = exception(physics, {2025, 3, 10}, ClassScheduleException::Cancelled{});
    exception(physics, {2025, 3, 17}, R{{}, LocalTime(14, 0), {}});                 // new time, same day
    exception(physics, {2025, 3, 24}, R{});                                          // changes nothing
    exception(physics, {2025, 3, 31}, R{LocalDate{2025, 5, 1}, {}, {}});             // out of the range
    exception(physics, {2025, 2, 24}, R{LocalDate{2025, 3, 12}, LocalTime(16, 0), {}}); // moved in
    exception(physics, {2025, 2, 25}, R{LocalDate{2025, 3, 13}, {}, {}});            // a Tuesday: no meeting
    exception(physics, {2025, 3, 11}, R{LocalDate{2025, 3, 14}, {}, {}});            // a Tuesday inside the range
    exception(physics, {2024, 12, 30}, R{LocalDate{2025, 3, 14}, {}, {}});           // before the term

    // Nothing appears on 13 or 14 March: an exception moves an existing meeting and cannot create
    // one for a date on which the class does not meet. An empty rescheduling leaves the 24th as
    // "scheduled", and the 31st is gone because its new day lies outside the range.
    EXPECT_EQ(meetings({2025, 3, 10}, {2025, 3, 31}),
              (QStringList{"2025-03-10 Physics cancelled 09:00", "2025-03-12 Physics rescheduled 16:00",
                           "2025-03-17 Physics rescheduled 14:00", "2025-03-24 Physics scheduled 09:00"}));
    const CalendarDaySnapshot day = provider.snapshot({2025, 3, 10});
    // A cancelled meeting stays in the day's list with its usual times and the exception's
    // identifier, and it still counts as an entry.
    ASSERT_EQ(day.classOccurrences.size(), 1);
    EXPECT_EQ(day.classOccurrences[0].exceptionID, cancelled.id);
    EXPECT_EQ(day.classOccurrences[0].endTime, physics.endTime);
    EXPECT_EQ(day.entryCount(), 1);
}

TEST_F(CalendarDaySnapshotProviderTest, OfTwoExceptionsForOneMeetingTheGreaterIdentifierWins)
{
    using R = ClassScheduleException::Rescheduled;
    const ClassSchedule physics = schedule("Physics", {Weekday::monday}, LocalTime(9, 0));
    // Saved greater first; and QUuid's own order, which compares the variant first, puts these two the
    // other way round from their text.
    const QUuid greater(QStringLiteral("f0000000-0000-4000-8000-000000000000"));
    const QUuid lesser(QStringLiteral("0fffffff-ffff-4fff-cfff-ffffffffffff"));
    // Confirms what the test relies on: QUuid's own comparison puts this pair the opposite way
    // round. If that ever changed, the test could no longer tell the two orders apart.
    ASSERT_LT(greater, lesser);
    exception(physics, {2025, 3, 3}, R{{}, LocalTime(11, 0), {}}, greater);
    exception(physics, {2025, 3, 3}, ClassScheduleException::Cancelled{}, lesser);
    // The text starting with f beats the one starting with 0, so the new time wins. Choosing by
    // QUuid's order, or taking the last one saved, would show the meeting as cancelled.
    EXPECT_EQ(meetings({2025, 3, 3}, {2025, 3, 3}), QStringList{"2025-03-03 Physics rescheduled 11:00"});
}

TEST_F(CalendarDaySnapshotProviderTest, ADayListsItsEntriesInTheirOrders)
{
    // The entries are saved out of order, and some share a day and time, so that each sorting rule
    // has something to decide.
    const Deck verbs = deck("Verbs");
    plan(StudyPlanScope::deck(verbs.id), berlinInstant({2025, 3, 3}, LocalTime(8, 0)), "Europe/Berlin",
         QStringLiteral("Exam"));
    schedule("Alpha", {Weekday::monday}, LocalTime(9, 0));
    schedule("Zulu", {Weekday::monday}, LocalTime(8, 0));
    event("Beta", {2025, 3, 3}, LocalTime(9, 0));
    event("b", {2025, 3, 3}, std::nullopt);
    event("alpha", {2025, 3, 3}, LocalTime(8, 0));
    event("Alpha", {2025, 3, 3}, LocalTime(8, 0));
    event("\u00c9clair", {2025, 3, 3}, std::nullopt);     // precomposed E with acute
    // Compared as stored, the plain E (U+0045) that starts this title would sort before b
    // (U+0062). In composed form the letter is U+00C9 and sorts after it, next to the title above.
    event("E\u0301cole", {2025, 3, 3}, std::nullopt);     // decomposed: the same letter once normalised

    const CalendarDaySnapshot day = provider.snapshot({2025, 3, 3});
    ASSERT_EQ(day.exams.size(), 1);
    EXPECT_EQ(day.exams[0].title, QStringLiteral("Exam"));
    QStringList events;
    for (const PersonalCalendarEvent &entry : day.personalEvents)
        events.append(entry.title);
    // Events without a time come first, then the others by time, with ties settled by title.
    // Capitals sort before small letters, so "Alpha" precedes "alpha" at 08:00. Normalising serves
    // the comparison only: the decomposed title comes back unchanged.
    EXPECT_EQ(events, (QStringList{"b", QStringLiteral("\u00c9clair"), QStringLiteral("E\u0301cole"), "Alpha",
                                   "alpha", "Beta"}));
    QStringList classes;
    for (const ClassOccurrence &entry : day.classOccurrences)
        classes.append(entry.title + u' ' + entry.startTime.isoString());
    // Classes sort by start time before title, so Zulu at 08:00 precedes Alpha at 09:00.
    EXPECT_EQ(classes, (QStringList{"Zulu 08:00", "Alpha 09:00"}));
}

} // namespace tavrel::snapshot_provider_test
