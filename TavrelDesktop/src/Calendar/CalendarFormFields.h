#pragma once

// The one step every calendar form's setter takes: replace the field when the value differs, and say
// whether it did, so the form notifies only on a change.

#include <utility>

namespace tavrel {

template <typename T>
[[nodiscard]] bool assignChanged(T &field, T value)
{
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace tavrel
