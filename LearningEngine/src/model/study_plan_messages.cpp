#include "model/study_plan_messages.h"

namespace tavrel::engine {

json::Expected<MemoryPayload, json::DecodeError> read_memory_payload(const json::JsonValue &payload)
{
    return json::readDynamic<MemoryPayload>(payload);
}

json::JsonValue serialize_study_plan_day(const StudyPlanDay &day)
{
    return json::toJsonValue(day);
}

json::JsonValue serialize_study_plan_simulation(const StudyPlanSimulation &simulation)
{
    return json::toJsonValue(simulation);
}

} // namespace tavrel::engine
