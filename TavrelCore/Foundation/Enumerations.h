#pragma once

#include <span>

namespace tavrel {

// Every case of a text-backed enumeration in declaration order; each
// enumeration specialises this next to its rawValue function.
template <typename E>
std::span<const E> allCases() = delete;

} // namespace tavrel
