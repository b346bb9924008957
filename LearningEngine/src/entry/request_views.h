#pragma once

// In-place views of requests, read straight from the request text without buffering it. A view is derived from
// a record's declaration (json/record.h): the same keys, field kinds and presence rules as the full reader, so
// a field is declared once for both. The views take only the plain shape (objects with unescaped keys, each
// key once, values of the declared kinds) and answer false, "not answered here", for anything else; the caller
// then reads the request with the full reader, which gives the exact result or error. So these readers never
// decide an error text: what they accept, the full reader accepts with the same values. (Malformed text is an
// error of the request: the reader throws its DecodeFailure, which the caller takes as "not answered here" too.)

#include "fsrs_engine/fsrs_payload.h"
#include "json/record.h"
#include "json/strict_reader.h"
#include "model/payload_figures.h"
#include "model/scheduler_state.h"
#include "sm2/sm2_payload.h"
#include "status/state_payload.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrel::engine::views {

// ---- Keys ----

// The keys an object declares, in declared order (also the guess of the order they come in), with their
// compact written forms.
template <std::size_t N>
struct KeySet {
    std::array<std::string_view, N> keys;
    std::array<json::WrittenText, N> written;           // "key":
    std::array<json::WrittenText, N> writtenAfterComma; // ,"key":
};

template <std::size_t N>
constexpr KeySet<N> key_set(const std::array<std::string_view, N> &keys)
{
    KeySet<N> set{keys, {}, {}};
    for (std::size_t i = 0; i < N; ++i) {
        set.written[i] = json::writtenText(keys[i], true);
        set.writtenAfterComma[i] = json::writtenKeyAfterComma(keys[i]);
    }
    return set;
}

// A record's keys in declared order.
template <json::DeclaredRecord R>
constexpr auto keys_of()
{
    constexpr auto declaration = describeRecord(json::Tag<R>{});
    constexpr std::size_t count = std::tuple_size_v<decltype(declaration.fields)>;
    std::array<std::string_view, count> keys{};
    std::apply([&](const auto &...field) { std::size_t i = 0; ((keys[i++] = field.key), ...); }, declaration.fields);
    return keys;
}

// ---- Payload figures ----

// The records a scheduler state's payload is read as. A payload is read once into the figures of all their
// keys; each view is then made from the figures of its own keys.
template <class... Records>
struct PayloadRecords {
    // Every key of the records once, in the records' declared orders.
    static constexpr auto keyNames()
    {
        constexpr std::size_t total = (std::tuple_size_v<decltype(keys_of<Records>())> + ...);
        std::array<std::string_view, total> all{};
        std::size_t count = 0;
        const auto add = [&](std::string_view key) {
            for (std::size_t i = 0; i < count; ++i)
                if (all[i] == key)
                    return;
            all[count++] = key;
        };
        ((
             [&] {
                 for (const std::string_view key : keys_of<Records>())
                     add(key);
             }()),
         ...);
        return std::pair{all, count};
    }
    static constexpr std::size_t kCount = keyNames().second;
    static constexpr auto kKeys = [] {
        std::array<std::string_view, kCount> keys{};
        for (std::size_t i = 0; i < kCount; ++i)
            keys[i] = keyNames().first[i];
        return key_set(keys);
    }();
    static constexpr std::size_t indexOf(std::string_view key)
    {
        for (std::size_t i = 0; i < kCount; ++i)
            if (kKeys.keys[i] == key)
                return i;
        throw "not a payload key";
    }
};

using PayloadKeys = PayloadRecords<FsrsPayload, Sm2Payload, StatePayload>;

struct PayloadFigures {
    // Provided, so that value-initialising a view (as its tuple of members does) sets only the figures' kinds
    // instead of clearing their values first.
    PayloadFigures() noexcept {}

    bool isObject = false;
    std::array<PayloadFigure, PayloadKeys::kCount> figures;
};

// A payload record made from the figures, where the record reader would read that record from the payload;
// nothing where that reader would fail or where the figures need its finer rules.
template <json::DeclaredRecord R>
[[nodiscard]] std::optional<R> payload_view(const PayloadFigures &payload)
{
    if (!payload.isObject)
        return std::nullopt;
    return record_from_figures<R>([&]<std::size_t I>(std::integral_constant<std::size_t, I>) -> const PayloadFigure & {
        static constexpr std::size_t figure =
            PayloadKeys::indexOf(std::get<I>(describeRecord(json::Tag<R>{}).fields).key);
        return payload.figures[figure];
    });
}

// ---- Field readers at the reader's position (the value is next, white space allowed before it) ----

[[nodiscard]] inline bool starts_number(int byte) noexcept
{
    return byte == '-' || (byte >= '0' && byte <= '9');
}

[[nodiscard]] inline bool read_u32(json::StrictReader &reader, std::uint32_t &out)
{
    if (!starts_number(reader.peekAfterWhitespace()))
        return false;
    json::StrictReader::ScannedNumber number;
    reader.scanNumber(number);
    // Anything but a plain integer in range is the full reader's to describe.
    if (number.kind != json::BufferedKind::unsignedInteger || number.unsignedValue > 0xFFFFFFFFu)
        return false;
    out = static_cast<std::uint32_t>(number.unsignedValue);
    return true;
}

[[nodiscard]] bool read_f32(json::StrictReader &reader, float &out);
[[nodiscard]] bool read_f32_list(json::StrictReader &reader, std::vector<float> &values);
[[nodiscard]] bool read_payload(json::StrictReader &reader, PayloadFigures &payload);

[[nodiscard]] inline bool read_text(json::StrictReader &reader, std::string_view &out)
{
    return reader.peekAfterWhitespace() == '"' && reader.readPlainString(out);
}

[[nodiscard]] inline bool read_optional_text(json::StrictReader &reader, std::optional<std::string_view> &out)
{
    if (reader.peekAfterWhitespace() == 'n') {
        out.reset();
        return reader.takeNull(); // a misspelt null is the full reader's to describe
    }
    std::string_view text;
    if (!read_text(reader, text))
        return false;
    out = text;
    return true;
}

template <json::DeclaredEnum E>
[[nodiscard]] bool read_enum(json::StrictReader &reader, E &out)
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
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (static_cast<unsigned char>(written[i].bytes[1]) == lead && reader.takeWritten(written[i])) {
                out = declaration.values[i];
                return true;
            }
        }
    }
    // Escaped spellings, and text that names no value (then not answered here).
    std::string_view text;
    if (!read_text(reader, text))
        return false;
    const std::optional<E> value = json::enumFromSpelling<E>(text);
    if (value)
        out = *value;
    return value.has_value();
}

// The index in `Set` of the key whose quotation mark is next (its colon taken as well) and the key itself;
// N for a key the set does not declare; nothing for a key with an escape.
template <const auto &Set>
[[nodiscard]] std::optional<std::size_t> read_key(json::StrictReader &reader, std::string_view &key)
{
    if (!reader.readPlainString(key))
        return std::nullopt;
    reader.readColon();
    for (std::size_t i = 0; i < Set.keys.size(); ++i)
        if (Set.keys[i] == key)
            return i;
    return Set.keys.size();
}

// The members of an object whose brace has been taken, from the first (`first`) or after one already read:
// `member(std::integral_constant<std::size_t, I>)` reads the value of the key set's key I (the reader stands
// before it) and answers whether it was read; `other(key)` does the same for a key the set does not declare.
// The closing brace is taken. Compact text in declared order is read key by key with each key a constant;
// anything else (white space, another order, undeclared keys) goes on in the general loop.
// The members after those already read (`first`: none yet) of an object whose brace has been taken, in any
// order: `member(std::integral_constant<std::size_t, I>)` reads the value of the key set's key I (the reader
// stands before it) and answers whether it was read; `other(key)` does the same for a key the set does not
// declare. The closing brace is taken.
template <const auto &Set, class Member, class Other>
[[nodiscard]] bool read_other_members(json::StrictReader &reader, bool first, Member &&member, Other &&other)
{
    constexpr std::size_t kCount = Set.keys.size();
    while (reader.nextKey(first)) {
        first = false;
        std::string_view key;
        const std::optional<std::size_t> index = read_key<Set>(reader, key);
        if (!index)
            return false;
        bool read = false;
        if (*index == kCount) {
            read = other(key);
        } else {
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (void)((*index == I && (read = member(std::integral_constant<std::size_t, I>{}), true)) || ...);
            }(std::make_index_sequence<kCount>{});
        }
        if (!read)
            return false;
    }
    reader.endObject();
    reader.leaveContainer();
    return true;
}

// Takes the closing brace of an object when it is next, as it is once compact text has given its members in
// order; false, taking nothing, otherwise.
[[nodiscard]] inline bool take_object_end(json::StrictReader &reader)
{
    if (reader.peek() != '}')
        return false;
    reader.endObject();
    reader.leaveContainer();
    return true;
}

// The same from the first member on. Compact text in declared order is read key by key with each key a
// constant (a key that is left out costs one comparison); anything else (white space, another order,
// undeclared keys) goes on in any order.
// `From`: the members before it have been read already.
template <const auto &Set, std::size_t From = 0, class Member, class Other>
[[nodiscard]] bool read_members_on(json::StrictReader &reader, bool first, Member &&member, Other &&other)
{
    const bool inOrder = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ([&] {
            if (!reader.takeWritten(first ? Set.written[From + I] : Set.writtenAfterComma[From + I]))
                return true; // absent here: found later if it comes in another order
            first = false;
            return member(std::integral_constant<std::size_t, From + I>{});
        }() && ...);
    }(std::make_index_sequence<Set.keys.size() - From>{});
    return inOrder && (take_object_end(reader) || read_other_members<Set>(reader, first, member, other));
}

// ---- Expected leads ----

// The compact text of a value of a fixed kind (unsigned integers, enumerations, records of those), composed at
// compile time from its declaration as the in-place readers read it: members in declared order.
template <class T, std::size_t N>
constexpr void append_compact(json::FixedText<N> &text, const T &value)
{
    if constexpr (std::is_same_v<T, std::uint32_t>) {
        text.appendUnsigned(value);
    } else if constexpr (json::DeclaredEnum<T>) {
        const json::WrittenText spelling = json::writtenText(json::spellingOf(value), false);
        text.append(std::string_view(spelling.bytes.data(), spelling.size));
    } else if constexpr (json::DeclaredRecord<T>) {
        text.append("{");
        std::apply(
            [&](const auto &...field) {
                bool first = true;
                ((text.append(first ? "" : ","),
                  text.append(std::string_view(json::writtenText(field.key, true).bytes.data(),
                                               json::writtenText(field.key, true).size)),
                  append_compact(text, value.*(field.member)), first = false),
                 ...);
            },
            describeRecord(json::Tag<T>{}).fields);
        text.append("}");
    } else {
        static_assert(json::detail::kUnsupportedKind<T>, "no compact text for this kind");
    }
}

// How many objects deep a value of a fixed kind reaches.
template <class T>
constexpr int nesting_of()
{
    if constexpr (json::DeclaredRecord<T>) {
        return 1 + std::apply(
                       [](const auto &...field) {
                           int deepest = 0;
                           ((deepest = std::max(deepest, nesting_of<std::remove_cvref_t<
                                                             decltype(std::declval<T>().*(field.member))>>())),
                            ...);
                           return deepest;
                       },
                       describeRecord(json::Tag<T>{}).fields);
    } else {
        return 0;
    }
}

// Values of a record's first members that most objects of the record begin with, and their compact text
// ("key":value,... from the first member on, after the opening brace). The in-place reader takes the text
// whole where it comes and reads the other members on from there; anywhere else it reads member by member.
template <json::DeclaredRecord R, class... Values>
struct ExpectedLead {
    static constexpr std::size_t kCount = sizeof...(Values);
    static constexpr int kNesting = std::max({0, nesting_of<Values>()...});
    std::tuple<Values...> values;
    json::FixedText<192> text;
};

template <json::DeclaredRecord R, class... Values>
constexpr ExpectedLead<R, Values...> expected_lead(const Values &...values)
{
    ExpectedLead<R, Values...> lead{{values...}, {}};
    std::size_t index = 0;
    const auto fields = describeRecord(json::Tag<R>{}).fields;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((lead.text.append(index++ == 0 ? "" : ","),
          lead.text.append(std::string_view(json::writtenText(std::get<I>(fields).key, true).bytes.data(),
                                            json::writtenText(std::get<I>(fields).key, true).size)),
          append_compact(lead.text, std::get<I>(lead.values))),
         ...);
    }(std::index_sequence_for<Values...>{});
    return lead;
}

// The expected leads of a record: none unless declared.
template <class R>
inline constexpr std::tuple<> kExpectedLeads{};

// A scheduler state as the steps write it: schema version 1 and the scheduler of one of the two steps.
template <>
inline constexpr auto kExpectedLeads<SchedulerState> =
    std::tuple{expected_lead<SchedulerState>(std::uint32_t{1}, SchedulerDescriptor{Algorithm::fsrs, kFsrsAlgorithmVersion}),
               expected_lead<SchedulerState>(std::uint32_t{1}, SchedulerDescriptor{Algorithm::sm2, kSm2AlgorithmVersion})};

// ---- Record views ----

template <class R>
struct RecordView;

// Where a list of records stands in the text, for the operation to read once its other members are known.
struct ListMark {
    json::StrictReader::Mark at;
};

// What a member of each kind is held as in place: texts as views of the request text, a payload as its
// figures, a record as its view, a list of records as where it stands.
template <class T>
struct InPlace {
    using type = T;
};
template <>
struct InPlace<std::string> {
    using type = std::string_view;
};
template <>
struct InPlace<std::optional<std::string>> {
    using type = std::optional<std::string_view>;
};
template <>
struct InPlace<json::JsonValue> {
    using type = PayloadFigures;
};
template <json::DeclaredRecord R>
struct InPlace<R> {
    using type = RecordView<R>;
};
template <json::DeclaredRecord R>
struct InPlace<std::vector<R>> {
    using type = ListMark;
};

template <class Field>
struct FieldMember;
template <class Record, class Member>
struct FieldMember<json::FieldDeclaration<Record, Member>> {
    using type = Member;
};

template <class Fields>
struct ViewValues;
template <class... Fields>
struct ViewValues<std::tuple<Fields...>> {
    using type = std::tuple<typename InPlace<typename FieldMember<Fields>::type>::type...>;
};

// The members of record R read in place, each as InPlace of its kind, with the record's own defaults for
// those the text leaves out. Members are named by their member pointers: view.get<&R::member>().
template <class R>
struct RecordView {
    using Record = R;
    static constexpr auto kDeclaration = describeRecord(json::Tag<R>{});
    static constexpr std::size_t kCount = std::tuple_size_v<decltype(kDeclaration.fields)>;
    static constexpr KeySet<kCount> kKeys = key_set(keys_of<R>());

    using Values = typename ViewValues<std::remove_cvref_t<decltype(kDeclaration.fields)>>::type;
    Values values;
    std::array<bool, kCount> seen{};

    RecordView() noexcept
    {
        // Numbers and enumerations start at the record's initialisers; texts and lists start empty, as the
        // record's do.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    using Value = std::tuple_element_t<I, Values>;
                    if constexpr (std::is_arithmetic_v<Value> || std::is_enum_v<Value>)
                        std::get<I>(values) = defaults().*(std::get<I>(kDeclaration.fields).member);
                }(),
                ...);
        }(std::make_index_sequence<kCount>{});
    }

    template <auto Member>
    static constexpr std::size_t indexOf()
    {
        std::size_t found = kCount;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    if constexpr (std::is_same_v<decltype(std::get<I>(kDeclaration.fields).member), decltype(Member)>)
                        if (std::get<I>(kDeclaration.fields).member == Member)
                            found = I;
                }(),
                ...);
        }(std::make_index_sequence<kCount>{});
        if (found == kCount)
            throw "not a declared member";
        return found;
    }
    template <auto Member>
    [[nodiscard]] auto &get() noexcept
    {
        return std::get<indexOf<Member>()>(values);
    }
    template <auto Member>
    [[nodiscard]] const auto &get() const noexcept
    {
        return std::get<indexOf<Member>()>(values);
    }
    template <auto Member>
    [[nodiscard]] bool has() const noexcept
    {
        return seen[indexOf<Member>()];
    }

    // Takes the values of the first members as read: numbers and enumerations as they are, records into
    // their views.
    template <class... Values>
    void take_lead(const std::tuple<Values...> &lead) noexcept
    {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((set_value(std::get<I>(values), std::get<I>(lead)), seen[I] = true), ...);
        }(std::index_sequence_for<Values...>{});
    }

    // True when every required member was read.
    [[nodiscard]] bool complete() const noexcept
    {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ((std::get<I>(kDeclaration.fields).presence != json::Presence::required || seen[I]) && ...);
        }(std::make_index_sequence<kCount>{});
    }

private:
    template <class Value, class Given>
    static void set_value(Value &value, const Given &given) noexcept
    {
        if constexpr (json::DeclaredRecord<Given>)
            value.take_lead(std::apply([&](const auto &...field) { return std::tuple{given.*(field.member)...}; },
                                       describeRecord(json::Tag<Given>{}).fields));
        else
            value = given;
    }

    static const R &defaults()
    {
        static const R record{};
        return record;
    }
};

// A record whose members are all held as themselves (numbers, enumerations), made from its view.
template <json::DeclaredRecord R>
[[nodiscard]] R record_of(const RecordView<R> &view)
{
    R record{};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((record.*(std::get<I>(RecordView<R>::kDeclaration.fields).member) = std::get<I>(view.values)), ...);
    }(std::make_index_sequence<RecordView<R>::kCount>{});
    return record;
}

// A member outside the record that the object may hold once, such as the envelope's "operation" beside the
// operation's members: its value is checked and skipped.
struct OuterKey {
    std::string_view key;
    bool seen = false;
};

// Reads one value into what its member is held as; `list` reads a list of records (the reader stands before
// it): by default it is marked and skipped.
template <class Value>
[[nodiscard]] bool read_value(json::StrictReader &reader, Value &out);

struct MarkList {
    bool operator()(json::StrictReader &reader, ListMark &list) const
    {
        list.at = reader.mark();
        reader.skipValue();
        return true;
    }
};

// The members of an object whose opening brace has been taken (`first`: none read yet) into `view`.
template <class R, class List = MarkList>
[[nodiscard]] bool read_record_on(json::StrictReader &reader, RecordView<R> &view, bool first,
                                  OuterKey *outer = nullptr, List &&list = {})
{
    const auto member = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        if (view.seen[I])
            return false; // a repeated member: the full reader names it
        view.seen[I] = true;
        auto &value = std::get<I>(view.values);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(value)>, ListMark>)
            return list(reader, value);
        else
            return read_value(reader, value);
    };
    const auto other = [&](std::string_view key) {
        if (outer != nullptr && key == outer->key) {
            if (outer->seen)
                return false; // a repeated member: the full reader names it
            outer->seen = true;
        }
        reader.skipValue();
        return true;
    };
    constexpr auto &leads = kExpectedLeads<R>;
    bool led = false;
    if constexpr (std::tuple_size_v<std::remove_cvref_t<decltype(leads)>> > 0) {
        if (first) {
            // All expected leads of a record cover the same members.
            constexpr std::size_t count = std::remove_cvref_t<decltype(std::get<0>(leads))>::kCount;
            std::apply(
                [&](const auto &...lead) {
                    (void)((reader.mark().remainingDepth > lead.kNesting &&
                            reader.takeBytes(lead.text.bytes.data(), lead.text.size) &&
                            (view.take_lead(lead.values), led = true)) ||
                           ...);
                },
                leads);
            if (led)
                return read_members_on<RecordView<R>::kKeys, count>(reader, false, member, other) && view.complete();
        }
    }
    return read_members_on<RecordView<R>::kKeys>(reader, first, member, other) && view.complete();
}

template <class R>
[[nodiscard]] bool read_record(json::StrictReader &reader, RecordView<R> &view)
{
    if (reader.peekAfterWhitespace() != '{')
        return false;
    reader.enterContainer();
    return read_record_on(reader, view, true);
}

template <class Value>
bool read_value(json::StrictReader &reader, Value &out)
{
    if constexpr (std::is_same_v<Value, std::uint32_t>) {
        return read_u32(reader, out);
    } else if constexpr (std::is_same_v<Value, float>) {
        return read_f32(reader, out);
    } else if constexpr (std::is_same_v<Value, std::string_view>) {
        return read_text(reader, out);
    } else if constexpr (std::is_same_v<Value, std::optional<std::string_view>>) {
        return read_optional_text(reader, out);
    } else if constexpr (std::is_same_v<Value, std::vector<float>>) {
        return read_f32_list(reader, out);
    } else if constexpr (std::is_same_v<Value, PayloadFigures>) {
        return read_payload(reader, out);
    } else if constexpr (json::DeclaredEnum<Value>) {
        return read_enum(reader, out);
    } else if constexpr (requires { typename Value::Record; }) {
        return read_record(reader, out);
    } else {
        static_assert(json::detail::kUnsupportedKind<Value>, "no in-place reader for this kind");
    }
}

} // namespace tavrel::engine::views
