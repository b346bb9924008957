// The Pomodoro controller over the real engine, an in-memory store and a fake clock.

#include "Engine/BridgedLearningEngine.h"
#include "Study/PomodoroStore.h"
#include "TestValues.h"
#include "ViewModels/Study/PomodoroController.h"

#include <gtest/gtest.h>

#include "SignalCounter.h"

#include <stdexcept>
#include <vector>

using namespace tavrel;
using tavrel::testing::kReferenceNow;

// Test helpers live outside an anonymous namespace: unity batches include this file, and GCC
// refuses fixtures of anonymous types there.

class RecordingPomodoroChime final : public PomodoroChime {
public:
    // Keeps every phase in order, so tests can check which chimes played as well as how many.
    void play(PomodoroPhase phase) override { played.push_back(phase); }
    std::vector<PomodoroPhase> played;
};

// The real engine, made to refuse chosen commands.
class RefusingPomodoroEngine final : public PomodoroEngine {
public:
    [[nodiscard]] PomodoroTransition apply(PomodoroCommand command, const std::optional<PomodoroSettings> &settings,
                                           const std::optional<PomodoroRun> &run, const QDateTime &now) const override
    {
        // Only the chosen command throws. The others reach the real engine, so phase lengths and
        // transitions in these tests are the real ones.
        if (refused && *refused == command)
            throw std::runtime_error("refused");
        return engine.apply(command, settings, run, now);
    }

    BridgedLearningEngine engine;
    // Empty lets all commands through; a test sets and resets it between steps.
    std::optional<PomodoroCommand> refused;
};

struct PomodoroControllerFixture : ::testing::Test {
    // Time moves only when a test changes this value, because the controller asks for it through
    // the function it is given below.
    QDateTime clock = kReferenceNow;
    std::shared_ptr<RefusingPomodoroEngine> engine = std::make_shared<RefusingPomodoroEngine>();
    std::shared_ptr<InMemoryPomodoroStore> store = std::make_shared<InMemoryPomodoroStore>();
    std::shared_ptr<RecordingPomodoroChime> chime = std::make_shared<RecordingPomodoroChime>();

    // Built on request because the constructor already reads the store: a test first puts in the
    // settings or the run it needs. The clock function captures the fixture, so the controller
    // must not outlive it.
    std::unique_ptr<PomodoroController> makeController()
    {
        return std::make_unique<PomodoroController>(
            PomodoroController::Dependencies{engine, store, chime, [this] { return clock; }});
    }
};


TEST(PomodoroText, RemainingTextUnderAndOverAnHour)
{
    // From 3600 seconds on an hour is shown without padding: 9000 is two hours and 1800 seconds,
    // hence "2:30:00". Below that only minutes and seconds remain, both padded, and a negative
    // rest reads as zero.
    const struct {
        std::int64_t seconds;
        const char *text;
    } cases[] = {{9000, "2:30:00"}, {3600, "1:00:00"}, {3599, "59:59"}, {65, "01:05"}, {0, "00:00"}, {-5, "00:00"}};
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.seconds);
        PomodoroSnapshot snapshot;
        snapshot.remainingSeconds = entry.seconds;
        EXPECT_EQ(remainingText(snapshot), QString::fromUtf8(entry.text));
    }
}

TEST(PomodoroText, MinuteViewsTruncateOnReadAndClampOnWrite)
{
    PomodoroSettings settings;
    // 25 minutes and 59 seconds; the part of a minute is cut off, not rounded up.
    settings.focusSeconds = 1559;
    EXPECT_EQ(focusMinutes(settings), 25);

    // The setters clamp the minutes before storing them as seconds: 0 becomes 1 minute, or 60
    // seconds, and 500 becomes 180 minutes. The short break has a lower top limit of 60 minutes.
    setFocusMinutes(settings, 0);
    EXPECT_EQ(settings.focusSeconds, 60);
    setFocusMinutes(settings, 500);
    EXPECT_EQ(settings.focusSeconds, 180 * 60);
    setShortBreakMinutes(settings, 61);
    EXPECT_EQ(settings.shortBreakSeconds, 60 * 60);
    setLongBreakMinutes(settings, -3);
    EXPECT_EQ(settings.longBreakSeconds, 60);
    EXPECT_EQ(PomodoroLimits::focusPhasesPerCycle.clamped(13), 12);
}

TEST_F(PomodoroControllerFixture, AHundredAndFiftyMinuteFocusReadsTwoAndAHalfHours)
{
    PomodoroSettings settings;
    setFocusMinutes(settings, 150);
    store->settings = settings;
    auto controller = makeController();
    EXPECT_TRUE(controller->isIdle());
    EXPECT_EQ(controller->statusText(), QStringLiteral("Ready when you are"));
    EXPECT_EQ(controller->primaryActionTitle(), QStringLiteral("Start"));

    // The same action starts, pauses or resumes, depending on the state, and its title names what
    // it will do next.
    controller->performPrimaryAction();
    EXPECT_EQ(controller->remainingText(), QStringLiteral("2:30:00"));
    EXPECT_EQ(controller->phaseTitle(), QStringLiteral("Focus"));
    EXPECT_EQ(controller->statusText(), QStringLiteral("Stay on this one thing"));
    EXPECT_EQ(controller->primaryActionTitle(), QStringLiteral("Pause"));
    EXPECT_TRUE(controller->isTickerActive());
    // The run is stored as soon as it starts, so it would survive closing the application.
    EXPECT_EQ(store->run, controller->run());

    clock = clock.addSecs(30);
    controller->performPrimaryAction();
    EXPECT_EQ(controller->statusText(), QStringLiteral("Paused"));
    EXPECT_EQ(controller->primaryActionTitle(), QStringLiteral("Resume"));
    EXPECT_FALSE(controller->isTickerActive());
    // 9000 seconds less the 30 that passed before the pause leaves 8970.
    EXPECT_EQ(controller->remainingText(), QStringLiteral("2:29:30"));
}

TEST_F(PomodoroControllerFixture, AFinishedFocusOffersTheBreakAndChimesWhenItBegins)
{
    PomodoroSettings settings;
    // Keeps the controller at the end of the focus phase until the user acts, rather than going on
    // to the break by itself.
    settings.autoContinue = false;
    store->settings = settings;
    auto controller = makeController();
    controller->performPrimaryAction();

    // One second beyond the end, so the phase is clearly over at the refresh.
    clock = clock.addSecs(settings.focusSeconds + 1);
    controller->refresh();
    ASSERT_TRUE(controller->snapshot().isFinished);
    EXPECT_EQ(controller->statusText(), QStringLiteral("Focus complete — take a break"));
    EXPECT_EQ(controller->primaryActionTitle(), QStringLiteral("Start break"));
    // A finished phase leaves nothing to skip; the primary action is the way onward.
    EXPECT_FALSE(controller->canSkip());
    EXPECT_FALSE(controller->isTickerActive());
    // The chime belongs to the beginning of a phase, so the end of the focus is silent while the
    // break is only offered.
    EXPECT_TRUE(chime->played.empty());

    controller->performPrimaryAction();
    EXPECT_EQ(controller->snapshot().phase, PomodoroPhase::shortBreak);
    EXPECT_EQ(controller->phaseTitle(), QStringLiteral("Short break"));
    EXPECT_EQ(controller->statusText(), QStringLiteral("Step away from the screen"));
    EXPECT_EQ(chime->played, std::vector<PomodoroPhase>{PomodoroPhase::shortBreak});

    controller->setChimeEnabled(false);
    EXPECT_FALSE(store->chimeEnabled);
    controller->skip();
    EXPECT_EQ(controller->snapshot().phase, PomodoroPhase::focus);
    // Skipping did begin a new phase, but with the chime off the count stays at the one from the
    // break.
    EXPECT_EQ(chime->played.size(), 1u);

    controller->reset();
    EXPECT_TRUE(controller->isIdle());
    // Resetting also removes the stored run, so the next launch would not bring it back.
    EXPECT_FALSE(store->run.has_value());
}

TEST_F(PomodoroControllerFixture, TheFirstTransitionAfterLaunchNeverChimes)
{
    // A focus phase that ended while the application was closed: the launch catches up silently.
    store->run = engine->apply(PomodoroCommand::start, store->settings, std::nullopt, clock).run;
    clock = clock.addSecs(store->settings.focusSeconds + 10);
    auto controller = makeController();
    EXPECT_EQ(controller->snapshot().phase, PomodoroPhase::shortBreak);
    EXPECT_TRUE(chime->played.empty());
    // The run that caught up replaces the stored one, so the store does not stay in the old focus
    // phase.
    EXPECT_EQ(store->run, controller->run());

    // A whole break and one second more leads past its end, however far into the break the launch
    // came.
    clock = clock.addSecs(store->settings.shortBreakSeconds + 1);
    controller->refresh();
    EXPECT_EQ(chime->played, std::vector<PomodoroPhase>{PomodoroPhase::focus});
}

TEST_F(PomodoroControllerFixture, RefusedSettingsAreNeitherPublishedNorSaved)
{
    auto controller = makeController();
    controller->performPrimaryAction();
    const PomodoroSettings before = controller->settings();
    const auto runBefore = controller->run();
    tavrel::signal_testing::SignalCounter settingsChanged(controller.get(), &PomodoroController::settingsChanged);

    // Only settings changes are refused, so the run started above stays as it was and any
    // difference comes from this call.
    engine->refused = PomodoroCommand::applySettings;
    PomodoroSettings longer = before;
    setFocusMinutes(longer, 50);
    controller->applySettings(longer);
    // The engine has to accept the settings before they are published or stored, so a refusal
    // leaves the controller, the store and the run in agreement.
    EXPECT_EQ(controller->settings(), before);
    EXPECT_EQ(store->settings, before);
    EXPECT_EQ(controller->run(), runBefore);
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("The timer is unavailable."));
    EXPECT_EQ(settingsChanged.count(), 0);

    engine->refused.reset();
    controller->applySettings(longer);
    EXPECT_EQ(controller->settings(), longer);
    EXPECT_EQ(store->settings, longer);
    // A run carries its own settings, and an accepted change reaches the one already under way.
    EXPECT_EQ(controller->run()->settings.focusSeconds, 50 * 60);
    // The success clears the message left by the refusal.
    EXPECT_FALSE(controller->errorMessage().has_value());
    EXPECT_EQ(settingsChanged.count(), 1);
}

TEST_F(PomodoroControllerFixture, AFailingCommandKeepsTheRunAndSaysTheTimerIsUnavailable)
{
    auto controller = makeController();
    controller->performPrimaryAction();
    const auto run = controller->run();
    const auto snapshot = controller->snapshot();

    engine->refused = PomodoroCommand::pause;
    // The timer is running, so the primary action sends the pause command that is refused.
    controller->performPrimaryAction();
    EXPECT_EQ(controller->run(), run);
    EXPECT_EQ(controller->snapshot(), snapshot);
    EXPECT_EQ(controller->errorMessage(), QStringLiteral("The timer is unavailable."));
}

TEST_F(PomodoroControllerFixture, AStoredRunTheEngineCannotReadStartsIdleAndStaysStored)
{
    store->run = engine->apply(PomodoroCommand::start, store->settings, std::nullopt, clock).run;
    const auto stored = store->run;
    // Projecting is how the controller reads a stored run at launch, so refusing it stands in for
    // a run the engine cannot make sense of.
    engine->refused = PomodoroCommand::project;
    auto controller = makeController();
    EXPECT_TRUE(controller->isIdle());
    // The full focus length of the default settings, not the rest of the stored run.
    EXPECT_EQ(controller->remainingText(), QStringLiteral("25:00"));
    EXPECT_FALSE(controller->errorMessage().has_value());
    // The unread run is not erased, so a later launch can still try it.
    EXPECT_EQ(store->run, stored);
}
