#pragma once

// The application's learning engine: every operation becomes one JSON request to the engine library,
// sent through the binding layer on the caller's thread, and its reply envelope is read back. Calls from
// several threads may overlap; only encoding and decoding share a lock.

#include "Foundation/Error.h"
#include "Study/LearningEngine.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

class BridgedLearningEngineError : public Error {
public:
    enum class Kind {
        engine,                // the engine answered with an error object
        invalidNativeResponse, // the exchange produced nothing usable
    };

    // The engine's own error, code and message passed through unchanged.
    [[nodiscard]] static BridgedLearningEngineError engine(QString code, QString message);
    // `detail` says what went wrong for the log (a failed engine call's text); it is never shown.
    [[nodiscard]] static BridgedLearningEngineError invalidNativeResponse(QString detail = {});

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const QString &code() const noexcept { return m_code; }
    [[nodiscard]] const QString &message() const noexcept { return m_message; }
    [[nodiscard]] const QString &detail() const noexcept { return m_detail; }
    // The user-facing text: the engine's message, or the fixed invalid-response sentence.
    [[nodiscard]] QString description() const;

private:
    BridgedLearningEngineError(Kind kind, QString code, QString message, QString detail);

    Kind m_kind;
    QString m_code;
    QString m_message;
    QString m_detail;
};

// What the engine answers to "decideInteraction", before it becomes a decision.
struct InteractionDecisionWire {
    QString kind;
    std::optional<ReviewRating> rating;
    std::optional<QString> mode;
    std::optional<StudyQuestionType> questionType;
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::optional<std::int64_t> hintsUsed;
};

class BridgedLearningEngine final : public LearningEngine, public PomodoroEngine {
public:
    [[nodiscard]] QString engineVersion() const override;

    [[nodiscard]] LearningScheduleResult schedule(const SchedulerState &state, ReviewRating rating,
                                                  const QDateTime &reviewedAt, const QString &timezoneID,
                                                  double desiredRetention,
                                                  const std::vector<double> &fsrsParameters) const override;
    [[nodiscard]] PlannedLearningSession planSession(const SessionPlan &plan,
                                                     const std::vector<LearningSessionCandidate> &candidates,
                                                     const QDateTime &now) const override;
    [[nodiscard]] LearningInteractionDecision decideInteraction(const LearningInteraction &interaction) const override;
    [[nodiscard]] RecoveredLearningSession recoverSession(const LearningSessionSnapshot &snapshot) const override;
    [[nodiscard]] StudyPlanSimulation simulateStudyPlan(const DeckStudyPlan &plan,
                                                        const std::vector<StudyPlanCard> &cards,
                                                        const QDateTime &now) const override;
    [[nodiscard]] StudyPlanDay planStudyPlanDay(const DeckStudyPlan &plan, const std::vector<StudyPlanCard> &cards,
                                                const std::vector<DayCapacity> &capacities,
                                                const QDateTime &now) const override;
    [[nodiscard]] std::vector<double> optimizeFSRS(const std::vector<FSRSOptimizationHistory> &histories) const override;
    [[nodiscard]] CardStatus classifyState(const SchedulerState &state, const QDateTime &now, double desiredRetention,
                                           const std::vector<double> &fsrsParameters) const override;
    // One request for the whole batch; an empty list returns at once without touching the engine.
    [[nodiscard]] std::vector<CardStatus> classifyStates(const std::vector<SchedulerState> &states,
                                                         const QDateTime &now, double desiredRetention,
                                                         const std::vector<double> &fsrsParameters) const override;

    [[nodiscard]] PomodoroTransition apply(PomodoroCommand command, const std::optional<PomodoroSettings> &settings,
                                           const std::optional<PomodoroRun> &run, const QDateTime &now) const override;

    // The decision an engine answer stands for; the plan's preset names the mode when the engine gives
    // none. Throws invalidNativeResponse for an answer that is neither a rated review nor names a
    // question type.
    [[nodiscard]] static LearningInteractionDecision decision(const InteractionDecisionWire &wire,
                                                              const SessionPlan &plan);

    // How many requests this process has handed to the engine (for checks that a call sends nothing).
    [[nodiscard]] static std::uint64_t requestCount() noexcept;
    // Whether the shared coders exist yet: they are made by the first engine call.
    [[nodiscard]] static bool codersCreated() noexcept;
};

} // namespace tavrel
