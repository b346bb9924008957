#include "model/study_plan_messages.h"

namespace tavrel::engine {

namespace {

// One figure of the view: absent or null is none, a number is read as the record layer reads a
// single-precision field; anything else refuses the view.
bool readMemoryFigure(const json::JsonValue *value, std::optional<float> &figure)
{
    figure.reset();
    if (value == nullptr || value->is_null())
        return true;
    if (!value->is_number())
        return false;
    json::Expected<float, json::DecodeError> number = json::readDynamic<float>(*value);
    if (!number)
        return false;
    figure = *number;
    return true;
}

} // namespace

json::Expected<MemoryPayload, json::DecodeError> read_memory_payload(const json::JsonValue &payload)
{
    // The day plan reads this view of every card, so the usual shapes are read in place; anything the
    // direct reading refuses goes through the record reader, which words the failure.
    const json::JsonValue *stability = nullptr;
    const json::JsonValue *difficulty = nullptr;
    bool shapeReadable = false;
    if (payload.is_object()) {
        if (const auto found = payload.find("stability"); found != payload.end())
            stability = &*found;
        if (const auto found = payload.find("difficulty"); found != payload.end())
            difficulty = &*found;
        shapeReadable = true;
    } else if (payload.is_array() && payload.size() == 2) {
        stability = &payload[0];
        difficulty = &payload[1];
        shapeReadable = true;
    }
    MemoryPayload view;
    if (shapeReadable && readMemoryFigure(stability, view.stability) && readMemoryFigure(difficulty, view.difficulty))
        return view;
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
