#pragma once

// Hashing of the optional members of the sync wire records: an absent value and a present one never
// hash alike by accident of a default value.

#include <QHashFunctions>

#include <cstddef>
#include <optional>

namespace tavrel::syncwire {

template <typename T>
[[nodiscard]] std::size_t hashOptional(const std::optional<T> &value, std::size_t seed) noexcept
{
    return value ? qHashMulti(seed, 1, *value) : qHashMulti(seed, 0);
}

} // namespace tavrel::syncwire
