#pragma once

#include <utility>
#include <variant>

namespace tavrel::engine::json {

// A value or the failure that took its place; the engine reports failures as values, never by throwing
// across its boundary, so every fallible step hands one of these back.
template <class T, class E>
class Expected {
public:
    Expected(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
    Expected(E error) : storage_(std::in_place_index<1>, std::move(error)) {}

    [[nodiscard]] bool has_value() const noexcept { return storage_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    [[nodiscard]] T &value() & { return std::get<0>(storage_); }
    [[nodiscard]] const T &value() const & { return std::get<0>(storage_); }
    [[nodiscard]] T &&value() && { return std::get<0>(std::move(storage_)); }
    [[nodiscard]] const E &error() const & { return std::get<1>(storage_); }
    [[nodiscard]] E &&error() && { return std::get<1>(std::move(storage_)); }

    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }

private:
    std::variant<T, E> storage_;
};

} // namespace tavrel::engine::json
