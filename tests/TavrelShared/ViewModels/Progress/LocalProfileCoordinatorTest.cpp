// The local profile over the user-defaults store of the local preferences.

#include "SignalCounter.h"
#include "Stores/PreferenceStores.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrel;
using tavrel::signal_testing::SignalCounter;

// Runs the coordinator against a real preferences store whose settings file lies in a temporary
// folder, so a test can compare what the coordinator shows with what the store holds. Each test
// writes to the store first and builds the coordinator afterwards, because the preferences are
// expected to be there straight after construction.
class LocalProfileCoordinatorTest : public ::testing::Test {
protected:
    // Declared first so that it is destroyed last, after the settings and the store that work on a
    // file inside it.
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::open(folder.filePath(QStringLiteral("Tavrel.json")));
    std::shared_ptr<UserDefaultsLocalPreferencesStore> store =
        std::make_shared<UserDefaultsLocalPreferencesStore>(defaults);
};

TEST_F(LocalProfileCoordinatorTest, UnreadablePreferencesReadAsDefaultsAndStayStored)
{
    // Well-formed JSON with both values of the wrong type: text for the flag and a number for the
    // name.
    const QByteArray broken(R"({"hasCompletedOnboarding": "yes", "displayName": 7})");
    defaults->setValue(UserDefaultsLocalPreferencesStore::defaultKey, broken);

    const LocalProfileCoordinator profile(store);
    EXPECT_EQ(profile.preferences(), LocalPreferences::defaultValue());
    EXPECT_EQ(profile.displayName(), QString());
    EXPECT_FALSE(profile.hasCompletedOnboarding());
    // Falling back to the defaults must not write them over the stored bytes.
    EXPECT_EQ(UserDefaults::data(*defaults, UserDefaultsLocalPreferencesStore::defaultKey), broken);
}

TEST_F(LocalProfileCoordinatorTest, ASavePublishesOnlyWhatChanged)
{
    store->savePreferences({true, QStringLiteral("Grace")});
    LocalProfileCoordinator profile(store);
    EXPECT_EQ(profile.displayName(), QStringLiteral("Grace"));
    EXPECT_TRUE(profile.hasCompletedOnboarding());

    SignalCounter names(&profile, &LocalProfileCoordinator::displayNameChanged);
    SignalCounter flags(&profile, &LocalProfileCoordinator::hasCompletedOnboardingChanged);
    profile.save({true, QStringLiteral(" Grace Hopper\n")});
    EXPECT_EQ(profile.displayName(), QStringLiteral("Grace Hopper"));
    EXPECT_EQ(store->loadPreferences(), (LocalPreferences{true, QStringLiteral("Grace Hopper")}));
    // The name went from "Grace" to "Grace Hopper", the flag from true to true, so just one of the
    // two signals fires.
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(flags.count(), 0);

    // Equal after trimming: stored again, nothing published.
    profile.save({true, QStringLiteral("Grace Hopper ")});
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(flags.count(), 0);
}
