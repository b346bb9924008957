/*
 * Builds, compares, hashes and converts a JSON tree whose value sits in a variant, with objects
 * and arrays held through shared pointers to const data. Reading parses text into the JSON
 * library's tree and copies that recursively under a depth limit. Writing goes the other way,
 * either strictly, failing on what JSON cannot carry, or leniently for descriptions. Object
 * members live in a vector sorted by key, and both lookup and insertion depend on that order. The
 * numeric variant positions used throughout must stay in step with the values of Kind.
 */
#include "CardContent/JSONValue.h"

#include "Foundation/DecodingError.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

namespace tavrel {

namespace {

// Exactly 2^63, which a double can hold, whereas the largest 64-bit signed integer would round up
// to it. That is why the range test in intValue includes the lower bound and excludes the upper
// one.
constexpr double twoToThe63 = 9223372036854775808.0;

// Being [[noreturn]] lets the default branch of fromJSON end without a return value.
[[noreturn]] void unsupportedValue()
{
    throw DecodingError(DecodingError::Kind::dataCorrupted, "", "Unsupported JSON value");
}

} // namespace

// Members may come in any order, since emplace puts each in its sorted place: b:1, a:2, b:3 ends
// as a:2, b:1.
JSONValue::Object::Object(std::initializer_list<value_type> members)
{
    m_members.reserve(members.size());
    for (const value_type &member : members)
        emplace(member.first, member.second);
}

// Gives the first member whose key is not less than `key`: either the match itself or the place
// where a new member belongs. The binary search is valid only while m_members is sorted.
JSONValue::Object::const_iterator JSONValue::Object::lowerBound(const QString &key) const
{
    return std::lower_bound(m_members.begin(), m_members.end(), key,
                            [](const value_type &member, const QString &wanted) { return member.first < wanted; });
}

JSONValue::Object::iterator JSONValue::Object::find(const QString &key)
{
    // std::as_const selects the const overload; without it this method would call itself without
    // end. The offset from cbegin then turns the const iterator into a mutable one.
    const const_iterator found = std::as_const(*this).find(key);
    return m_members.begin() + (found - m_members.cbegin());
}

JSONValue::Object::const_iterator JSONValue::Object::find(const QString &key) const
{
    const const_iterator place = lowerBound(key);
    return place != m_members.end() && place->first == key ? place : m_members.end();
}

JSONValue &JSONValue::Object::at(const QString &key)
{
    const iterator found = find(key);
    if (found == end())
        throw std::out_of_range("JSONValue::Object::at");
    return found->second;
}

const JSONValue &JSONValue::Object::at(const QString &key) const
{
    const const_iterator found = find(key);
    if (found == end())
        throw std::out_of_range("JSONValue::Object::at");
    return found->second;
}

// A missing key is added with null, while an existing member stays, because emplace drops the null
// it was given. The reference may dangle after the next insertion or erase, as the members share
// one vector.
JSONValue &JSONValue::Object::operator[](const QString &key)
{
    return emplace(key, JSONValue()).first->second;
}

std::pair<JSONValue::Object::iterator, bool> JSONValue::Object::emplace(QString key, JSONValue value)
{
    const const_iterator place = lowerBound(key);
    if (place != m_members.end() && place->first == key)
        return {m_members.begin() + (place - m_members.cbegin()), false};
    return {m_members.emplace(place, std::move(key), std::move(value)), true};
}

JSONValue::Object::iterator JSONValue::Object::emplace_hint(const_iterator hint, QString key, JSONValue value)
{
    // The hint is used only if the key fits strictly between its neighbours. With members a and c,
    // inserting b at c passes; at the end it fails, since c < b is false, and the search takes
    // over. An equal key fails too, so a duplicate reaches emplace and is dropped there.
    const bool afterPrevious = hint == m_members.begin() || std::prev(hint)->first < key;
    const bool beforeNext = hint == m_members.end() || key < hint->first;
    if (afterPrevious && beforeNext)
        return m_members.emplace(hint, std::move(key), std::move(value));
    return emplace(std::move(key), std::move(value)).first;
}

std::pair<JSONValue::Object::iterator, bool> JSONValue::Object::insert_or_assign(QString key, JSONValue value)
{
    // A null goes in first because emplace would discard the real value when the key exists; the
    // assignment below then serves both the new and the existing member.
    auto [place, inserted] = emplace(std::move(key), JSONValue());
    place->second = std::move(value);
    return {place, inserted};
}

JSONValue::Object::size_type JSONValue::Object::erase(const QString &key)
{
    const const_iterator found = find(key);
    if (found == m_members.end())
        return 0;
    m_members.erase(found);
    return 1;
}

// Position 6 is std::monostate, the null case. A plainly default-constructed variant would hold
// position 0, an empty string.
JSONValue::JSONValue() noexcept
    : m_value(std::in_place_index<6>)
{
}

JSONValue JSONValue::string(QString text)
{
    return JSONValue(Storage(std::in_place_index<0>, std::move(text)));
}

JSONValue JSONValue::number(double value)
{
    return JSONValue(Storage(std::in_place_index<1>, value));
}

JSONValue JSONValue::integer(std::int64_t value)
{
    return JSONValue(Storage(std::in_place_index<2>, value));
}

JSONValue JSONValue::boolean(bool value)
{
    return JSONValue(Storage(std::in_place_index<3>, value));
}

// The pointer set here is dereferenced without a check by hashInto, toJSON and operator==. An
// object or array value that was moved from has given its pointer away and must be assigned again
// before it is read.
JSONValue JSONValue::object(Object members)
{
    return JSONValue(Storage(std::in_place_index<4>, std::make_shared<const Object>(std::move(members))));
}

JSONValue JSONValue::array(Array elements)
{
    return JSONValue(Storage(std::in_place_index<5>, std::make_shared<const Array>(std::move(elements))));
}

std::optional<QString> JSONValue::stringValue() const
{
    if (const auto *text = std::get_if<0>(&m_value))
        return *text;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const
{
    if (const auto *integerValue = std::get_if<2>(&m_value))
        return *integerValue;
    // 2.9 gives 2 and -2.9 gives -2. -2^63 passes, being the smallest signed 64-bit value, while
    // 2^63 is refused.
    if (const auto *numberValue = std::get_if<1>(&m_value)) {
        const double number = *numberValue;
        // Outside this range the conversion is undefined; callers read absence as "not given".
        if (std::isfinite(number) && number >= -twoToThe63 && number < twoToThe63)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<double> JSONValue::doubleValue() const
{
    if (const auto *numberValue = std::get_if<1>(&m_value))
        return *numberValue;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (const auto *integerValue = std::get_if<2>(&m_value))
        return static_cast<double>(*integerValue);
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const
{
    if (const auto *flag = std::get_if<3>(&m_value))
        return *flag;
    return std::nullopt;
}

// Points into shared data rather than copying it, so the result is valid only while some JSONValue
// still holds that array. The same goes for objectValue and member.
const JSONValue::Array *JSONValue::arrayValue() const noexcept
{
    if (const auto *elements = std::get_if<5>(&m_value))
        return elements->get();
    return nullptr;
}

const JSONValue::Object *JSONValue::objectValue() const noexcept
{
    if (const auto *members = std::get_if<4>(&m_value))
        return members->get();
    return nullptr;
}

const JSONValue *JSONValue::member(const QString &key) const
{
    const Object *members = objectValue();
    if (!members)
        return nullptr;
    const auto found = members->find(key);
    return found == members->end() ? nullptr : &found->second;
}

bool operator==(const JSONValue &lhs, const JSONValue &rhs)
{
    // std::get throws on the wrong case, so the positions must be known to agree before the switch
    // reads both sides.
    if (lhs.m_value.index() != rhs.m_value.index())
        return false;
    switch (lhs.kind()) {
    case JSONValue::Kind::string:
        return std::get<0>(lhs.m_value) == std::get<0>(rhs.m_value);
    case JSONValue::Kind::number:
        return std::get<1>(lhs.m_value) == std::get<1>(rhs.m_value);
    case JSONValue::Kind::integer:
        return std::get<2>(lhs.m_value) == std::get<2>(rhs.m_value);
    case JSONValue::Kind::boolean:
        return std::get<3>(lhs.m_value) == std::get<3>(rhs.m_value);
    case JSONValue::Kind::object: {
        const auto &a = std::get<4>(lhs.m_value);
        const auto &b = std::get<4>(rhs.m_value);
        // Copies share their children, so the pointer test settles them without walking the tree.
        // Otherwise the sorted member lists are compared pair by pair, whatever order they were
        // built in.
        return a == b || *a == *b;
    }
    case JSONValue::Kind::array: {
        const auto &a = std::get<5>(lhs.m_value);
        const auto &b = std::get<5>(rhs.m_value);
        return a == b || *a == *b;
    }
    case JSONValue::Kind::null:
        return true;
    }
    return false;
}

void JSONValue::hashInto(Hasher &hasher) const
{
    // The tag keeps cases with similar content apart, such as boolean false and integer 0.
    hasher.add(static_cast<std::uint64_t>(m_value.index()));
    switch (kind()) {
    case Kind::string:
        hasher.add(QStringView(std::get<0>(m_value)));
        break;
    case Kind::number:
        hasher.addDouble(std::get<1>(m_value));
        break;
    case Kind::integer:
        hasher.addSigned(std::get<2>(m_value));
        break;
    case Kind::boolean:
        hasher.addBool(std::get<3>(m_value));
        break;
    case Kind::object: {
        // Each member is digested from a fork of the current state and the
        // digests are combined by exclusive or, so member order plays no part.
        std::uint64_t combined = 0;
        for (const auto &[key, memberValue] : *std::get<4>(m_value)) {
            Hasher memberHasher = hasher;
            memberHasher.add(QStringView(key));
            memberValue.hashInto(memberHasher);
            combined ^= memberHasher.finalize();
        }
        hasher.add(combined);
        break;
    }
    case Kind::array: {
        const Array &elements = *std::get<5>(m_value);
        // The length goes in before the elements, so [[1],2] and [[1,2]] feed different sequences
        // although their leaves are the same.
        hasher.add(static_cast<std::uint64_t>(elements.size()));
        for (const JSONValue &element : elements)
            element.hashInto(hasher);
        break;
    }
    case Kind::null:
        break;
    }
}

std::size_t qHash(const JSONValue &value, std::size_t seed) noexcept
{
    Hasher hasher(seed);
    value.hashInto(hasher);
    return static_cast<std::size_t>(hasher.finalize());
}

JSONValue JSONValue::fromJSON(const nlohmann::json &json)
{
    // The root counts as level 1, so 256 nested arrays are read and the 257th is refused before
    // its children are visited. Scalars are not checked, so one inside the deepest accepted array
    // still passes.
    return fromJSON(json, 1);
}

JSONValue JSONValue::fromJSON(const nlohmann::json &json, int depth)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
        return {};
    case nlohmann::json::value_t::boolean:
        return boolean(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return integer(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        // The library's parser stores non-negative integers as unsigned, so a plain 5 arrives here
        // and becomes an integer. 9223372036854775808 is one past the signed maximum and becomes a
        // number, where large values may lose low digits.
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return integer(static_cast<std::int64_t>(value));
        return number(static_cast<double>(value));
    }
    case nlohmann::json::value_t::number_float: {
        const double value = json.get<double>();
        // Text such as 1e400 overflows to infinity, which no JSON writer can
        // put back; refuse it here rather than hold a value that cannot be written.
        if (!std::isfinite(value))
            unsupportedValue();
        return number(value);
    }
    case nlohmann::json::value_t::string:
        // Before `::` only namespaces and types are looked up, so this reaches the helper scope
        // and not the parameter `json`.
        return string(json::toQString(json));
    case nlohmann::json::value_t::array: {
        if (depth > maximumDepth)
            throw DecodingError(DecodingError::Kind::dataCorrupted, "", "JSON nesting is too deep.");
        Array elements;
        elements.reserve(json.size());
        for (const auto &element : json)
            elements.push_back(fromJSON(element, depth + 1));
        return array(std::move(elements));
    }
    case nlohmann::json::value_t::object: {
        if (depth > maximumDepth)
            throw DecodingError(DecodingError::Kind::dataCorrupted, "", "JSON nesting is too deep.");
        Object members;
        members.reserve(json.size());
        // The library orders keys by UTF-8 bytes and QString by UTF-16 units. The two differ
        // beyond U+FFFF: U+FF5E comes before U+1F600 in the first and after it in the second.
        // There the end hint is rejected and emplace_hint searches for the right place.
        for (const auto &[key, memberValue] : json.items())
            members.emplace_hint(members.end(), QString::fromStdString(key), fromJSON(memberValue, depth + 1));
        return object(std::move(members));
    }
    default:
        unsupportedValue();
    }
}

nlohmann::json JSONValue::toJSON() const
{
    return toJSON(true);
}

// `strict` is passed down to the children, so a whole tree follows one rule. With it off, an array
// of 1 and infinity is written as [1,null].
nlohmann::json JSONValue::toJSON(bool strict) const
{
    switch (kind()) {
    case Kind::string:
        // Written text refuses an unpaired surrogate rather than turning it into a replacement character.
        return strict ? nlohmann::json(std::get<0>(m_value)) : nlohmann::json(std::get<0>(m_value).toStdString());
    case Kind::number: {
        const double value = std::get<1>(m_value);
        if (!strict && !std::isfinite(value))
            return nullptr;
        return json::finiteNumber(value, "");
    }
    case Kind::integer:
        return std::get<2>(m_value);
    case Kind::boolean:
        return std::get<3>(m_value);
    case Kind::object: {
        nlohmann::json members = nlohmann::json::object();
        // Under `strict` a key is first made into a JSON string, so it meets the same surrogate
        // check as a string value.
        for (const auto &[key, memberValue] : *std::get<4>(m_value))
            members.emplace(strict ? nlohmann::json(key).get<std::string>() : key.toStdString(),
                            memberValue.toJSON(strict));
        return members;
    }
    case Kind::array: {
        nlohmann::json elements = nlohmann::json::array();
        for (const JSONValue &element : *std::get<5>(m_value))
            elements.push_back(element.toJSON(strict));
        return elements;
    }
    case Kind::null:
        return nullptr;
    }
    return nullptr;
}

std::string JSONValue::description() const
{
    return toJSON(false).dump();
}

JSONValue JSONValue::fromJSONText(std::string_view text)
{
    return fromJSON(parseJSONText(text));
}

std::string JSONValue::toJSONText() const
{
    return toJSON().dump();
}

// The JSON library finds this and from_json by argument-dependent lookup, which lets a JSONValue
// stand as a member of a typed record.
void to_json(nlohmann::json &json, const JSONValue &value)
{
    json = value.toJSON();
}

void from_json(const nlohmann::json &json, JSONValue &value)
{
    value = JSONValue::fromJSON(json);
}

} // namespace tavrel
