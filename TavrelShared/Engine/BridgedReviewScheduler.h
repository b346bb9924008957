#pragma once

// The review scheduler the application hands to the rating use case. On scheduler-neutral states it
// forwards to the learning engine and passes every failure on; on a legacy review state it asks the
// engine and falls back to the local SM-2 step whenever the engine path fails, so that path never fails.

#include "Engine/BridgedLearningEngine.h"

namespace tavrel {

class BridgedReviewScheduler final : public ReleaseReviewScheduler {
public:
    using ReleaseReviewScheduler::schedule;

    // What this scheduler reports about itself, whatever a single request schedules with.
    [[nodiscard]] SchedulerAlgorithmID algorithmID() const override { return SchedulerAlgorithmID::fsrs; }
    [[nodiscard]] std::int64_t algorithmVersion() const override { return 6; }

    // Never fails: any error on the engine path gives the SM-2 step of the state passed in.
    [[nodiscard]] ReviewState schedule(const ReviewState &state, ReviewRating rating,
                                       const QDateTime &now) const override;

    [[nodiscard]] LearningScheduleResult schedule(const SchedulerState &state, ReviewRating rating,
                                                  const QDateTime &reviewedAt, const QString &timezoneID,
                                                  double desiredRetention,
                                                  const std::vector<double> &fsrsParameters) const override;

    // The review state after an engine step: the SM-2 counters from the result state's payload where
    // usable, else the previous values; the ease factor at least 1.3; both dates from the result state.
    [[nodiscard]] static ReviewState legacyReviewState(const LearningScheduleResult &result,
                                                       const ReviewState &previous);

    // The fixed request values of the legacy path.
    static constexpr double legacyDesiredRetention = 0.9;

private:
    BridgedLearningEngine m_engine;
};

} // namespace tavrel
