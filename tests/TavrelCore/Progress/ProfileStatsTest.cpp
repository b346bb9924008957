/*
 * Checks that a loaded profile combines what the profile repository holds with figures worked out
 * from recorded reviews. The progress store and the use case share one fixed clock, so moving that
 * clock changes the streak without touching a review. Tests prepare the stores first and then run
 * a newly built use case, which may also be given a callback supplying a local name.
 */
#include "Progress/ProfileStats.h"

#include "Foundation/DateProvider.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/ProfileRepository.h"
#include "Progress/InMemoryProgressRepository.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tavrel;

namespace {

// Declaration order matters here: members are initialised from top to bottom, and clock needs now,
// progress needs clock, and profiles needs stored.
class ProfileStatsTest : public ::testing::Test {
protected:
    QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(18, 0), Qt::UTC);
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(now);
    std::shared_ptr<InMemoryProgressRepository> progress = std::make_shared<InMemoryProgressRepository>(
        std::make_shared<InMemoryDeckRepository>(), clock, LocalProgressCalendar(QTimeZone::utc()));
    // The stored figures 99 and 5 differ from the results expected below (7 cards, streaks of 2
    // and 0), so a use case that passed them through would fail.
    UserProfile stored{QUuid::createUuid(), "Repository Name", "@handle", UserProfile::SyncStatus::synced, 99, 5};
    std::shared_ptr<InMemoryProfileRepository> profiles = std::make_shared<InMemoryProfileRepository>(stored);
};

TEST_F(ProfileStatsTest, StreakAndCardsStudiedComeFromTheProgressStoreTheRestFromTheRepository)
{
    // A card rated twice counts twice; two days in a row make a streak of 2.
    progress->recordReview(now.addSecs(-60), 2);
    // Without a count a review counts as one, so the total is 2 + 1 + 4 = 7.
    progress->recordReview(now.addDays(-1));
    // Five days back lies outside the run of 4 and 3 May: it adds to the total but not to the
    // streak.
    progress->recordReview(now.addDays(-5), 4);

    const UserProfile profile = LoadProfileStatsUseCase(profiles, progress, clock).execute();
    EXPECT_EQ(profile.dayStreak, 2);
    EXPECT_EQ(profile.totalCardsStudied, 7);
    EXPECT_EQ(profile.id, stored.id);
    EXPECT_EQ(profile.name, stored.name);
    EXPECT_EQ(profile.handle, stored.handle);
    EXPECT_EQ(profile.syncStatus, stored.syncStatus);

    // The clock now stands at 7 May. The latest review is from 4 May, so neither today nor
    // yesterday has one and the streak drops to 0, while the total has no time limit.
    clock->setNow(now.addDays(3));
    const UserProfile later = LoadProfileStatsUseCase(profiles, progress, clock).execute();
    EXPECT_EQ(later.dayStreak, 0);
    EXPECT_EQ(later.totalCardsStudied, 7);
}

TEST_F(ProfileStatsTest, ALocalDisplayNameReplacesTheRepositoryNameWhenSomethingIsLeftOfItTrimmed)
{
    struct Case {
        const char *name;
        // Two kinds of absence are covered: a callback that returns no name, and an empty
        // std::function that must not be called at all.
        std::function<std::optional<QString>()> localName;
        QString shown;
    };
    const Case cases[] = {
        {"spaces, a word and a line break", [] { return std::optional<QString>("  Ada\n"); }, "Ada"},
        {"inner spaces stay", [] { return std::optional<QString>("\tAda Lovelace "); }, "Ada Lovelace"},
        {"only spaces", [] { return std::optional<QString>("   "); }, "Repository Name"},
        {"empty", [] { return std::optional<QString>(""); }, "Repository Name"},
        {"absent name", [] { return std::optional<QString>(); }, "Repository Name"},
        {"absent callback", {}, "Repository Name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadProfileStatsUseCase(profiles, progress, clock, c.localName).execute().name, c.shown);
    }
}

TEST_F(ProfileStatsTest, WithoutAChosenNameTheProfileShowsANeutralDefaultNeverABlankOrSampleName)
{
    // The default repository of a real user: no sample person.
    const auto fresh = std::make_shared<InMemoryProfileRepository>();
    const UserProfile profile = LoadProfileStatsUseCase(fresh, progress, clock).execute();
    EXPECT_EQ(profile.name, defaultProfileName());
    EXPECT_TRUE(profile.handle.isEmpty());
    EXPECT_EQ(profile.syncStatus, UserProfile::SyncStatus::localOnly);
    EXPECT_EQ(profile.totalCardsStudied, 0);
    EXPECT_EQ(profile.dayStreak, 0);
    // Even a profile nobody has filled in carries a usable id.
    EXPECT_FALSE(profile.id.isNull());

    // A repository that gives a blank name falls back to the default too.
    profiles->profile.name = QStringLiteral(" \n");
    // The blank name is trimmed to nothing, as a local name would be. The next check keeps this
    // blank name and shows that a local name takes precedence over the default as well.
    EXPECT_EQ(LoadProfileStatsUseCase(profiles, progress, clock).execute().name, defaultProfileName());
    EXPECT_EQ(LoadProfileStatsUseCase(profiles, progress, clock, [] { return std::optional<QString>(" Bo "); })
                  .execute()
                  .name,
              "Bo");
}

} // namespace
