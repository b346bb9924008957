// Operations whose algorithms are not built yet. Each answers a clear failure instead of a result.
#include "entry/operations.h"

namespace tavrel::engine {

OperationOutcome run_optimize_fsrs(const RequestBody &body) { return operation_not_built(body, Operation::optimizeFsrs); }

} // namespace tavrel::engine
