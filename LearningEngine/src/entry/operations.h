#pragma once

// The dispatcher's arms, one per operation. Each arm reads its record from the request body
// (body.read<Record>(), which also refuses text after the request), runs its checks and algorithm, and
// answers the result converted with json::toJsonValue (or written with json::writeJson into a WrittenResult,
// which skips the dynamic value), or the EngineError that ended it.
// Arms not built yet live in pending_operations.cpp; building one means moving it into its own file.

#include "model/envelope.h"
#include "model/request_envelope.h"

namespace tavrel::engine {

OperationOutcome run_schedule(const RequestBody &body);
OperationOutcome run_plan_session(const RequestBody &body);
OperationOutcome run_decide_interaction(const RequestBody &body);
OperationOutcome run_recover_session(const RequestBody &body);
OperationOutcome run_simulate_study_plan(const RequestBody &body);
OperationOutcome run_plan_study_plan_day(const RequestBody &body);
OperationOutcome run_optimize_fsrs(const RequestBody &body);
OperationOutcome run_classify_state(const RequestBody &body);
OperationOutcome run_classify_states(const RequestBody &body);
OperationOutcome run_pomodoro(const RequestBody &body);
OperationOutcome run_order_learning_events(const RequestBody &body);
OperationOutcome run_fold_learning_history(const RequestBody &body);

// A result record written straight to its text (the same bytes as its json::toJsonValue form).
template <class T>
[[nodiscard]] WrittenResult written_result(const T &result, std::size_t expectedSize = 128)
{
    json::JsonWriter writer(expectedSize);
    json::writeJson(writer, result);
    return WrittenResult{writer.take()};
}

// The answer of an arm whose operation is not built yet: a plain failure, never an invented result.
OperationOutcome operation_not_built(const RequestBody &body, Operation operation);

} // namespace tavrel::engine
