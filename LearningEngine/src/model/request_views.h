#pragma once

// In-place views of the requests the application sends most often, read straight from the request text
// without buffering it. They take only the plain shape (objects with unescaped keys, each key once, values of
// the declared kinds, no text after the request) and refuse everything else by throwing; the caller then
// reads the request again with the full reader, which gives the exact result or error. So these readers
// never decide an error text: what they accept, the full reader accepts with the same values.

#include "fsrs_engine/fsrs_payload.h"
#include "json/strict_reader.h"
#include "model/scheduler_state.h"
#include "sm2/sm2_payload.h"
#include "status/state_payload.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrel::engine::views {

// Thrown for anything the in-place readers leave to the full reader.
struct Refused {};

// One payload figure as it was written: its number kind and value, null, absent or another kind.
struct PayloadFigure {
    enum class Kind : std::uint8_t { absent, null, unsignedInteger, signedInteger, floating, other };
    Kind kind = Kind::absent;
    std::uint64_t unsignedValue = 0;
    std::int64_t signedValue = 0;
    double floatValue = 0.0;
};

// The payload keys any payload view reads; a repeated key keeps its last value, as the dynamic value does.
struct PayloadFigures {
    bool isObject = false;
    PayloadFigure stability;
    PayloadFigure difficulty;
    PayloadFigure repetitions;
    PayloadFigure lapses;
    PayloadFigure desiredRetention;
    PayloadFigure intervalDays;
    PayloadFigure easeFactor;
};

// The payload views, where the quick dynamic-value readers would give them; nothing where those would
// hand over to the full record reader.
[[nodiscard]] std::optional<FsrsPayload> fsrs_payload(const PayloadFigures &figures);
[[nodiscard]] std::optional<Sm2Payload> sm2_payload(const PayloadFigures &figures);
[[nodiscard]] std::optional<StatePayload> state_payload(const PayloadFigures &figures);

struct SchedulerStateView {
    std::uint32_t schemaVersion = 1;
    SchedulerDescriptor scheduler;
    std::optional<std::string_view> dueAt;
    std::optional<std::string_view> lastReviewedAt;
    PayloadFigures payload;
};

// Field readers at the reader's position (the value is next, white space allowed before it).
void read_state(json::StrictReader &reader, SchedulerStateView &state);
[[nodiscard]] std::uint32_t read_u32(json::StrictReader &reader);
[[nodiscard]] float read_f32(json::StrictReader &reader);
[[nodiscard]] std::string_view read_text(json::StrictReader &reader);
[[nodiscard]] std::optional<std::string_view> read_optional_text(json::StrictReader &reader);
void read_f32_list(json::StrictReader &reader, std::vector<float> &values);

template <json::DeclaredEnum E>
[[nodiscard]] E read_enum(json::StrictReader &reader)
{
    const std::optional<E> value = json::enumFromSpelling<E>(read_text(reader));
    if (!value)
        throw Refused{};
    return *value;
}

// Walks the members of an object whose opening brace is next: `member(key)` reads each value (the reader
// stands before it) and answers false for a key it does not declare, whose value is then skipped.
template <class Member>
void read_members(json::StrictReader &reader, Member &&member)
{
    if (reader.peekAfterWhitespace() != '{')
        throw Refused{};
    reader.enterContainer();
    bool first = true;
    while (reader.nextKey(first)) {
        std::string_view key;
        if (!reader.readPlainString(key))
            throw Refused{};
        reader.readColon();
        if (!member(key))
            reader.skipValue();
    }
    reader.endObject();
    reader.leaveContainer();
}

// Marks a declared key as read; a key read twice is refused (the full reader names the duplicate).
inline void take(bool &seen)
{
    if (seen)
        throw Refused{};
    seen = true;
}

} // namespace tavrel::engine::views
