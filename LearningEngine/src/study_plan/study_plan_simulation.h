#pragma once

#include "model/engine_error.h"
#include "model/study_plan_messages.h"

#include <array>
#include <cstdint>

namespace tavrel::engine {

// Days after its introduction on which a new card comes back for its three follow-up reviews.
[[nodiscard]] std::array<std::int64_t, 3> follow_up_offsets(Algorithm algorithm) noexcept;

// "simulateStudyPlan": the plan run forward day by day to the exam, a counting model: every studied card is
// one review on its due day, new cards come in at the daily maximum with three follow-ups each, and reviews
// beyond the daily maximum wait first-in, first-out.
[[nodiscard]] EngineResult<StudyPlanSimulation> simulate_study_plan(const SimulateStudyPlanRequest &request);

} // namespace tavrel::engine
