/*
 * Writes the engine's decision on an answer as one flat JSON object, whose "kind" key tells which
 * of two shapes it has.
 */
#include "model/session_messages.h"

#include <type_traits>

namespace tavrel::engine {

json::JsonValue toJsonValue(const InteractionDecision &decision)
{
    json::JsonValue object = json::JsonValue::object();
    std::visit(
        [&](const auto &variant) {
            using Variant = std::decay_t<decltype(variant)>;
            // Must be decided at compile time: the lambda is instantiated per alternative, and
            // ReviewEvent has no mode or hintsUsed for the other branch to read.
            if constexpr (std::is_same_v<Variant, ReviewEvent>) {
                object["kind"] = "reviewEvent";
                object["rating"] = json::toJsonValue(variant.rating);
            } else {
                // Any alternative added to the variant would land here too.
                object["kind"] = "practiceAttempt";
                object["mode"] = variant.mode;
                object["questionType"] = variant.questionType;
                object["isCorrect"] = json::toJsonValue(variant.isCorrect);
                object["responseTimeMilliseconds"] = json::toJsonValue(variant.responseTimeMilliseconds);
                object["hintsUsed"] = json::toJsonValue(variant.hintsUsed);
            }
        },
        decision);
    return object;
}

} // namespace tavrel::engine
