/*
 * Turns a request text into an outcome by trying the in-place path first and the full reader
 * second. The full reader decodes the envelope into an operation and a body, and the operation
 * selects the arm that reads its own record from that body. Expected failures travel back as
 * EngineError values inside the outcome. No state is kept here between requests.
 */
#include "entry/dispatcher.h"

#include "entry/in_place_operations.h"
#include "entry/operations.h"

namespace tavrel::engine {

namespace {

OperationOutcome runArm(Operation operation, const RequestBody &body)
{
    switch (operation) {
    case Operation::schedule: return run_schedule(body);
    case Operation::planSession: return run_plan_session(body);
    case Operation::decideInteraction: return run_decide_interaction(body);
    case Operation::recoverSession: return run_recover_session(body);
    case Operation::simulateStudyPlan: return run_simulate_study_plan(body);
    case Operation::planStudyPlanDay: return run_plan_study_plan_day(body);
    case Operation::optimizeFsrs: return run_optimize_fsrs(body);
    case Operation::classifyState: return run_classify_state(body);
    case Operation::classifyStates: return run_classify_states(body);
    case Operation::pomodoro: return run_pomodoro(body);
    case Operation::orderLearningEvents: return run_order_learning_events(body);
    case Operation::foldLearningHistory: return run_fold_learning_history(body);
    }
    // The switch has no default, so compilers can warn when an enumerator lacks a case; a value
    // outside the list ends here.
    return operation_not_built(body, operation);
}

} // namespace

OperationOutcome operation_not_built(const RequestBody &body, Operation operation)
{
    // An error in the request body takes precedence over the report that the operation is
    // unavailable.
    if (std::optional<EngineError> incomplete = body.completeness())
        return std::move(*incomplete);
    return EngineError::schedulerFailure("internal error: the operation \"" + std::string(rawValue(operation)) +
                                         "\" is not available in this engine build");
}

OperationOutcome dispatch_engine_request(std::string_view request_json)
{
    // An empty optional also covers requests that would fail, so the full reader starts again from
    // the same text and produces the error.
    if (std::optional<OperationOutcome> answered = run_in_place(request_json))
        return std::move(*answered);
    return dispatch_with_full_reader(request_json);
}

OperationOutcome dispatch_with_full_reader(std::string_view request_json)
{
    json::Expected<EngineRequest, json::DecodeError> request = deserialize_engine_request(request_json);
    if (!request)
        return EngineError::invalidRequest(request.error().text);
    // Only JSON value exceptions become invalidRequest; any other exception thrown by an arm
    // passes on to the caller.
    try {
        return runArm(request->operation, request->body);
    } catch (const json::JsonValue::exception &conversion) {
        // A result that the dynamic value could not hold.
        return EngineError::invalidRequest(conversion.what());
    }
}

} // namespace tavrel::engine
