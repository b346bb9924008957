/*
 * Checks that Pomodoro settings, the chime switch and the current run survive a trip through the
 * settings file, and that each phase has a bundled sound. In the fixture, the store and the raw
 * settings object work on the same JSON file in a temporary folder, so a test can plant or inspect
 * keys beside the store. Calling reopen() between writing and reading replaces both objects, so
 * later reads depend on what reached the disk. The auto-continue tests turn on a marker key that
 * separates settings stored before the default changed from choices saved later.
 */
#include "Stores/SystemPomodoroChime.h"
#include "Stores/UserDefaults.h"
#include "Stores/UserDefaultsJSON.h"
#include "Stores/UserDefaultsPomodoroStore.h"
#include "UserDefaultsFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

class UserDefaultsPomodoroStoreTest : public ::testing::Test {
protected:
    // Declared first, so the folder exists when the settings are opened in it and is removed only
    // after they are destroyed, which is when QSettings writes pending changes.
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::open(folder.filePath(QStringLiteral("Tavrel.json")));
    UserDefaultsPomodoroStore store{defaults};

    // Writes the settings file and reads it again, as a new run of the application would.
    void reopen()
    {
        // The store was built on the previous settings object, so both are replaced together;
        // otherwise the test would write through one object and inspect another.
        defaults = tavrel::testing::reopenUserDefaultsFromDisk(defaults);
        store = UserDefaultsPomodoroStore(defaults);
    }
};

// The focus length of 1800 travels with the flag, so comparing whole settings also shows that
// switching auto-continue leaves the other field alone.
PomodoroSettings pomodoroSettingsWith(bool autoContinue)
{
    PomodoroSettings settings;
    settings.focusSeconds = 1800;
    settings.autoContinue = autoContinue;
    return settings;
}

TEST_F(UserDefaultsPomodoroStoreTest, AutoContinueIsTurnedOnOnceAndAfterwardsStaysAsTheUserSetsIt)
{
    // Settings stored by a version from before auto-continue became the default, without the marker.
    ASSERT_TRUE(UserDefaults::setEncodedData(*defaults, UserDefaultsPomodoroStore::settingsKey, pomodoroSettingsWith(false)));
    reopen();

    // False is stored but true is returned, because the marker is missing. The same load sets the
    // marker, which the next line reads directly.
    EXPECT_EQ(store.loadSettings(), pomodoroSettingsWith(true));
    EXPECT_EQ(defaults->value(UserDefaultsPomodoroStore::autoContinueDefaultKey), QVariant(true));
    reopen();
    EXPECT_EQ(store.loadSettings(), pomodoroSettingsWith(true)); // written back on

    // With the marker present, a stored false counts as the user's choice. Two reopens follow, so
    // a load that switches it back on for the next run would be noticed as well.
    store.saveSettings(pomodoroSettingsWith(false));
    reopen();
    EXPECT_EQ(store.loadSettings(), pomodoroSettingsWith(false));
    reopen();
    EXPECT_EQ(store.loadSettings(), pomodoroSettingsWith(false));
}

TEST_F(UserDefaultsPomodoroStoreTest, SettingsFirstSavedOnANewInstallationKeepAutoContinueOff)
{
    EXPECT_EQ(store.loadSettings(), PomodoroSettings());
    PomodoroSettings chosen;
    chosen.focusSeconds = 1200;
    chosen.autoContinue = false;
    store.saveSettings(chosen);
    // Saving sets the marker too. Without it, the next load would take this false for an old
    // default and turn it on.
    EXPECT_EQ(defaults->value(UserDefaultsPomodoroStore::autoContinueDefaultKey), QVariant(true));
    reopen();
    EXPECT_EQ(store.loadSettings(), chosen);
    reopen();
    EXPECT_EQ(store.loadSettings(), chosen);
}

TEST_F(UserDefaultsPomodoroStoreTest, WithoutStoredSettingsTheDefaultsLeaveTheMarkerUnset)
{
    EXPECT_EQ(store.loadSettings(), PomodoroSettings());
    // Cut-off JSON cannot be decoded, so loading falls back to the defaults just as it does for an
    // absent key, and neither case sets the marker.
    defaults->setValue(UserDefaultsPomodoroStore::settingsKey, QByteArray("{\"focusSeconds\":"));
    EXPECT_EQ(store.loadSettings(), PomodoroSettings());
    EXPECT_FALSE(defaults->contains(UserDefaultsPomodoroStore::autoContinueDefaultKey));
    // The undecodable value stays in place.
    EXPECT_EQ(UserDefaults::data(*defaults, UserDefaultsPomodoroStore::settingsKey), QByteArray("{\"focusSeconds\":"));
}

TEST_F(UserDefaultsPomodoroStoreTest, TheChimeIsOnUnlessABooleanSaysOff)
{
    EXPECT_TRUE(store.isChimeEnabled());
    store.setChimeEnabled(false);
    reopen();
    EXPECT_FALSE(store.isChimeEnabled());
    // QVariant would convert this text to false, so the store has to look at the stored type, not
    // just at toBool().
    defaults->setValue(UserDefaultsPomodoroStore::chimeKey, QStringLiteral("false"));
    EXPECT_TRUE(store.isChimeEnabled());
}

TEST_F(UserDefaultsPomodoroStoreTest, TheRunIsStoredUnderItsOwnKeyAndRemovedWhenNoneRuns)
{
    PomodoroRun run;
    run.settings = pomodoroSettingsWith(true);
    run.phase = PomodoroPhase::shortBreak;
    run.startedAt = QDateTime::fromString(QStringLiteral("2026-03-10T09:30:00.250Z"), Qt::ISODateWithMs);
    run.pausedAt = run.startedAt.addSecs(60);
    run.pausedSeconds = 12;
    run.completedFocusPhases = 3;
    store.saveRun(run);
    reopen();
    EXPECT_EQ(store.loadRun(), run);
    EXPECT_EQ(store.runKey(), QStringLiteral("pomodoro.run"));
    const auto stored = nlohmann::json::parse(UserDefaults::data(*defaults, store.runKey())->toStdString());
    // The round trip above would pass with any reversible format; this pins the stored text
    // itself, with milliseconds and the UTC suffix.
    EXPECT_EQ(stored["startedAt"], "2026-03-10T09:30:00.250Z");

    store.saveRun(std::nullopt);
    EXPECT_FALSE(defaults->contains(store.runKey()));
    EXPECT_EQ(store.loadRun(), std::nullopt);

    // Valid JSON of the wrong shape, an array instead of an object, reads as no run instead of
    // raising an error.
    defaults->setValue(store.runKey(), QByteArray("[]"));
    EXPECT_EQ(store.loadRun(), std::nullopt);
}

TEST(SystemPomodoroChime, BundlesAWaveSoundPerPhaseAndPlaysWithoutFailing)
{
    for (PomodoroPhase phase : allCases<PomodoroPhase>()) {
        // A colon before the URL's path gives the Qt resource name that QFile can open, as qrc:/a
        // becomes :/a.
        QFile sound(QLatin1Char(':') + SystemPomodoroChime::soundURL(phase).path());
        ASSERT_TRUE(sound.open(QIODevice::ReadOnly)) << sound.fileName().toStdString();
        // A wave file begins with these four bytes.
        EXPECT_TRUE(sound.read(4) == "RIFF");
    }
    EXPECT_NE(SystemPomodoroChime::soundURL(PomodoroPhase::focus), SystemPomodoroChime::soundURL(PomodoroPhase::longBreak));
    // Both breaks share one sound, and only focus differs from them.
    EXPECT_EQ(SystemPomodoroChime::soundURL(PomodoroPhase::shortBreak), SystemPomodoroChime::soundURL(PomodoroPhase::longBreak));

    // Without an audio output (as on a build machine) nothing plays and nothing fails.
    SystemPomodoroChime chime;
    for (PomodoroPhase phase : allCases<PomodoroPhase>())
        chime.play(phase);
}

} // namespace
