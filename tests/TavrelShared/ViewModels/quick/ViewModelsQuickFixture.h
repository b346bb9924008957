#pragma once

// What the view models' Quick tests drive: real view models over the in-memory twins and the real
// engine, a clock the tests move, and switches that make a save or the engine fail. The Quick tests
// get one instance as the context property "fixture" and ask it for a fresh view model per test; each
// start also replaces the twins behind it, so no test sees another's data.

#include "Foundation/DateProvider.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tavrel::testing {
struct ProgressScreenFixture;
}

namespace tavrel {

class InMemoryLocalPreferencesStore;
class InMemoryPomodoroStore;
class InMemoryResumableSessionStore;
class LocalProfileCoordinator;
class PomodoroController;
class ProfileViewModel;
class StudySessionViewModel;

class ViewModelsQuickFixture : public QObject {
    Q_OBJECT
    // While on, every rating fails to be recorded.
    Q_PROPERTY(bool ratingsFail MEMBER m_ratingsFail NOTIFY switchesChanged)
    // While on, the Pomodoro engine refuses every settings change.
    Q_PROPERTY(bool pomodoroRefusesSettings MEMBER m_pomodoroRefusesSettings NOTIFY switchesChanged)
    // While on, the progress store fails to save a daily goal.
    Q_PROPERTY(bool dailyGoalSavesFail READ dailyGoalSavesFail WRITE setDailyGoalSavesFail NOTIFY switchesChanged)

public:
    explicit ViewModelsQuickFixture(QObject *parent = nullptr);
    ~ViewModelsQuickFixture() override;

    // A session over one deck titled "Physiology": "basic" holds two cards ("Q0"/"A0", "Q1"/"A1"),
    // "typed" one typed-answer card ("Capital of France?"/"Paris"), "cloze" one cloze ("The {{c1::heart}}
    // pumps {{c2::blood}}", back "Circulation"). The preset ("study", "practice" or "test") is chosen for
    // this session only; the stored settings keep the study preset. Null for an unknown deck or preset.
    Q_INVOKABLE tavrel::StudySessionViewModel *startSession(const QString &deck,
                                                            const QString &preset = QStringLiteral("study"));
    // How many cards the paused session has done; -1 while none is kept.
    Q_INVOKABLE int pausedCompletedCount() const;

    // The Pomodoro controller over an empty store and a chime that counts what it plays.
    Q_INVOKABLE tavrel::PomodoroController *startPomodoro();
    Q_INVOKABLE int storedFocusMinutes() const;
    Q_INVOKABLE int chimeCount() const;

    // The profile panel over an empty progress store and a local profile without a name, loaded.
    Q_INVOKABLE tavrel::ProfileViewModel *startProfile();
    // The goal target the progress store holds; -1 while none was saved.
    Q_INVOKABLE int storedDailyGoal() const;
    // The display name the local preferences hold.
    Q_INVOKABLE QString storedDisplayName() const;
    [[nodiscard]] bool dailyGoalSavesFail() const { return m_dailyGoalSavesFail; }
    void setDailyGoalSavesFail(bool fail);

    // Moves the clock the session and the timer read.
    Q_INVOKABLE void advanceClock(int seconds);

signals:
    void switchesChanged();

private:
    class CountingChime;
    class SwitchedPomodoroEngine;

    std::shared_ptr<FixedDateProvider> m_clock;
    bool m_ratingsFail = false;
    bool m_pomodoroRefusesSettings = false;

    // Each view model is declared after what its substitutes read, so it goes first.
    std::shared_ptr<InMemoryResumableSessionStore> m_paused;
    std::unique_ptr<StudySessionViewModel> m_session;

    std::shared_ptr<InMemoryPomodoroStore> m_pomodoroStore;
    std::shared_ptr<CountingChime> m_chime;
    std::unique_ptr<PomodoroController> m_pomodoro;

    bool m_dailyGoalSavesFail = false;
    std::unique_ptr<testing::ProgressScreenFixture> m_progress;
    std::shared_ptr<InMemoryLocalPreferencesStore> m_preferences;
    std::unique_ptr<LocalProfileCoordinator> m_localProfile;
    std::unique_ptr<ProfileViewModel> m_profile;
};

} // namespace tavrel
