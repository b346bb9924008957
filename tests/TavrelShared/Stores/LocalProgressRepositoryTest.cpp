/*
 * Checks stored progress figures: the daily goal, the activity feed, review counts, streaks and
 * mastery lists. Tests write records through an object-store context and read the figures back
 * through the repository, under a fixed clock, a selected scope and a calendar zone that some
 * tests change midway. Zone-dependent counts and card lists are also compared with in-memory twins
 * given the same data, so a second implementation confirms them. One test opens a file store
 * twice, to show that quarter-hour counts are filled for records already there and follow later
 * changes.
 */
#include "Stores/LocalProgressRepository.h"

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ReviewQuarterHourTable.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Repositories/LocalDeckRepository.h"
#include "StorePacks/MockProgressRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"

#include "TestValues.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

using namespace tavrel;
using namespace tavrel::persistence;
using tavrel::testing::idOf;

namespace {

const QString progressStoreScope = QStringLiteral("anonymous:1b3c0f3e-9d7e-4d47-9a38-2b0f9e3f6a22");
const QString progressStoreOtherScope = QStringLiteral("account:progress-other");

// An unknown zone name fails the test and is printed, but the invalid zone is still returned: a
// fatal assertion cannot be used in a function that returns a value.
QTimeZone progressStoreZone(const char *name)
{
    const QTimeZone zone{QByteArray(name)};
    EXPECT_TRUE(zone.isValid()) << name;
    return zone;
}

// Berlin local time as a UTC instant.
QDateTime progressStoreLocal(int y, int m, int d, int h = 12, int min = 0, const char *zone = "Europe/Berlin")
{
    // Local and UTC dates can differ: 00:30 on 10 March 2024 in Berlin is 23:30 UTC on 9 March.
    // Tests near midnight rely on this to catch counting by UTC day.
    return QDateTime(QDate(y, m, d), QTime(h, min), progressStoreZone(zone)).toUTC();
}

// The number goes into the id and both sides of the card, so a failing list can be traced back to
// the card that caused it.
Flashcard progressStoreCard(int n, const QUuid &deckID, const ReviewState &state)
{
    return Flashcard::make(idOf(n), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, CardType::basic,
                           CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Q%1").arg(n)),
                                                                CardSide::withText(QStringLiteral("A%1").arg(n))),
                           {}, state);
}

Deck progressStoreDeck(const QUuid &id, const QString &title)
{
    return Deck::full(id, std::nullopt, title, QString(), QStringLiteral("book"), DeckAccent::blue,
                      SchedulerDescriptor::sm2v1(), std::nullopt, {});
}

// One review-event record at the instant, inserted as any writer of the history would, not saved.
void insertProgressStoreReview(store::ModelContext &context, const QString &scope, const QDateTime &at)
{
    auto row = PersistedReviewEventRecord::create(context.schema());
    // Random ids make each call a record of its own, so several reviews at the same instant are
    // all stored and all count.
    const QUuid id = QUuid::createUuid();
    row.setScopedKey(ScopedKeys::scopedKey(scope, id));
    row.setScopeId(scope);
    row.setId(id);
    row.setMemoryUnitId(QUuid::createUuid());
    row.setOccurredAt(at);
    row.setPayloadData("{}");
    context.insert(row.record());
}

// The store over an in-memory object store of the current schema, with its outbox, a fault point and
// a counted callback, beside the in-memory twins fed the same library.
class ProgressStoreTest : public ::testing::Test {
protected:
    ProgressStoreTest() { rebuild(true); }

    // The old repository is destroyed before its successor is built on the same context. The new
    // one gets a plain pointer to the outbox and lambdas over the fixture; both outlive it,
    // because `progress` is the last member declared and so the first destroyed.
    void rebuild(bool withOutbox)
    {
        progress.reset();
        LocalProgressRepository::Collaborators with;
        with.outbox = withOutbox ? outbox.get() : nullptr;
        // Throws only at the armed point and stays armed until `faultAt` changes, so one
        // assignment makes several writes in a row fail.
        with.commitFaultInjector = [this](S3DomainCommitFaultPoint point) {
            if (faultAt && *faultAt == point)
                throw std::runtime_error("injected commit fault");
        };
        with.onSyncWorthyCommit = [this] { ++callbacks; };
        progress = std::make_unique<LocalProgressRepository>(decks, context, clock, LocalProgressCalendar(zone), scope,
                                                             std::move(with));
    }

    // One review-event record at the instant, saved.
    void addReview(const QDateTime &at, const QString &inScope = {})
    {
        // An empty scope means the one selected at the time of the call, so records follow a
        // `scope.select` made earlier in the test.
        insertProgressStoreReview(context, inScope.isEmpty() ? scope.selectedScopeId() : inScope, at);
        context.save();
    }

    // Filters by kind only, so entries of all scopes are counted together.
    std::int64_t outboxRows(const char *kind)
    {
        return context.count(QStringLiteral("PersistedContentOutboxEntry"),
                             store::Predicate::equals(QStringLiteral("kind"), QString::fromLatin1(kind)));
    }

    // Declaration order matters from here on, as each initialiser uses members above it: the clock
    // and zone come first, the context needs the container, and the outbox needs the context and
    // the scope. The constructor body builds `progress` once all of them exist.
    QTimeZone zone = progressStoreZone("Europe/Berlin");
    // A Sunday evening, the last day of a week that starts on Monday. Reviews earlier that day lie
    // in the past, and the next midnight is three hours away.
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(progressStoreLocal(2024, 3, 10, 21));
    // Each fixture opens an in-memory store of its own, so tests share no rows. The schema is
    // static and built once, as it is the same for each of them.
    std::shared_ptr<store::ModelContainer> container = [] {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        options.derivedTables = currentDerivedTables();
        static const auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
        return store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, options);
    }();
    store::ModelContext context = container->mainContext();
    FixedSelectedScope scope{progressStoreScope};
    std::unique_ptr<StoredContentOutbox> outbox =
        std::make_unique<StoredContentOutbox>(context, scope, [this] { return clock->now(); });
    std::shared_ptr<LocalDeckRepository> decks = std::make_shared<LocalDeckRepository>(context, scope);
    // Empty means that no fault is raised.
    std::optional<S3DomainCommitFaultPoint> faultAt;
    int callbacks = 0;
    std::unique_ptr<LocalProgressRepository> progress;
};

// Daily goal

TEST_F(ProgressStoreTest, TheGoalDefaultsTo40AndCountsTodaysReviewsWhateverTheTarget)
{
    // The first two reviews fall on 10 March in Berlin and the third on the 9th, so today has 2.
    // The one at 00:30 is still 9 March in UTC, so a count by UTC day would give 1.
    addReview(progressStoreLocal(2024, 3, 10, 8));
    addReview(progressStoreLocal(2024, 3, 10, 0, 30));
    addReview(progressStoreLocal(2024, 3, 9, 23, 59));
    // Counted in the store before any table is cached, from the cached table, and again once stale.
    EXPECT_EQ(progress->dailyGoal(), (DailyGoal{40, 2}));
    // Reviews on 9 and 10 March make a streak of 2. This read also puts the per-day table in the
    // cache, which the next goal read then uses.
    EXPECT_EQ(progress->dayStreak(clock->now()), 2);
    EXPECT_EQ(progress->dailyGoal(), (DailyGoal{40, 2}));
    addReview(progressStoreLocal(2024, 3, 10, 20));
    EXPECT_EQ(progress->dailyGoal(), (DailyGoal{40, 3}));

    // Completed is never capped at the target, and a stored target out of range reads clamped.
    for (const auto &[stored, read] : {std::pair{0, 1}, std::pair{900, 500}, std::pair{1, 1}}) {
        SCOPED_TRACE(stored);
        // The target is written straight into the row, past `setDailyGoalTarget`, which would
        // clamp it before it is stored and leave the clamp on reading untested.
        auto row = scopeRow<PersistedDailyGoal>(context, progressStoreScope);
        if (!row) {
            row = PersistedDailyGoal::create(context.schema());
            row.setScopeId(progressStoreScope);
            row.setCompleted(0);
            row.setTarget(stored);
            context.insert(row.record());
        }
        row.setTarget(stored);
        context.save();
        // The range is 1 to 500, so 0 reads as 1 and 900 as 500. With a target of 1 the 3
        // completed reviews still show in full.
        EXPECT_EQ(progress->dailyGoal(), (DailyGoal{read, 3}));
    }
}

// Here the clamp acts on writing: 9999 is stored as 500, and 0 and -5 as 1, while 25 passes
// unchanged.
TEST_F(ProgressStoreTest, SettingTheTargetStoresItClampedRestartsCompletedAndStagesOneSettingsUpsert)
{
    addReview(progressStoreLocal(2024, 3, 10, 9));
    for (const auto &[wanted, stored] : {std::pair{9999, 500}, std::pair{0, 1}, std::pair{-5, 1}, std::pair{25, 25}}) {
        SCOPED_TRACE(wanted);
        // The 7 passed as completed must reach neither place: the row restarts at 0, and the goal
        // that is read counts today's single review.
        progress->setDailyGoalTarget(DailyGoal{wanted, 7});
        const auto row = scopeRow<PersistedDailyGoal>(context, progressStoreScope);
        ASSERT_TRUE(row);
        EXPECT_EQ(row.target(), stored);
        EXPECT_EQ(row.completed(), 0);
        EXPECT_EQ(progress->dailyGoal(), (DailyGoal{stored, 1}));
        // The settings share one entity id, so each further write updates the pending entry
        // instead of adding another.
        EXPECT_EQ(outboxRows("settings"), 1);
    }
    const auto settings = fetchAll<PersistedContentOutboxEntry>(context);
    ASSERT_EQ(settings.size(), 1U);
    EXPECT_EQ(settings.front().entityId(), settingsEntityId());
    EXPECT_EQ(settings.front().op(), QStringLiteral("upsert"));
    // Each of the four writes commits and calls back, although they leave only one goal row and
    // one outbox entry.
    EXPECT_EQ(callbacks, 4);
    EXPECT_EQ(context.count(QStringLiteral("PersistedDailyGoal")), 1);
}

// Writes that fail

TEST_F(ProgressStoreTest, AFailedWriteIsRolledBackAndThrownWithNoRowOutboxRowOrCallback)
{
    // Stores a first target, so that the failed change to 80 has an earlier value to fall back to.
    progress->setDailyGoalTarget(DailyGoal{30, 0});
    const int before = callbacks;
    const ActivityEvent event{QUuid::createUuid(), ActivityEvent::Kind::reviewed, QStringLiteral("Reviewed 2 cards"),
                              QStringLiteral("Spanish"), clock->now(), 2};
    faultAt = S3DomainCommitFaultPoint::beforeSave;
    EXPECT_THROW(progress->recordActivity(event), std::runtime_error);
    EXPECT_THROW(progress->setDailyGoalTarget(DailyGoal{80, 0}), std::runtime_error);
    EXPECT_EQ(context.count(QStringLiteral("PersistedActivityEvent")), 0);
    EXPECT_EQ(outboxRows("activityEvent"), 0);
    // The failed write had already set 80 on the row in the context. Reading 30 shows that the
    // rollback undid the change there too, not only in the store.
    EXPECT_EQ(progress->dailyGoal().target, 30);
    EXPECT_EQ(callbacks, before);
    // Nothing may stay pending, or the next successful write would carry the failed ones along.
    EXPECT_FALSE(context.hasChanges());

    // A failure after the save changes nothing: the write stands and the callback fires.
    faultAt = S3DomainCommitFaultPoint::afterSave;
    EXPECT_NO_THROW(progress->recordActivity(event));
    EXPECT_EQ(progress->recentActivity(5), QList<ActivityEvent>{event});
    EXPECT_EQ(callbacks, before + 1);
}

// Activity feed

TEST_F(ProgressStoreTest, TheFeedIsNewestFirstReplacesByIdPerScopeAndGivesNothingForALimitBelowOne)
{
    QList<ActivityEvent> events;
    // The entries lie a minute apart in rising order, so newest first is the exact reverse of the
    // order they were recorded in.
    for (int i = 0; i < 4; ++i)
        events.append(ActivityEvent{idOf(i + 1), ActivityEvent::Kind::created, QStringLiteral("Entry %1").arg(i),
                                    QString(), clock->now().addSecs(i * 60), std::nullopt});
    for (const ActivityEvent &event : events)
        progress->recordActivity(event);
    EXPECT_EQ(outboxRows("activityEvent"), 4);

    // Keeps the id of the second entry but gets a date an hour ahead, later than the newest entry
    // at 180 seconds. It must move from third place to first while the table stays at 4 rows.
    ActivityEvent changed = events[1];
    changed.kind = ActivityEvent::Kind::streak;
    changed.title = QStringLiteral("Changed");
    changed.date = clock->now().addSecs(3600);
    changed.count = 9;
    progress->recordActivity(changed);
    EXPECT_EQ(progress->recentActivity(3), (QList<ActivityEvent>{changed, events[3], events[2]}));
    EXPECT_EQ(context.count(QStringLiteral("PersistedActivityEvent")), 4);

    // A limit below one must not reach the query as it stands: SQLite, for one, reads a negative
    // LIMIT as no limit.
    for (qsizetype limit : {0, -1, -100}) {
        SCOPED_TRACE(limit);
        EXPECT_TRUE(progress->recentActivity(limit).isEmpty());
    }

    // The same id in another scope is a row of that scope.
    scope.select(progressStoreOtherScope);
    progress->recordActivity(changed);
    EXPECT_EQ(progress->recentActivity(10), QList<ActivityEvent>{changed});
    // Rows are told apart by scope and id together, so this adds a fifth row and leaves the first
    // scope's entry alone.
    EXPECT_EQ(context.count(QStringLiteral("PersistedActivityEvent")), 5);

    // An unknown kind text reads as reviewed.
    auto row = fetchFirst<PersistedActivityEvent>(context, where<PersistedActivityEvent>(
                                                               PersistedActivityEvent::Property::scopeId, progressStoreOtherScope));
    row.setKindRaw(QStringLiteral("celebrated"));
    context.save();
    EXPECT_EQ(progress->recentActivity(1).value(0).kind, ActivityEvent::Kind::reviewed);
}

TEST_F(ProgressStoreTest, WithoutAnOutboxWritesSaveAndCallBackButStageNothing)
{
    // The outbox object still exists in the fixture; the repository is only given a null pointer
    // in its place.
    rebuild(false);
    progress->setDailyGoalTarget(DailyGoal{12, 0});
    progress->recordActivity(ActivityEvent{idOf(3), ActivityEvent::Kind::mastered, QStringLiteral("M"), QString(),
                                           clock->now(), std::nullopt});
    // The callback belongs to the commit and not to the staging, so both writes fire it.
    EXPECT_EQ(callbacks, 2);
    EXPECT_EQ(context.count(QStringLiteral("PersistedContentOutboxEntry")), 0);
    EXPECT_EQ(progress->dailyGoal().target, 12);
    EXPECT_EQ(progress->recentActivity(1).size(), 1);
}

// Per-day counts and the streak

TEST_F(ProgressStoreTest, TheStreakCountsBackFromTodayOrFromYesterdayWhileTodayHasNoReview)
{
    struct Case {
        const char *name;
        QList<int> daysAgoWithReviews; // 0 = 2024-03-10
        std::int64_t streak;
    };
    // Counting starts today, or yesterday if today has none, and stops at the first empty day.
    // With reviews 0, 1, 3 and 4 days ago, day 2 is empty and the streak is 2; with 2, 3 and 4
    // both possible starts are empty and it is 0. The long case runs back to 14 February and
    // crosses 29 February.
    const Case cases[] = {
        {"none", {}, 0},
        {"yesterday and the day before", {1, 2}, 2},
        {"and one today as well", {0, 1, 2}, 3},
        {"today only", {0}, 1},
        {"neither today nor yesterday", {2, 3, 4}, 0},
        {"a gap ends it", {0, 1, 3, 4}, 2},
        {"twenty-six days in a row", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                      23, 24, 25},
         26},
    };
    int scopeNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A scope of its own for each case keeps the records of earlier cases out of the figures
        // without deleting them.
        const QString caseScope = QStringLiteral("anonymous:streak-%1").arg(++scopeNumber);
        scope.select(caseScope);
        // Days are subtracted from the UTC instant. Berlin keeps one offset over all the dates
        // used, so each review stays at 10:00 local time.
        for (int daysAgo : c.daysAgoWithReviews)
            addReview(progressStoreLocal(2024, 3, 10, 10).addDays(-daysAgo));
        EXPECT_EQ(progress->dayStreak(clock->now()), c.streak);
        EXPECT_EQ(progress->stats().dayStreak, c.streak);
        // The total counts records and not days of the streak, so reviews beyond a gap are
        // included: 4 in the gap case, whose streak is 2.
        EXPECT_EQ(progress->totalReviewCount(), c.daysAgoWithReviews.size());
    }
}

// The first two reviews are two minutes apart around Berlin's midnight and share one UTC date, so
// only local days put them on Monday and Tuesday.
TEST_F(ProgressStoreTest, CountsFollowLocalDaysOverARangeAndTheWeek)
{
    addReview(progressStoreLocal(2024, 3, 4, 23, 59)); // Monday
    addReview(progressStoreLocal(2024, 3, 5, 0, 1));   // Tuesday
    addReview(progressStoreLocal(2024, 3, 5, 18));
    addReview(progressStoreLocal(2024, 3, 10, 20)); // Sunday
    addReview(progressStoreLocal(2024, 3, 11, 1));  // the next Monday

    // The range runs from the start's day up to, but not including, the end's day, and the times
    // of day do not matter. From 4 March 10:00 to 6 March 09:00 it covers the 4th and 5th, and
    // Tuesday's review at 00:01 counts.
    EXPECT_EQ(progress->reviewCounts(progressStoreLocal(2024, 3, 4, 10), progressStoreLocal(2024, 3, 6, 9)),
              (QList<std::int64_t>{1, 2}));
    // Start and end on one day leave no day in between, so the list is empty, as it is for a range
    // that runs backwards.
    EXPECT_TRUE(progress->reviewCounts(progressStoreLocal(2024, 3, 5, 1), progressStoreLocal(2024, 3, 5, 23)).isEmpty());
    EXPECT_TRUE(progress->reviewCounts(progressStoreLocal(2024, 3, 6), progressStoreLocal(2024, 3, 4)).isEmpty());
    // On a Sunday the week began six days earlier.
    EXPECT_EQ(progress->weeklyReviewCounts(), (QList<std::int64_t>{1, 2, 0, 0, 0, 0, 1}));
    // Only the clock moves. The review at 01:00 on the 11th, already stored but outside the week
    // before, now opens the new week.
    clock->setNow(progressStoreLocal(2024, 3, 11, 9));
    EXPECT_EQ(progress->weeklyReviewCounts(), (QList<std::int64_t>{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(progress->totalReviewCount(), 5);
}

// Goes through the ways in which records can change between two reads, each time with a read
// before the change, so that a cached table exists and could be served by mistake.
TEST_F(ProgressStoreTest, TheCachedTableNeverServesFiguresTheRecordsNoLongerGive)
{
    const QDateTime monday = progressStoreLocal(2024, 3, 4, 10);
    const QDateTime tuesday = progressStoreLocal(2024, 3, 5, 10);
    // Midnight on Monday the 11th is the excluded end, so the range gives exactly the seven days
    // from the 4th to the 10th.
    const QDateTime week = progressStoreLocal(2024, 3, 11, 0);
    addReview(monday);
    addReview(monday.addSecs(60));
    EXPECT_EQ(progress->reviewCounts(monday, week), (QList<std::int64_t>{2, 0, 0, 0, 0, 0, 0}));

    // A later record extends the table; one dated before its newest rebuilds it.
    addReview(tuesday);
    EXPECT_EQ(progress->reviewCounts(monday, week), (QList<std::int64_t>{2, 1, 0, 0, 0, 0, 0}));
    addReview(monday.addDays(-1));
    // Sunday the 3rd lies before the range used above, so its day is asked for directly.
    EXPECT_EQ(progress->reviewCount(monday.addDays(-1)), 1);
    EXPECT_EQ(progress->totalReviewCount(), 4);

    // A delete and an insert between two reads leave the count as it was; the figures still move.
    const auto mondayRows = fetchAll<PersistedReviewEventRecord>(
        context, store::Predicate::equals(QStringLiteral("occurredAt"), store::Value(store::instantFromDateTime(monday))));
    // The match is on the exact instant, so the other Monday review, 60 seconds later, stays and
    // keeps Monday at 1 after the removal.
    ASSERT_EQ(mondayRows.size(), 1U);
    context.remove(mondayRows.front().record());
    context.save();
    addReview(tuesday.addSecs(3600));
    EXPECT_EQ(progress->reviewCounts(monday, week), (QList<std::int64_t>{1, 2, 0, 0, 0, 0, 0}));

    // A record moved to another instant moves its count.
    auto moved = fetchFirst<PersistedReviewEventRecord>(
        context, store::Predicate::equals(QStringLiteral("occurredAt"), store::Value(store::instantFromDateTime(tuesday))));
    // Goes from Tuesday to Thursday. The review an hour later stays behind, so Tuesday keeps 1.
    // The number of records does not change, so the count alone could not reveal the move.
    moved.setOccurredAt(progressStoreLocal(2024, 3, 7, 10));
    context.save();
    EXPECT_EQ(progress->reviewCounts(monday, week), (QList<std::int64_t>{1, 1, 0, 1, 0, 0, 0}));

    // Another zone cuts other days: 23:30 Berlin on Tuesday is already Wednesday in Tokyo.
    addReview(progressStoreLocal(2024, 3, 5, 23, 30));
    EXPECT_EQ(progress->reviewCount(tuesday), 2);
    const QTimeZone tokyo = progressStoreZone("Asia/Tokyo");
    progress->setProgressCalendar(LocalProgressCalendar(tokyo));
    // Tokyo is 8 hours ahead of Berlin here. The review at 23:30 becomes 07:30 on Wednesday and
    // the one at 11:00 becomes 19:00 on Tuesday, so Berlin's 2 on one day split into 1 and 1.
    EXPECT_EQ(progress->reviewCount(progressStoreLocal(2024, 3, 6, 12, 0, "Asia/Tokyo")), 1);
    EXPECT_EQ(progress->reviewCount(progressStoreLocal(2024, 3, 5, 12, 0, "Asia/Tokyo")), 1);

    // Another scope, and back: each has its own records.
    scope.select(progressStoreOtherScope);
    EXPECT_EQ(progress->totalReviewCount(), 0);
    addReview(tuesday);
    EXPECT_EQ(progress->totalReviewCount(), 1);
    scope.select(progressStoreScope);
    // The five are one on Sunday the 3rd, one on Monday, two on Tuesday and one on Thursday. The
    // review added in the other scope is not among them.
    EXPECT_EQ(progress->totalReviewCount(), 5);

    // Changes not yet saved count as the context sees them, and a rollback takes them back.
    auto pending = PersistedReviewEventRecord::create(context.schema());
    pending.setScopedKey(ScopedKeys::scopedKey(progressStoreScope, idOf(77)));
    pending.setScopeId(progressStoreScope);
    pending.setId(idOf(77));
    pending.setMemoryUnitId(idOf(78));
    pending.setOccurredAt(week.addDays(1));
    pending.setPayloadData("{}");
    context.insert(pending.record());
    // The record is only inserted, not saved, yet the total already includes it.
    EXPECT_EQ(progress->totalReviewCount(), 6);
    context.rollback();
    // A table that took in the pending record must give it up again; otherwise 6 would stay until
    // the next change.
    EXPECT_EQ(progress->totalReviewCount(), 5);
}

// Local days from the quarter-hour counts

// A local wall-clock time in the zone as a UTC instant.
QDateTime progressStoreWallClock(const char *zone, const char *isoLocal)
{
    // The text names no offset, so Qt reads it as local time of the machine. Only its date and
    // time are taken and joined to the given zone, which keeps the machine's own zone out of the
    // result.
    return QDateTime(QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate).date(),
                     QDateTime::fromString(QString::fromLatin1(isoLocal), Qt::ISODate).time(), progressStoreZone(zone))
        .toUTC();
}

// Figures of the stored reviews against the twin holding the same reviews in the same zone.
void expectProgressStoreAgreesWithTwin(const LocalProgressRepository &stored, const QList<QDateTime> &instants,
                                       const QTimeZone &zone)
{
    // The twin needs no decks, as only reviews are compared, and its clock stands at the last
    // review. The instants must be in rising order and not empty, because the first and last of
    // them set the range and the day of the streak.
    InMemoryProgressRepository twin(nullptr, std::make_shared<FixedDateProvider>(instants.back()),
                                    LocalProgressCalendar(zone));
    for (const QDateTime &at : instants)
        twin.recordReview(at);
    // Two days of margin on each side keep the first and last review inside the range, even though
    // the end day is excluded and another zone may shift a review by a day.
    const QDateTime from = instants.front().addDays(-2);
    const QDateTime to = instants.back().addDays(2);
    EXPECT_EQ(stored.reviewCounts(from, to), twin.reviewCounts(from, to));
    EXPECT_EQ(stored.totalReviewCount(), instants.size());
    EXPECT_EQ(stored.dayStreak(instants.back()), twin.dayStreak(instants.back()));
}

// Local days are put together from counts per quarter hour of UTC, which is exact only if midnight
// falls between two of them. In the Monrovia case midnight is 00:44:30 UTC, and the first four
// reviews all lie between 00:30 and 00:45, two on each day. There the records themselves must
// decide.
TEST_F(ProgressStoreTest, LocalDaysAreExactInEveryZoneAcrossOffsetChangesAndSplitQuarterHours)
{
    struct Case {
        const char *zone;
        QList<const char *> localTimes;
    };
    // In the first Berlin case the last two reviews are one second apart, 21:59:59 and 22:00:00
    // UTC, but belong to different days. Midnight was at 23:00 UTC the evening before, so adding
    // 24 hours to it would put both on the same day.
    const Case cases[] = {
        // Days of 23 and 25 hours.
        {"Europe/Berlin", {"2024-03-30T23:50:00", "2024-03-31T00:10:00", "2024-03-31T03:10:00", "2024-03-31T23:59:59",
                           "2024-04-01T00:00:00"}},
        {"Europe/Berlin", {"2024-10-26T23:59:59", "2024-10-27T00:00:00", "2024-10-27T23:59:00", "2024-10-28T00:01:00"}},
        // Midnight skipped: the day starts at 01:00.
        {"America/Sao_Paulo", {"2018-11-03T23:59:00", "2018-11-04T01:00:00", "2018-11-04T01:30:00", "2018-11-05T00:00:00"}},
        {"Asia/Kathmandu", {"2024-05-01T23:59:00", "2024-05-02T00:00:00", "2024-05-02T00:14:59"}},
        // Offsets off the quarter hours (-0:44:30, and +1:19:32 before the epoch): midnight splits a
        // quarter hour of UTC, with reviews on both of its sides.
        {"Africa/Monrovia", {"1971-06-01T23:50:00", "1971-06-01T23:55:30", "1971-06-02T00:00:00", "1971-06-02T00:00:10",
                             "1971-06-02T23:59:59"}},
        {"Europe/Amsterdam", {"1930-05-10T23:55:00", "1930-05-11T00:00:00", "1930-05-11T00:01:00"}},
        // A day that never was.
        {"Pacific/Apia", {"2011-12-29T23:30:00", "2011-12-31T00:30:00", "2011-12-31T23:59:00"}},
    };
    int scopeNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.zone);
        // Two cases use Berlin, so the first local time is traced as well to tell them apart.
        SCOPED_TRACE(c.localTimes.front());
        // A new scope per case, because the comparison below expects the total to equal the number
        // of reviews in this case alone.
        scope.select(QStringLiteral("anonymous:zone-%1").arg(++scopeNumber));
        const QTimeZone caseZone = progressStoreZone(c.zone);
        progress->setProgressCalendar(LocalProgressCalendar(caseZone));
        QList<QDateTime> instants;
        for (const char *local : c.localTimes) {
            instants.append(progressStoreWallClock(c.zone, local));
            addReview(instants.back());
        }
        expectProgressStoreAgreesWithTwin(*progress, instants, caseZone);
        // The same records cut by another zone, from the same rows.
        progress->setProgressCalendar(LocalProgressCalendar(progressStoreZone("Asia/Tokyo")));
        expectProgressStoreAgreesWithTwin(*progress, instants, progressStoreZone("Asia/Tokyo"));
    }
}

// The quarter-hour rows as stored, and as the records give them.
using ProgressQuarterHours = std::vector<std::tuple<QString, std::int64_t, std::int64_t>>;

// Reads the derived table with plain SQL, past the repository. The order by scope and then quarter
// hour matches the key order of the map in `progressRecordQuarterHours`, so the two results can be
// compared directly.
ProgressQuarterHours progressStoredQuarterHours(store::ModelContext &context)
{
    using T = store::PropertyType;
    ProgressQuarterHours rows;
    for (const auto &row : context.select(std::string("SELECT scopeId, quarterHour, reviewCount FROM \"")
                                              + ReviewQuarterHourTable::name + "\" ORDER BY 1, 2",
                                          {}, {T::text, T::int64, T::int64}))
        rows.emplace_back(*row[0].getIf<QString>(), *row[1].getIf<std::int64_t>(), *row[2].getIf<std::int64_t>());
    return rows;
}

// Counts the same quarter hours afresh from the records, as the reference for the stored table.
ProgressQuarterHours progressRecordQuarterHours(store::ModelContext &context)
{
    std::map<std::pair<QString, std::int64_t>, std::int64_t> counts;
    for (const auto &row : fetchAll<PersistedReviewEventRecord>(context)) {
        const std::int64_t micros = store::instantFromDateTime(row.occurredAt()).time_since_epoch().count();
        const std::int64_t span = ReviewQuarterHourTable::quarterHourMicroseconds;
        // Integer division rounds toward zero, so a negative remainder needs one less to round
        // down. 31 December 1969 23:50 in Berlin is 70 minutes before the epoch: -70 / 15 gives -4
        // with a remainder, and the quarter hour is -5.
        ++counts[{row.scopeId(), micros / span - (micros % span < 0 ? 1 : 0)}];
    }
    ProgressQuarterHours rows;
    for (const auto &[key, count] : counts)
        rows.emplace_back(key.first, key.second, count);
    return rows;
}

// Opens one file twice, first without the derived tables and then with them. After each batch of
// changes the stored rows must equal a fresh count of the records.
TEST(ProgressStoreQuarterHours, AreFilledForEarlierRecordsAtOpenAndFollowEveryLaterChange)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file and not an in-memory store, because the rows have to outlive the first container.
    const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("store.sqlite")));
    static const auto schema = store::Schema::make({11, 0, 0}, currentRecordTypes());
    const QTimeZone berlin = progressStoreZone("Europe/Berlin");
    // Chosen to include a time before the epoch, two reviews on either side of a local midnight,
    // and two within one quarter hour.
    const QList<QDateTime> instants = {progressStoreLocal(1969, 12, 31, 23, 50), progressStoreLocal(2024, 3, 9, 23, 59),
                                       progressStoreLocal(2024, 3, 10, 0, 1), progressStoreLocal(2024, 3, 10, 0, 5),
                                       progressStoreLocal(2024, 3, 10, 21)};
    {
        // A store as an earlier version left it: the records, no derived tables.
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        // Container and context end with this block, so the second open starts from the file
        // alone.
        auto container = store::ModelContainer::open(location, schema, nullptr, options);
        auto context = container->mainContext();
        for (const QDateTime &at : instants)
            insertProgressStoreReview(context, progressStoreScope, at);
        insertProgressStoreReview(context, progressStoreOtherScope, instants.back());
        context.save();
    }
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    auto container = store::ModelContainer::open(location, schema, nullptr, options);
    auto context = container->mainContext();
    // Nothing has been written since the second open, so matching rows can only come from filling
    // the table during that open.
    EXPECT_EQ(progressStoredQuarterHours(context), progressRecordQuarterHours(context));
    // Six records give five rows: the reviews at 00:01 and 00:05 share a quarter hour, and the
    // other scope has a row of its own for 21:00.
    EXPECT_EQ(progressStoredQuarterHours(context).size(), 5u);
    FixedSelectedScope selected(progressStoreScope);
    const auto clock = std::make_shared<FixedDateProvider>(instants.back());
    LocalProgressRepository progress(std::make_shared<LocalDeckRepository>(context, selected), context, clock,
                                     LocalProgressCalendar(berlin), selected);
    expectProgressStoreAgreesWithTwin(progress, instants, berlin);

    // Deleted, re-dated, moved to another scope, added twice to one quarter hour, and rolled back.
    auto rows = fetchAll<PersistedReviewEventRecord>(
        context, store::Predicate::equals(QStringLiteral("scopeId"), store::Value(progressStoreScope)));
    ASSERT_EQ(rows.size(), 5u);
    // One save carries all these changes. A removed or moved record must leave its old quarter
    // hour, and a moved or new one must enter its own. The two inserts, at 00:06 and 00:07, enter
    // the same quarter hour together.
    context.remove(rows[0].record());
    rows[1].setOccurredAt(instants[1].addSecs(-3600));
    rows[2].setScopeId(progressStoreOtherScope);
    insertProgressStoreReview(context, progressStoreScope, instants[3].addSecs(60));
    insertProgressStoreReview(context, progressStoreScope, instants[3].addSecs(120));
    context.save();
    EXPECT_EQ(progressStoredQuarterHours(context), progressRecordQuarterHours(context));
    // A removal and an insert that are then rolled back: neither may leave a trace in the table.
    context.remove(rows[3].record());
    insertProgressStoreReview(context, progressStoreOtherScope, instants[0]);
    context.rollback();
    EXPECT_EQ(progressStoredQuarterHours(context), progressRecordQuarterHours(context));
    for (auto &row : fetchAll<PersistedReviewEventRecord>(context))
        context.remove(row.record());
    context.save();
    // A quarter hour whose last record goes loses its row; it does not stay with a count of 0.
    EXPECT_TRUE(progressStoredQuarterHours(context).empty());
}

// Card lists by mastery

class ProgressStoreListTest : public ProgressStoreTest {
protected:
    // Two decks, the second's id sorting first, with cards of every level; the twin holds the same.
    void SetUp() override
    {
        const QDateTime now = clock->now();
        // The interval decides the level and the due date the place in the list. Card 3 with 20
        // days is still learning and card 2 with 21 is mastered, so the two mark the border. No
        // value for the due date makes a state without one.
        const auto reviewed = [&](int interval, std::optional<int> dueInDays) {
            return ReviewState::make(3, interval, 2.5, 0, now.addDays(-2),
                                     dueInDays ? std::optional(now.addDays(*dueInDays)) : std::nullopt);
        };
        // The deck created first gets the id that sorts last, so a list in order of creation
        // cannot pass for one in order of deck id.
        const QUuid later = QUuid(QStringLiteral("{f0000000-0000-0000-0000-000000000000}"));
        const QUuid earlier = QUuid(QStringLiteral("{0a000000-0000-0000-0000-000000000000}"));
        QList<Flashcard> laterCards{progressStoreCard(1, later, ReviewState()),
                                    progressStoreCard(2, later, reviewed(21, 5)),
                                    progressStoreCard(3, later, reviewed(20, 3)),
                                    progressStoreCard(4, later, ReviewState()),
                                    progressStoreCard(5, later, reviewed(40, std::nullopt))};
        QList<Flashcard> earlierCards{progressStoreCard(6, earlier, reviewed(2, -1)),
                                      progressStoreCard(7, earlier, ReviewState()),
                                      progressStoreCard(8, earlier, reviewed(30, 1)),
                                      progressStoreCard(9, earlier, reviewed(5, std::nullopt))};
        decks->createDeckWithCards(progressStoreDeck(later, QStringLiteral("Later")), laterCards);
        decks->createDeckWithCards(progressStoreDeck(earlier, QStringLiteral("Earlier")), earlierCards);
        twinDecks->createDeckWithCards(progressStoreDeck(later, QStringLiteral("Later")), laterCards);
        twinDecks->createDeckWithCards(progressStoreDeck(earlier, QStringLiteral("Earlier")), earlierCards);
    }

    static QList<QUuid> ids(const MasteryListPage &page)
    {
        QList<QUuid> result;
        for (const MasteryListEntry &entry : page.entries)
            result.append(entry.id());
        return result;
    }

    std::shared_ptr<InMemoryDeckRepository> twinDecks =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    InMemoryProgressRepository twin{twinDecks, clock, LocalProgressCalendar(zone)};
};

// Learning runs 9, 6, 3: no due date, due yesterday, due in 3 days. Mastered runs 5, 8, 2: no due
// date, due in 1 day, due in 5. New runs 7, then 1 and 4, because the deck of card 7 has the lower
// id.
TEST_F(ProgressStoreListTest, EachLevelListsItsCardsInStoreOrderAndTheTwinAgrees)
{
    struct Case {
        MasteryLevel level;
        QList<QUuid> expected;
    };
    // New by deck id, then position; learning and mastered by due date (none first), then interval.
    const Case cases[] = {
        {MasteryLevel::new_, {idOf(7), idOf(1), idOf(4)}},
        {MasteryLevel::learning, {idOf(9), idOf(6), idOf(3)}},
        {MasteryLevel::mastered, {idOf(5), idOf(8), idOf(2)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.level).toStdString());
        EXPECT_EQ(ids(progress->masteryList(c.level, 60, std::nullopt)), c.expected);
        EXPECT_EQ(ids(twin.masteryList(c.level, 60, std::nullopt)), c.expected);
        // One card a page, each after the cursor of the page before.
        std::optional<MasteryListCursor> after;
        std::optional<MasteryListCursor> twinAfter;
        // Goes one step past the last card on purpose. That page must be empty and without a
        // cursor, and `mid` gives the matching empty list there.
        for (qsizetype place = 0; place <= c.expected.size(); ++place) {
            SCOPED_TRACE(place);
            const MasteryListPage page = progress->masteryList(c.level, 1, after);
            const MasteryListPage twinPage = twin.masteryList(c.level, 1, twinAfter);
            EXPECT_EQ(ids(page), c.expected.mid(place, 1));
            EXPECT_EQ(ids(twinPage), ids(page));
            EXPECT_EQ(page.last.has_value(), place < c.expected.size());
            // Each side continues with its own cursor, so the test does not need the two to be
            // interchangeable.
            after = page.last;
            twinAfter = twinPage.last;
        }
        EXPECT_TRUE(progress->masteryList(c.level, 0, std::nullopt).entries.isEmpty());
        EXPECT_TRUE(twin.masteryList(c.level, -1, std::nullopt).entries.isEmpty());
    }
    const QList<MasteryListEntry> mastered = progress->masteryList(MasteryLevel::mastered, 3, std::nullopt).entries;
    ASSERT_EQ(mastered.size(), 3);
    EXPECT_EQ(mastered.back().deckTitle, QStringLiteral("Later"));
    // The card in the list must carry its full review state, not just the values used for sorting.
    EXPECT_EQ(mastered.back().card.reviewState,
              twin.masteryList(MasteryLevel::mastered, 3, std::nullopt).entries.value(2).card.reviewState);

    // Unmastered: every card below 21 days, by position across the decks.
    const auto cardIDs = [](const QList<Flashcard> &cards) {
        QList<QUuid> result;
        for (const Flashcard &card : cards)
            result.append(card.id);
        return result;
    };
    // Position 0 gives cards 1 and 6, position 1 gives 7, position 2 gives 3, and position 3 gives
    // 4 and 9; cards 2, 5 and 8 are mastered. At equal positions the deck id does not decide here:
    // card 1 leads although its deck sorts last.
    const QList<QUuid> unmastered{idOf(1), idOf(6), idOf(7), idOf(3), idOf(4), idOf(9)};
    EXPECT_EQ(cardIDs(progress->unmasteredCards(10)), unmastered);
    EXPECT_EQ(cardIDs(twin.unmasteredCards(10)), unmastered);
    EXPECT_EQ(cardIDs(progress->unmasteredCards(2)), unmastered.mid(0, 2));
    EXPECT_TRUE(progress->unmasteredCards(0).isEmpty());
    EXPECT_TRUE(twin.unmasteredCards(0).isEmpty());
}

// The rows are changed straight in the context, which the twin does not see, so this test compares
// with written-out lists only.
TEST_F(ProgressStoreListTest, RowsWithoutStateOrDeckListAndAStateWithoutACardNever)
{
    // A card without a review-state row is new and unmastered.
    const auto mastered = fetchFirst<PersistedFlashcard>(context, store::Predicate::equals(QStringLiteral("id"), idOf(2)));
    // Card 2 was mastered. Without a state it moves to the new cards and takes its place by
    // position, between cards 1 and 4.
    context.remove(mastered.reviewState().record());
    // A card whose deck link is gone lists with an empty deck title.
    auto orphan = fetchFirst<PersistedFlashcard>(context, store::Predicate::equals(QStringLiteral("id"), idOf(8)));
    // An empty record clears the link. The card keeps its own state and with it its place among
    // the mastered ones.
    orphan.setDeck(PersistedDeck());
    // A mastered state without a card, due before every card: it takes no place, so pages stay full.
    auto loose = initReviewState(context.schema(),
                                 ReviewState::make(1, 50, 2.5, 0, clock->now(), clock->now().addDays(-30)),
                                 progressStoreScope);
    context.insert(loose.record());
    context.save();

    EXPECT_EQ(ids(progress->masteryList(MasteryLevel::new_, 60, std::nullopt)),
              (QList<QUuid>{idOf(7), idOf(1), idOf(2), idOf(4)}));
    // Were the loose state counted toward the limit and dropped only afterwards, this page would
    // hold one card instead of two.
    const MasteryListPage page = progress->masteryList(MasteryLevel::mastered, 2, std::nullopt);
    EXPECT_EQ(ids(page), (QList<QUuid>{idOf(5), idOf(8)}));
    EXPECT_EQ(page.entries.value(1).deckTitle, QString());
    // Card 2 has left the level, so nothing follows card 8, although the page before it was full.
    EXPECT_TRUE(progress->masteryList(MasteryLevel::mastered, 2, page.last).entries.isEmpty());
    // The third new card is card 2. It is looked up as a whole card, so both queries must give the
    // same state to a card that has none stored.
    EXPECT_TRUE(progress->unmasteredCards(10).contains(
        progress->masteryList(MasteryLevel::new_, 3, std::nullopt).entries.value(2).card));

    // Another scope's cards never list.
    scope.select(progressStoreOtherScope);
    EXPECT_TRUE(progress->masteryList(MasteryLevel::new_, 60, std::nullopt).entries.isEmpty());
    EXPECT_TRUE(progress->unmasteredCards(60).isEmpty());
}

// Keyset pages of the mastery lists, on the store and both twins

// One progress store over its own deck repository, both holding the paging library.
struct ProgressPagingSubject {
    const char *name;
    // Neither pointer owns its object. Both belong to the fixture and are valid only as long as it
    // lives and `progress` is not rebuilt.
    DeckRepository *decks;
    const ProgressRepository *progress;
};

// Runs the same paging checks on the stored repository and on two in-memory ones, so all three are
// held to one order and one meaning of the cursor.
class ProgressStorePagingTest : public ProgressStoreTest {
protected:
    void SetUp() override { seed(); }

    // Two decks, made afresh. Mastered: card 1 due first, cards 2 to 8 (in both decks) sharing one due
    // date, interval and last review, card 9 due last. Learning: 10 and 11, due together. New: 12 to
    // 15 in the first deck, 16 to 19 in the second, whose id sorts first.
    void seed()
    {
        const QDateTime now = clock->now();
        // Each state made here has a due date and the same last review, two days ago, so only the
        // due date and the interval can separate two cards.
        const auto state = [&](int interval, int dueInDays) {
            return ReviewState::make(3, interval, 2.5, 0, now.addDays(-2), now.addDays(dueInDays));
        };
        QList<Flashcard> cards{progressStoreCard(1, pagingFirstDeck, state(30, 1))};
        // Even numbers go to the first deck and odd ones to the second. All seven share their sort
        // values, so something other than those values must settle their order, across decks too.
        for (int n = 2; n <= 8; ++n)
            cards.append(progressStoreCard(n, n % 2 == 0 ? pagingFirstDeck : pagingSecondDeck, state(25, 5)));
        cards.append(progressStoreCard(9, pagingSecondDeck, state(40, 9)));
        cards.append(progressStoreCard(10, pagingFirstDeck, state(3, 2)));
        cards.append(progressStoreCard(11, pagingSecondDeck, state(4, 2)));
        for (int n = 12; n <= 19; ++n)
            cards.append(progressStoreCard(n, n < 16 ? pagingFirstDeck : pagingSecondDeck, ReviewState()));
        for (const ProgressPagingSubject &subject : subjects()) {
            // Lets `seed` be called again within a test: the old decks go first, and with them
            // whatever a test did to their cards. On the first call there is nothing to delete.
            subject.decks->deleteDeck(pagingFirstDeck);
            subject.decks->deleteDeck(pagingSecondDeck);
            // Both calls get the full list, in which each card names its own deck. The tests below
            // find each card once, 9 mastered in all.
            subject.decks->createDeckWithCards(progressStoreDeck(pagingFirstDeck, QStringLiteral("First")), cards);
            subject.decks->createDeckWithCards(progressStoreDeck(pagingSecondDeck, QStringLiteral("Second")), cards);
        }
    }

    // Made anew on each call, so the pointer to `progress` is the current one even after a
    // rebuild.
    std::vector<ProgressPagingSubject> subjects()
    {
        return {{"stored", decks.get(), progress.get()},
                {"in-memory twin", twinDecks.get(), &twin},
                {"preview mock", mockDecks.get(), &mock}};
    }

    static QList<QUuid> pageIDs(const MasteryListPage &page)
    {
        QList<QUuid> result;
        for (const MasteryListEntry &entry : page.entries)
            result.append(entry.id());
        return result;
    }

    // Every page of `limit` after `after`, each after the cursor of the one before, up to a short page.
    static QList<QUuid> pagedIDs(const ProgressRepository &progress, MasteryLevel level, qsizetype limit,
                                 std::optional<MasteryListCursor> after = std::nullopt)
    {
        QList<QUuid> ids;
        // Stops a cursor that fails to advance from looping forever. The longest need here is 10
        // pages: nine mastered cards one at a time, then an empty page. The limit must be at least
        // 1, since with 0 no page would count as short.
        for (int guard = 0; guard < 50; ++guard) {
            const MasteryListPage page = progress.masteryList(level, limit, after);
            ids.append(pageIDs(page));
            // Only a page below the limit ends the list. Nine cards in pages of 3 give three full
            // pages, and a fourth, empty one is needed to find the end.
            if (page.entries.size() < limit)
                break;
            after = page.last;
        }
        return ids;
    }

    // A changed card may be in either deck, and saving its state needs the deck's id, so all decks
    // are searched. The result is a null id if the card is in none.
    static QUuid deckOfCard(const DeckRepository &repository, const QUuid &cardID)
    {
        for (const Deck &deck : repository.fetchDecks()) {
            for (const Flashcard &card : deck.cards) {
                if (card.id == cardID)
                    return deck.id;
            }
        }
        return {};
    }

    const QUuid pagingFirstDeck = QUuid(QStringLiteral("{f0000000-0000-0000-0000-000000000000}"));
    const QUuid pagingSecondDeck = QUuid(QStringLiteral("{0a000000-0000-0000-0000-000000000000}"));
    std::shared_ptr<InMemoryDeckRepository> twinDecks =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    InMemoryProgressRepository twin{twinDecks, clock, LocalProgressCalendar(zone)};
    std::shared_ptr<InMemoryDeckRepository> mockDecks =
        std::make_shared<InMemoryDeckRepository>([this] { return clock->now(); });
    MockProgressRepository mock{mockDecks, clock, DailyGoal{}, {}, LocalProgressCalendar(zone)};
};

// A cursor that held only due date, interval and last review could not say where inside the seven
// equal cards a page ended. The next page would then skip the rest of them or list some twice.
TEST_F(ProgressStorePagingTest, PagesAcrossEqualKeysLoseAndRepeatNoCard)
{
    QList<QUuid> equalKeys;
    for (int n = 2; n <= 8; ++n)
        equalKeys.append(idOf(n));
    for (const ProgressPagingSubject &subject : subjects()) {
        SCOPED_TRACE(subject.name);
        const QList<QUuid> mastered = pageIDs(subject.progress->masteryList(MasteryLevel::mastered, 100, std::nullopt));
        ASSERT_EQ(mastered.size(), 9);
        EXPECT_EQ(mastered.front(), idOf(1));
        EXPECT_EQ(mastered.back(), idOf(9));
        // Sorted, because this step leaves the order among equal keys open and checks only that
        // all seven are there. That the order is the same on each read is checked by the page
        // comparisons below.
        QList<QUuid> middle = mastered.mid(1, 7);
        std::sort(middle.begin(), middle.end());
        EXPECT_EQ(middle, equalKeys);
        // Both are due together, so the interval decides: 3 days before 4. Card 10 leads although
        // the deck of card 11 has the lower id.
        EXPECT_EQ(pageIDs(subject.progress->masteryList(MasteryLevel::learning, 100, std::nullopt)),
                  (QList<QUuid>{idOf(10), idOf(11)}));
        EXPECT_EQ(pageIDs(subject.progress->masteryList(MasteryLevel::new_, 100, std::nullopt)),
                  (QList<QUuid>{idOf(16), idOf(17), idOf(18), idOf(19), idOf(12), idOf(13), idOf(14), idOf(15)}));

        // Pages of 3 end twice inside the seven equal keys; pages of 4 and 1 between the two decks.
        for (const MasteryLevel level : {MasteryLevel::new_, MasteryLevel::learning, MasteryLevel::mastered}) {
            SCOPED_TRACE(rawValue(level).toStdString());
            // The list read as one page is the reference; joined pages of any size below must
            // repeat it exactly, also among the equal keys.
            const QList<QUuid> all = pageIDs(subject.progress->masteryList(level, 100, std::nullopt));
            for (const qsizetype limit : {1, 2, 3, 4, 9})
                EXPECT_EQ(pagedIDs(*subject.progress, level, limit), all) << "pages of " << limit;
        }

        // A level that ends on a full page: the page after it is empty and has no cursor.
        const MasteryListPage whole = subject.progress->masteryList(MasteryLevel::mastered, 9, std::nullopt);
        // A full page has a cursor even when nothing follows it, so only the next read tells that
        // the level has ended.
        ASSERT_TRUE(whole.last);
        const MasteryListPage after = subject.progress->masteryList(MasteryLevel::mastered, 9, whole.last);
        EXPECT_TRUE(after.entries.isEmpty());
        EXPECT_FALSE(after.last);
        // With a limit of 0 the page stays empty whether or not a cursor is given.
        EXPECT_TRUE(subject.progress->masteryList(MasteryLevel::mastered, 0, whole.last).entries.isEmpty());
    }
}

// With positions, a card removed from a page already read would drop the first card of the next;
// after a cursor, the cards that did not change all list once, and the changed one where its new key
// falls: a card rescheduled past the cursor comes again (the sheet keeps its one row).
TEST_F(ProgressStorePagingTest, ACardChangedBetweenTwoPagesMovesNoOtherCard)
{
    // One way of changing the list between two pages: `changed` picks a card from those read or
    // those still to come, `apply` changes it, and `expected` works out what the pages after the
    // old cursor must then list.
    struct Change {
        const char *name;
        std::function<QUuid(const QList<QUuid> &read, const QList<QUuid> &rest)> changed; // the card changed
        std::function<void(DeckRepository &, const QUuid &card)> apply;
        std::function<QList<QUuid>(QList<QUuid> rest, const QUuid &card)> expected;
    };
    const QDateTime now = clock->now();
    // Returns a function that saves a new state for a card. The interval of 50 keeps the card
    // mastered, so it moves within the list and does not leave it. The inner function copies its
    // values, because `dueInDays` ends with the outer call.
    const auto reschedule = [now](int dueInDays) {
        return [now, dueInDays](DeckRepository &repository, const QUuid &card) {
            repository.saveReviewState(ReviewState::make(4, 50, 2.5, 0, now, now.addDays(dueInDays)), card,
                                       deckOfCard(repository, card));
        };
    };
    const auto remove = [](DeckRepository &repository, const QUuid &card) { repository.deleteFlashcard(card); };
    const Change changes[] = {
        {"a card read is deleted", [](const QList<QUuid> &read, const QList<QUuid> &) { return read.front(); }, remove,
         [](QList<QUuid> rest, const QUuid &) { return rest; }},
        {"a card not read yet is deleted", [](const QList<QUuid> &, const QList<QUuid> &rest) { return rest.front(); },
         remove,
         [](QList<QUuid> rest, const QUuid &card) {
             rest.removeOne(card);
             return rest;
         }},
        {"a card read is rescheduled past the end", [](const QList<QUuid> &read, const QList<QUuid> &) { return read.at(1); },
         reschedule(60),
         [](QList<QUuid> rest, const QUuid &card) {
             // Due in 60 days, it falls behind card 9, which is due in 9, and so comes last among
             // the remaining cards.
             rest.append(card);
             return rest;
         }},
        {"a card not read yet is rescheduled before the cursor",
         [](const QList<QUuid> &, const QList<QUuid> &rest) { return rest.back(); }, reschedule(-10),
         [](QList<QUuid> rest, const QUuid &card) {
             // Due 10 days ago, it now sorts before card 1 and therefore before the cursor, so the
             // pages that follow no longer list it.
             rest.removeOne(card);
             return rest;
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        // Each change starts from the full library again; without this, a card deleted by one case
        // would be missing in the next.
        seed();
        for (const ProgressPagingSubject &subject : subjects()) {
            SCOPED_TRACE(subject.name);
            const MasteryListPage first = subject.progress->masteryList(MasteryLevel::mastered, 3, std::nullopt);
            const QList<QUuid> read = pageIDs(first);
            // The cards after the first page, read before the change and in one piece, as the base
            // for what is expected afterwards.
            const QList<QUuid> rest = pagedIDs(*subject.progress, MasteryLevel::mastered, 100, first.last);
            // 3 cards read and 6 to come, so the picks from either list always find a card.
            ASSERT_EQ(read.size() + rest.size(), 9);
            const QUuid card = change.changed(read, rest);
            change.apply(*subject.decks, card);
            // Goes on from the cursor taken before the change, as a reader does who already has
            // the first page. Pages of 3 also bring in cursors made after the change.
            EXPECT_EQ(pagedIDs(*subject.progress, MasteryLevel::mastered, 3, first.last), change.expected(rest, card));
        }
    }
}

} // namespace
