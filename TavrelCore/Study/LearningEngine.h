#pragma once

// The interfaces through which the domain reaches the learning engine. Implementations may be called
// from several threads at once; every operation runs on the caller's thread.

#include "Library/LibraryEnumerations.h"
#include "Library/ReviewState.h"
#include "Library/SchedulerState.h"
#include "Study/DeckStudyPlan.h"
#include "Study/Pomodoro.h"
#include "Study/SessionEngineContract.h"
#include "Study/StudyPlanDay.h"
#include "Study/StudyPlanSimulation.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace tavrel {

class LearningEngine {
public:
    virtual ~LearningEngine() = default;

    // Never fails.
    [[nodiscard]] virtual QString engineVersion() const = 0;

    // Every operation below reports failure by throwing.
    [[nodiscard]] virtual LearningScheduleResult schedule(const SchedulerState &state, ReviewRating rating,
                                                          const QDateTime &reviewedAt, const QString &timezoneID,
                                                          double desiredRetention,
                                                          const std::vector<double> &fsrsParameters) const = 0;
    [[nodiscard]] virtual PlannedLearningSession planSession(const SessionPlan &plan,
                                                             const std::vector<LearningSessionCandidate> &candidates,
                                                             const QDateTime &now) const = 0;
    [[nodiscard]] virtual LearningInteractionDecision decideInteraction(const LearningInteraction &interaction) const = 0;
    [[nodiscard]] virtual RecoveredLearningSession recoverSession(const LearningSessionSnapshot &snapshot) const = 0;
    [[nodiscard]] virtual StudyPlanSimulation simulateStudyPlan(const DeckStudyPlan &plan,
                                                                const std::vector<StudyPlanCard> &cards,
                                                                const QDateTime &now) const = 0;
    [[nodiscard]] virtual StudyPlanDay planStudyPlanDay(const DeckStudyPlan &plan,
                                                        const std::vector<StudyPlanCard> &cards,
                                                        const std::vector<DayCapacity> &capacities,
                                                        const QDateTime &now) const = 0;
    [[nodiscard]] virtual std::vector<double> optimizeFSRS(const std::vector<FSRSOptimizationHistory> &histories) const = 0;
    [[nodiscard]] virtual CardStatus classifyState(const SchedulerState &state, const QDateTime &now,
                                                   double desiredRetention,
                                                   const std::vector<double> &fsrsParameters) const = 0;

    // By default one classifyState per state, in order; an empty list calls nothing, and the first
    // failure ends the batch with no statuses.
    [[nodiscard]] virtual std::vector<CardStatus> classifyStates(const std::vector<SchedulerState> &states,
                                                                 const QDateTime &now, double desiredRetention,
                                                                 const std::vector<double> &fsrsParameters) const;
};

// One rating of a card on its legacy review state. Never fails.
class ReviewScheduler {
public:
    virtual ~ReviewScheduler() = default;

    [[nodiscard]] virtual SchedulerAlgorithmID algorithmID() const = 0;
    [[nodiscard]] virtual std::int64_t algorithmVersion() const = 0;
    [[nodiscard]] virtual ReviewState schedule(const ReviewState &state, ReviewRating rating,
                                               const QDateTime &now) const = 0;
};

// The same step on the scheduler-neutral state; passes every failure on. A caller holding a
// ReviewScheduler asks with dynamic_cast whether it also offers this.
class ReleaseReviewScheduler : public ReviewScheduler {
public:
    using ReviewScheduler::schedule;

    [[nodiscard]] virtual LearningScheduleResult schedule(const SchedulerState &state, ReviewRating rating,
                                                          const QDateTime &reviewedAt, const QString &timezoneID,
                                                          double desiredRetention,
                                                          const std::vector<double> &fsrsParameters) const = 0;
};

class PomodoroEngine {
public:
    virtual ~PomodoroEngine() = default;

    // `run` is absent when no timer runs. Reports failure by throwing.
    [[nodiscard]] virtual PomodoroTransition apply(PomodoroCommand command,
                                                   const std::optional<PomodoroSettings> &settings,
                                                   const std::optional<PomodoroRun> &run,
                                                   const QDateTime &now) const = 0;
};

} // namespace tavrel
