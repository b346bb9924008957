#pragma once

// The timing of the completion celebration on the session summary: the mark pops up, settles into the
// header, the rows appear, and fireworks or a flickering streak flame run alongside. The screen owns one
// new, idle instance per summary and cancels it when it disappears; the waits are injected so tests run
// on a fake clock.

#include "ViewModels/Study/SessionSaluteScript.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavrel {

class SessionCelebrationChoreography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The summary screen is given a new choreography for each summary.")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(double markScale READ markScale NOTIFY phaseChanged)
    Q_PROPERTY(double markOpacity READ markOpacity NOTIFY phaseChanged)
    Q_PROPERTY(bool isMarkLit READ isMarkLit NOTIFY phaseChanged)
    Q_PROPERTY(bool isSettled READ isSettled NOTIFY phaseChanged)
    Q_PROPERTY(bool isContentRevealed READ isContentRevealed NOTIFY isContentRevealedChanged)
    Q_PROPERTY(bool isSaluteRunning READ isSaluteRunning NOTIFY isSaluteRunningChanged)
    Q_PROPERTY(bool isFlameFlickering READ isFlameFlickering NOTIFY isFlameFlickeringChanged)
    // The script as a SessionSaluteScript value, or undefined before one is published.
    Q_PROPERTY(QVariant script READ scriptValue NOTIFY scriptChanged)

public:
    enum class Phase { idle, revealed, settled };
    Q_ENUM(Phase)

    // Calls `resume` once `seconds` have passed; a resume after a cancellation is ignored.
    using Wait = std::function<void(double seconds, std::function<void()> resume)>;
    using SeedSource = std::function<std::uint64_t()>;
    using SaluteHandler = std::function<void(const SessionSaluteScript &)>;
    using FlameHandler = std::function<void()>;

    // Lead times before the mark is revealed, and the fixed steps after it.
    static constexpr double saluteLeadSeconds = 0.42;
    static constexpr double flameLeadSeconds = 0.12;
    static constexpr double revealToSettleSeconds = 0.36;
    static constexpr double settleToContentSeconds = 0.08;
    static constexpr double flameAfterSaluteSeconds = 1.2;
    static constexpr double idleMarkScale = 0.06;
    // The settled mark is 56 points of its 190-point drawing.
    static constexpr double settledMarkScale = 56.0 / 190.0;

    // Without a wait, a timer on this object's thread; without a seed source, the system generator.
    explicit SessionCelebrationChoreography(Wait wait = {}, SeedSource seedSource = {}, QObject *parent = nullptr);
    ~SessionCelebrationChoreography() override;

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] bool isContentRevealed() const { return m_isContentRevealed; }
    [[nodiscard]] bool isSaluteRunning() const { return m_isSaluteRunning; }
    [[nodiscard]] bool isFlameFlickering() const { return m_isFlameFlickering; }
    [[nodiscard]] const std::optional<SessionSaluteScript> &script() const { return m_script; }

    [[nodiscard]] double markScale() const;
    [[nodiscard]] double markOpacity() const { return m_phase == Phase::idle ? 0.0 : 1.0; }
    [[nodiscard]] bool isMarkLit() const { return m_phase != Phase::idle; }
    [[nodiscard]] bool isSettled() const { return m_phase == Phase::settled; }

    // Runs the celebration to its end; never fails. After a cancellation it clears the salute and the
    // flicker at its next step and stops, leaving the phase and the revealed content as they were.
    QCoro::Task<> begin(bool isFirstSessionOfDay, bool reduceMotion, SaluteHandler onSalute,
                        FlameHandler onStreakFlame);
    // For the screen: starts begin() and lets it run; the handlers are the screen's signals.
    Q_INVOKABLE void start(bool isFirstSessionOfDay, bool reduceMotion);
    // Ends a running celebration early (the screen went away).
    Q_INVOKABLE void cancel();

signals:
    void phaseChanged();
    void isContentRevealedChanged();
    void isSaluteRunningChanged();
    void isFlameFlickeringChanged();
    void scriptChanged();
    // What start() hands the haptics: the salute's script, or the streak flame.
    void saluteRequested(const QVariant &script);
    void streakFlameRequested();

private:
    class Pause;
    friend class Pause;

    // Waits, unless already cancelled; true when the wait ran to its end without a cancellation.
    [[nodiscard]] Pause pause(double seconds);
    void resumePaused(std::uint64_t generation);

    static void playHaptics(bool isFirstSessionOfDay, const SessionSaluteScript &salute,
                            const SaluteHandler &onSalute, const FlameHandler &onStreakFlame);
    void stopEffects();
    void setPhase(Phase phase);
    void setContentRevealed(bool value);
    void setSaluteRunning(bool value);
    void setFlameFlickering(bool value);
    void setScript(SessionSaluteScript script);
    [[nodiscard]] QVariant scriptValue() const;

    Wait m_wait;
    SeedSource m_seedSource;
    Phase m_phase = Phase::idle;
    bool m_isContentRevealed = false;
    bool m_isSaluteRunning = false;
    bool m_isFlameFlickering = false;
    std::optional<SessionSaluteScript> m_script;

    bool m_cancelled = false;
    std::coroutine_handle<> m_paused;
    std::uint64_t m_pauseGeneration = 0;
};

} // namespace tavrel
