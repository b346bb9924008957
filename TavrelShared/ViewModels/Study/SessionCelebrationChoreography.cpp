/*
 * Runs the celebration as one coroutine, begin(), which changes the published state step by step
 * and suspends between steps. Each suspension stores the coroutine's handle in m_paused and gives
 * the injected wait a callback that returns through resumePaused(); cancel() resumes the same
 * handle early. The pause's result tells begin() whether to go on or to clear its effects and end.
 * There is one handle, so only one run may be suspended at a time, and the cancelled flag is not
 * cleared again, so an instance serves one celebration.
 */
#include "ViewModels/Study/SessionCelebrationChoreography.h"

#include "Foundation/PublishedValue.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tavrel {

// Suspends begin() until the injected wait resumes it or the celebration is cancelled. The wait must
// resume later, never from inside the call that starts it.
class SessionCelebrationChoreography::Pause {
public:
    Pause(SessionCelebrationChoreography *owner, double seconds) : m_owner(owner), m_seconds(seconds) {}

    // A zero, negative or NaN length, or an earlier cancellation, skips the suspension, and the
    // wait is then not called.
    [[nodiscard]] bool await_ready() const noexcept { return m_owner->m_cancelled || !(m_seconds > 0.0); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_owner->m_paused = handle;
        // The number ties the callback to this pause. If pause 1 is cancelled, the counter moves
        // on to 2 and a late callback carrying 1 is ignored.
        const std::uint64_t generation = ++m_owner->m_pauseGeneration;
        // The injected wait may keep its callback longer than the choreography lives, so the
        // callback checks a guarded pointer first.
        QPointer<SessionCelebrationChoreography> owner(m_owner);
        m_owner->m_wait(m_seconds, [owner, generation] {
            if (owner)
                owner->resumePaused(generation);
        });
    }
    // Read on resumption, so a cancellation during the wait yields false.
    [[nodiscard]] bool await_resume() const noexcept { return !m_owner->m_cancelled; }

private:
    SessionCelebrationChoreography *m_owner;
    double m_seconds;
};

SessionCelebrationChoreography::SessionCelebrationChoreography(Wait wait, SeedSource seedSource, QObject *parent)
    : QObject(parent), m_wait(std::move(wait)), m_seedSource(std::move(seedSource))
{
    // The members are tested because the parameters have been moved from. The timer takes this
    // object as its context, so Qt drops a pending call once the object is destroyed.
    if (!m_wait) {
        m_wait = [this](double seconds, std::function<void()> resume) {
            QTimer::singleShot(static_cast<int>(std::lround(seconds * 1000.0)), Qt::PreciseTimer, this,
                               std::move(resume));
        };
    }
    if (!m_seedSource)
        m_seedSource = [] { return QRandomGenerator::system()->generate64(); };
}

SessionCelebrationChoreography::~SessionCelebrationChoreography()
{
    // A suspended celebration finishes now rather than waiting for a resume that can no longer come.
    cancel();
}

double SessionCelebrationChoreography::markScale() const
{
    switch (m_phase) {
    case Phase::idle: return idleMarkScale;
    case Phase::revealed: return 1.0;
    case Phase::settled: return settledMarkScale;
    }
    return idleMarkScale;
}

SessionCelebrationChoreography::Pause SessionCelebrationChoreography::pause(double seconds)
{
    return Pause(this, seconds);
}

void SessionCelebrationChoreography::resumePaused(std::uint64_t generation)
{
    if (generation != m_pauseGeneration || !m_paused)
        return;
    // The handle is cleared before resuming: the coroutine may reach its next pause inside this
    // call and store a new handle, which clearing afterwards would erase.
    std::exchange(m_paused, {}).resume();
}

void SessionCelebrationChoreography::cancel()
{
    // Set before resuming, because the coroutine reads the flag to learn that its wait was cut
    // short. Later pauses then complete at once, so a suspended begin() finishes its cleanup
    // before cancel() returns.
    m_cancelled = true;
    if (m_paused) {
        ++m_pauseGeneration;
        std::exchange(m_paused, {}).resume();
    }
}

QCoro::Task<> SessionCelebrationChoreography::begin(bool isFirstSessionOfDay, bool reduceMotion,
                                                    SaluteHandler onSalute, FlameHandler onStreakFlame)
{
    // No lambdas in this body: a coroutine frame holding a closure trips GCC's linkage check.
    const SessionSaluteScript salute = SessionSaluteScript::make(m_seedSource());
    // No pause on this path: the final state and the handler call come before begin() returns to
    // its caller. The handler may receive the script, but it is not published.
    if (reduceMotion) {
        setPhase(Phase::settled);
        setContentRevealed(true);
        playHaptics(isFirstSessionOfDay, salute, onSalute, onStreakFlame);
        co_return;
    }

    // The script is set before the running flag, so a view reacting to the flag already finds the
    // shells.
    if (!isFirstSessionOfDay)
        setScript(salute);
    setSaluteRunning(!isFirstSessionOfDay);
    setFlameFlickering(isFirstSessionOfDay);
    playHaptics(isFirstSessionOfDay, salute, onSalute, onStreakFlame);
    const double lead = isFirstSessionOfDay ? flameLeadSeconds : saluteLeadSeconds;

    // Each awaited result goes into a named local first: GCC 12 can resume into a destroyed frame
    // when the await sits inside an if condition.
    const bool leadWaited = co_await pause(lead);
    if (!leadWaited) {
        stopEffects();
        co_return;
    }
    setPhase(Phase::revealed);
    const bool revealWaited = co_await pause(revealToSettleSeconds);
    if (!revealWaited) {
        stopEffects();
        co_return;
    }
    setPhase(Phase::settled);
    const bool settleWaited = co_await pause(settleToContentSeconds);
    if (!settleWaited) {
        stopEffects();
        co_return;
    }
    setContentRevealed(true);

    // The salute runs to its script's end, counted from the start.
    const double spent = lead + revealToSettleSeconds + settleToContentSeconds;
    // A script of 1.9 s leaves 1.9 - 0.86 = 1.04 s here. On the day's first session the shorter
    // lead leaves 1.34 s, and the flame flickers 1.2 s more, to 3.1 s in all. The result is not
    // checked: after a cancellation the remaining pauses are skipped and the cleanup still runs.
    co_await pause(std::max(0.0, salute.duration() - spent));
    setSaluteRunning(false);
    if (isFirstSessionOfDay)
        co_await pause(flameAfterSaluteSeconds);
    stopEffects();
}

void SessionCelebrationChoreography::playHaptics(bool isFirstSessionOfDay, const SessionSaluteScript &salute,
                                                 const SaluteHandler &onSalute, const FlameHandler &onStreakFlame)
{
    // The flame replaces the salute, so at most one handler is called; an empty one is skipped.
    if (isFirstSessionOfDay) {
        if (onStreakFlame)
            onStreakFlame();
    } else if (onSalute) {
        onSalute(salute);
    }
}

void SessionCelebrationChoreography::stopEffects()
{
    // Clears both effects whichever one was started, so each way out of begin() can share it.
    setSaluteRunning(false);
    setFlameFlickering(false);
}

void SessionCelebrationChoreography::start(bool isFirstSessionOfDay, bool reduceMotion)
{
    // Runs on by itself; cancel() or the destructor ends it.
    [[maybe_unused]] auto running = begin(
        isFirstSessionOfDay, reduceMotion,
        [this](const SessionSaluteScript &salute) { emit saluteRequested(QVariant::fromValue(salute)); },
        [this] { emit streakFlameRequested(); });
}

void SessionCelebrationChoreography::setPhase(Phase phase)
{
    publishValue(this, m_phase, phase, &SessionCelebrationChoreography::phaseChanged);
}

void SessionCelebrationChoreography::setContentRevealed(bool value)
{
    publishValue(this, m_isContentRevealed, value, &SessionCelebrationChoreography::isContentRevealedChanged);
}

void SessionCelebrationChoreography::setSaluteRunning(bool value)
{
    publishValue(this, m_isSaluteRunning, value, &SessionCelebrationChoreography::isSaluteRunningChanged);
}

void SessionCelebrationChoreography::setFlameFlickering(bool value)
{
    publishValue(this, m_isFlameFlickering, value, &SessionCelebrationChoreography::isFlameFlickeringChanged);
}

void SessionCelebrationChoreography::setScript(SessionSaluteScript script)
{
    publishValue(this, m_script, std::optional<SessionSaluteScript>(std::move(script)),
                 &SessionCelebrationChoreography::scriptChanged);
}

QVariant SessionCelebrationChoreography::scriptValue() const
{
    return m_script ? QVariant::fromValue(*m_script) : QVariant();
}

} // namespace tavrel
