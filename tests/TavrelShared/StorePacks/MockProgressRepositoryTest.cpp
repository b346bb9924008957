/*
 * Checks the sample progress data against fixed figures, first through a whole preview container
 * and then on a repository built by hand over the same sample library. The hand-built one has a
 * pinned clock and a UTC calendar, and is made anew in each test that uses it, so recorded events
 * and changed goals don't leak between tests. The same numbers recur on purpose: the 26 reviews of
 * the goal are also today's count and the last entry of the sample week. The final test compares
 * the sample profile with the one a stored container shows.
 */
#include "InMemoryAppContainer.h"

#include "App/AppContainer.h"
#include "App/MockDataFactory.h"
#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "StorePacks/MockProgressRepository.h"
#include "ViewModels/Progress/ProfileViewModel.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <memory>

using namespace tavrel;

namespace {

// The repository as a preview builds it, over the sample library, on a clock of its own.
struct SampleProgress {
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(QDateTime::currentDateTimeUtc());
    // Must stay declared above progress, as must the clock: members are initialised in declaration
    // order, and the initialiser of progress reads both.
    std::shared_ptr<InMemoryDeckRepository> decks = [] {
        auto made = std::make_shared<InMemoryDeckRepository>();
        made->createContent(MockDataFactory::folders(), MockDataFactory::decks(), MockDataFactory::cards());
        return made;
    }();
    MockProgressRepository progress{decks, clock, MockDataFactory::dailyGoal(), MockDataFactory::activity(),
                                    LocalProgressCalendar(QTimeZone::utc())};
};

// The count is optional because a missing count and a count of zero are separate cases below. The
// fresh id keeps two events with the same fields apart.
ActivityEvent sampleEvent(ActivityEvent::Kind kind, std::optional<std::int64_t> count)
{
    ActivityEvent event;
    event.id = QUuid::createUuid();
    event.kind = kind;
    event.title = QStringLiteral("Event");
    event.date = QDateTime::currentDateTimeUtc();
    event.count = count;
    return event;
}

} // namespace

TEST(MockProgressRepository, ThePreviewsFiguresOverTheSampleLibrary)
{
    const std::unique_ptr<AppContainer> preview = AppContainer::preview();
    const ProgressRepository &progress = *preview->progressRepository();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_EQ(progress.dailyGoal(), (DailyGoal{40, 26}));
    EXPECT_EQ(progress.reviewCount(now), 26);
    EXPECT_EQ(progress.reviewCount(now.addDays(-1)), 0);
    EXPECT_EQ(progress.stats(), (ProgressStats{4, 14, 11, 12}));
    // The streak is a sample figure: asking for a day 40 days back still gives 12.
    EXPECT_EQ(progress.dayStreak(now.addDays(-40)), 12);
    EXPECT_EQ(progress.totalReviewCount(), 1248);
    EXPECT_EQ(progress.weeklyReviewCounts(), (QList<std::int64_t>{22, 35, 18, 41, 30, 12, 26}));
    EXPECT_EQ(progress.recentActivity(10).size(), 5);
    EXPECT_EQ(progress.recentActivity(2).size(), 2);
    EXPECT_TRUE(progress.recentActivity(0).isEmpty());

    // The cards still to master: never reviewed or an interval under 21 days, in deck order.
    const QList<Flashcard> unmastered = progress.unmasteredCards(100);
    // The 17 are the 3 new and 14 learning cards that the mastery lists below return; the 4
    // mastered ones are left out.
    EXPECT_EQ(unmastered.size(), 17);
    for (const Flashcard &card : unmastered)
        EXPECT_NE(card.reviewState.mastery(), MasteryLevel::mastered);
    EXPECT_EQ(progress.unmasteredCards(3), unmastered.first(3));
    EXPECT_TRUE(progress.unmasteredCards(0).isEmpty());

    // The new cards by deck id; the mastered page after the cursor of the third card holds the fourth only.
    const QList<MasteryListEntry> fresh = progress.masteryList(MasteryLevel::new_, 10, std::nullopt).entries;
    ASSERT_EQ(fresh.size(), 3);
    // The strict comparison also requires the three new cards to lie in three different decks.
    for (qsizetype i = 1; i < fresh.size(); ++i)
        EXPECT_LT(fresh.at(i - 1).card.deckId.toRfc4122(), fresh.at(i).card.deckId.toRfc4122());
    const MasteryListPage third = progress.masteryList(MasteryLevel::mastered, 3, std::nullopt);
    // Stops the test on a short page, since the next call continues from its last cursor. That
    // call asks for two cards and gets one, which makes four mastered in all.
    ASSERT_EQ(third.entries.size(), 3);
    EXPECT_EQ(progress.masteryList(MasteryLevel::mastered, 2, third.last).entries.size(), 1);
    EXPECT_TRUE(progress.masteryList(MasteryLevel::learning, 0, std::nullopt).entries.isEmpty());
    // Learning cards come earliest due first: the eight due now before the six due in three days.
    const QList<MasteryListEntry> learning = progress.masteryList(MasteryLevel::learning, 20, std::nullopt).entries;
    ASSERT_EQ(learning.size(), 14);
    // Equal due dates are allowed, as many cards share one. Reading them without a check relies on
    // every learning card having a due date.
    for (qsizetype i = 1; i < learning.size(); ++i)
        EXPECT_LE(*learning.at(i - 1).card.reviewState.dueDate, *learning.at(i).card.reviewState.dueDate);
}

TEST(MockProgressRepository, TheGoalMovesOnlyWithReviewedEventsAndTheBoundedTarget)
{
    SampleProgress sample;
    MockProgressRepository &progress = sample.progress;
    const ActivityEvent reviewed = sampleEvent(ActivityEvent::Kind::reviewed, 5);
    progress.recordActivity(reviewed);
    // The sample starts at 26 completed, and the event's count of 5 is added to it: 26 + 5 = 31.
    EXPECT_EQ(progress.dailyGoal(), (DailyGoal{40, 31}));
    EXPECT_EQ(progress.recentActivity(1), QList<ActivityEvent>{reviewed});
    EXPECT_EQ(progress.reviewCount(sample.clock->now()), 31);

    // None of these moves the goal: one has another kind, the others a missing, zero or negative
    // count. They still enter the history.
    const ActivityEvent unchanged[] = {sampleEvent(ActivityEvent::Kind::streak, 7),
                                       sampleEvent(ActivityEvent::Kind::reviewed, std::nullopt),
                                       sampleEvent(ActivityEvent::Kind::reviewed, 0),
                                       sampleEvent(ActivityEvent::Kind::reviewed, -3)};
    for (const ActivityEvent &event : unchanged)
        progress.recordActivity(event);
    EXPECT_EQ(progress.dailyGoal().completed, 31);
    // Five sample events, the reviewed one and the four above make ten; the limit of 20 cuts
    // nothing off.
    EXPECT_EQ(progress.recentActivity(20).size(), 10);
    EXPECT_EQ(progress.recentActivity(1).front(), unchanged[3]);

    // The target is held within 1 to 500, so 0 and -5 become 1 and 501 becomes 500, while 500
    // itself is kept.
    const struct {
        std::int64_t asked;
        std::int64_t kept;
    } targets[] = {{0, 1}, {-5, 1}, {501, 500}, {120, 120}, {500, 500}};
    for (const auto &row : targets) {
        SCOPED_TRACE(row.asked);
        // The completed value of 99 passed in is ignored: only the target is taken over, and 31
        // stays.
        progress.setDailyGoalTarget(DailyGoal{row.asked, 99});
        EXPECT_EQ(progress.dailyGoal(), (DailyGoal{row.kept, 31}));
    }
}

TEST(MockProgressRepository, ReviewCountsRepeatTheSampleWeekOverWholeDays)
{
    SampleProgress sample;
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 30), QTimeZone::utc());
    const QList<std::int64_t> week{22, 35, 18, 41, 30, 12, 26};
    // Days are full 24-hour spans from the start, not calendar dates: 23 hours from 09:30 pass
    // midnight and still count as none. A remainder is dropped, so one second short of two days
    // gives one entry. Past seven days the week begins again, so days eight to ten repeat 22, 35
    // and 18.
    const struct {
        const char *label;
        QDateTime to;
        QList<std::int64_t> counts;
    } rows[] = {
        {"the same instant", start, {}},
        {"an end before the start", start.addDays(-3), {}},
        {"less than a day", start.addSecs(23 * 3600), {}},
        {"exactly seven days", start.addDays(7), week},
        {"ten days", start.addDays(10), {22, 35, 18, 41, 30, 12, 26, 22, 35, 18}},
        {"just short of two days", start.addDays(2).addSecs(-1), {22}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(sample.progress.reviewCounts(start, row.to), row.counts);
    }
}

// The sample person is for previews only: the stored forms, the live one included, show the
// neutral local profile until the user names it.
TEST(MockProgressRepository, OnlyThePreviewShowsTheSamplePerson)
{
    const std::unique_ptr<AppContainer> preview = AppContainer::preview();
    const auto previewProfile = preview->makeProfileViewModel();
    previewProfile->reload();
    // Name and handle are compared instead of the whole profile, because each sample profile is
    // made with a new id.
    EXPECT_EQ(previewProfile->profile().name, MockDataFactory::profile().name);
    EXPECT_EQ(previewProfile->profile().handle, MockDataFactory::profile().handle);

    tavrel::testing::InMemoryAppContainerFixture stored;
    const auto storedProfile = stored.start().makeProfileViewModel();
    storedProfile->reload();
    EXPECT_EQ(storedProfile->profile().name, defaultProfileName());
    EXPECT_TRUE(storedProfile->profile().handle.isEmpty());

    // Takes the function itself, not a profile, and calls it for each load, which is why two loads
    // differ in id.
    const MockProfileRepository sampleProfiles(&MockDataFactory::profile);
    const UserProfile first = sampleProfiles.loadProfile();
    EXPECT_NE(first.id, sampleProfiles.loadProfile().id);
    EXPECT_EQ(first.syncStatus, UserProfile::SyncStatus::localOnly);
    // The streak and the total agree with those the preview's progress repository reports in the
    // first test.
    EXPECT_EQ(first.dayStreak, 12);
    EXPECT_EQ(first.totalCardsStudied, 1248);
}
