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

#include <array>
#include <cstddef>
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
    // The one the kind names; nothing before a number is read (left unset, so that a fresh set of figures
    // costs only its kinds).
    union {
        std::uint64_t unsignedValue;
        std::int64_t signedValue;
        double floatValue;
    };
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
// `state` is filled in and must be as constructed (fields the request leaves out keep their defaults).
void read_state(json::StrictReader &reader, SchedulerStateView &state);
// (The short ones are inline: they are read for most members of every request.)
[[nodiscard]] inline bool starts_number(int byte) noexcept
{
    return byte == '-' || (byte >= '0' && byte <= '9');
}

[[nodiscard]] inline std::uint32_t read_u32(json::StrictReader &reader)
{
    if (!starts_number(reader.peekAfterWhitespace()))
        throw Refused{};
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    // Anything but a plain integer in range is the full reader's to describe.
    if (number.kind != json::BufferedKind::unsignedInteger || number.unsignedValue > 0xFFFFFFFFu)
        throw Refused{};
    return static_cast<std::uint32_t>(number.unsignedValue);
}

[[nodiscard]] float read_f32(json::StrictReader &reader);

[[nodiscard]] inline std::string_view read_text(json::StrictReader &reader)
{
    std::string_view text;
    if (reader.peekAfterWhitespace() != '"' || !reader.readPlainString(text))
        throw Refused{};
    return text;
}

[[nodiscard]] inline std::optional<std::string_view> read_optional_text(json::StrictReader &reader)
{
    const int next = reader.peekAfterWhitespace();
    if (next == 'n') {
        if (reader.takeNull())
            return std::nullopt;
        reader.skipValue(); // throws the misspelling's error
        return std::nullopt;
    }
    std::string_view text;
    if (next != '"' || !reader.readPlainString(text))
        throw Refused{};
    return text;
}
void read_f32_list(json::StrictReader &reader, std::vector<float> &values);

template <json::DeclaredEnum E>
[[nodiscard]] E read_enum(json::StrictReader &reader)
{
    static constexpr auto declaration = describeEnum(json::Tag<E>{});
    static constexpr auto written = [] {
        std::array<json::WrittenText, declaration.spellings.size()> texts{};
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = json::writtenText(declaration.spellings[i], false);
        return texts;
    }();
    if (reader.peekAfterWhitespace() == '"') {
        // Only spellings that start with the text's first letter are compared whole.
        const int lead = reader.peekAhead(1);
        for (std::size_t i = 0; i < written.size(); ++i)
            if (static_cast<unsigned char>(written[i].bytes[1]) == lead && reader.takeWritten(written[i]))
                return declaration.values[i];
    }
    // Escaped spellings, and text that names no value (then refused).
    const std::optional<E> value = json::enumFromSpelling<E>(read_text(reader));
    if (!value)
        throw Refused{};
    return *value;
}

// The keys an object declares, in the order they are expected (a guess only: members come in any order).
template <std::size_t N>
struct KeySet {
    std::array<std::string_view, N> keys;
    std::array<json::WrittenText, N> written;           // "key":
    std::array<json::WrittenText, N> writtenAfterComma; // ,"key":
};

template <class... Keys>
consteval auto key_set(Keys... keys)
{
    KeySet<sizeof...(Keys)> set{{std::string_view(keys)...}, {}, {}};
    for (std::size_t i = 0; i < set.keys.size(); ++i) {
        set.written[i] = json::writtenText(set.keys[i], true);
        set.writtenAfterComma[i] = json::writtenKeyAfterComma(set.keys[i]);
    }
    return set;
}

// The index of the key whose quotation mark is next, its colon taken as well; N for a key the set does not
// declare. Keys written compactly are matched whole.
template <std::size_t N>
[[nodiscard, gnu::noinline]] std::size_t read_other_key(json::StrictReader &reader, const KeySet<N> &set)
{
    for (std::size_t i = 0; i < N; ++i)
        if (reader.takeWritten(set.written[i]))
            return i;
    // Undeclared keys, and declared ones with white space before the colon or near the end of the text.
    std::string_view key;
    if (!reader.readPlainString(key))
        throw Refused{};
    reader.readColon();
    for (std::size_t i = 0; i < N; ++i)
        if (set.keys[i] == key)
            return i;
    return N;
}

// The members after the first (`first` false) or from the first, of an object whose brace has been taken:
// `member(index)` reads the value of the key set's key `index` (the reader stands before it); the values of
// undeclared keys are skipped. The closing brace is taken.
template <std::size_t N, class Member>
void read_members_on(json::StrictReader &reader, const KeySet<N> &set, bool first, std::size_t expected, Member &&member)
{
    for (;;) {
        std::size_t index = expected;
        // Compact text: the expected key (after its comma, unless it is the first) taken whole.
        if (expected >= N || !reader.takeWritten(first ? set.written[expected] : set.writtenAfterComma[expected])) {
            if (!reader.nextKey(first))
                break;
            index = read_other_key(reader, set);
        }
        first = false;
        if (index == N) {
            reader.skipValue();
            continue;
        }
        member(index);
        expected = index + 1;
    }
    reader.endObject();
    reader.leaveContainer();
}

// Reads the members whose keys come next in exactly this order, each key written compactly (after its comma
// unless `first`), stopping at the first that does not: `first` and `expected` are then where
// read_members_on goes on from. With the key set a constant, each key is compared as a constant.
template <std::size_t... Keys, std::size_t N, class Member>
[[gnu::always_inline]] inline void read_in_order(json::StrictReader &reader, const KeySet<N> &set, bool &first,
                                                 std::size_t &expected, Member &&member)
{
    static_assert(((Keys < N) && ...));
    (void)((reader.takeWritten(first ? set.written[Keys] : set.writtenAfterComma[Keys]) &&
            (member(Keys), first = false, expected = Keys + 1, true)) &&
           ...);
}

// The same over a whole object whose opening brace is next.
template <std::size_t N, class Member>
void read_members(json::StrictReader &reader, const KeySet<N> &set, Member &&member)
{
    if (reader.peekAfterWhitespace() != '{')
        throw Refused{};
    reader.enterContainer();
    read_members_on(reader, set, true, 0, member);
}

// Marks a declared key as read; a key read twice is refused (the full reader names the duplicate).
inline void take(bool &seen)
{
    if (seen)
        throw Refused{};
    seen = true;
}

} // namespace tavrel::engine::views
