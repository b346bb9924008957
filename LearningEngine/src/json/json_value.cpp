/*
 * Converts between the parsed request tree and the dynamic JSON value by walking the source
 * recursively, one call per node, and building the result from the leaves up. Two overloads go
 * towards the dynamic form, one copying texts and keys and one moving them out of a source that is
 * given up; the third function goes back. A round trip can lose member order and repeated keys,
 * because the dynamic object is a sorted map.
 */
#include "json/json_value.h"

namespace tavrel::engine::json {

JsonValue toDynamic(const BufferedValue &value)
{
    switch (value.kind()) {
    case BufferedKind::null: return JsonValue(nullptr);
    case BufferedKind::boolean: return JsonValue(value.asBool());
    case BufferedKind::unsignedInteger: return JsonValue(value.asUnsigned());
    case BufferedKind::signedInteger: return JsonValue(value.asSigned());
    case BufferedKind::floating: return JsonValue(value.asFloat());
    case BufferedKind::text: return JsonValue(value.asText());
    case BufferedKind::list: {
        JsonValue list = JsonValue::array();
        // Working on the underlying vector allows reserving, which the dynamic value itself does
        // not offer.
        auto &items = list.get_ref<JsonValue::array_t &>();
        items.reserve(value.asList().size());
        for (const BufferedValue &item : value.asList())
            items.push_back(toDynamic(item));
        return list;
    }
    case BufferedKind::object: {
        JsonValue object = JsonValue::object();
        auto &members = object.get_ref<JsonValue::object_t &>();
        for (const BufferedMember &member : value.asObject())
            members.insert_or_assign(member.key, toDynamic(member.value)); // the last of a repeated key wins
        return object;
    }
    }
    return JsonValue(nullptr);
}

// Afterwards the source's texts and keys are moved from, so the caller must not rely on its
// contents.
JsonValue toDynamic(BufferedValue &&value)
{
    switch (value.kind()) {
    case BufferedKind::text: return JsonValue(std::move(value.asText()));
    case BufferedKind::list: {
        JsonValue list = JsonValue::array();
        auto &items = list.get_ref<JsonValue::array_t &>();
        items.reserve(value.asList().size());
        for (BufferedValue &item : value.asList())
            items.push_back(toDynamic(std::move(item)));
        return list;
    }
    case BufferedKind::object: {
        JsonValue object = JsonValue::object();
        auto &members = object.get_ref<JsonValue::object_t &>();
        // For a repeated key the map keeps its first key and replaces the value: a:1 then a:2
        // gives a:2.
        for (BufferedMember &member : value.asObject())
            members.insert_or_assign(std::move(member.key), toDynamic(std::move(member.value)));
        return object;
    }
    // The remaining kinds have no text or children to move. Passing an rvalue here would call this
    // overload again without end.
    default: return toDynamic(static_cast<const BufferedValue &>(value));
    }
}

BufferedValue fromDynamic(const JsonValue &value)
{
    switch (value.type()) {
    case JsonValue::value_t::boolean: return BufferedValue(value.get<bool>());
    case JsonValue::value_t::number_unsigned: return BufferedValue(value.get<std::uint64_t>());
    case JsonValue::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        // A value built from a plain int 5 is stored as a signed integer and leaves here as
        // unsigned 5, while -3 stays signed.
        if (number >= 0)
            return BufferedValue(static_cast<std::uint64_t>(number));
        return BufferedValue(number);
    }
    case JsonValue::value_t::number_float: return BufferedValue(value.get<double>());
    case JsonValue::value_t::string: return BufferedValue(value.get<std::string>());
    case JsonValue::value_t::array: {
        BufferedValue::List items;
        items.reserve(value.size());
        for (const JsonValue &item : value)
            items.push_back(fromDynamic(item));
        return BufferedValue(std::move(items));
    }
    case JsonValue::value_t::object: {
        BufferedValue::Object members;
        members.reserve(value.size());
        // Members arrive in key order, each key once.
        for (const auto &[key, item] : value.items())
            members.push_back({key, fromDynamic(item)});
        return BufferedValue(std::move(members));
    }
    // Null, binary and discarded values all end here, so binary content is dropped without an
    // error.
    default: return BufferedValue();
    }
}

} // namespace tavrel::engine::json
