#pragma once

// The error an operation under test throws, for tests that check its kind and text.

#include <gtest/gtest.h>

#include <functional>

namespace tavrel::testing {

// The error of type E the operation throws; a test failure (answering `fallback`) when it throws none.
template <typename E>
E errorThrownBy(const std::function<void()> &operation, E fallback)
{
    try {
        operation();
    } catch (const E &error) {
        return error;
    }
    ADD_FAILURE() << "the expected error was not thrown";
    return fallback;
}

} // namespace tavrel::testing
