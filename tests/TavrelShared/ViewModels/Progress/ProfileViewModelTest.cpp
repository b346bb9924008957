// The settings panel's profile view model over the in-memory stores and the local profile.

#include "Library/ProfileRepository.h"
#include "ProgressScreenFixture.h"
#include "SignalCounter.h"
#include "Study/LocalPreferencesStore.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProfileViewModel.h"
#include "ViewModels/Progress/ProgressScreenRules.h"

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::signal_testing::SignalCounter;

// Drives the profile view model through goal saves, name changes, reloads and visibility reports,
// and checks the stores, the published signals and the number of reloads. The view model, the goal
// use case and the tests share one progress store and one notifier, so a review recorded by a test
// reaches the view model as a change notice. Names go through the local profile coordinator into
// the preferences store.
class ProfileViewModelTest : public ::testing::Test, protected tavrel::testing::ProgressScreenFixture {
protected:
    // Starts with onboarding completed and a blank name, so a save that lost the flag while
    // storing a name would show.
    std::shared_ptr<InMemoryLocalPreferencesStore> preferences =
        std::make_shared<InMemoryLocalPreferencesStore>(LocalPreferences{true, QString()});
    // Must come before the view model, which keeps working with its address; members are destroyed
    // in reverse order, so it also goes last of the two.
    LocalProfileCoordinator localProfile{preferences};
    ProfileViewModel profile{LoadProfileStatsUseCase(std::make_shared<InMemoryProfileRepository>(), progress, screenClock),
                             updateDailyGoal(), &localProfile, &notifier};

    // Counts reads of the screen clock; the tests rely on one reload reading it exactly once.
    [[nodiscard]] int reloads() const { return screenClock->reads; }
};

TEST_F(ProfileViewModelTest, GoalsAreSavedClampedToOneThroughFiveHundred)
{
    const struct {
        // The view model takes an unchecked number: 900 becomes 500 and -7 becomes 1, while 499
        // passes unchanged. Clamping is no error, so no message appears.
        qint64 wanted;
        std::int64_t stored;
    } cases[] = {{900, 500}, {500, 500}, {499, 499}, {1, 1}, {0, 1}, {-7, 1}};
    for (const auto &goal : cases) {
        SCOPED_TRACE(goal.wanted);
        profile.updateDailyGoal(goal.wanted);
        EXPECT_EQ(progress->storedDailyGoalTarget(), goal.stored);
        EXPECT_EQ(profile.dailyGoal().target, goal.stored);
        EXPECT_EQ(profile.persistenceErrorMessage(), std::nullopt);
    }
}

TEST_F(ProfileViewModelTest, AFailedGoalSaveOnlySetsTheMessage)
{
    // A goal of 120 differs from the clamped 500 asked for below, so a target that changed despite
    // the failure would be noticed.
    profile.updateDailyGoal(120);
    failGoalSaves();
    SignalCounter goals(&profile, &ProfileViewModel::dailyGoalChanged);
    SignalCounter messages(&profile, &ProfileViewModel::persistenceErrorMessageChanged);
    // Taken after the successful save, since that one reloads as well.
    const int before = reloads();

    profile.updateDailyGoal(900);
    EXPECT_EQ(profile.persistenceErrorMessage(), QStringLiteral("The daily goal could not be saved. Please try again."));
    EXPECT_EQ(profile.dailyGoal().target, 120);
    EXPECT_EQ(progress->storedDailyGoalTarget(), 120);
    EXPECT_EQ(reloads(), before);
    EXPECT_EQ(goals.count(), 0);

    // The same failure again publishes nothing new; a later success clears the message.
    profile.updateDailyGoal(900);
    EXPECT_EQ(messages.count(), 1);
    healGoalSaves();
    profile.updateDailyGoal(900);
    EXPECT_EQ(profile.persistenceErrorMessage(), std::nullopt);
    EXPECT_EQ(profile.dailyGoal().target, 500);
    // One signal for the message appearing and one for it being cleared; the repeated failure in
    // between added none.
    EXPECT_EQ(messages.count(), 2);
}

TEST_F(ProfileViewModelTest, TheDisplayNameIsStoredTrimmedBesideTheOnboardingFlag)
{
    SignalCounter names(&profile, &ProfileViewModel::displayNameChanged);
    profile.updateDisplayName(QStringLiteral("  Ada Lovelace \n"));
    EXPECT_EQ(preferences->current, (LocalPreferences{true, QStringLiteral("Ada Lovelace")}));
    EXPECT_EQ(profile.displayName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(localProfile.displayName(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(profile.profile().name, QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(names.count(), 1);

    // Blank is stored too; the figures then show the stored profile's name.
    profile.updateDisplayName(QStringLiteral(" \t"));
    EXPECT_EQ(preferences->current, (LocalPreferences{true, QString()}));
    EXPECT_EQ(profile.displayName(), QString());
    EXPECT_EQ(profile.profile().name, defaultProfileName());
    EXPECT_EQ(names.count(), 2);
}

TEST_F(ProfileViewModelTest, ReloadPublishesOnlyWhatChanged)
{
    SignalCounter profiles(&profile, &ProfileViewModel::profileChanged);
    SignalCounter goals(&profile, &ProfileViewModel::dailyGoalChanged);
    profile.reload();
    EXPECT_EQ(profiles.count(), 1);
    EXPECT_EQ(goals.count(), 1);

    profile.reload();
    EXPECT_EQ(profiles.count(), 1);
    EXPECT_EQ(goals.count(), 1);

    // A review changes the day streak, the cards studied and the goal's completed count.
    recordReviewAndNotify();
    EXPECT_EQ(profiles.count(), 2);
    EXPECT_EQ(goals.count(), 2);
    EXPECT_EQ(profile.profile().totalCardsStudied, 1);
    EXPECT_EQ(profile.profile().dayStreak, 1);
}

TEST_F(ProfileViewModelTest, OffScreenOnlyRecordsAndHoldsReloadOnce)
{
    profile.reload();
    // Reports the screen as hidden. The review that follows is then only remembered, and the count
    // stays at the one explicit reload.
    profile.refreshProgress(false, false);
    recordReviewAndNotify();
    EXPECT_EQ(reloads(), 1);
    EXPECT_EQ(profile.profile().totalCardsStudied, 0);

    // Not forced, so the missed change alone is what causes this reload.
    profile.refreshProgress(true, false);
    EXPECT_EQ(reloads(), 2);
    EXPECT_EQ(profile.profile().totalCardsStudied, 1);

    notifier.beginHold();
    notifier.beginHold();
    for (int i = 0; i < 3; ++i)
        recordReviewAndNotify();
    // Ends the inner hold only; the notice goes out with the second end.
    notifier.endHold();
    notifier.endHold();
    EXPECT_EQ(reloads(), 3);
    // One review from before the holds plus the three recorded inside them.
    EXPECT_EQ(profile.profile().totalCardsStudied, 4);
}

TEST_F(ProfileViewModelTest, ASavedGoalReloadsOnceThoughTheSaveReportsAChange)
{
    profile.reload();
    const QUuid refreshBefore = notifier.refreshID();
    profile.updateDailyGoal(45);
    EXPECT_NE(notifier.refreshID(), refreshBefore);
    // One reload by the test and one by the save. Reacting to the save's own notice as well would
    // make it three.
    EXPECT_EQ(reloads(), 2);
    EXPECT_EQ(profile.dailyGoal().target, 45);

    // The view model ignores notices only while it is saving, so a later change reloads it as
    // usual.
    recordReviewAndNotify();
    EXPECT_EQ(reloads(), 3);
}
