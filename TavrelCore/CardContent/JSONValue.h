#pragma once

#include <QString>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrel {

class Hasher;

// The one dynamic JSON tree: holds any JSON value as read, compares and
// hashes by content (integer 1 and number 1.0 differ; object member order
// plays no part) and converts from and to typed values through their JSON
// forms. Children are shared and immutable, so copies are cheap and never
// observe each other.
class JSONValue {
public:
    class Object; // defined below, once the member type is complete
    using Array = std::vector<JSONValue>;

    // The position is the case's tag for hashing.
    enum class Kind { string = 0, number = 1, integer = 2, boolean = 3, object = 4, array = 5, null = 6 };

    // Deepest nesting of arrays and objects that reading accepts. Deeper
    // input fails to read instead of exhausting the stack of the recursive
    // operations (equality, hashing, writing, attachment scans).
    static constexpr int maximumDepth = 256;

    JSONValue() noexcept; // null

    [[nodiscard]] static JSONValue string(QString text);
    [[nodiscard]] static JSONValue number(double value);
    [[nodiscard]] static JSONValue integer(std::int64_t value);
    [[nodiscard]] static JSONValue boolean(bool value);
    [[nodiscard]] static JSONValue object(Object members);
    [[nodiscard]] static JSONValue array(Array elements);
    [[nodiscard]] static JSONValue null() noexcept { return {}; }

    [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(m_value.index()); }
    [[nodiscard]] bool isNull() const noexcept { return kind() == Kind::null; }

    [[nodiscard]] std::optional<QString> stringValue() const;
    // An integer's value, or a number truncated toward zero when it lies in
    // the signed 64-bit range (absent for NaN, the infinities and beyond).
    [[nodiscard]] std::optional<std::int64_t> intValue() const;
    [[nodiscard]] std::optional<double> doubleValue() const;
    [[nodiscard]] std::optional<bool> boolValue() const;
    // nullptr for every other case.
    [[nodiscard]] const Array *arrayValue() const noexcept;
    [[nodiscard]] const Object *objectValue() const noexcept;
    // The member of an object under `key`; nullptr when absent or not an object.
    [[nodiscard]] const JSONValue *member(const QString &key) const;

    // Value of a typed record through its JSON form (see JSONValueCoding.h).
    template <typename T>
    [[nodiscard]] static JSONValue encoding(const T &value);
    template <typename T>
    [[nodiscard]] T decode() const;

    // Compact JSON text with object keys in sorted order; equal values give
    // equal text. Non-finite numbers, which JSON cannot carry, appear as null.
    [[nodiscard]] std::string description() const;

    // Reads one JSON text; DecodingError when it is not JSON, nests deeper
    // than maximumDepth or holds a number that is not finite.
    [[nodiscard]] static JSONValue fromJSONText(std::string_view text);
    // EncodingError when a number is not finite.
    [[nodiscard]] std::string toJSONText() const;

    friend bool operator==(const JSONValue &lhs, const JSONValue &rhs);
    void hashInto(Hasher &hasher) const;

    // Conversions from and to the JSON library's tree (the value-coding interface).
    [[nodiscard]] static JSONValue fromJSON(const nlohmann::json &json);
    [[nodiscard]] nlohmann::json toJSON() const;

private:
    using Storage = std::variant<QString, double, std::int64_t, bool, std::shared_ptr<const Object>,
                                 std::shared_ptr<const Array>, std::monostate>;
    explicit JSONValue(Storage value) noexcept : m_value(std::move(value)) {}

    static JSONValue fromJSON(const nlohmann::json &json, int depth);
    nlohmann::json toJSON(bool strict) const;

    Storage m_value;
};

// An object's members in one sorted list, each key once: the map's interface without a node per member,
// since most objects are small and built in key order. Keys order as QString does.
class JSONValue::Object {
public:
    using key_type = QString;
    using mapped_type = JSONValue;
    using value_type = std::pair<QString, JSONValue>;
    using size_type = std::size_t;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    Object() = default;
    // Of two equal keys the first is kept, as a map keeps it.
    Object(std::initializer_list<value_type> members);

    [[nodiscard]] iterator begin() noexcept { return m_members.begin(); }
    [[nodiscard]] iterator end() noexcept { return m_members.end(); }
    [[nodiscard]] const_iterator begin() const noexcept { return m_members.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return m_members.end(); }
    [[nodiscard]] size_type size() const noexcept { return m_members.size(); }
    [[nodiscard]] bool empty() const noexcept { return m_members.empty(); }
    void reserve(size_type count) { m_members.reserve(count); }

    [[nodiscard]] iterator find(const QString &key);
    [[nodiscard]] const_iterator find(const QString &key) const;
    [[nodiscard]] size_type count(const QString &key) const { return find(key) == end() ? 0 : 1; }
    // std::out_of_range when absent.
    [[nodiscard]] JSONValue &at(const QString &key);
    [[nodiscard]] const JSONValue &at(const QString &key) const;
    JSONValue &operator[](const QString &key);

    // Leave an existing member as it is.
    std::pair<iterator, bool> emplace(QString key, JSONValue value);
    // `hint` is where the key would go, as often when members come in order; any other is looked up.
    iterator emplace_hint(const_iterator hint, QString key, JSONValue value);
    std::pair<iterator, bool> insert_or_assign(QString key, JSONValue value);
    size_type erase(const QString &key);

    friend bool operator==(const Object &lhs, const Object &rhs) { return lhs.m_members == rhs.m_members; }

private:
    [[nodiscard]] const_iterator lowerBound(const QString &key) const;

    std::vector<value_type> m_members;
};

[[nodiscard]] std::size_t qHash(const JSONValue &value, std::size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const JSONValue &value);
void from_json(const nlohmann::json &json, JSONValue &value);

} // namespace tavrel
