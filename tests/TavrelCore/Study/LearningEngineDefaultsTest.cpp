/*
 * Checks the batch classification that LearningEngine supplies to engines without their own. A
 * small engine overrides the single-state operation and counts its calls, and the inherited batch
 * method is expected to go through it in input order. The remaining operations throw, so a default
 * that reached for one of them would fail the test.
 */
#include "Study/LearningEngine.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;

namespace {

// An engine that classifies one state at a time and has no batch operation of its own.
class SingleStateEngine final : public LearningEngine {
public:
    // Mutable because classifyState is const and still has to count.
    mutable int calls = 0;
    // The number of the call that throws, counted from 1. The counter is raised before the
    // comparison, so 0 matches no call.
    int failOnCall = 0;

    QString engineVersion() const override { return QStringLiteral("test"); }
    LearningScheduleResult schedule(const SchedulerState &, ReviewRating, const QDateTime &, const QString &, double,
                                    const std::vector<double> &) const override
    {
        throw std::logic_error("unused");
    }
    PlannedLearningSession planSession(const SessionPlan &, const std::vector<LearningSessionCandidate> &,
                                       const QDateTime &) const override
    {
        throw std::logic_error("unused");
    }
    LearningInteractionDecision decideInteraction(const LearningInteraction &) const override
    {
        throw std::logic_error("unused");
    }
    RecoveredLearningSession recoverSession(const LearningSessionSnapshot &) const override
    {
        throw std::logic_error("unused");
    }
    StudyPlanSimulation simulateStudyPlan(const DeckStudyPlan &, const std::vector<StudyPlanCard> &,
                                          const QDateTime &) const override
    {
        throw std::logic_error("unused");
    }
    StudyPlanDay planStudyPlanDay(const DeckStudyPlan &, const std::vector<StudyPlanCard> &,
                                  const std::vector<DayCapacity> &, const QDateTime &) const override
    {
        throw std::logic_error("unused");
    }
    std::vector<double> optimizeFSRS(const std::vector<FSRSOptimizationHistory> &) const override
    {
        throw std::logic_error("unused");
    }
    CardStatus classifyState(const SchedulerState &state, const QDateTime &, double,
                             const std::vector<double> &) const override
    {
        ++calls;
        if (calls == failOnCall)
            throw std::runtime_error("second state");
        // The answer depends on the state alone, which lets the test tell from the results which
        // state produced which entry.
        return state.lastReviewedAt ? CardStatus::inProcess : CardStatus::new_;
    }
};

TEST(LearningEngineDefaults, BatchClassificationCallsTheSingleOperationInOrder)
{
    SingleStateEngine engine;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(engine.classifyStates({}, now, 0.9, {}).empty());
    EXPECT_EQ(engine.calls, 0);

    SchedulerState reviewed;
    reviewed.lastReviewedAt = now;
    // The reviewed state is in the middle, so inProcess has to come out at index 1.
    const std::vector<SchedulerState> states{SchedulerState{}, reviewed, SchedulerState{}};
    EXPECT_EQ(engine.classifyStates(states, now, 0.9, {}),
              (std::vector<CardStatus>{CardStatus::new_, CardStatus::inProcess, CardStatus::new_}));
    EXPECT_EQ(engine.calls, 3);

    // The count stands at 3 and would go on to 4, past the failing call, without this reset. From
    // 0, the second state throws and the third is not classified.
    engine.calls = 0;
    engine.failOnCall = 2;
    EXPECT_THROW((void)engine.classifyStates(states, now, 0.9, {}), std::runtime_error);
    EXPECT_EQ(engine.calls, 2);
}

} // namespace
