#pragma once

// The engine's record layer: request records are declared once, read from the buffered request (or
// from a payload's dynamic value) under the common decoding rules, and written back as dynamic values.
//
// Declaring a record: a plain struct with default member initialisers for its defaults, plus a constexpr
// describeRecord() overload beside it (found by argument-dependent lookup) listing the fields in declared
// order, which is also the order of the positional (array) form:
//
//     struct SchedulerDescriptor { Algorithm algorithmID{}; std::uint32_t algorithmVersion = 0; };
//     constexpr auto describeRecord(json::Tag<SchedulerDescriptor>)
//     {
//         return json::record<SchedulerDescriptor>("struct SchedulerDescriptor",
//             json::required("algorithmID", &SchedulerDescriptor::algorithmID),
//             json::required("algorithmVersion", &SchedulerDescriptor::algorithmVersion));
//     }
//
//   json::required(key, member)   missing -> "missing field `key`"; in the array form the element must be there.
//   json::optional(key, member)   member is std::optional<X>; missing or null -> absent. In the array form the
//                                 element must still be there (null allowed), else "invalid length".
//   json::defaulted(key, member)  missing -> the member keeps its initialiser (also when the array form is short);
//                                 null is refused unless the member is std::optional<X>.
//
// Field kinds follow the member's C++ type: std::uint32_t (u32), std::int64_t (i64), double (f64), float (f32),
// bool, std::string (text), a declared enumeration, std::vector<X> (list of X), std::optional<X>, a declared
// record, and JsonValue (dynamic JSON: any value, objects keep the last of a repeated key).
//
// Declaring an enumeration: spellings in declaration order (the order the unknown-variant text lists them):
//
//     constexpr auto describeEnum(json::Tag<Rating>)
//     {
//         return json::enumeration<Rating>("enum Rating", json::spelling("again", Rating::again), ...);
//     }
//
// Reading: json::readRecord<R>(body) on the buffered request body (the request envelope's RequestBody::read<R>()
// does this and turns a failure into "invalidRequest"); json::readDynamic<T>(payload) for a record or a single
// field kind read out of a dynamic value (scheduler and event payloads). Both answer the value or a DecodeError
// whose text is the one the caller reports.
//
// Writing: json::toJsonValue(x) turns any declared record, enumeration or field kind into a JsonValue: objects
// hold every declared field with keys in byte order, absent optionals as null, floats widened exactly to
// double, enumerations as their spellings. A type with another written form gets its own
// `JsonValue toJsonValue(const T&)` overload in its namespace, which lists and optionals of it pick up.
// json::writeJson(writer, x) writes the same text straight into a JsonWriter, without building the dynamic
// value first: record keys come out in byte order sorted once at compile time.

#include "json/buffered_value.h"
#include "json/decode_error.h"
#include "json/expected.h"
#include "json/json_value.h"
#include "json/json_writer.h"
#include "json/string_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavrel::engine::json {

// Selects a record's or enumeration's declaration by argument-dependent lookup.
template <class T>
struct Tag {};

enum class Presence : std::uint8_t { required, optional, defaulted };

// Which rules apply: the buffered request body, or a dynamic value (a payload), where an enumeration's
// one-entry object form accepts only null and a mistyped enumeration expects "string or map".
enum class ReadMode : std::uint8_t { requestBody, payload };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

template <class Record, class Member>
struct FieldDeclaration {
    std::string_view key;
    Member Record::*member;
    Presence presence;
};

template <class Record, class Member>
constexpr FieldDeclaration<Record, Member> required(std::string_view key, Member Record::*member)
{
    static_assert(!IsOptional<Member>::value, "declare a std::optional member with json::optional()");
    return {key, member, Presence::required};
}

template <class Record, class Member>
constexpr FieldDeclaration<Record, std::optional<Member>> optional(std::string_view key,
                                                                   std::optional<Member> Record::*member)
{
    return {key, member, Presence::optional};
}

template <class Record, class Member>
constexpr FieldDeclaration<Record, Member> defaulted(std::string_view key, Member Record::*member)
{
    return {key, member, Presence::defaulted};
}

template <class Record, class... Fields>
struct RecordDeclaration {
    std::string_view description; // "struct ScheduleRequest": what invalid-type errors name as expected
    std::tuple<Fields...> fields;
};

template <class Record, class... Fields>
constexpr RecordDeclaration<Record, Fields...> record(std::string_view description, Fields... fields)
{
    return {description, std::tuple<Fields...>(fields...)};
}

template <class E>
struct EnumSpelling {
    std::string_view spelling;
    E value;
};

template <class E>
constexpr EnumSpelling<E> spelling(std::string_view text, E value)
{
    return {text, value};
}

template <class E, std::size_t N>
struct EnumDeclaration {
    std::string_view description; // "enum Rating"
    std::array<std::string_view, N> spellings;
    std::array<E, N> values;
};

template <class E, class... Spellings>
constexpr EnumDeclaration<E, sizeof...(Spellings)> enumeration(std::string_view description, Spellings... cases)
{
    return {description, {cases.spelling...}, {cases.value...}};
}

template <class T>
concept DeclaredRecord = requires { describeRecord(Tag<T>{}); };
template <class T>
concept DeclaredEnum = requires { describeEnum(Tag<T>{}); };

// The spelling of an enumeration case, as written in responses.
template <DeclaredEnum E>
[[nodiscard]] constexpr std::string_view spellingOf(E value)
{
    constexpr auto declaration = describeEnum(Tag<E>{});
    for (std::size_t i = 0; i < declaration.values.size(); ++i)
        if (declaration.values[i] == value)
            return declaration.spellings[i];
    return {};
}

// The case of a spelling, compared byte for byte.
template <DeclaredEnum E>
[[nodiscard]] constexpr std::optional<E> enumFromSpelling(std::string_view text)
{
    constexpr auto declaration = describeEnum(Tag<E>{});
    for (std::size_t i = 0; i < declaration.spellings.size(); ++i)
        if (declaration.spellings[i] == text)
            return declaration.values[i];
    return std::nullopt;
}

namespace detail {

template <class>
inline constexpr bool kUnsupportedKind = false;

[[noreturn]] void fail(DecodeError error);

std::uint32_t readU32(const BufferedValue &value);
std::int64_t readI64(const BufferedValue &value);
double readF64(const BufferedValue &value);
float readF32(const BufferedValue &value);
bool readBool(const BufferedValue &value);
std::string readText(const BufferedValue &value);
const BufferedValue::List &readList(const BufferedValue &value);

// The spelling an enumeration value names (text, or the key of a one-entry object); its one-entry value, if
// any, is stored in `unitValue` for checkEnumUnitValue once the spelling is known to be valid.
const std::string &enumName(const BufferedValue &value, ReadMode mode, std::string_view description,
                            const BufferedValue *&unitValue);
[[noreturn]] void failUnknownVariant(std::string_view given, std::span<const std::string_view> spellings);
void checkEnumUnitValue(const BufferedValue *unitValue, ReadMode mode);

[[noreturn]] void failRecordType(const BufferedValue &value, std::string_view description);
[[noreturn]] void failShortList(std::size_t index, std::string_view description, std::size_t fieldCount);
[[noreturn]] void failLongList(std::size_t length, std::size_t fieldCount, ReadMode mode);

} // namespace detail

template <class T>
T readValue(const BufferedValue &value, ReadMode mode);

template <DeclaredEnum E>
E readEnum(const BufferedValue &value, ReadMode mode)
{
    static constexpr auto declaration = describeEnum(Tag<E>{});
    const BufferedValue *unitValue = nullptr;
    const std::string &name = detail::enumName(value, mode, declaration.description, unitValue);
    for (std::size_t i = 0; i < declaration.spellings.size(); ++i) {
        if (declaration.spellings[i] == name) {
            detail::checkEnumUnitValue(unitValue, mode);
            return declaration.values[i];
        }
    }
    detail::failUnknownVariant(name, declaration.spellings);
}

template <DeclaredRecord R>
R readRecordValue(const BufferedValue &value, ReadMode mode)
{
    static constexpr auto declaration = describeRecord(Tag<R>{});
    constexpr std::size_t fieldCount = std::tuple_size_v<decltype(declaration.fields)>;
    R record{};
    if (value.kind() == BufferedKind::object) {
        std::array<bool, fieldCount> seen{};
        for (const BufferedMember &entry : value.asObject()) {
            // Each key goes to the field it names; keys no field declares are skipped whatever they hold.
            auto readNamed = [&]<std::size_t I>() -> bool {
                const auto &field = std::get<I>(declaration.fields);
                if (field.key != entry.key)
                    return false;
                if (seen[I])
                    detail::fail(DecodeError::duplicateField(field.key));
                using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
                record.*(field.member) = readValue<Member>(entry.value, mode);
                seen[I] = true;
                return true;
            };
            [&]<std::size_t... I>(std::index_sequence<I...>) {
                (void)(readNamed.template operator()<I>() || ...);
            }(std::make_index_sequence<fieldCount>{});
        }
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    const auto &field = std::get<I>(declaration.fields);
                    if (seen[I])
                        return;
                    if (field.presence == Presence::required)
                        detail::fail(DecodeError::missingField(field.key));
                    if constexpr (IsOptional<std::remove_cvref_t<decltype(record.*(field.member))>>::value) {
                        if (field.presence == Presence::optional)
                            record.*(field.member) = std::nullopt;
                    }
                }(),
                ...);
        }(std::make_index_sequence<fieldCount>{});
        return record;
    }
    if (value.kind() == BufferedKind::list) {
        const BufferedValue::List &items = value.asList();
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    const auto &field = std::get<I>(declaration.fields);
                    using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
                    if (I < items.size())
                        record.*(field.member) = readValue<Member>(items[I], mode);
                    else if (field.presence != Presence::defaulted)
                        detail::failShortList(I, declaration.description, fieldCount);
                }(),
                ...);
        }(std::make_index_sequence<fieldCount>{});
        if (items.size() > fieldCount)
            detail::failLongList(items.size(), fieldCount, mode);
        return record;
    }
    detail::failRecordType(value, declaration.description);
}

// Reads one value of the kind that T stands for; throws DecodeFailure. Prefer readRecord / readDynamic.
template <class T>
T readValue(const BufferedValue &value, ReadMode mode)
{
    if constexpr (std::is_same_v<T, JsonValue>) {
        return toDynamic(value);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return detail::readU32(value);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return detail::readI64(value);
    } else if constexpr (std::is_same_v<T, double>) {
        return detail::readF64(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return detail::readF32(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return detail::readBool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        return detail::readText(value);
    } else if constexpr (IsOptional<T>::value) {
        if (value.isNull())
            return T{};
        return T{readValue<typename T::value_type>(value, mode)};
    } else if constexpr (IsVector<T>::value) {
        const BufferedValue::List &items = detail::readList(value);
        T list;
        list.reserve(items.size());
        for (const BufferedValue &item : items)
            list.push_back(readValue<typename T::value_type>(item, mode));
        return list;
    } else if constexpr (DeclaredEnum<T>) {
        return readEnum<T>(value, mode);
    } else if constexpr (DeclaredRecord<T>) {
        return readRecordValue<T>(value, mode);
    } else {
        static_assert(detail::kUnsupportedKind<T>, "not a field kind of the record layer");
    }
}

// A record (or any field kind) read from the buffered request body.
template <class T>
[[nodiscard]] Expected<T, DecodeError> readRecord(const BufferedValue &body)
{
    try {
        return readValue<T>(body, ReadMode::requestBody);
    } catch (DecodeFailure &failure) {
        return std::move(failure.error());
    }
}

// A record (or any field kind) read from a dynamic value, such as a scheduler state's payload.
template <class T>
[[nodiscard]] Expected<T, DecodeError> readDynamic(const JsonValue &value)
{
    try {
        return readValue<T>(fromDynamic(value), ReadMode::payload);
    } catch (DecodeFailure &failure) {
        return std::move(failure.error());
    }
}

// Writing: the dynamic value of a record, enumeration or field kind.
template <class T>
[[nodiscard]] JsonValue toJsonValue(const T &value)
{
    if constexpr (std::is_same_v<T, JsonValue>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return JsonValue(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return JsonValue(static_cast<double>(value)); // single precision widened exactly
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        return JsonValue(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return JsonValue(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_convertible_v<const T &, std::string_view>) {
        return JsonValue(std::string(std::string_view(value)));
    } else if constexpr (IsOptional<T>::value) {
        if (!value)
            return JsonValue(nullptr);
        return toJsonValue(*value);
    } else if constexpr (IsVector<T>::value) {
        JsonValue list = JsonValue::array();
        list.get_ref<JsonValue::array_t &>().reserve(value.size());
        for (const auto &item : value)
            list.push_back(toJsonValue(item));
        return list;
    } else if constexpr (DeclaredEnum<T>) {
        return JsonValue(std::string(spellingOf(value)));
    } else if constexpr (DeclaredRecord<T>) {
        static constexpr auto declaration = describeRecord(Tag<T>{});
        JsonValue object = JsonValue::object();
        std::apply(
            [&](const auto &...field) {
                ((object[std::string(field.key)] = toJsonValue(value.*(field.member))), ...);
            },
            declaration.fields);
        return object;
    } else {
        static_assert(detail::kUnsupportedKind<T>, "give this type a toJsonValue overload");
    }
}

namespace detail {

// The positions of a record's fields in the byte order of their keys, the order they are written in.
template <class T>
consteval auto sortedFieldOrder()
{
    constexpr auto declaration = describeRecord(Tag<T>{});
    constexpr std::size_t count = std::tuple_size_v<decltype(declaration.fields)>;
    std::array<std::string_view, count> keys{};
    std::apply([&](const auto &...field) { std::size_t i = 0; ((keys[i++] = field.key), ...); },
               declaration.fields);
    std::array<std::size_t, count> order{};
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    for (std::size_t i = 1; i < count; ++i)
        for (std::size_t j = i; j > 0 && keys[order[j]] < keys[order[j - 1]]; --j)
            std::swap(order[j], order[j - 1]);
    return order;
}

// True when no spelling needs an escape, so spellings are written between quotation marks as they are.
template <std::size_t N>
consteval bool allPlain(const std::array<std::string_view, N> &spellings)
{
    for (const std::string_view spelling : spellings)
        for (const char byte : spelling)
            if (!kPlain[static_cast<unsigned char>(byte)])
                return false;
    return true;
}

} // namespace detail

// Writing straight to text: the same bytes as writer.writeValue(toJsonValue(value)).
template <class T>
void writeJson(JsonWriter &writer, const T &value)
{
    if constexpr (std::is_same_v<T, JsonValue>) {
        writer.writeValue(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        writer.writeBool(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        writer.writeDouble(static_cast<double>(value)); // single precision widened exactly
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        writer.writeUnsigned(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_integral_v<T>) {
        writer.writeSigned(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_convertible_v<const T &, std::string_view>) {
        writer.writeString(std::string_view(value));
    } else if constexpr (IsOptional<T>::value) {
        if (!value)
            writer.writeNull();
        else
            writeJson(writer, *value);
    } else if constexpr (IsVector<T>::value) {
        writer.writeRaw("[");
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                writer.writeRaw(",");
            first = false;
            writeJson(writer, item);
        }
        writer.writeRaw("]");
    } else if constexpr (DeclaredEnum<T>) {
        static constexpr bool kPlainSpellings = detail::allPlain(describeEnum(Tag<T>{}).spellings);
        if constexpr (kPlainSpellings)
            writer.writePlainString(spellingOf(value));
        else
            writer.writeString(spellingOf(value));
    } else if constexpr (DeclaredRecord<T>) {
        static constexpr auto declaration = describeRecord(Tag<T>{});
        static constexpr auto order = detail::sortedFieldOrder<T>();
        writer.writeRaw("{");
        [&]<std::size_t... P>(std::index_sequence<P...>) {
            (
                [&] {
                    const auto &field = std::get<order[P]>(declaration.fields);
                    // A plain key is written with its quotes, colon and comma as one compile-time text.
                    static constexpr std::string_view key = std::get<order[P]>(declaration.fields).key;
                    if constexpr (fitsWrittenText(key, true, P > 0)) {
                        static constexpr WrittenText leadIn =
                            P > 0 ? writtenKeyAfterComma(key) : writtenText(key, true);
                        writer.writeRaw(leadIn.view());
                    } else {
                        if constexpr (P > 0)
                            writer.writeRaw(",");
                        writer.writeString(field.key);
                        writer.writeRaw(":");
                    }
                    writeJson(writer, value.*(field.member));
                }(),
                ...);
        }(std::make_index_sequence<order.size()>{});
        writer.writeRaw("}");
    } else {
        // A type with its own written form: its toJsonValue overload, found as toJsonValue finds it.
        writer.writeValue(toJsonValue(value));
    }
}

} // namespace tavrel::engine::json
