#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tavrel::engine::json {

// The kinds a request value is buffered as. Numbers keep the shape they were written in: a plain
// non-negative integer, a negative integer, or anything else (fraction, exponent, out of integer range, -0).
enum class BufferedKind : std::uint8_t {
    null,
    boolean,
    unsignedInteger,
    signedInteger,
    floating,
    text,
    list,
    object,
};

struct BufferedMember;

// One parsed request value. Objects keep their members in request order, a repeated key kept twice,
// because record readers must refuse a repeated declared key.
class BufferedValue {
public:
    using List = std::vector<BufferedValue>;
    using Object = std::vector<BufferedMember>;

    BufferedValue() noexcept;
    explicit BufferedValue(bool value) noexcept;
    explicit BufferedValue(std::uint64_t value) noexcept;
    explicit BufferedValue(std::int64_t value) noexcept;
    explicit BufferedValue(double value) noexcept;
    explicit BufferedValue(std::string value) noexcept;
    explicit BufferedValue(List value) noexcept;
    explicit BufferedValue(Object value) noexcept;

    [[nodiscard]] BufferedKind kind() const noexcept { return static_cast<BufferedKind>(storage_.index()); }
    [[nodiscard]] bool isNull() const noexcept { return kind() == BufferedKind::null; }

    [[nodiscard]] bool asBool() const { return std::get<1>(storage_); }
    [[nodiscard]] std::uint64_t asUnsigned() const { return std::get<2>(storage_); }
    [[nodiscard]] std::int64_t asSigned() const { return std::get<3>(storage_); }
    [[nodiscard]] double asFloat() const { return std::get<4>(storage_); }
    [[nodiscard]] const std::string &asText() const { return std::get<5>(storage_); }
    [[nodiscard]] const List &asList() const { return std::get<6>(storage_); }
    [[nodiscard]] const Object &asObject() const { return std::get<7>(storage_); }
    [[nodiscard]] std::string &asText() { return std::get<5>(storage_); }
    [[nodiscard]] List &asList() { return std::get<6>(storage_); }
    [[nodiscard]] Object &asObject() { return std::get<7>(storage_); }

    friend bool operator==(const BufferedValue &a, const BufferedValue &b);

private:
    std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, List, Object> storage_;
};

struct BufferedMember {
    std::string key;
    BufferedValue value;
    friend bool operator==(const BufferedMember &, const BufferedMember &) = default;
};

// Defined once BufferedMember is complete, since they instantiate the list and object alternatives.
inline BufferedValue::BufferedValue() noexcept = default;
inline BufferedValue::BufferedValue(bool value) noexcept : storage_(std::in_place_index<1>, value) {}
inline BufferedValue::BufferedValue(std::uint64_t value) noexcept : storage_(std::in_place_index<2>, value) {}
inline BufferedValue::BufferedValue(std::int64_t value) noexcept : storage_(std::in_place_index<3>, value) {}
inline BufferedValue::BufferedValue(double value) noexcept : storage_(std::in_place_index<4>, value) {}
inline BufferedValue::BufferedValue(std::string value) noexcept : storage_(std::in_place_index<5>, std::move(value)) {}
inline BufferedValue::BufferedValue(List value) noexcept : storage_(std::in_place_index<6>, std::move(value)) {}
inline BufferedValue::BufferedValue(Object value) noexcept : storage_(std::in_place_index<7>, std::move(value)) {}

inline bool operator==(const BufferedValue &a, const BufferedValue &b)
{
    return a.storage_ == b.storage_;
}

} // namespace tavrel::engine::json
