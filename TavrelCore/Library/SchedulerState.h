#pragma once

// The scheduler-neutral learning state of one card or memory unit. The library
// copies, compares and stores it without looking inside.

#include "CardContent/JSONValue.h"
#include "Foundation/CodingField.h"
#include "Library/SchedulerDescriptor.h"

#include <QDateTime>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <tuple>

namespace tavrel {

struct ReviewState;
enum class JSONInstantForm;

struct SchedulerState {
    std::int64_t schemaVersion = 1;
    SchedulerDescriptor scheduler;
    std::optional<QDateTime> dueAt;
    std::optional<QDateTime> lastReviewedAt;
    JSONValue payload = JSONValue::object({});
    // The whole raw JSON object a reader could not understand, carried along.
    std::optional<JSONValue> unrecognized;

    // The SM-2 state of an earlier review state: version 1 of sm2, its two
    // instants, and its four counters as the payload. Never fails.
    [[nodiscard]] static SchedulerState legacySM2(const ReviewState &reviewState);

    // The preserved form of a JSON object this version cannot read: schema version 0, fsrs 6, no
    // dates, an empty payload, and the object itself, which is written back unchanged.
    [[nodiscard]] static SchedulerState preserving(JSONValue::Object unrecognizedObject);

    // Reads the member `key` of `object` as review events do: a non-object fails, a structured state
    // of schema version 1 is read strictly, anything else is preserved whole.
    [[nodiscard]] static SchedulerState decodeLenient(const nlohmann::json &object, const char *key);

    // Reads the strict form with its two instants written in `instants` form, giving what rewriting
    // them to RFC 3339 text and reading that gives, errors included, without the text in between.
    [[nodiscard]] static SchedulerState decode(const nlohmann::json &json, JSONInstantForm instants);

    friend bool operator==(const SchedulerState &, const SchedulerState &) = default;

    // The keys of the strict form, for every writer of it. Not `codingFields`: a preserved state is
    // written as its raw object, which a generic walk of the table would miss.
    using S = SchedulerState;
    static constexpr std::tuple strictFields{CodingField<S, std::int64_t>{"schemaVersion", &S::schemaVersion},
                                             CodingField<S, SchedulerDescriptor>{"scheduler", &S::scheduler},
                                             CodingField<S, std::optional<QDateTime>>{"dueAt", &S::dueAt},
                                             CodingField<S, std::optional<QDateTime>>{"lastReviewedAt", &S::lastReviewedAt},
                                             CodingField<S, JSONValue>{"payload", &S::payload}};
};

[[nodiscard]] std::size_t qHash(const SchedulerState &state, std::size_t seed = 0) noexcept;

// Strict JSON form: "schemaVersion", "scheduler", "payload" always, the two instants only when set. A
// preserved state writes its raw object instead.
void to_json(nlohmann::json &json, const SchedulerState &state);
void from_json(const nlohmann::json &json, SchedulerState &state);

} // namespace tavrel
