// The dispatcher's arms for "planStudyPlanDay" and "simulateStudyPlan"; neither makes a check of its own.
#include "entry/operations.h"
#include "model/study_plan_messages.h"
#include "study_plan/study_plan_day.h"
#include "study_plan/study_plan_simulation.h"

#include <utility>

namespace tavrel::engine {

// A body that cannot be read as this request returns its error before any planning starts, and a
// planning error leaves the same way. Only a complete plan is serialized.
OperationOutcome run_plan_study_plan_day(const RequestBody &body)
{
    EngineResult<PlanStudyPlanDayRequest> request = body.read<PlanStudyPlanDayRequest>();
    if (!request)
        return std::move(request).error();
    EngineResult<StudyPlanDay> result = plan_study_plan_day(*request);
    if (!result)
        return std::move(result).error();
    return serialize_study_plan_day(*result);
}

// Takes the same steps as the day plan: read, compute, serialize. The first error ends the call
// and is moved out of a local result that is not used again.
OperationOutcome run_simulate_study_plan(const RequestBody &body)
{
    EngineResult<SimulateStudyPlanRequest> request = body.read<SimulateStudyPlanRequest>();
    if (!request)
        return std::move(request).error();
    EngineResult<StudyPlanSimulation> result = simulate_study_plan(*request);
    if (!result)
        return std::move(result).error();
    return serialize_study_plan_simulation(*result);
}

} // namespace tavrel::engine
