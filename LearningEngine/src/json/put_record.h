#pragma once

// Answers of bounded size written straight into reserved room, in one span of a JsonWriter, from the same
// record declarations as json::writeJson and with the same bytes: keys in byte order sorted at compile time,
// floats widened exactly, a value that is not finite written as null, enumerations as their spellings.
//
//   char *put = writer.openSpan(json::putRoom<T>());
//   writer.closeSpan(json::putJson(put, value));
//
// A record may also be written from stand-ins for its members, given in declared order: the stand-in needs
// only a written form of its own (json::recordValues<ScheduleResult>(state, intervalDays)). A type of another
// written form gets `char *putJsonOf(char *, const T &)` and `consteval std::size_t putRoomOf(json::Tag<T>)`
// overloads in its namespace.

#include "json/json_writer.h"
#include "json/record.h"
#include "json/string_bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tavrel::engine::json {

template <class R, class... Values>
struct RecordValues;

template <class T>
struct IsRecordValues : std::false_type {};
template <class R, class... Values>
struct IsRecordValues<RecordValues<R, Values...>> : std::true_type {};

// A stand-in is held by reference, a nested record of stand-ins (a temporary) by value.
template <class T>
using StandIn = std::conditional_t<IsRecordValues<T>::value, T, const T &>;

// A record written from stand-ins for its members, in declared order.
template <class R, class... Values>
struct RecordValues {
    std::tuple<StandIn<Values>...> values;
};

template <DeclaredRecord R, class... Values>
[[nodiscard]] constexpr RecordValues<R, Values...> recordValues(const Values &...values) noexcept
{
    static_assert(sizeof...(Values) == std::tuple_size_v<decltype(describeRecord(Tag<R>{}).fields)>,
                  "one stand-in for each declared member");
    return {std::tuple<StandIn<Values>...>(values...)};
}

namespace detail {

// The longest spelling of an enumeration.
template <DeclaredEnum E>
consteval std::size_t longestSpelling()
{
    std::size_t longest = 0;
    for (const std::string_view spelling : describeEnum(Tag<E>{}).spellings)
        longest = spelling.size() > longest ? spelling.size() : longest;
    return longest;
}

template <class R, class Write>
char *putMembers(char *at, Write &&writeMember) noexcept
{
    static constexpr auto declaration = describeRecord(Tag<R>{});
    static constexpr auto order = sortedFieldOrder<R>();
    *at++ = '{';
    [&]<std::size_t... P>(std::index_sequence<P...>) {
        (
            [&] {
                static constexpr std::string_view key = std::get<order[P]>(declaration.fields).key;
                static_assert(fitsWrittenText(key, true, P > 0), "keys written in place are plain");
                static constexpr WrittenText leadIn = P > 0 ? writtenKeyAfterComma(key) : writtenText(key, true);
                at = putRaw(at, leadIn.view());
                at = writeMember(at, std::integral_constant<std::size_t, order[P]>{});
            }(),
            ...);
    }(std::make_index_sequence<order.size()>{});
    *at++ = '}';
    return at;
}

} // namespace detail

// The most bytes putJson writes for a T, with the room putDoubleText needs past a double's text.
template <class T>
consteval std::size_t putRoom()
{
    if constexpr (std::is_same_v<T, bool>) {
        return 5;
    } else if constexpr (std::is_floating_point_v<T>) {
        return kDoubleTextRoom;
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        return 20;
    } else if constexpr (IsOptional<T>::value) {
        return putRoom<typename T::value_type>() > 4 ? putRoom<typename T::value_type>() : 4;
    } else if constexpr (DeclaredEnum<T>) {
        return detail::longestSpelling<T>() + 2;
    } else if constexpr (DeclaredRecord<T>) {
        constexpr auto declaration = describeRecord(Tag<T>{});
        return std::apply(
            [](const auto &...field) {
                return (2 + ... +
                        (field.key.size() + 4 + putRoom<std::remove_cvref_t<decltype(std::declval<T &>().*(field.member))>>()));
            },
            declaration.fields);
    } else if constexpr (IsRecordValues<T>::value) {
        return []<class R, class... Values>(std::type_identity<RecordValues<R, Values...>>) {
            constexpr auto keys = [] {
                std::size_t total = 2;
                std::apply([&](const auto &...field) { ((total += field.key.size() + 4), ...); },
                           describeRecord(Tag<R>{}).fields);
                return total;
            }();
            return (keys + ... + putRoom<Values>());
        }(std::type_identity<T>{});
    } else {
        return putRoomOf(Tag<T>{});
    }
}

// Writes `value` at `at`, which has putRoom<T>() bytes of room; answers the end of the text.
template <class T>
char *putJson(char *at, const T &value) noexcept
{
    if constexpr (std::is_same_v<T, bool>) {
        return putRaw(at, value ? "true" : "false");
    } else if constexpr (std::is_floating_point_v<T>) {
        return putDoubleText(at, static_cast<double>(value)); // single precision widened exactly
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        return putUnsignedText(at, value);
    } else if constexpr (IsOptional<T>::value) {
        return value ? putJson(at, *value) : putRaw(at, "null");
    } else if constexpr (DeclaredEnum<T>) {
        static_assert(detail::allPlain(describeEnum(Tag<T>{}).spellings), "spellings written in place are plain");
        *at++ = '"';
        at = putRaw(at, spellingOf(value));
        *at++ = '"';
        return at;
    } else if constexpr (DeclaredRecord<T>) {
        static constexpr auto declaration = describeRecord(Tag<T>{});
        return detail::putMembers<T>(at, [&]<std::size_t I>(char *put, std::integral_constant<std::size_t, I>) {
            return putJson(put, value.*(std::get<I>(declaration.fields).member));
        });
    } else if constexpr (IsRecordValues<T>::value) {
        return [&]<class R, class... Values>(const RecordValues<R, Values...> &record) {
            return detail::putMembers<R>(at, [&]<std::size_t I>(char *put, std::integral_constant<std::size_t, I>) {
                return putJson(put, std::get<I>(record.values));
            });
        }(value);
    } else {
        static_assert(requires(char *put) { putJsonOf(put, value); }, "give this type a putJsonOf overload");
        return putJsonOf(at, value);
    }
}

} // namespace tavrel::engine::json
