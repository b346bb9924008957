/*
 * Converts between the learning-history records and dynamic JSON values; field names and defaults
 * come from the describeRecord functions, so changes to them belong there.
 */
#include "model/learning_history_messages.h"

namespace tavrel::engine {

json::Expected<SchedulerPolicy, json::DecodeError> scheduler_policy_from_value(const json::JsonValue &value)
{
    return json::readDynamic<SchedulerPolicy>(value);
}

json::JsonValue serialize_order_result(const OrderLearningEventsResult &result)
{
    return json::toJsonValue(result);
}

json::JsonValue serialize_fold_result(const FoldLearningHistoryResult &result)
{
    return json::toJsonValue(result);
}

} // namespace tavrel::engine
