#pragma once

// Waiting on a coroutine from a test. QCoro::waitFor never returns when the task fails: its helper
// rethrows before it quits the nested event loop, which then runs for ever. waitForTask runs the
// task in that loop to its end and answers its value or rethrows its failure here.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace tavrel::testing {

namespace detail {

// A task's failure as a value (a Task cannot answer a bare exception_ptr: it keeps one of its own).
struct CapturedTaskFailure {
    std::exception_ptr failure;
};

template <typename T>
QCoro::Task<CapturedTaskFailure> capturingTaskOutcome(QCoro::Task<T> task, std::optional<T> &value)
{
    try {
        value.emplace(co_await task);
    } catch (...) {
        co_return CapturedTaskFailure{std::current_exception()};
    }
    co_return CapturedTaskFailure{};
}

inline QCoro::Task<CapturedTaskFailure> capturingVoidTaskOutcome(QCoro::Task<void> task)
{
    try {
        co_await task;
    } catch (...) {
        co_return CapturedTaskFailure{std::current_exception()};
    }
    co_return CapturedTaskFailure{};
}

} // namespace detail

template <typename T>
T waitForTask(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        const std::exception_ptr failure = QCoro::waitFor(detail::capturingVoidTaskOutcome(std::move(task))).failure;
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> value;
        const std::exception_ptr failure = QCoro::waitFor(detail::capturingTaskOutcome(std::move(task), value)).failure;
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*value);
    }
}

// The failure of type E a task ends with; none when it succeeds. Any other failure propagates.
template <typename E, typename T>
std::optional<E> taskFailure(QCoro::Task<T> task)
{
    try {
        waitForTask(std::move(task));
    } catch (const E &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace tavrel::testing
