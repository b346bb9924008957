// The dispatcher's arms for "orderLearningEvents" and "foldLearningHistory". Neither makes a check of its
// own: the fold tests its request's version itself.
#include "entry/operations.h"
#include "learning_order/event_order.h"
#include "learning_order/learning_history_fold.h"
#include "model/learning_history_messages.h"

#include <utility>

namespace tavrel::engine {

OperationOutcome run_order_learning_events(const RequestBody &body)
{
    EngineResult<OrderLearningEventsRequest> request = body.read<OrderLearningEventsRequest>();
    if (!request)
        return std::move(request).error();
    EngineResult<OrderLearningEventsResult> result = order_learning_events(std::move(request).value());
    if (!result)
        return std::move(result).error();
    return serialize_order_result(*result);
}

OperationOutcome run_fold_learning_history(const RequestBody &body)
{
    EngineResult<FoldLearningHistoryRequest> request = body.read<FoldLearningHistoryRequest>();
    if (!request)
        return std::move(request).error();
    EngineResult<FoldLearningHistoryResult> result = fold_learning_history(std::move(request).value());
    if (!result)
        return std::move(result).error();
    return serialize_fold_result(*result);
}

} // namespace tavrel::engine
