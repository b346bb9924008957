#pragma once

#include <exception>

namespace tavrel {

// Whether a caught error is of type E (or derives from it).
template <typename E>
[[nodiscard]] bool errorIs(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace tavrel
