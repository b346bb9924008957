/*
 * Builds study session, Pomodoro and profile view models over in-memory stores, for QML tests to
 * drive. Each start method creates fresh stores, keeps them as members and hands out a pointer
 * that the fixture still owns; starting the same thing again replaces the earlier object. The
 * session and the Pomodoro share one fixed clock that moves only when told to, and switches make
 * particular writes fail. The remaining getters read the stores directly, so a test can compare
 * what was saved with what is shown.
 */
#include "ViewModelsQuickFixture.h"

#include "CardContent/CardContentDocument.h"
#include "Engine/BridgedLearningEngine.h"
#include "Engine/BridgedReviewScheduler.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/ProfileRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/ProfileStats.h"
#include "Progress/StudyActivity.h"
#include "ProgressScreenFixture.h"
#include "Study/LocalPreferencesStore.h"
#include "Study/PomodoroStore.h"
#include "Study/ResumableSessionStore.h"
#include "Study/StudySettingsStore.h"
#include "Study/UseCases/LearningEngineUseCases.h"
#include "TestValues.h"
#include "TwoStepRating.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProfileViewModel.h"
#include "ViewModels/Study/PomodoroController.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QQmlEngine>
#include <QTimeZone>

#include <stdexcept>

namespace tavrel {

// Counts the chimes instead of sounding them, whatever the phase.
class ViewModelsQuickFixture::CountingChime final : public PomodoroChime {
public:
    void play(PomodoroPhase) override { ++played; }
    int played = 0;
};

// The real engine, made to refuse settings changes while the fixture's switch is on.
class ViewModelsQuickFixture::SwitchedPomodoroEngine final : public PomodoroEngine {
public:
    explicit SwitchedPomodoroEngine(const bool &refusesSettings) : m_refusesSettings(refusesSettings) {}

    // Only applySettings can be refused. All other commands reach the real engine even while the
    // switch is on, so a running timer keeps working.
    [[nodiscard]] PomodoroTransition apply(PomodoroCommand command, const std::optional<PomodoroSettings> &settings,
                                           const std::optional<PomodoroRun> &run, const QDateTime &now) const override
    {
        if (command == PomodoroCommand::applySettings && m_refusesSettings)
            throw std::runtime_error("settings refused");
        return m_engine.apply(command, settings, run, now);
    }

private:
    // A reference, not a copy, so flipping the fixture's switch affects an engine that is already
    // in use. The flag must outlive the engine.
    const bool &m_refusesSettings;
    BridgedLearningEngine m_engine;
};

// Builds a one-block front and back and converts them with fromLegacySides. Each card gets a
// random id, so tests have to identify cards by their text.
static Flashcard quickFixtureCard(const QUuid &deckID, CardType type, const QString &front, const QString &back)
{
    CardSide frontSide;
    frontSide.blocks.push_back(CardContentBlock::text(front));
    CardSide backSide;
    backSide.blocks.push_back(CardContentBlock::text(back));
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, {}, std::nullopt, type,
                           CardContentDocument::fromLegacySides(frontSide, backSide));
}

// QML would otherwise own, and collect, an object a method call hands it.
template <typename T>
static T *keptByTheFixture(T *object)
{
    // The objects passed here are held in unique_ptr members, so collection by the QML engine
    // would lead to a second delete.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

ViewModelsQuickFixture::ViewModelsQuickFixture(QObject *parent)
    : QObject(parent), m_clock(std::make_shared<FixedDateProvider>(testing::kReferenceNow))
{
}

// Defaulted here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
ViewModelsQuickFixture::~ViewModelsQuickFixture() = default;

StudySessionViewModel *ViewModelsQuickFixture::startSession(const QString &deck, const QString &preset)
{
    // An unknown preset, like an unknown deck name below, returns null before any member is
    // touched, so a session started earlier stays usable.
    const std::optional<StudyPreset> chosenPreset = fromRawValue<StudyPreset>(preset);
    if (!chosenPreset)
        return nullptr;
    const QUuid deckID = QUuid::createUuid();
    QList<Flashcard> cards;
    // Gives two cards, Q0 with A0 and Q1 with A1; the other decks hold a single card each.
    if (deck == QLatin1String("basic")) {
        for (int i = 0; i < 2; ++i)
            cards.push_back(
                quickFixtureCard(deckID, CardType::basic, QStringLiteral("Q%1").arg(i), QStringLiteral("A%1").arg(i)));
    } else if (deck == QLatin1String("typed")) {
        cards.push_back(quickFixtureCard(deckID, CardType::typedAnswer, QStringLiteral("Capital of France?"),
                                         QStringLiteral("Paris")));
    } else if (deck == QLatin1String("cloze")) {
        cards.push_back(quickFixtureCard(deckID, CardType::cloze,
                                         QStringLiteral("The {{c1::heart}} pumps {{c2::blood}}"),
                                         QStringLiteral("Circulation")));
    } else {
        return nullptr;
    }

    // The callback captures this copy of the shared pointer, so the library keeps the clock alive
    // by itself and needs no access to the fixture.
    const std::shared_ptr<FixedDateProvider> clock = m_clock;
    auto library = std::make_shared<InMemoryDeckRepository>([clock] { return clock->now(); });
    library->createDeckWithCards(Deck::full(deckID, std::nullopt, QStringLiteral("Physiology"), QString(),
                                            QStringLiteral("heart"), DeckAccent::red, SchedulerDescriptor::sm2v1(),
                                            std::nullopt, {}),
                                 cards);
    // Uses the same library and clock as the session, with days divided in UTC so that results do
    // not depend on the machine's time zone.
    auto progress = std::make_shared<InMemoryProgressRepository>(library, clock, LocalProgressCalendar(QTimeZone::utc()));
    auto history = std::make_shared<InMemoryLearningHistoryStore>();
    auto engine = std::make_shared<BridgedLearningEngine>();
    // A new store for each session, so pausedCompletedCount() goes back to -1 until this session
    // saves something.
    m_paused = std::make_shared<InMemoryResumableSessionStore>();

    StudySessionViewModel::Dependencies deps;
    deps.deckRepository = library;
    deps.dateProvider = clock;
    deps.settingsStore = std::make_shared<InMemoryStudySettingsStore>();
    deps.resumableSessionStore = m_paused;
    deps.progressRepository = progress;
    deps.engine = engine;
    // A failing rating stores nothing.
    library->setWriteHook([this](QStringView operation) {
        // The switch is read at every write, so a test can turn failures on and off during a
        // session. Only the scheduler update is refused; other library writes go through.
        if (m_ratingsFail && operation == u"updateSchedulerState")
            throw std::runtime_error("disk full");
    });
    deps.submitRating.emplace(
        tavrel::testing::twoStepRating(library, std::make_shared<BridgedReviewScheduler>(), clock, history));
    // Practice answers go to the same history store as ratings.
    deps.recordPracticeAnswer.emplace(engine, history);
    deps.recordStudyActivity.emplace(progress, clock);

    StudySessionViewModel::Launch launch;
    launch.deckId = deckID;
    launch.presetOverride = chosenPreset;
    // The new session is complete before the assignment destroys the previous one, so pointers
    // from an earlier call must no longer be used.
    m_session = std::make_unique<StudySessionViewModel>(std::move(launch), std::move(deps));
    return keptByTheFixture(m_session.get());
}

int ViewModelsQuickFixture::pausedCompletedCount() const
{
    // Gives -1 both before any session has started and while no paused session is stored, which
    // keeps those cases apart from a session paused with 0 cards completed.
    if (!m_paused || !m_paused->current)
        return -1;
    return static_cast<int>(m_paused->current->completedCount);
}

PomodoroController *ViewModelsQuickFixture::startPomodoro()
{
    // The store and the chime are replaced along with the controller, so each start begins with
    // default settings and a chime count of 0.
    m_pomodoroStore = std::make_shared<InMemoryPomodoroStore>();
    m_chime = std::make_shared<CountingChime>();
    const std::shared_ptr<FixedDateProvider> clock = m_clock;
    m_pomodoro = std::make_unique<PomodoroController>(PomodoroController::Dependencies{
        std::make_shared<SwitchedPomodoroEngine>(m_pomodoroRefusesSettings), m_pomodoroStore, m_chime,
        [clock] { return clock->now(); }});
    return keptByTheFixture(m_pomodoro.get());
}

int ViewModelsQuickFixture::storedFocusMinutes() const
{
    // The -1 means that no Pomodoro has been started.
    return m_pomodoroStore ? static_cast<int>(focusMinutes(m_pomodoroStore->settings)) : -1;
}

int ViewModelsQuickFixture::chimeCount() const
{
    // Before a start this is 0, not -1, so it cannot tell a missing timer from a silent one.
    return m_chime ? m_chime->played : 0;
}

ProfileViewModel *ViewModelsQuickFixture::startProfile()
{
    // The view model goes before the stores and the local profile it reads.
    m_profile.reset();
    m_progress = std::make_unique<testing::ProgressScreenFixture>();
    // The new progress fixture knows nothing of the switch, so its current value is applied again.
    // The value does not change, so no signal is emitted.
    setDailyGoalSavesFail(m_dailyGoalSavesFail);
    m_preferences = std::make_shared<InMemoryLocalPreferencesStore>();
    m_localProfile = std::make_unique<LocalProfileCoordinator>(m_preferences);
    // Receives plain pointers to the local profile and the notifier, which is why both are kept as
    // members and must outlive it.
    m_profile = std::make_unique<ProfileViewModel>(
        LoadProfileStatsUseCase(std::make_shared<InMemoryProfileRepository>(), m_progress->progress,
                                m_progress->screenClock),
        m_progress->updateDailyGoal(), m_localProfile.get(), &m_progress->notifier);
    m_profile->reload();
    return keptByTheFixture(m_profile.get());
}

int ViewModelsQuickFixture::storedDailyGoal() const
{
    if (!m_progress)
        return -1;
    // Here -1 also covers a started profile with no daily goal stored.
    return static_cast<int>(m_progress->progress->storedDailyGoalTarget().value_or(-1));
}

QString ViewModelsQuickFixture::storedDisplayName() const
{
    return m_preferences ? m_preferences->current.displayName : QString();
}

void ViewModelsQuickFixture::setDailyGoalSavesFail(bool fail)
{
    // Passed on even when the value is unchanged, because startProfile() relies on this to set up
    // a new progress fixture. Before a profile exists the choice is only remembered.
    if (m_progress) {
        if (fail)
            m_progress->failGoalSaves();
        else
            m_progress->healGoalSaves();
    }
    // The member is updated before the signal, so a binding that reads it in response sees the new
    // value.
    if (m_dailyGoalSavesFail != fail) {
        m_dailyGoalSavesFail = fail;
        emit switchesChanged();
    }
}

void ViewModelsQuickFixture::advanceClock(int seconds)
{
    // Moves time for the session and the Pomodoro together. The profile's statistics are given the
    // progress fixture's screenClock instead.
    m_clock->advance(seconds);
}

} // namespace tavrel
