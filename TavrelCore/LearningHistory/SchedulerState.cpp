/*
 * Builds and hashes scheduler states and converts them to and from JSON. Reading has two paths:
 * from_json is strict and throws on a damaged state, while decodeLenient tries that path for
 * schema version 1 and otherwise wraps the raw object through preserving. to_json writes such a
 * wrapped object back out, so a state that was not understood survives a load and save.
 */
#include "LearningHistory/SchedulerState.h"

#include "Library/ReviewState.h"

#include <QHashFunctions>

namespace tavrel {

SchedulerState SchedulerState::legacySM2(const ReviewState &reviewState)
{
    SchedulerState state;
    state.schemaVersion = 1;
    state.scheduler = SchedulerDescriptor::sm2v1();
    state.dueAt = reviewState.dueDate;
    state.lastReviewedAt = reviewState.lastReviewedAt;
    // The ease is stored as a number and the three counters as integers; the dates stay outside
    // the payload, in the state's own fields.
    state.payload = JSONValue::object({
        {QStringLiteral("repetitions"), JSONValue::integer(reviewState.repetitions)},
        {QStringLiteral("intervalDays"), JSONValue::integer(reviewState.intervalDays)},
        {QStringLiteral("easeFactor"), JSONValue::number(reviewState.easeFactor)},
        {QStringLiteral("lapses"), JSONValue::integer(reviewState.lapses)},
    });
    return state;
}

std::size_t qHash(const SchedulerState &state, std::size_t seed) noexcept
{
    // Instants are hashed as milliseconds since the epoch, in line with QDateTime equality, under
    // which the same moment in two time zones is equal. Hashing has_value() as well keeps a
    // missing date apart from one that happens to equal the sentinel.
    const auto instant = [](const std::optional<QDateTime> &value) -> qint64 {
        return value ? value->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    seed = qHashMulti(seed, state.schemaVersion, state.scheduler, state.dueAt.has_value(), instant(state.dueAt),
                      state.lastReviewedAt.has_value(), instant(state.lastReviewedAt));
    seed = qHash(state.payload, seed);
    return state.unrecognized ? qHash(*state.unrecognized, seed ^ 0x5bd1e995U) : seed;
}

} // namespace tavrel

// JSON forms (kept here, after the hashing, so that the header stays free of the JSON library).
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/TextEnumJson.h"

namespace tavrel {

void to_json(nlohmann::json &out, const SchedulerDescriptor &descriptor)
{
    nlohmann::json json = nlohmann::json::object();
    json["algorithmID"] = json::fromQString(rawValue(descriptor.algorithmID));
    json["algorithmVersion"] = descriptor.algorithmVersion;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, SchedulerDescriptor &descriptor)
{
    json::expectObject(json, "scheduler");
    // Filled apart from the output, so a throw halfway leaves the caller's descriptor unchanged.
    SchedulerDescriptor read;
    read.algorithmID = textEnumValue<SchedulerAlgorithmID>(json::member(json, "algorithmID"), "algorithmID");
    read.algorithmVersion = json::requiredInt64(json, "algorithmVersion");
    descriptor = read;
}

// The typed fields get fixed values that are not read from the object, so a caller must test
// unrecognized before relying on the scheduler or the payload. Changing them has no effect on the
// JSON that is written.
SchedulerState SchedulerState::preserving(JSONValue::Object unrecognizedObject)
{
    SchedulerState state;
    state.schemaVersion = 0;
    state.scheduler = SchedulerDescriptor::fsrs6();
    state.payload = JSONValue::object({});
    state.unrecognized = JSONValue::object(std::move(unrecognizedObject));
    return state;
}

SchedulerState SchedulerState::decodeLenient(const nlohmann::json &object, const char *key)
{
    const nlohmann::json &value = json::member(object, key);
    if (!value.is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, key, "a scheduler state is a JSON object");
    // The JSON library keeps signed and unsigned integers apart: a parsed 1 is unsigned, one built
    // from a C++ int is signed, and both count here. A version of 1.0, "1" or 2, or none at all,
    // goes straight to preservation.
    const auto version = value.find("schemaVersion");
    if (version != value.end() && version->is_number_integer() && !version->is_number_float() &&
        ((version->is_number_unsigned() && version->get<std::uint64_t>() == 1) ||
         (!version->is_number_unsigned() && version->get<std::int64_t>() == 1))) {
        // Only a DecodingError leads to preservation; another exception type passes on to the
        // caller.
        try {
            return value.get<SchedulerState>();
        } catch (const DecodingError &) {
            // A damaged schema-1 state is kept whole below rather than refused.
        }
    }
    const JSONValue raw = JSONValue::fromJSON(value);
    // The object check at the top is what allows the dereference here.
    return preserving(*raw.objectValue());
}

void to_json(nlohmann::json &json, const SchedulerState &state)
{
    // The raw object replaces the whole output; mixing in the typed fields would overwrite the
    // very data being preserved.
    if (state.unrecognized) {
        json = state.unrecognized->toJSON();
        return;
    }
    nlohmann::json object = nlohmann::json::object();
    object["schemaVersion"] = state.schemaVersion;
    object["scheduler"] = state.scheduler;
    // A missing date is left out rather than written as null.
    if (state.dueAt)
        object["dueAt"] = *state.dueAt;
    if (state.lastReviewedAt)
        object["lastReviewedAt"] = *state.lastReviewedAt;
    object["payload"] = state.payload.toJSON();
    json = std::move(object);
}

void from_json(const nlohmann::json &json, SchedulerState &state)
{
    json::expectObject(json, "state");
    SchedulerState read;
    // The version must be an integer but is not compared with 1; that choice is made in
    // decodeLenient. This path leaves unrecognized empty.
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.scheduler = json::member(json, "scheduler").get<SchedulerDescriptor>();
    if (const auto *due = json::optionalMember(json, "dueAt"))
        read.dueAt = due->get<QDateTime>();
    if (const auto *last = json::optionalMember(json, "lastReviewedAt"))
        read.lastReviewedAt = last->get<QDateTime>();
    read.payload = JSONValue::fromJSON(json::member(json, "payload"));
    state = std::move(read);
}

} // namespace tavrel
