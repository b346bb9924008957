/*
 * Builds, hashes and codes scheduler states, which come in two forms. A structured state has its
 * fields coded by strictFields; a preserved one carries a raw JSON object in unrecognized, and
 * that object alone is written. The strict readers share readSchedulerState and differ in how they
 * turn a member into an instant. decodeLenient tries the strict form first and falls back to
 * preserving.
 */
#include "Library/SchedulerState.h"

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
    // The payload holds just the counters; the two instants live in the state's own fields, where
    // code that knows nothing of SM-2 can read them.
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
    const auto instant = [](const std::optional<QDateTime> &value) -> qint64 {
        return value ? value->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Hashes the same fields that equality compares, with a flag beside each instant so that an
    // absent one differs from the minimum value.
    seed = qHashMulti(seed, state.schemaVersion, state.scheduler, state.dueAt.has_value(), instant(state.dueAt),
                      state.lastReviewedAt.has_value(), instant(state.lastReviewedAt));
    seed = qHash(state.payload, seed);
    // The raw object must take part: preserving gives all other fields the same values, so without
    // it every preserved state would share one hash.
    return state.unrecognized ? qHash(*state.unrecognized, seed ^ 0x5bd1e995U) : seed;
}

} // namespace tavrel

// JSON forms (kept here, after the hashing, so that the header stays free of the JSON library).
#include "Foundation/FieldCoding.h"
#include "Foundation/JSONCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/TextEnumJson.h"

namespace tavrel {

void to_json(nlohmann::json &out, const SchedulerDescriptor &descriptor)
{
    out = fieldcoding::encodeFields(descriptor);
}

void from_json(const nlohmann::json &json, SchedulerDescriptor &descriptor)
{
    // The target is assigned after decoding has succeeded, so a throw leaves the caller's
    // descriptor as it was.
    descriptor = fieldcoding::decodeFields<SchedulerDescriptor>(json, "scheduler");
}

SchedulerState SchedulerState::preserving(JSONValue::Object unrecognizedObject)
{
    SchedulerState state;
    // Version 0 keeps this form out of the strict branch of decodeLenient, which accepts 1 alone.
    // The remaining fields are fillers that to_json does not write.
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
    const auto version = value.find("schemaVersion");
    // The library keeps signed and unsigned integers as separate types, and is_number_integer is
    // true for both, so each is read in its own type. A version of 1 passes either way; 1.0, "1",
    // 2 or a missing version leads to preservation.
    if (version != value.end() && version->is_number_integer() && !version->is_number_float() &&
        ((version->is_number_unsigned() && version->get<std::uint64_t>() == 1) ||
         (!version->is_number_unsigned() && version->get<std::int64_t>() == 1))) {
        // Only a DecodingError falls through to preservation; an exception of another type leaves
        // the function.
        try {
            return value.get<SchedulerState>();
        } catch (const DecodingError &) {
            // A damaged schema-1 state is kept whole below rather than refused.
        }
    }
    const JSONValue raw = JSONValue::fromJSON(value);
    // The is_object test above is what allows objectValue to be dereferenced here.
    return preserving(*raw.objectValue());
}

void to_json(nlohmann::json &json, const SchedulerState &state)
{
    // This test must come first: encoding the fields instead would write the fillers and lose the
    // raw object.
    if (state.unrecognized) {
        json = state.unrecognized->toJSON();
        return;
    }
    json = fieldcoding::encodeFields(state, SchedulerState::strictFields);
}

namespace {

// The strict form, its instants read by `instant(member, value)`.
template <typename InstantReader>
SchedulerState readSchedulerState(const nlohmann::json &json, InstantReader &&instant)
{
    json::expectObject(json, "state");
    SchedulerState read;
    // The version is stored without a range test; limiting it to 1 is the part of decodeLenient.
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.scheduler = json::member(json, "scheduler").get<SchedulerDescriptor>();
    // An absent member leaves the optional empty and the reader uncalled. The numbers 0 and 1
    // passed here are positions in the members array of decode, so both places must keep the same
    // order.
    if (const auto *due = json::optionalMember(json, "dueAt"))
        read.dueAt = instant(0, *due);
    if (const auto *last = json::optionalMember(json, "lastReviewedAt"))
        read.lastReviewedAt = instant(1, *last);
    read.payload = JSONValue::fromJSON(json::member(json, "payload"));
    return read;
}

} // namespace

void from_json(const nlohmann::json &json, SchedulerState &state)
{
    state = readSchedulerState(json, [](int, const nlohmann::json &text) { return text.get<QDateTime>(); });
}

SchedulerState SchedulerState::decode(const nlohmann::json &json, JSONInstantForm instants)
{
    if (instants == JSONInstantForm::rfc3339)
        return json.get<SchedulerState>();
    // Both instants are read first, as a rewrite of the tree would read them before the record.
    static constexpr const char *members[] = {"dueAt", "lastReviewedAt"};
    // Reading them early fixes which error wins: a dueAt that decodeInstant rejects is reported
    // even when schemaVersion is missing too.
    std::optional<QDateTime> read[2];
    // A non-object skips this loop and is left to expectObject in readSchedulerState.
    if (json.is_object()) {
        for (int i = 0; i < 2; ++i) {
            if (const auto *value = json::optionalMember(json, members[i]))
                read[i] = decodeInstant(*value, instants, members[i]);
        }
    }
    // The reader calls this only for members that optionalMember finds, the same test that filled
    // the array above, so read[i] holds a value.
    return readSchedulerState(json, [&](int i, const nlohmann::json &) {
        // RFC 3339 text holds four-digit years only: an instant outside them fails as its text would.
        const QDateTime &at = *read[i];
        // The year is taken in UTC, so the offset can decide: 9999-12-31 23:30 at -01:00 is
        // already year 10000 and fails.
        const int year = at.toUTC().date().year();
        if (year < 1 || year > 9999)
            throw DecodingError(DecodingError::Kind::dataCorrupted, "",
                                "Expected an RFC3339 timestamp, got " + formatRfc3339(at).toStdString());
        return at;
    });
}

} // namespace tavrel
