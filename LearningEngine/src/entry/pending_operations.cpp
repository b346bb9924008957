// Operations whose algorithms are not built yet. Each answers a clear failure instead of a result.
#include "entry/operations.h"

namespace tavrel::engine {

OperationOutcome run_plan_session(const RequestBody &body) { return operation_not_built(body, Operation::planSession); }
OperationOutcome run_decide_interaction(const RequestBody &body) { return operation_not_built(body, Operation::decideInteraction); }
OperationOutcome run_recover_session(const RequestBody &body) { return operation_not_built(body, Operation::recoverSession); }
OperationOutcome run_optimize_fsrs(const RequestBody &body) { return operation_not_built(body, Operation::optimizeFsrs); }
OperationOutcome run_pomodoro(const RequestBody &body) { return operation_not_built(body, Operation::pomodoro); }

} // namespace tavrel::engine
